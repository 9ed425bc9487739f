/*
 * Turns a meeting summary into one JSON object and back. Members the reader does not recognise go
 * into otherMembers and are written out again, so reading and rewriting a record keeps them.
 * Writing depends on a fixed member order; reading takes the members in any order.
 */
#include "records/MeetingSummary.h"

#include "records/JsonReader.h"
#include "records/JsonWriter.h"

namespace quillmere {

// Members in sorted order, as QJsonDocument would write them.
void write(JsonWriter& w, const MeetingSummary& summary)
{
    // The writer slips the other members in among the keys below, so these must stay sorted: a
    // member named "language" comes out between "extractedFacts" and "summary".
    w.beginObject(summary.otherMembers);
    w.key(QLatin1StringView("actionItems"));
    w.beginArray();
    for (const ActionItem& item : summary.actionItems)
        write(w, item);
    w.endArray();
    if (summary.dealNotes) {
        w.key(QLatin1StringView("dealNotes"));
        write(w, *summary.dealNotes);
    }
    w.key(QLatin1StringView("extractedFacts"));
    w.beginArray();
    for (const ExtractedFact& fact : summary.extractedFacts)
        write(w, fact);
    w.endArray();
    w.member("summary", summary.summary);
    w.endObject();
}

MeetingSummary readMeetingSummary(JsonReader& r)
{
    MeetingSummary summary;
    // Optional so that a member that never appeared differs from an empty one.
    std::optional<QString> text;
    std::optional<QList<ActionItem>> actionItems;
    std::optional<QList<ExtractedFact>> facts;
    r.readObject("meetingSummary", [&](QByteArrayView key) {
        if (key == "summary")
            text = r.optionalString(key);
        else if (key == "actionItems")
            actionItems = r.optionalRecordArray(key, readActionItem);
        else if (key == "extractedFacts")
            facts = r.optionalRecordArray(key, readExtractedFact);
        else if (key == "dealNotes")
            summary.dealNotes = r.optionalRecord(key, readDealNotes);
        else
            r.readOtherMember(key, summary.otherMembers);
    });
    // Checked only after the whole object is read; dealNotes alone may be absent.
    summary.summary = requiredMember(std::move(text), "summary");
    summary.actionItems = requiredMember(std::move(actionItems), "actionItems");
    summary.extractedFacts = requiredMember(std::move(facts), "extractedFacts");
    return summary;
}

} // namespace quillmere
