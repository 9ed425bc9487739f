#include "ui/accounts/EditSheetsLogic.h"

#include "ui/accounts/AccountsLogic.h"

namespace quillmere::EditSheetsLogic {

using AccountsLogic::trimSpacesTabs;

const QUuid& newCompanyTag()
{
    static const QUuid tag(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    return tag;
}

SheetTexts accountSheetTexts(const AccountEditTarget& target)
{
    if (target.isNew())
        return {QStringLiteral("New account"), QStringLiteral("Add")};
    return {QStringLiteral("Rename account"), QStringLiteral("Save")};
}

SheetTexts contactSheetTexts(const ContactEditTarget& target)
{
    if (target.kind == ContactEditTarget::Kind::existing)
        return {QStringLiteral("Edit person"), QStringLiteral("Save")};
    return {QStringLiteral("New person"), QStringLiteral("Add")};
}

bool accountCanSave(const QString& name)
{
    return !trimSpacesTabs(name).isEmpty();
}

bool contactCanSave(const QString& name, const std::optional<QUuid>& accountID,
                    const QString& newCompany)
{
    if (trimSpacesTabs(name).isEmpty())
        return false;
    if (accountID != newCompanyTag())
        return true;
    return !trimSpacesTabs(newCompany).isEmpty();
}

QList<PickerEntry> companyPickerEntries(const QList<Account>& accounts)
{
    QList<PickerEntry> entries;
    entries.append({PickerEntry::Kind::noCompany, QStringLiteral("No company"), std::nullopt});
    for (const Account& account : AccountsLogic::sortedByName(accounts))
        entries.append({PickerEntry::Kind::account, account.name, account.id});
    entries.append({PickerEntry::Kind::divider, {}, std::nullopt});
    entries.append(
        {PickerEntry::Kind::newCompany, QStringLiteral("New company\u2026"), newCompanyTag()});
    return entries;
}

std::optional<ContactSavePlan> planContactSave(const ContactEditTarget& target, const QString& name,
                                               const QString& email,
                                               const std::optional<QUuid>& accountID,
                                               const QString& newCompany)
{
    if (!contactCanSave(name, accountID, newCompany))
        return std::nullopt;
    ContactSavePlan plan;
    plan.name = name;
    plan.email = trimSpacesTabs(email);
    if (target.kind == ContactEditTarget::Kind::existing)
        plan.updateID = target.contact.id;
    if (accountID == newCompanyTag()) {
        plan.createCompany = newCompany;
        plan.link = ContactSavePlan::Link::newCompany;
    } else if (accountID) {
        plan.link = ContactSavePlan::Link::company;
        plan.companyID = accountID;
    }
    return plan;
}

} // namespace quillmere::EditSheetsLogic
