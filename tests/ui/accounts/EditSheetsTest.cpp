#include "ui/accounts/AccountEditSheet.h"
#include "ui/accounts/ContactEditSheet.h"

#include "AccountsTestSupport.h"
#include "ui/accounts/EditSheetsLogic.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

namespace quillmere {
namespace {

using test::names;

class EditSheetsTest : public test::AccountsFixture
{
protected:
    void SetUp() override
    {
        AccountsFixture::SetUp();
        show(new QWidget, {500, 400});
    }
    // Closing deletes a sheet, so the tests hold it through a pointer that notices.
    template <typename Sheet, typename Target> QPointer<Sheet> openSheet(const Target& target)
    {
        auto* sheet = new Sheet(*model, target, window.get());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        settle();
        return sheet;
    }
    static void choose(QComboBox* picker, const QString& text)
    {
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }
    static QStringList pickerTexts(QComboBox* picker)
    {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        return texts;
    }
};

TEST_F(EditSheetsTest, AccountSheetCreatesAndRenames)
{
    auto sheet = openSheet<AccountEditSheet>(AccountEditTarget::makeNew());
    EXPECT_EQ(sheet->windowTitle(), "New account");
    EXPECT_EQ(sheet->width(), 380);
    EXPECT_EQ(nameField(sheet)->placeholderText(), "Company or account name");
    EXPECT_EQ(confirmButton(sheet)->text(), "Add");
    QTest::keyClicks(nameField(sheet), " \t ");
    EXPECT_FALSE(confirmButton(sheet)->isEnabled());
    QTest::keyClick(nameField(sheet), Qt::Key_Return);
    settle();
    EXPECT_TRUE(sheet->isVisible()) << "a blank name does nothing";
    EXPECT_TRUE(store().accounts().isEmpty());
    test::saveScreenshot(sheet, "accounts-new-account-sheet");

    nameField(sheet)->setText("Acme\t");
    QTest::keyClick(nameField(sheet), Qt::Key_Return);
    settle();
    EXPECT_TRUE(test::closed(sheet));
    EXPECT_EQ(names(AccountStore().accounts()), QStringList{"Acme"});

    // The sheet shows the name the target carries; an unchanged name changes nothing.
    Account acme = store().accounts().first();
    Account copy = acme;
    copy.name = "Acme (as listed)";
    auto rename = openSheet<AccountEditSheet>(AccountEditTarget::rename(copy));
    EXPECT_EQ(rename->windowTitle(), "Rename account");
    EXPECT_EQ(confirmButton(rename)->text(), "Save");
    EXPECT_EQ(nameField(rename)->text(), "Acme (as listed)");
    nameField(rename)->setText("Acme Holdings");
    confirmButton(rename)->click();
    settle();
    EXPECT_EQ(names(AccountStore().accounts()), QStringList{"Acme Holdings"});

    auto cancel = openSheet<AccountEditSheet>(AccountEditTarget::rename(store().accounts()[0]));
    nameField(cancel)->setText("Other");
    QTest::keyClick(nameField(cancel), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(test::closed(cancel));
    EXPECT_EQ(names(AccountStore().accounts()), QStringList{"Acme Holdings"});
}

TEST_F(EditSheetsTest, PersonWithANewCompanyLinksItAndLearnsTheDomain)
{
    store().createAccount("b");
    store().createAccount("A");
    store().createAccount("a");
    auto sheet = openSheet<ContactEditSheet>(ContactEditTarget::makeNew());
    EXPECT_EQ(sheet->windowTitle(), "New person");
    EXPECT_EQ(sheet->width(), 400);
    EXPECT_EQ(confirmButton(sheet)->text(), "Add");
    EXPECT_EQ(nameField(sheet)->placeholderText(), "Name");
    EXPECT_EQ(emailField(sheet)->placeholderText(), "Email (optional)");
    EXPECT_EQ(pickerTexts(companyPicker(sheet)),
              (QStringList{"No company", "A", "a", "b", "", "New company\u2026"}));
    EXPECT_EQ(companyPicker(sheet)->currentText(), "No company");
    EXPECT_FALSE(newCompanyField(sheet)->isVisible());
    EXPECT_FALSE(confirmButton(sheet)->isEnabled());

    QTest::keyClicks(nameField(sheet), "Wanda");
    EXPECT_TRUE(confirmButton(sheet)->isEnabled());
    choose(companyPicker(sheet), "New company\u2026");
    settle();
    EXPECT_TRUE(newCompanyField(sheet)->isVisible());
    EXPECT_EQ(newCompanyField(sheet)->placeholderText(), "New company name");
    EXPECT_FALSE(confirmButton(sheet)->isEnabled()) << "no company name yet";
    QTest::keyClicks(newCompanyField(sheet), " Globex ");
    EXPECT_TRUE(confirmButton(sheet)->isEnabled());
    // Away and back: the typed name is still there.
    choose(companyPicker(sheet), "No company");
    EXPECT_FALSE(newCompanyField(sheet)->isVisibleTo(sheet));
    choose(companyPicker(sheet), "New company\u2026");
    EXPECT_EQ(newCompanyField(sheet)->text(), " Globex ");
    QTest::keyClicks(emailField(sheet), "x@globex.com");
    test::saveScreenshot(sheet, "accounts-new-person-sheet");
    QTest::keyClick(emailField(sheet), Qt::Key_Return);
    settle();
    EXPECT_TRUE(test::closed(sheet));

    const AccountStore saved;
    ASSERT_EQ(saved.accounts().size(), 4);
    const Account globex = saved.accounts().last();
    EXPECT_EQ(globex.name, "Globex");
    EXPECT_EQ(globex.knownDomains, QStringList{"globex.com"});
    ASSERT_EQ(saved.contacts().size(), 1);
    EXPECT_EQ(saved.contacts()[0].name, "Wanda");
    EXPECT_EQ(saved.contacts()[0].email, "x@globex.com");
    EXPECT_EQ(saved.contacts()[0].accountID, globex.id);
}

TEST_F(EditSheetsTest, EditingAPersonReplacesEmailAndCompany)
{
    const Account acme = store().createAccount("Acme");
    const Account initech = store().createAccount("Initech");
    const Contact ann = store().createContact("Ann", QString("ann@acme.example"), acme.id);
    auto sheet = openSheet<ContactEditSheet>(ContactEditTarget::edit(ann));
    EXPECT_EQ(sheet->windowTitle(), "Edit person");
    EXPECT_EQ(confirmButton(sheet)->text(), "Save");
    EXPECT_EQ(nameField(sheet)->text(), "Ann");
    EXPECT_EQ(emailField(sheet)->text(), "ann@acme.example");
    EXPECT_EQ(companyPicker(sheet)->currentText(), "Acme");
    emailField(sheet)->setText("   ");
    choose(companyPicker(sheet), "No company");
    confirmButton(sheet)->click();
    settle();
    std::optional<Contact> saved = AccountStore().contact(ann.id);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->email);
    EXPECT_FALSE(saved->accountID);

    // A new company typed, then an existing one chosen: nothing is created.
    sheet = openSheet<ContactEditSheet>(ContactEditTarget::edit(*saved));
    choose(companyPicker(sheet), "New company\u2026");
    QTest::keyClicks(newCompanyField(sheet), "Typed Co");
    choose(companyPicker(sheet), "Initech");
    confirmButton(sheet)->click();
    settle();
    EXPECT_EQ(names(AccountStore().accounts()), (QStringList{"Acme", "Initech"}));
    EXPECT_EQ(AccountStore().contact(ann.id)->accountID, initech.id);

    // Cancel after typing a new company creates nothing.
    sheet = openSheet<ContactEditSheet>(ContactEditTarget::newInAccount(acme.id));
    EXPECT_EQ(sheet->windowTitle(), "New person");
    EXPECT_EQ(confirmButton(sheet)->text(), "Add");
    EXPECT_EQ(companyPicker(sheet)->currentText(), "Acme") << "preselected";
    nameField(sheet)->setText("Bob");
    choose(companyPicker(sheet), "New company\u2026");
    newCompanyField(sheet)->setText("Never");
    QTest::keyClick(nameField(sheet), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(test::closed(sheet));
    EXPECT_EQ(AccountStore().accounts().size(), 2);
    EXPECT_EQ(AccountStore().contacts().size(), 1);

    // An account that no longer exists stays the person's as it is.
    const Contact stale = store().createContact("Stale", std::nullopt, QUuid::createUuid());
    sheet = openSheet<ContactEditSheet>(ContactEditTarget::edit(stale));
    EXPECT_EQ(companyPicker(sheet)->currentIndex(), -1);
    nameField(sheet)->setText("Stale Two");
    confirmButton(sheet)->click();
    settle();
    EXPECT_EQ(AccountStore().contact(stale.id)->accountID, stale.accountID);
    EXPECT_EQ(AccountStore().contact(stale.id)->name, "Stale Two");
}

} // namespace
} // namespace quillmere
