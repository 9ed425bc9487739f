#pragma once

#include "app/UpcomingMeeting.h"
#include "records/ActionItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

class AppModel;

// Reminders and the calendar: sending a meeting's action items, carrying their completion
// back, and the calls of the next 24 hours. The application model owns it and lends it the event
// store and the meetings. Lives on the main thread; a setter emits its NOTIFY signal on a real
// change.
class CalendarReminders final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        bool calendarAccessGranted READ calendarAccessGranted NOTIFY calendarAccessGrantedChanged)
    Q_PROPERTY(QList<quillmere::UpcomingMeeting> upcomingMeetings READ upcomingMeetings NOTIFY
                   upcomingMeetingsChanged)

public:
    // Follows the event store: a change there carries the completion of sent items back.
    explicit CalendarReminders(AppModel& model);
    ~CalendarReminders() override;

    // Reminders: sends a copy of a meeting's action item as a main-thread task (returns at
    // once); copies the completion of every linked reminder onto its item.
    void sendToReminders(ActionItem item, QUuid sessionID);
    void syncReminderCompletionStates();
    // Calendar: reads whether access is granted (and then refreshes the list); rebuilds the
    // calls of the next 24 hours while access is granted; asks for access as a main-thread
    // task, then refreshes.
    void refreshCalendarAccessStatus();
    void refreshUpcomingMeetings();
    void connectCalendar();

    const std::optional<QString>& remindersError() const { return remindersError_; }
    const QList<UpcomingMeeting>& upcomingMeetings() const { return upcomingMeetings_; }
    bool calendarAccessGranted() const { return calendarAccessGranted_; }
    const std::optional<QString>& calendarError() const { return calendarError_; }

Q_SIGNALS:
    void remindersErrorChanged();
    void upcomingMeetingsChanged();
    void calendarAccessGrantedChanged();
    void calendarErrorChanged();

private:
    void setRemindersError(const std::optional<QString>& message);
    void setUpcomingMeetings(const QList<UpcomingMeeting>& meetings);
    void setCalendarAccessGranted(bool value);
    void setCalendarError(const std::optional<QString>& message);

    AppModel& model_;
    std::optional<QString> remindersError_;
    QList<UpcomingMeeting> upcomingMeetings_;
    bool calendarAccessGranted_ = false;
    std::optional<QString> calendarError_;
};

} // namespace quillmere
