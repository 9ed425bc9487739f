#pragma once

#include "platform/calendar/ReminderDraft.h"
#include "records/ActionItem.h"
#include "records/CallSession.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillmere {

class EventStore;

// Action items as reminders: the send, and completion carried both ways. The application
// model keeps the meetings and the error message and calls these.
namespace RemindersBridge {

// The reminder made from an item: its text on one line, its done flag, "Owner: …" and "Due: …"
// notes, and the first date found in the due text (a day, no time).
ReminderDraft draft(const ActionItem& item, const QDate& today, const QLocale& locale = QLocale());

struct Sent
{
    std::optional<QString> identifier; // the new reminder's, when it was saved
    std::optional<QString> error;      // the message to show, when it was not
};
// Asks for access when it was never decided, then saves the item's reminder.
Sent send(EventStore& store, const ActionItem& item, const QDate& today,
          const QLocale& locale = QLocale());

// Links the item of a meeting to its new reminder; false when either is gone.
bool link(QList<CallSession>& sessions, const QUuid& sessionID, const QUuid& itemID,
          const QString& identifier);

// Copies each linked reminder's completion onto its item, calling `publish` with the whole
// list after each change. Reminders that are gone are skipped and keep their link.
void syncCompletionStates(QList<CallSession>& sessions, EventStore& store,
                          const std::function<void(const QList<CallSession>&)>& publish);

// Sets the item's reminder (when it has one and it is still there) to the item's done flag;
// failures are ignored.
void mirrorCompletion(EventStore& store, const ActionItem& item);

// The message shown when access is refused; it names the folder that must be usable.
QString accessMessage(const QString& location);

} // namespace RemindersBridge
} // namespace quillmere
