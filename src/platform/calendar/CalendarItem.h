#pragma once

#include <QString>

namespace quillmere {

// Any item of the calendars found by its identifier: an event or a reminder.
struct CalendarItem
{
    QString identifier;
    bool isReminder = false;
    bool isCompleted = false; // reminders only

    friend bool operator==(const CalendarItem&, const CalendarItem&) = default;
};

} // namespace quillmere
