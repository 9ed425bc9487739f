#pragma once

#include "records/ActionItem.h"
#include "records/DealNotes.h"
#include "records/ExtractedFact.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quillmere {

// What post-call processing produced for a meeting.
struct MeetingSummary
{
    QString summary;
    QList<ActionItem> actionItems;
    QList<ExtractedFact> extractedFacts;
    std::optional<DealNotes> dealNotes; // only when the sales pack produced them
};

QJsonObject toJson(const MeetingSummary& summary);
MeetingSummary meetingSummaryFromJson(const QJsonObject& object); // throws JsonError

} // namespace quillmere
