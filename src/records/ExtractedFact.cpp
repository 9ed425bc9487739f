#include "records/ExtractedFact.h"

#include "records/JsonConventions.h"

namespace quillmere {

QJsonObject toJson(const ExtractedFact& fact)
{
    return QJsonObject{
        {QStringLiteral("id"), Json::fromUuid(fact.id)},
        {QStringLiteral("text"), fact.text},
        {QStringLiteral("confirmed"), fact.confirmed},
    };
}

ExtractedFact extractedFactFromJson(const QJsonObject& object)
{
    ExtractedFact fact;
    fact.id = Json::requireUuid(object, QStringLiteral("id"));
    fact.text = Json::requireString(object, QStringLiteral("text"));
    fact.confirmed = Json::requireBool(object, QStringLiteral("confirmed"));
    return fact;
}

} // namespace quillmere
