#pragma once

#include "platform/calendar/CalendarEvent.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillmere {

// Who the user is among a calendar event's attendees: the addresses listed in the preference
// "com.quillmere.ownEmailAddresses" (none by default: then nobody is the user).
namespace OwnEmailAddresses {

inline const QString preferenceKey = QStringLiteral("com.quillmere.ownEmailAddresses");

// The stored addresses, trimmed, without a "mailto:" in front; blank entries dropped.
QStringList load();

// Whether a mailto address is one of `addresses`, in any letter case.
bool isOwn(const QUrl& attendee, const QStringList& addresses);

// Sets each attendee's isCurrentUser.
void markCurrentUser(QList<CalendarEvent>& events, const QStringList& addresses);

} // namespace OwnEmailAddresses
} // namespace quillmere
