#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace quillmere {

// A durable fact from a call, worth remembering.
struct ExtractedFact
{
    QUuid id = QUuid::createUuid();
    QString text;
    bool confirmed = false;
};

QJsonObject toJson(const ExtractedFact& fact);
ExtractedFact extractedFactFromJson(const QJsonObject& object); // throws JsonError

} // namespace quillmere
