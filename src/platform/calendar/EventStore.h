#pragma once

#include "platform/calendar/CalendarEvent.h"
#include "platform/calendar/CalendarItem.h"
#include "platform/calendar/ReminderDraft.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quillmere {

// Whether the user's calendars and reminders may be read and written.
enum class CalendarAuthorization { notDetermined, fullAccess, denied };

// The user's calendars and reminders: events of all calendars, reminders in a default list.
// Main thread only.
class EventStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual CalendarAuthorization authorizationStatus() const = 0;
    // Asks for full access when it was never decided; throws CalendarStoreError when asking
    // fails. Returns whether full access is (now) granted.
    virtual bool requestFullAccess() = 0;
    // Where the calendars live, for messages that tell the user what to fix.
    virtual QString location() const = 0;
    // Whether any calendar is there besides the list Quillmere keeps its reminders in.
    virtual bool hasCalendars() = 0;

    // Occurrences of all calendars that overlap [start, end), recurring events expanded,
    // earliest start first. Unreadable items are left out.
    virtual QList<CalendarEvent> events(const QDateTime& start, const QDateTime& end) = 0;

    // Saves a new reminder and returns its identifier; throws CalendarStoreError.
    virtual QString saveReminder(const ReminderDraft& draft) = 0;
    // The event or reminder with that identifier; none when nothing (readable) has it.
    virtual std::optional<CalendarItem> calendarItem(const QString& identifier) = 0;
    // Marks a reminder completed or open again; throws CalendarStoreError when it is not found
    // or cannot be saved.
    virtual void setReminderCompleted(const QString& identifier, bool completed) = 0;

Q_SIGNALS:
    // The calendars or reminders changed on disk (a burst of changes gives one signal).
    void changed();
};

// Full access: true. Never decided: asks (and throws CalendarStoreError when asking fails).
// Anything else: false.
bool requestAccessIfNeeded(EventStore& store);

} // namespace quillmere
