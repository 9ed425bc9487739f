#pragma once

#include "records/Account.h"
#include "ui/accounts/AccountEditTarget.h"
#include "ui/accounts/ContactEditTarget.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere::EditSheetsLogic {

// The company picker's value for "New company…": a company typed into the sheet, created when
// the sheet saves. It never reaches the store.
const QUuid& newCompanyTag();

struct SheetTexts
{
    QString title;
    QString confirm;
};
SheetTexts accountSheetTexts(const AccountEditTarget& target);
SheetTexts contactSheetTexts(const ContactEditTarget& target);

bool accountCanSave(const QString& name);
bool contactCanSave(const QString& name, const std::optional<QUuid>& accountID,
                    const QString& newCompany);

// One entry of the company picker: "No company", the accounts by name, a divider,
// "New company…".
struct PickerEntry
{
    enum class Kind { noCompany, account, divider, newCompany };
    Kind kind;
    QString text;
    std::optional<QUuid> value;
};
QList<PickerEntry> companyPickerEntries(const QList<Account>& accounts);

// What saving the person sheet writes, in order: the new company first (so the person is linked
// to it and its domain learned), then the person.
struct ContactSavePlan
{
    std::optional<QString> createCompany; // as typed; the store trims it
    QString name;                         // as typed; the store trims it
    QString email;                        // trimmed of spaces and tabs, passed even when empty
    std::optional<QUuid> updateID;        // absent: create a person
    enum class Link { none, company, newCompany };
    Link link = Link::none;
    std::optional<QUuid> companyID; // Link::company
};
std::optional<ContactSavePlan> planContactSave(const ContactEditTarget& target, const QString& name,
                                               const QString& email,
                                               const std::optional<QUuid>& accountID,
                                               const QString& newCompany);

} // namespace quillmere::EditSheetsLogic
