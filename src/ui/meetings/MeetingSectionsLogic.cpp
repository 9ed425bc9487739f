#include "ui/meetings/MeetingSectionsLogic.h"

namespace quillmere::MeetingSectionsLogic {

SummaryContent summaryContent(const CallSession& session)
{
    if (session.meetingSummary)
        return SummaryContent::text;
    if (session.status.kind() == CallSession::Status::Kind::failed &&
        session.mergedTranscript.isEmpty())
        return SummaryContent::noTranscript;
    if (session.summaryFailed && session.summaryOnly.value_or(false))
        return SummaryContent::summaryOnly;
    if (session.summaryFailed)
        return SummaryContent::retry;
    return SummaryContent::generating;
}

DoneBox doneBox(bool done)
{
    if (done)
        return {QStringLiteral("checkmark.square.fill"), QMColor::Token::textMuted,
                QStringLiteral("Mark not done")};
    return {QStringLiteral("square"), QMColor::Token::borderStrong, QStringLiteral("Mark done")};
}

QStringList actionItemTags(const ActionItem& item, bool showDue)
{
    QStringList tags;
    if (item.owner)
        tags.append(*item.owner);
    if (showDue && item.due)
        tags.append(QStringLiteral("Due ") + *item.due);
    return tags;
}

bool dividerAfter(qsizetype index, qsizetype count)
{
    return index < count - 1;
}

QString actionItemDeleteTitle(const std::optional<ActionItem>& item)
{
    return QStringLiteral("Delete \"") + (item ? item->text : QString()) + QStringLiteral("\"?");
}

} // namespace quillmere::MeetingSectionsLogic
