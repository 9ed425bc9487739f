/*
 * Reduces the three authorization states to one yes or no, prompting the user only while the
 * question is still undecided.
 */
#include "platform/calendar/EventStore.h"

namespace quillmere {

bool requestAccessIfNeeded(EventStore& store)
{
    switch (store.authorizationStatus()) {
    case CalendarAuthorization::fullAccess:
        return true;
    case CalendarAuthorization::notDetermined:
        return store.requestFullAccess();
    case CalendarAuthorization::denied:
        break;
    }
    return false;
}

} // namespace quillmere
