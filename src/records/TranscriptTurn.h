#pragma once

#include "records/OtherMembers.h"

#include <QString>
#include <QUuid>

namespace quillmere {

class JsonReader;
class JsonWriter;

// One speaker turn of a meeting's merged transcript; times are seconds on the call's timeline.
struct TranscriptTurn
{
    QUuid id = QUuid::createUuid();
    QString speaker;
    QString text;
    double start = 0;
    double end = 0;
    // Members written by a newer version, written back unchanged.
    OtherMembers otherMembers{};
};

// As a meeting file holds it: one object.
void write(JsonWriter& writer, const TranscriptTurn& turn);
TranscriptTurn readTranscriptTurn(JsonReader& reader); // throws JsonError

} // namespace quillmere
