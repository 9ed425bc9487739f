#include "ui/accounts/EditSheetsLogic.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

namespace L = EditSheetsLogic;
using Link = L::ContactSavePlan::Link;

TEST(EditSheetsLogic, TargetsAndTexts)
{
    const Account acme{QUuid(QStringLiteral("{6a1b9b8e-1c1f-4c55-9b43-0e4f7e1d2a3b}")), "Acme", {}};
    const Contact ann{
        QUuid(QStringLiteral("{0f0e0d0c-0b0a-4909-8807-060504030201}")), "Ann", {}, {}};
    EXPECT_EQ(AccountEditTarget::makeNew().id(), "new");
    EXPECT_EQ(AccountEditTarget::rename(acme).id(), "6A1B9B8E-1C1F-4C55-9B43-0E4F7E1D2A3B");
    EXPECT_EQ(ContactEditTarget::makeNew().id(), "new");
    EXPECT_EQ(ContactEditTarget::newInAccount(acme.id).id(),
              "new-6A1B9B8E-1C1F-4C55-9B43-0E4F7E1D2A3B");
    EXPECT_EQ(ContactEditTarget::edit(ann).id(), "0F0E0D0C-0B0A-4909-8807-060504030201");

    EXPECT_EQ(L::accountSheetTexts(AccountEditTarget::makeNew()).title, "New account");
    EXPECT_EQ(L::accountSheetTexts(AccountEditTarget::makeNew()).confirm, "Add");
    EXPECT_EQ(L::accountSheetTexts(AccountEditTarget::rename(acme)).title, "Rename account");
    EXPECT_EQ(L::accountSheetTexts(AccountEditTarget::rename(acme)).confirm, "Save");
    EXPECT_EQ(L::contactSheetTexts(ContactEditTarget::newInAccount(acme.id)).title, "New person");
    EXPECT_EQ(L::contactSheetTexts(ContactEditTarget::newInAccount(acme.id)).confirm, "Add");
    EXPECT_EQ(L::contactSheetTexts(ContactEditTarget::edit(ann)).title, "Edit person");
    EXPECT_EQ(L::contactSheetTexts(ContactEditTarget::edit(ann)).confirm, "Save");
    EXPECT_EQ(L::newCompanyTag().toString(QUuid::WithoutBraces),
              "00000000-0000-0000-0000-000000000001");
}

TEST(EditSheetsLogic, CanSave)
{
    const QUuid acme = QUuid::createUuid();
    const struct
    {
        const char* name;
        std::optional<QUuid> accountID;
        const char* newCompany;
        bool expected;
    } cases[] = {
        {" \t ", std::nullopt, "", false},
        {"Ann", std::nullopt, "", true},
        {"\n", std::nullopt, "", true}, // only spaces and tabs count as blank here
        {"Ann", acme, "", true},
        {"Ann", L::newCompanyTag(), "  ", false},
        {"Ann", L::newCompanyTag(), "Globex", true},
        {"", L::newCompanyTag(), "Globex", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.newCompany);
        EXPECT_EQ(L::contactCanSave(c.name, c.accountID, c.newCompany), c.expected);
    }
    EXPECT_FALSE(L::accountCanSave("  \t"));
    EXPECT_TRUE(L::accountCanSave(" Acme "));
}

TEST(EditSheetsLogic, PlansThePersonSave)
{
    const QUuid acme = QUuid::createUuid();
    const Contact ann{QUuid::createUuid(), "Ann", QString("ann@acme.example"), acme};
    const struct
    {
        const char* why;
        ContactEditTarget target;
        std::optional<QUuid> accountID;
        const char* newCompany;
        const char* email;
        std::optional<QString> createCompany;
        Link link;
        std::optional<QUuid> updateID;
        const char* storedEmail;
    } cases[] = {
        {"new, no company", ContactEditTarget::makeNew(), std::nullopt, "", "  ", std::nullopt,
         Link::none, std::nullopt, ""},
        {"new in account", ContactEditTarget::newInAccount(acme), acme, "", " a@b.com ",
         std::nullopt, Link::company, std::nullopt, "a@b.com"},
        {"new company typed", ContactEditTarget::makeNew(), L::newCompanyTag(), "  Globex  ",
         "x@globex.com", QString("  Globex  "), Link::newCompany, std::nullopt, "x@globex.com"},
        {"new company typed, then an existing one chosen", ContactEditTarget::edit(ann), acme,
         "Globex", "", std::nullopt, Link::company, ann.id, ""},
        {"existing, company removed", ContactEditTarget::edit(ann), std::nullopt, "", "\ta@b\t",
         std::nullopt, Link::none, ann.id, "a@b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto plan = L::planContactSave(c.target, " Ann ", c.email, c.accountID, c.newCompany);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->name, " Ann ") << "passed as typed";
        EXPECT_EQ(plan->email, c.storedEmail);
        EXPECT_EQ(plan->createCompany, c.createCompany);
        EXPECT_EQ(plan->link, c.link);
        EXPECT_EQ(plan->updateID, c.updateID);
        if (c.link == Link::company) {
            EXPECT_EQ(plan->companyID, c.accountID);
        }
    }
    EXPECT_FALSE(
        L::planContactSave(ContactEditTarget::makeNew(), "Ann", "", L::newCompanyTag(), " "));
}

TEST(EditSheetsLogic, PickerListsCompaniesByName)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QList<Account> accounts{{QUuid::createUuid(), "b", {}},
                                  {QUuid::createUuid(), "A", {}},
                                  {QUuid::createUuid(), "a", {}}};
    QStringList texts;
    QList<L::PickerEntry::Kind> kinds;
    for (const L::PickerEntry& entry : L::companyPickerEntries(accounts)) {
        texts << entry.text;
        kinds << entry.kind;
    }
    EXPECT_EQ(texts, (QStringList{"No company", "A", "a", "b", "", "New company\u2026"}));
    using K = L::PickerEntry::Kind;
    EXPECT_EQ(kinds, (QList<K>{K::noCompany, K::account, K::account, K::account, K::divider,
                               K::newCompany}));
    EXPECT_EQ(L::companyPickerEntries(accounts)[1].value, accounts[1].id);
}

} // namespace
} // namespace quillmere
