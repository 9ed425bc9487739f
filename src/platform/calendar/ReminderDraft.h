#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace quillmere {

// What a new reminder holds; it goes to the default list for new reminders.
struct ReminderDraft
{
    QString title;
    bool completed = false;
    std::optional<QString> notes;
    std::optional<QDate> dueDate; // a day, without a time

    friend bool operator==(const ReminderDraft&, const ReminderDraft&) = default;
};

} // namespace quillmere
