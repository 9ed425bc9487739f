// The application model's Reminders and calendar: sending action items, carrying their
// completion back, and the calls of the next 24 hours.
#include "app/AppModel.h"

#include "app/CalendarMeetings.h"
#include "app/OwnEmailAddresses.h"
#include "app/RemindersBridge.h"
#include "platform/calendar/EventStore.h"
#include "records/AccountStore.h"

namespace quillmere {

void AppModel::observeEventStore()
{
    // Only the completion of sent items follows a change; the upcoming list waits for the
    // meetings screen. The model as context drops the call once it is gone.
    connect(eventStore_.get(), &EventStore::changed, this, &AppModel::syncReminderCompletionStates,
            Qt::QueuedConnection);
}

void AppModel::sendToReminders(ActionItem item, QUuid sessionID)
{
    QMetaObject::invokeMethod(
        this,
        [this, item, sessionID] {
            const RemindersBridge::Sent sent =
                RemindersBridge::send(*eventStore_, item, services_.now().date());
            if (!sent.identifier) {
                setRemindersError(sent.error);
                return;
            }
            // The meeting or the item may have gone meanwhile; the reminder then stays unlinked.
            QList<CallSession> sessions = callSessions_;
            if (RemindersBridge::link(sessions, sessionID, item.id, *sent.identifier))
                setCallSessions(sessions);
            setRemindersError(std::nullopt);
        },
        Qt::QueuedConnection);
}

void AppModel::syncReminderCompletionStates()
{
    if (callSessions_.isEmpty())
        return;
    QList<CallSession> sessions = callSessions_;
    RemindersBridge::syncCompletionStates(
        sessions, *eventStore_,
        [this](const QList<CallSession>& updated) { setCallSessions(updated); });
}

void AppModel::refreshCalendarAccessStatus()
{
    setCalendarAccessGranted(CalendarMeetings::accessGranted(*eventStore_));
    if (calendarAccessGranted_)
        refreshUpcomingMeetings();
}

void AppModel::refreshUpcomingMeetings()
{
    if (!calendarAccessGranted_)
        return;
    setUpcomingMeetings(CalendarMeetings::upcoming(*eventStore_, *accountStore_,
                                                   OwnEmailAddresses::load(), services_.now()));
}

void AppModel::connectCalendar()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            const CalendarMeetings::Connection connection = CalendarMeetings::connect(*eventStore_);
            if (!connection.granted) {
                setCalendarError(connection.message);
                return;
            }
            setCalendarAccessGranted(*connection.granted);
            setCalendarError(connection.message);
            if (*connection.granted)
                refreshUpcomingMeetings();
        },
        Qt::QueuedConnection);
}

} // namespace quillmere
