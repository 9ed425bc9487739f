#pragma once

#include "platform/calendar/CalendarEvent.h"
#include "records/Account.h"
#include "records/Contact.h"

#include <QStringList>

#include <optional>

namespace quillmere {

class AccountStore;

// Decides which calendar events are calls and whom they are with.
namespace UpcomingMeetingMatcher {

struct Match
{
    std::optional<Account> account;
    std::optional<Contact> contact;
};

// Not all-day, not declined by the user, and with another attendee or a conference link in
// its location, notes or URL.
bool qualifies(const CalendarEvent& event);
// The mailto addresses of the attendees other than the user, in attendee order.
QStringList attendeeEmails(const CalendarEvent& event);
// The first stored person with one of the addresses (and that person's account), else the
// first stored account that knows one of their domains.
Match match(const QStringList& attendeeEmails, const AccountStore& accountStore);

} // namespace UpcomingMeetingMatcher
} // namespace quillmere
