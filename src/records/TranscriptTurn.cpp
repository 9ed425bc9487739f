/*
 * Writes one transcript turn as a JSON object and reads it back into a stored form, which
 * Transcript::read then packs. Unrecognised members travel along in both directions.
 */
#include "records/TranscriptTurn.h"

#include "records/JsonReader.h"
#include "records/JsonWriter.h"

namespace quillmere {

// Members in sorted order, as QJsonDocument would write them.
void write(JsonWriter& w, const TranscriptTurn& turn)
{
    w.beginObject(turn.otherMembers);
    // Keep these calls in key order, since other members are merged in by comparing names.
    w.member("end", turn.end);
    w.member("id", turn.id);
    w.member("speaker", turn.speaker);
    w.member("start", turn.start);
    w.member("text", turn.text);
    w.endObject();
}

StoredTranscriptTurn readTranscriptTurn(JsonReader& r)
{
    std::optional<QUuid> id;
    std::optional<QString> speaker;
    // Still escaped as in the file: Transcript::read copies these bytes, and they are unescaped
    // only when the turns are unpacked.
    std::optional<QByteArrayView> text;
    std::optional<double> start, end;
    OtherMembers others;
    r.readObject("mergedTranscript", [&](QByteArrayView key) {
        if (key == "id")
            id = r.optionalUuid(key);
        else if (key == "speaker")
            speaker = r.optionalSharedString(key);
        else if (key == "text")
            text = r.optionalRawString(key);
        else if (key == "start")
            start = r.optionalNumber(key);
        else if (key == "end")
            end = r.optionalNumber(key);
        else
            r.readOtherMember(key, others);
    });
    // Braces evaluate left to right, so with several members missing, "id" is checked first and
    // "end" last.
    return StoredTranscriptTurn{
        requiredMember(id, "id"),     requiredMember(std::move(speaker), "speaker"),
        requiredMember(text, "text"), requiredMember(start, "start"),
        requiredMember(end, "end"),   std::move(others)};
}

} // namespace quillmere
