#pragma once

#include "app/UpcomingMeeting.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

class AccountStore;
class EventStore;

// The model side of the calendar: access to it and the calls of the next 24 hours. The
// application model keeps the state (access granted, error, list) and calls these.
namespace CalendarMeetings {

// How far ahead upcoming meetings are listed, in seconds.
constexpr qint64 window = 86400;

// Whether the calendar may be read now.
bool accessGranted(const EventStore& store);

struct Connection
{
    std::optional<bool> granted;    // none when asking failed: the old state stays
    std::optional<QString> message; // the new calendar error; none clears it
};
// Asks for access when it was never decided; a folder without any calendar is not connected.
Connection connect(EventStore& store);

// Events overlapping the next 24 hours (one in progress counts) that are calls with a known
// person or account, earliest first; events starting together keep the store's order.
QList<UpcomingMeeting> upcoming(EventStore& store, const AccountStore& accountStore,
                                const QStringList& ownAddresses, const QDateTime& now);

// The message shown when access is refused; it names the folder that must be usable.
QString accessMessage(const QString& location);
// The message shown when the folder holds no calendar: where calendars are read from and what
// fills it.
QString noCalendarsMessage(const QString& location);

} // namespace CalendarMeetings
} // namespace quillmere
