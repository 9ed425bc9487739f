/*
 * Joins the event store and the application model for reminders and upcoming calls. Work that may
 * ask for access is posted to the event loop, and its outcome comes back through the private
 * setters, which publish it. The access flag steers the calendar half: it is set first, and the
 * list is rebuilt only while it is true. A change in the store runs the completion sync, which
 * hands the updated meetings back to the model.
 */
#include "app/CalendarReminders.h"

#include "app/AppModel.h"
#include "app/CalendarMeetings.h"
#include "app/OwnEmailAddresses.h"
#include "app/Published.h"
#include "app/RemindersBridge.h"
#include "platform/calendar/EventStore.h"
#include "records/AccountStore.h"

namespace quillmere {

CalendarReminders::CalendarReminders(AppModel& model) : model_(model)
{
    // Only the completion of sent items follows a change; the upcoming list waits for the
    // meetings screen. This object as context drops the call once it is gone.
    connect(model_.eventStore_.get(), &EventStore::changed, this,
            &CalendarReminders::syncReminderCompletionStates, Qt::QueuedConnection);
}

CalendarReminders::~CalendarReminders() = default;

void CalendarReminders::sendToReminders(ActionItem item, QUuid sessionID)
{
    // The item and the identifier are captured by value, as the caller has returned by the time
    // this runs. With this object as context, the call is dropped if the object goes first.
    QMetaObject::invokeMethod(
        this,
        [this, item, sessionID] {
            const RemindersBridge::Sent sent =
                RemindersBridge::send(*model_.eventStore_, item, model_.services().now().date());
            // Without an identifier no reminder can be linked, so the meetings stay untouched and
            // only the error is published.
            if (!sent.identifier) {
                setRemindersError(sent.error);
                return;
            }
            // The meeting or the item may have gone meanwhile; the reminder then stays unlinked.
            QList<CallSession> sessions = model_.callSessions();
            // The link is made in a copy of the list as it stands after sending, and the model
            // gets the copy only when link reports success.
            if (RemindersBridge::link(sessions, sessionID, item.id, *sent.identifier))
                model_.setCallSessions(sessions);
            setRemindersError(std::nullopt);
        },
        Qt::QueuedConnection);
}

void CalendarReminders::syncReminderCompletionStates()
{
    // Without meetings there is nothing to carry over, so the event store is not asked at all.
    if (model_.callSessions().isEmpty())
        return;
    QList<CallSession> sessions = model_.callSessions();
    RemindersBridge::syncCompletionStates(
        sessions, *model_.eventStore_,
        [this](const QList<CallSession>& updated) { model_.setCallSessions(updated); });
}

void CalendarReminders::refreshCalendarAccessStatus()
{
    setCalendarAccessGranted(CalendarMeetings::accessGranted(*model_.eventStore_));
    if (calendarAccessGranted_)
        refreshUpcomingMeetings();
}

void CalendarReminders::refreshUpcomingMeetings()
{
    // Returns without clearing: the last list stays when access is not granted.
    if (!calendarAccessGranted_)
        return;
    setUpcomingMeetings(CalendarMeetings::upcoming(*model_.eventStore_, model_.accountStore(),
                                                   OwnEmailAddresses::load(),
                                                   model_.services().now()));
}

void CalendarReminders::connectCalendar()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            const CalendarMeetings::Connection connection =
                CalendarMeetings::connect(*model_.eventStore_);
            // No answer is not a refusal: the access flag and the list stay as they were, and only
            // the error changes.
            if (!connection.granted) {
                setCalendarError(connection.message);
                return;
            }
            // Must come before the refresh, which returns at once while the flag is still false.
            setCalendarAccessGranted(*connection.granted);
            setCalendarError(connection.message);
            if (*connection.granted)
                refreshUpcomingMeetings();
        },
        Qt::QueuedConnection);
}

void CalendarReminders::setRemindersError(const std::optional<QString>& message)
{
    assignPublished(*this, remindersError_, message, &CalendarReminders::remindersErrorChanged);
}

void CalendarReminders::setUpcomingMeetings(const QList<UpcomingMeeting>& meetings)
{
    assignPublished(*this, upcomingMeetings_, meetings,
                    &CalendarReminders::upcomingMeetingsChanged);
}

void CalendarReminders::setCalendarAccessGranted(bool value)
{
    assignPublished(*this, calendarAccessGranted_, value,
                    &CalendarReminders::calendarAccessGrantedChanged);
}

void CalendarReminders::setCalendarError(const std::optional<QString>& message)
{
    assignPublished(*this, calendarError_, message, &CalendarReminders::calendarErrorChanged);
}

} // namespace quillmere
