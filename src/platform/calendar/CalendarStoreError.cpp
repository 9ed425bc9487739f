/*
 * Turns an errno value into an error carrying strerror's text, decoded from the locale's encoding.
 */
#include "platform/calendar/CalendarStoreError.h"

#include <cstring>

namespace quillmere {

CalendarStoreError CalendarStoreError::fromErrno(int error)
{
    return CalendarStoreError(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace quillmere
