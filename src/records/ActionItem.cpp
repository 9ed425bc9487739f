#include "records/ActionItem.h"

#include "records/JsonConventions.h"

namespace quillmere {

QJsonObject toJson(const ActionItem& item)
{
    QJsonObject object{
        {QStringLiteral("id"), Json::fromUuid(item.id)},
        {QStringLiteral("text"), item.text},
        {QStringLiteral("done"), item.done},
    };
    Json::insertOptional(object, QStringLiteral("owner"), item.owner);
    Json::insertOptional(object, QStringLiteral("due"), item.due);
    Json::insertOptional(object, QStringLiteral("remindersIdentifier"), item.remindersIdentifier);
    return object;
}

ActionItem actionItemFromJson(const QJsonObject& object)
{
    ActionItem item;
    item.id = Json::requireUuid(object, QStringLiteral("id"));
    item.text = Json::requireString(object, QStringLiteral("text"));
    item.owner = Json::optionalString(object, QStringLiteral("owner"));
    item.due = Json::optionalString(object, QStringLiteral("due"));
    item.done = Json::requireBool(object, QStringLiteral("done"));
    item.remindersIdentifier = Json::optionalString(object, QStringLiteral("remindersIdentifier"));
    return item;
}

} // namespace quillmere
