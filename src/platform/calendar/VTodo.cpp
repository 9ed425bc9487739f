/*
 * Creates reminders as VTODO components and reads or changes their completion state. Both building
 * and later changes go through the same helpers, which swap whole properties, so a to-do ends up
 * with one value of each kind they write. Callers pass in the current time, which becomes the
 * stamp of every change.
 */
#include "platform/calendar/VTodo.h"

#include <libical/ical.h>

#include <cstdlib>
#include <mutex>

namespace quillmere::VTodo {

namespace {

// Keeps whole seconds only; the 0 asks for a date with a time rather than a plain day.
icaltimetype utc(const QDateTime& moment)
{
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0,
                                         icaltimezone_get_utc_timezone());
}

// Takes ownership of property; null just deletes that kind.
void replace(icalcomponent* component, icalproperty_kind kind, icalproperty* property)
{
    // Removes every property of the kind, not just the first. Removal only detaches it from the
    // component, so it must be freed here.
    while (icalproperty* old = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, old);
        icalproperty_free(old);
    }
    if (property)
        icalcomponent_add_property(component, property);
}

void markModified(icalcomponent* todo, const QDateTime& now)
{
    replace(todo, ICAL_DTSTAMP_PROPERTY, icalproperty_new_dtstamp(utc(now)));
    replace(todo, ICAL_LASTMODIFIED_PROPERTY, icalproperty_new_lastmodified(utc(now)));
}

void writeCompletion(icalcomponent* todo, bool completed, const QDateTime& now)
{
    replace(todo, ICAL_STATUS_PROPERTY,
            icalproperty_new_status(completed ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
    // Reopening deletes the completion date, which would otherwise contradict the new status.
    replace(todo, ICAL_COMPLETED_PROPERTY,
            completed ? icalproperty_new_completed(utc(now)) : nullptr);
    replace(todo, ICAL_PERCENTCOMPLETE_PROPERTY,
            icalproperty_new_percentcomplete(completed ? 100 : 0));
}

} // namespace

void initializeLibrary()
{
    static std::once_flag once;
    // The setting is global to the process, so it is made once, before the first parse or build.
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

QByteArray build(const QString& uid, const ReminderDraft& draft, const QDateTime& now)
{
    initializeLibrary();
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Quillmere//Quillmere//EN"));

    icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
    icalcomponent_add_property(todo, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(todo, icalproperty_new_created(utc(now)));
    markModified(todo, now);
    icalcomponent_add_property(todo, icalproperty_new_summary(draft.title.toUtf8().constData()));
    if (draft.notes)
        icalcomponent_add_property(todo,
                                   icalproperty_new_description(draft.notes->toUtf8().constData()));
    if (draft.dueDate && draft.dueDate->isValid()) {
        // Starting from a null date keeps the value a plain day with no time or zone, so it does
        // not shift between time zones. Months count from 1 in both Qt and libical.
        icaltimetype due = icaltime_null_date();
        due.year = draft.dueDate->year();
        due.month = draft.dueDate->month();
        due.day = draft.dueDate->day();
        icalcomponent_add_property(todo, icalproperty_new_due(due));
    }
    writeCompletion(todo, draft.completed, now);
    // The calendar owns the to-do from here on, so freeing the calendar below frees both.
    icalcomponent_add_component(calendar, todo);

    // The _r variant returns a buffer the caller must free; QByteArray copies it first.
    char* text = icalcomponent_as_ical_string_r(calendar);
    const QByteArray bytes(text);
    std::free(text);
    icalcomponent_free(calendar);
    return bytes;
}

bool isCompleted(icalcomponent* todo)
{
    // A to-do cancelled in another program (todoman's "cancel") is no longer open either.
    if (icalproperty* status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY)) {
        // An open status wins over a leftover COMPLETED date: NEEDS-ACTION with such a date is
        // still open.
        const icalproperty_status value = icalproperty_get_status(status);
        return value == ICAL_STATUS_COMPLETED || value == ICAL_STATUS_CANCELLED;
    }
    return icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY) != nullptr;
}

void setCompleted(icalcomponent* todo, bool completed, const QDateTime& now)
{
    writeCompletion(todo, completed, now);
    markModified(todo, now);
    icalproperty* sequence = icalcomponent_get_first_property(todo, ICAL_SEQUENCE_PROPERTY);
    // The old number is read before replace frees its property. A sequence of 4 becomes 5, a
    // missing one becomes 1, and a negative one such as -3 is raised to 1.
    const int next = sequence ? icalproperty_get_sequence(sequence) + 1 : 1;
    replace(todo, ICAL_SEQUENCE_PROPERTY, icalproperty_new_sequence(qMax(next, 1)));
}

} // namespace quillmere::VTodo
