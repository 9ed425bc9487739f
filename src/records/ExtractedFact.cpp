/*
 * Reads and writes one remembered fact as a JSON object, carrying unknown members through
 * unchanged and building the fact only when its three own members are there.
 */
#include "records/ExtractedFact.h"

#include "records/JsonReader.h"
#include "records/JsonWriter.h"

namespace quillmere {

// Members in sorted order, as QJsonDocument would write them.
void write(JsonWriter& w, const ExtractedFact& fact)
{
    w.beginObject(fact.otherMembers);
    w.member("confirmed", fact.confirmed);
    w.member("id", fact.id);
    w.member("text", fact.text);
    w.endObject();
}

ExtractedFact readExtractedFact(JsonReader& r)
{
    // Read into optionals rather than into a fact, whose default id is a fresh random one and
    // would hide a missing id.
    std::optional<QUuid> id;
    std::optional<QString> text;
    std::optional<bool> confirmed;
    OtherMembers others;
    r.readObject("extractedFacts", [&](QByteArrayView key) {
        if (key == "id")
            id = r.optionalUuid(key);
        else if (key == "text")
            text = r.optionalString(key);
        else if (key == "confirmed")
            confirmed = r.optionalBool(key);
        else
            r.readOtherMember(key, others);
    });
    // The values follow the order in which the struct declares its fields.
    return ExtractedFact{requiredMember(id, "id"), requiredMember(std::move(text), "text"),
                         requiredMember(confirmed, "confirmed"), std::move(others)};
}

} // namespace quillmere
