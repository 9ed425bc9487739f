#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace quillmere {

// One speaker turn of a meeting's merged transcript; times are seconds on the call's timeline.
struct TranscriptTurn
{
    QUuid id = QUuid::createUuid();
    QString speaker;
    QString text;
    double start = 0;
    double end = 0;
};

QJsonObject toJson(const TranscriptTurn& turn);
TranscriptTurn transcriptTurnFromJson(const QJsonObject& object); // throws JsonError

} // namespace quillmere
