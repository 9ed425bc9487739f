#include "records/TranscriptTurn.h"

#include "records/JsonConventions.h"

namespace quillmere {

QJsonObject toJson(const TranscriptTurn& turn)
{
    return QJsonObject{
        {QStringLiteral("id"), Json::fromUuid(turn.id)},
        {QStringLiteral("speaker"), turn.speaker},
        {QStringLiteral("text"), turn.text},
        {QStringLiteral("start"), turn.start},
        {QStringLiteral("end"), turn.end},
    };
}

TranscriptTurn transcriptTurnFromJson(const QJsonObject& object)
{
    TranscriptTurn turn;
    turn.id = Json::requireUuid(object, QStringLiteral("id"));
    turn.speaker = Json::requireString(object, QStringLiteral("speaker"));
    turn.text = Json::requireString(object, QStringLiteral("text"));
    turn.start = Json::requireNumber(object, QStringLiteral("start"));
    turn.end = Json::requireNumber(object, QStringLiteral("end"));
    return turn;
}

} // namespace quillmere
