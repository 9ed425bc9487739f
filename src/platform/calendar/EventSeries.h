#pragma once

#include "platform/calendar/CalendarEvent.h"

#include <QList>

#include <limits>
#include <optional>

using icalcomponent = struct icalcomponent_impl;
using icalproperty = struct icalproperty_impl;

namespace quillmere {

// The events of one UID in one file: the master (maybe recurring) and the occurrences that
// carry a RECURRENCE-ID of their own. Expanding a window is bounded, so an endless or
// impossible rule ends.
class EventSeries
{
public:
    // Adds an event component; false when it cannot be read (no usable start).
    bool add(icalcomponent* event, const QString& calendarName);
    bool isEmpty() const { return !master_ && overrides_.isEmpty(); }

    void appendOccurrences(qint64 windowStart, qint64 windowEnd, QList<CalendarEvent>& out) const;

    // Occurrences of one series that one query lists at most, and candidate steps (days,
    // months or years) one rule may walk in one query; a rule that walks further is not
    // expanded again.
    static constexpr int maxOccurrences = 1000;
    static constexpr int maxSteps = 100000;

    // Searches of repeat rules since the program started: checks of whether a rule's parts can
    // match, and walks with libical. A listing over files that did not change searches no rule
    // whose outcome is known.
    static qint64 ruleSearches();

private:
    struct Instance
    {
        CalendarEvent event; // everything but the dates
        icalcomponent* component = nullptr;
        qint64 start = 0;    // seconds since the epoch
        qint64 duration = 0; // seconds; whole days for all-day events
        std::optional<qint64> recurrenceId;
        bool recurring = false; // has RRULE or RDATE
        bool cancelled = false; // STATUS:CANCELLED
    };

    static std::optional<Instance> read(icalcomponent* event, const QString& calendarName);
    void appendRuleOccurrences(qint64 windowStart, qint64 windowEnd, QList<qint64>& starts) const;
    bool overlaps(qint64 start, qint64 duration, bool allDay, qint64 windowStart,
                  qint64 windowEnd) const;
    static CalendarEvent occurrence(const Instance& instance, qint64 start);

    // What one repeat rule of the master is known to do; the series lives as long as its
    // file is unchanged, and so does this.
    // The occurrences the rule's last walk found, in order, as wall-clock times of its zone (see
    // wallClock), so that a listing of what it covered need not search the rule again. A
    // counted series is walked from its first date, other rules from a little before the window.
    struct KnownOccurrences
    {
        bool remembered = false;
        QList<qint64> wallClocks;
        // The moment the walk began at: nothing before it was looked for.
        qint64 coveredFrom = std::numeric_limits<qint64>::min();
        bool complete = false; // its count or UNTIL is reached: nothing follows
        qint64 coveredTo = std::numeric_limits<qint64>::min(); // nothing else falls up to here
    };
    // Occurrences one walk remembers at most; a counted series with more before the window is
    // walked from its first date each time.
    static constexpr int maxRemembered = 4096;

    struct RuleMemo
    {
        // Its parts can match, each search ends soon, and libical can walk it.
        std::optional<bool> expandable;
        KnownOccurrences known;
        bool logged = false;
    };
    void leaveOut(RuleMemo& memo, icalproperty* rule, const char* reason) const;

    std::optional<Instance> master_;
    QList<Instance> overrides_;
    mutable QList<RuleMemo> ruleMemos_; // one per RRULE of the master, in order
    static qint64 ruleSearches_;
};

} // namespace quillmere
