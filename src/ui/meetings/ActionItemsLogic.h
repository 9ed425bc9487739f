#pragma once

#include "records/ActionItem.h"
#include "records/CallSession.h"

#include <QList>
#include <QString>

namespace quillmere::ActionItemsLogic {

// The rules of the screen that gathers every meeting's action items, over plain values.

inline constexpr char screenTitle[] = "Action items";
inline constexpr char openText[] = "Open";
inline constexpr char completedText[] = "Completed";

// One meeting and its items on the list shown, in the summary's order.
struct MeetingGroup
{
    CallSession session;
    QList<ActionItem> items;
};
// The meetings in stored order, without those that have no summary or no item on this list.
QList<MeetingGroup> groups(const QList<CallSession>& sessions, bool showCompleted);
// "{d} of {t} done" over all of the meeting's items, while some but not all are done.
QString completionNote(const CallSession& session);
QString emptyText(bool showCompleted);
// "Call — " and the start as medium date and short time.
QString cardTitle(const CallSession& session);

} // namespace quillmere::ActionItemsLogic
