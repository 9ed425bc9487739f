#pragma once

#include "platform/calendar/ReminderDraft.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

using icalcomponent = struct icalcomponent_impl;

namespace quillmere {

// Reminders as iCalendar VTODO items, built only through libical's property constructors so
// that no text (a title from a call) can add lines or components of its own.
namespace VTodo {

// Makes libical report bad input through return values instead of aborting; idempotent.
void initializeLibrary();

// A whole calendar file holding one VTODO with this UID.
QByteArray build(const QString& uid, const ReminderDraft& draft, const QDateTime& now);

// Whether the to-do is no longer open: STATUS decides when present (COMPLETED or CANCELLED);
// a COMPLETED date alone also counts.
bool isCompleted(icalcomponent* todo);

// Writes the completion (STATUS, COMPLETED, PERCENT-COMPLETE) and marks the item modified
// (DTSTAMP, LAST-MODIFIED, SEQUENCE); every other property stays as it is.
void setCompleted(icalcomponent* todo, bool completed, const QDateTime& now);

} // namespace VTodo
} // namespace quillmere
