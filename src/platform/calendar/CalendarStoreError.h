#pragma once

#include "platform/UserFacingError.h"

namespace quillmere {

// A calendar or reminder operation that failed; the message is the system's description of why
// ("Permission denied"), which callers put after their own words.
class CalendarStoreError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;

    // The description of an errno value.
    static CalendarStoreError fromErrno(int error);
};

} // namespace quillmere
