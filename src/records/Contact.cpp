/*
 * Converts a contact to and from a JSON object, leaving out email and accountID when they have no
 * value and refusing an object without a proper id or name.
 */
#include "records/Contact.h"

#include "records/JsonConventions.h"

namespace quillmere {

QJsonObject toJson(const Contact& contact)
{
    QJsonObject object{
        {QStringLiteral("id"), Json::fromUuid(contact.id)},
        {QStringLiteral("name"), contact.name},
    };
    Json::insertOptional(object, QStringLiteral("email"), contact.email);
    Json::insertOptional(object, QStringLiteral("accountID"), contact.accountID);
    return object;
}

Contact contactFromJson(const QJsonObject& object)
{
    Contact contact;
    contact.id = Json::requireUuid(object, QStringLiteral("id"));
    contact.name = Json::requireString(object, QStringLiteral("name"));
    // Null reads like absent here, but a value of another type throws.
    contact.email = Json::optionalString(object, QStringLiteral("email"));
    contact.accountID = Json::optionalUuid(object, QStringLiteral("accountID"));
    return contact;
}

} // namespace quillmere
