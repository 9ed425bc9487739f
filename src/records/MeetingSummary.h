#pragma once

#include "records/ActionItem.h"
#include "records/DealNotes.h"
#include "records/ExtractedFact.h"
#include "records/OtherMembers.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmere {

class JsonReader;
class JsonWriter;

// What post-call processing produced for a meeting.
struct MeetingSummary
{
    QString summary;
    QList<ActionItem> actionItems;
    QList<ExtractedFact> extractedFacts;
    std::optional<DealNotes> dealNotes; // only when the sales pack produced them
    // Members written by a newer version, written back unchanged.
    OtherMembers otherMembers{};
};

// As a meeting file holds it: one object, the deal notes left out when absent.
void write(JsonWriter& writer, const MeetingSummary& summary);
MeetingSummary readMeetingSummary(JsonReader& reader); // throws JsonError

} // namespace quillmere
