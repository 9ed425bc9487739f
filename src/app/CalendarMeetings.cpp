/*
 * Turns the event store's raw state and events into what the calendar screen shows, keeping no
 * state of its own. Connecting ends in one of three ways: an error, a refusal with its message, or
 * a grant. Listing runs the events through a fixed chain: mark the user's own addresses, filter,
 * match against the accounts, then sort by start.
 */
#include "app/CalendarMeetings.h"

#include "app/OwnEmailAddresses.h"
#include "app/UpcomingMeetingMatcher.h"
#include "platform/calendar/CalendarStoreError.h"
#include "platform/calendar/EventStore.h"
#include "records/AccountStore.h"

#include <QDir>
#include <QUuid>

#include <algorithm>

namespace quillmere::CalendarMeetings {

bool accessGranted(const EventStore& store)
{
    return store.authorizationStatus() == CalendarAuthorization::fullAccess;
}

Connection connect(EventStore& store)
{
    bool granted = false;
    // Only a CalendarStoreError becomes an answer here; any other exception goes on to the caller.
    // The empty first field tells a failed request from a refusal, which is false.
    try {
        granted = requestAccessIfNeeded(store);
    } catch (const CalendarStoreError& error) {
        return {std::nullopt, QStringLiteral("Couldn't access Calendar: ") + error.message()};
    }
    if (!granted)
        return {false, accessMessage(store.location())};
    // Asking made an empty folder: nothing is connected until a sync tool fills it.
    if (!store.hasCalendars())
        return {false, noCalendarsMessage(store.location())};
    return {true, std::nullopt};
}

QList<UpcomingMeeting> upcoming(EventStore& store, const AccountStore& accountStore,
                                const QStringList& ownAddresses, const QDateTime& now)
{
    QList<CalendarEvent> events = store.events(now, now.addSecs(window));
    // Marked on the fetched copies before the loop, so that the filter and the matching both work
    // on events that know which attendee is the user.
    OwnEmailAddresses::markCurrentUser(events, ownAddresses);

    QList<UpcomingMeeting> meetings;
    for (const CalendarEvent& event : std::as_const(events)) {
        if (!UpcomingMeetingMatcher::qualifies(event))
            continue;
        UpcomingMeetingMatcher::Match match = UpcomingMeetingMatcher::match(
            UpcomingMeetingMatcher::attendeeEmails(event), accountStore);
        // One of the two is enough: a known contact without an account still lists the meeting.
        if (!match.account && !match.contact)
            continue;
        // An event without an identifier gets a random one, so it differs on the next call; do not
        // keep it as a lasting key.
        meetings.append({event.identifier.isEmpty()
                             ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                             : event.identifier,
                         event.title.value_or(QStringLiteral("Untitled")), event.startDate,
                         std::move(match.account), std::move(match.contact)});
    }
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const UpcomingMeeting& a, const UpcomingMeeting& b) {
                         return a.startDate < b.startDate;
                     });
    return meetings;
}

QString accessMessage(const QString& location)
{
    return QStringLiteral("Quillmere needs access to Calendar to show what's coming up. Enable it "
                          "by making the folder “%1” readable and writable.")
        .arg(QDir::toNativeSeparators(location));
}

QString noCalendarsMessage(const QString& location)
{
    return QStringLiteral("Quillmere reads your calendars from the folder “%1”, which holds none "
                          "yet. A sync tool such as vdirsyncer fills it, one folder per calendar.")
        .arg(QDir::toNativeSeparators(location));
}

} // namespace quillmere::CalendarMeetings
