#pragma once

#include "records/Account.h"
#include "records/Contact.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace quillmere {

// A call of the next 24 hours from the user's calendars, matched to a known account or person
// (at least one of the two is present).
struct UpcomingMeeting
{
    QString id; // the event's identifier, or a fresh one for an event without
    QString title;
    QDateTime startDate;
    std::optional<Account> account;
    std::optional<Contact> contact;

    friend bool operator==(const UpcomingMeeting&, const UpcomingMeeting&) = default;
};

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::UpcomingMeeting)
