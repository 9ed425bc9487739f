#include "ui/meetings/ActionItemsLogic.h"

#include "platform/DateStyles.h"

namespace quillmere::ActionItemsLogic {

QList<MeetingGroup> groups(const QList<CallSession>& sessions, bool showCompleted)
{
    QList<MeetingGroup> found;
    for (const CallSession& session : sessions) {
        if (!session.meetingSummary)
            continue;
        QList<ActionItem> items;
        for (const ActionItem& item : session.meetingSummary->actionItems) {
            if (item.done == showCompleted)
                items.append(item);
        }
        if (!items.isEmpty())
            found.append({session, items});
    }
    return found;
}

QString completionNote(const CallSession& session)
{
    if (!session.meetingSummary)
        return {};
    const auto& items = session.meetingSummary->actionItems;
    const qsizetype total = items.size();
    const qsizetype done =
        std::count_if(items.begin(), items.end(), [](const ActionItem& item) { return item.done; });
    if (done > 0 && done < total)
        return QStringLiteral("%1 of %2 done").arg(done).arg(total);
    return {};
}

QString emptyText(bool showCompleted)
{
    return showCompleted ? QStringLiteral("Nothing completed yet.")
                         : QStringLiteral("Nothing open — you're caught up.");
}

QString cardTitle(const CallSession& session)
{
    return QStringLiteral("Call — ") + DateStyles::formatReference(session.startedAt,
                                                                   DateStyles::Style::mediumForm,
                                                                   DateStyles::Style::shortForm);
}

} // namespace quillmere::ActionItemsLogic
