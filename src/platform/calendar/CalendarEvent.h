#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmere {

// An attendee's answer to an invitation (the PARTSTAT parameter).
enum class ParticipantStatus { unknown, pending, accepted, declined, tentative, delegated };

struct CalendarAttendee
{
    QUrl url; // the calendar address, usually "mailto:…"
    ParticipantStatus status = ParticipantStatus::unknown;
    // Whether the address is one of the user's own; the calendar files do not say, the
    // application fills it from the user's addresses.
    bool isCurrentUser = false;

    friend bool operator==(const CalendarAttendee&, const CalendarAttendee&) = default;
};

// One occurrence of a calendar event. Occurrences of a recurring event share the identifier.
struct CalendarEvent
{
    QString identifier; // the UID; empty when the file gives none
    std::optional<QString> title;
    QDateTime startDate;
    QDateTime endDate;
    bool isAllDay = false;
    QList<CalendarAttendee> attendees;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<QUrl> url;
    QString calendar; // the name of the calendar's folder

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

} // namespace quillmere
