#pragma once

#include "records/OtherMembers.h"

#include <QString>
#include <QUuid>

namespace quillmere {

class JsonReader;
class JsonWriter;

// A durable fact from a call, worth remembering.
struct ExtractedFact
{
    QUuid id = QUuid::createUuid();
    QString text;
    bool confirmed = false;
    // Members written by a newer version, written back unchanged.
    OtherMembers otherMembers{};
};

// As a meeting file holds it: one object.
void write(JsonWriter& writer, const ExtractedFact& fact);
ExtractedFact readExtractedFact(JsonReader& reader); // throws JsonError

} // namespace quillmere
