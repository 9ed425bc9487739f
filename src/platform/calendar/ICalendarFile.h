#pragma once

#include "platform/calendar/CalendarEvent.h"
#include "platform/calendar/CalendarItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillmere {

class EventSeries;

// The parsed contents of one .ics file of a calendar folder: its events, grouped by UID into
// series (the recurring master and the occurrences it overrides), and its reminders. Items
// that cannot be read (no start, a bad date) are left out one by one.
class ICalendarFile
{
public:
    // None when the bytes are not an iCalendar object at all.
    static std::shared_ptr<const ICalendarFile> parse(const QByteArray& bytes,
                                                      const QString& calendarName);
    ~ICalendarFile();

    // UIDs of the file's events and reminders, in file order.
    const QStringList& identifiers() const { return identifiers_; }
    std::optional<CalendarItem> item(const QString& identifier) const;

    // Appends the occurrences that overlap [windowStart, windowEnd), in seconds since the epoch.
    void appendOccurrences(qint64 windowStart, qint64 windowEnd, QList<CalendarEvent>& out) const;

private:
    struct Item
    {
        QString identifier;
        bool isReminder = false;
        bool isCompleted = false;
    };

    ICalendarFile() = default;

    std::shared_ptr<void> root_; // the parsed calendar, freed with the file
    QList<std::shared_ptr<EventSeries>> series_;
    QList<Item> items_; // file order
    QStringList identifiers_;
};

} // namespace quillmere
