/*
 * Sends action items to a reminder store and keeps their done states in step. send builds a draft,
 * saves it and hands back the store's result or a message to show; link records an identifier on
 * the item. Through that identifier syncCompletionStates brings the store's state to the items,
 * and mirrorCompletion carries an item's state to the store.
 */
#include "app/RemindersBridge.h"

#include "app/DueDateFinder.h"
#include "platform/calendar/CalendarStoreError.h"
#include "platform/calendar/EventStore.h"

#include <QDir>
#include <QRegularExpression>

namespace quillmere::RemindersBridge {

namespace {

const QString failurePrefix = QStringLiteral("Couldn't send to Reminders: ");
// Line breaks with the blanks around them.
const QRegularExpression oneLineBreaks(QStringLiteral("\\s*\\v\\s*"));

} // namespace

// Owner "Sales" and due "Friday" give the notes two lines, "Owner: Sales" and "Due: Friday"; with
// neither, the notes are not set.
ReminderDraft draft(const ActionItem& item, const QDate& today, const QLocale& locale)
{
    ReminderDraft reminder;
    // A reminder list shows one line per reminder: an item's line breaks become spaces.
    reminder.title = item.text.split(oneLineBreaks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    reminder.completed = item.done;
    QStringList lines;
    if (item.owner)
        lines.append(QStringLiteral("Owner: ") + *item.owner);
    if (item.due) {
        lines.append(QStringLiteral("Due: ") + *item.due);
        // The wording also stays in the notes, so a phrase in which no date is found still reaches
        // the reminder.
        reminder.dueDate = DueDateFinder::firstDate(*item.due, today, locale);
    }
    if (!lines.isEmpty())
        reminder.notes = lines.join(QLatin1Char('\n'));
    return reminder;
}

Sent send(EventStore& store, const ActionItem& item, const QDate& today, const QLocale& locale)
{
    // The access check is inside the try as well, so a store error from either step becomes a
    // message; other exceptions pass through.
    try {
        if (!requestAccessIfNeeded(store))
            return {std::nullopt, accessMessage(store.location())};
        return {store.saveReminder(draft(item, today, locale)), std::nullopt};
    } catch (const CalendarStoreError& error) {
        return {std::nullopt, failurePrefix + error.message()};
    }
}

bool link(QList<CallSession>& sessions, const QUuid& sessionID, const QUuid& itemID,
          const QString& identifier)
{
    for (CallSession& session : sessions) {
        if (session.id != sessionID || !session.meetingSummary)
            continue;
        // The item may have been removed since it was sent; false then tells the caller that
        // nothing was changed.
        for (ActionItem& item : session.meetingSummary->actionItems) {
            if (item.id == itemID) {
                item.remindersIdentifier = identifier;
                return true;
            }
        }
        return false;
    }
    return false;
}

void syncCompletionStates(QList<CallSession>& sessions, EventStore& store,
                          const std::function<void(const QList<CallSession>&)>& publish)
{
    const qsizetype count = sessions.size();
    // publish runs the caller's code, which may alter the list: the second test stops the loop if
    // it became shorter, and the fixed count leaves out sessions added meanwhile.
    for (qsizetype s = 0; s < count && s < sessions.size(); ++s) {
        if (!sessions[s].meetingSummary)
            continue;
        const qsizetype items = sessions[s].meetingSummary->actionItems.size();
        for (qsizetype i = 0; i < items; ++i) {
            // Copies: writing the item below may detach the list that a reference points into.
            const std::optional<QString> identifier =
                sessions[s].meetingSummary->actionItems.at(i).remindersIdentifier;
            const bool done = sessions[s].meetingSummary->actionItems.at(i).done;
            if (!identifier)
                continue;
            const std::optional<CalendarItem> reminder = store.calendarItem(*identifier);
            // Equal states are skipped, so publish is called only for a real change, once per
            // item. An identifier that leads to no reminder leaves the item as it is.
            if (!reminder || !reminder->isReminder || reminder->isCompleted == done)
                continue;
            sessions[s].meetingSummary->actionItems[i].done = reminder->isCompleted;
            publish(sessions);
        }
    }
}

void mirrorCompletion(EventStore& store, const ActionItem& item)
{
    if (!item.remindersIdentifier)
        return;
    const std::optional<CalendarItem> reminder = store.calendarItem(*item.remindersIdentifier);
    if (!reminder || !reminder->isReminder)
        return;
    try {
        store.setReminderCompleted(*item.remindersIdentifier, item.done);
    } catch (const CalendarStoreError&) {
        // The item's new state stands; the reminder catches up when it is next ticked.
    }
}

QString accessMessage(const QString& location)
{
    return QStringLiteral("Quillmere needs access to Reminders to send this there. Grant it by "
                          "making the folder “%1” readable and writable, then try again.")
        .arg(QDir::toNativeSeparators(location));
}

} // namespace quillmere::RemindersBridge
