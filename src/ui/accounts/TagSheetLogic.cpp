#include "ui/accounts/TagSheetLogic.h"

#include "ui/accounts/AccountsLogic.h"

namespace quillmere::TagSheetLogic {

bool suggestionBoxVisible(bool hasSelection, const QString& query)
{
    return !hasSelection && !AccountsLogic::trimSpacesTabs(query).isEmpty();
}

QString createRowText(const QString& query)
{
    return QStringLiteral("Create new: \"") + query.trimmed() + QLatin1Char('"');
}

std::optional<QString> createName(const QString& query)
{
    QString name = query.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

Tag currentTag(const std::optional<QUuid>& sessionID, const QList<CallSession>& sessions,
               const std::optional<QUuid>& pendingAccountID,
               const std::optional<QUuid>& pendingContactID)
{
    if (!sessionID)
        return {pendingAccountID, pendingContactID};
    for (const CallSession& session : sessions) {
        if (session.id == *sessionID)
            return {session.accountID, session.contactID};
    }
    return {};
}

bool removeTagVisible(const Tag& tag)
{
    return tag.accountID || tag.contactID;
}

bool saveEnabled(const std::optional<Account>& account, const std::optional<Contact>& contact)
{
    return account || contact;
}

Selection
reselectAfterDeletion(const Selection& selection,
                      const std::function<std::optional<Account>(const QUuid&)>& lookupAccount,
                      const std::function<std::optional<Contact>(const QUuid&)>& lookupContact)
{
    Selection next = selection;
    if (selection.account && !lookupAccount(selection.account->id))
        next.account.reset();
    if (selection.contact)
        next.contact = lookupContact(selection.contact->id);
    return next;
}

} // namespace quillmere::TagSheetLogic
