#pragma once

#include "records/OtherMembers.h"

#include <QByteArrayView>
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

// A turn read from a meeting file with its text as the file writes it, which
// JsonReader::unescape() turns into the text; the view is valid while the file's bytes are.
struct StoredTranscriptTurn
{
    QUuid id;
    QString speaker;
    QByteArrayView text;
    double start = 0;
    double end = 0;
    OtherMembers otherMembers{};
};
StoredTranscriptTurn readTranscriptTurn(JsonReader& reader); // throws JsonError

} // namespace quillmere
