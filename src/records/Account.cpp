/*
 * Converts an account to and from a JSON object, using the same three keys both ways; each of them
 * is required on reading, so an object lacking one throws instead of giving a partial account.
 */
#include "records/Account.h"

#include "records/JsonConventions.h"

namespace quillmere {

QJsonObject toJson(const Account& account)
{
    return QJsonObject{
        {QStringLiteral("id"), Json::fromUuid(account.id)},
        {QStringLiteral("name"), account.name},
        {QStringLiteral("knownDomains"), Json::fromStringList(account.knownDomains)},
    };
}

Account accountFromJson(const QJsonObject& object)
{
    Account account;
    account.id = Json::requireUuid(object, QStringLiteral("id"));
    account.name = Json::requireString(object, QStringLiteral("name"));
    account.knownDomains = Json::requireStringArray(object, QStringLiteral("knownDomains"));
    return account;
}

} // namespace quillmere
