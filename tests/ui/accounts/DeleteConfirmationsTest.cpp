#include "ui/accounts/DeleteConfirmations.h"

#include "AccountsTestSupport.h"

#include <QCloseEvent>

namespace quillmere {
namespace {

namespace D = DeleteConfirmations;
using Role = QMConfirmDialog::Role;
using test::names;

TEST(DeleteConfirmationsLogic, TitlesAndButtons)
{
    EXPECT_EQ(D::title("Acme \"Big\" Co"), "Delete \u201c"
                                           "Acme \"Big\" Co\u201d?");
    EXPECT_EQ(D::title(""), "Delete \u201c\u201d?");
    EXPECT_EQ(D::peopleWord(1), "1 person");
    EXPECT_EQ(D::peopleWord(12), "12 people");
    EXPECT_EQ(D::peopleWord(1200), "1200 people");

    const auto none = D::accountButtons(0);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].text, "Delete");
    EXPECT_EQ(none[0].role, Role::destructive);
    EXPECT_FALSE(none[0].keepingContacts);
    for (const qsizetype n : {1, 12}) {
        const auto buttons = D::accountButtons(n);
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0].text, "Delete account, keep " + D::peopleWord(n));
        EXPECT_EQ(buttons[0].role, Role::normal);
        EXPECT_TRUE(buttons[0].keepingContacts);
        EXPECT_EQ(buttons[1].text, "Delete account and " + D::peopleWord(n));
        EXPECT_EQ(buttons[1].role, Role::destructive);
        EXPECT_FALSE(buttons[1].keepingContacts);
    }
}

class DeleteConfirmationsTest : public test::AccountsFixture
{
protected:
    void SetUp() override
    {
        AccountsFixture::SetUp();
        show(new QWidget, {500, 400});
        acme = store().createAccount("Acme");
        other = store().createAccount("Other");
        ann = store().createContact("Ann", std::nullopt, acme.id);
        store().createContact("Elsewhere", std::nullopt, other.id);
        store().createContact("Loner", std::nullopt, std::nullopt);
        both = test::taggedMeeting("Both", test::thursdayMorning, acme.id, ann.id);
        annElsewhere = test::taggedMeeting("Ann at Other", test::thursdayMorning, other.id, ann.id);
        model->setCallSessions({both, annElsewhere});
    }

    // Opens the account dialog with callbacks that record the order of events.
    QMConfirmDialog* openForAcme()
    {
        return D::openAccountDialog(
            window.get(), *model, acme,
            [this] {
                events << (store().account(acme.id) ? "cleared, account there"
                                                    : "cleared, account gone");
            },
            [this] { events << "onDeleted"; });
    }

    Account acme;
    Account other;
    Contact ann;
    CallSession both;
    CallSession annElsewhere;
    QStringList events;
};

TEST_F(DeleteConfirmationsTest, KeepingThePeople)
{
    QMConfirmDialog* dialog = openForAcme();
    settle();
    EXPECT_EQ(dialog->windowTitle(), "Delete \u201c"
                                     "Acme\u201d?");
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Delete account and 1 person",
                                                "Delete account, keep 1 person"}));
    EXPECT_FALSE(dialog->button("Delete account and 1 person")->isDefault());
    test::saveScreenshot(dialog, "accounts-delete-account-dialog");
    press(dialog, "Delete account, keep 1 person");
    EXPECT_EQ(events, (QStringList{"cleared, account gone", "onDeleted"}));

    const AccountStore saved;
    EXPECT_EQ(names(saved.accounts()), QStringList{"Other"});
    ASSERT_TRUE(saved.contact(ann.id));
    EXPECT_FALSE(saved.contact(ann.id)->accountID) << "kept, without a company";
    // The meeting of the account loses both halves; Ann's other meeting keeps its tags.
    EXPECT_FALSE(test::storedMeeting(both.id)->accountID);
    EXPECT_FALSE(test::storedMeeting(both.id)->contactID);
    EXPECT_EQ(test::storedMeeting(annElsewhere.id)->accountID, other.id);
    EXPECT_EQ(test::storedMeeting(annElsewhere.id)->contactID, ann.id);
}

TEST_F(DeleteConfirmationsTest, DeletingThePeopleToo)
{
    press(openForAcme(), "Delete account and 1 person");
    const AccountStore saved;
    EXPECT_EQ(names(saved.contacts()), (QStringList{"Elsewhere", "Loner"}));
    // A meeting with the deleted person under another account loses both halves too.
    EXPECT_FALSE(test::storedMeeting(annElsewhere.id)->accountID);
    EXPECT_FALSE(test::storedMeeting(annElsewhere.id)->contactID);
}

TEST_F(DeleteConfirmationsTest, CancelEscapeAndCloseDeleteNothing)
{
    press(openForAcme(), "Cancel");
    QMConfirmDialog* dialog = openForAcme();
    settle();
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    dialog = openForAcme();
    settle();
    QTest::keyClick(dialog, Qt::Key_Return);
    settle();
    EXPECT_TRUE(dialog->isVisible()) << "no button answers Return";
    dialog->close();
    settle();
    EXPECT_EQ(events, (QStringList{"cleared, account there", "cleared, account there",
                                   "cleared, account there"}));
    EXPECT_EQ(AccountStore().accounts().size(), 2);
    EXPECT_EQ(test::storedMeeting(both.id)->accountID, acme.id);
}

TEST_F(DeleteConfirmationsTest, TheButtonsFollowThePeopleCount)
{
    const Account empty = store().createAccount("Empty");
    QMConfirmDialog* dialog = D::openAccountDialog(window.get(), *model, empty, {}, {});
    settle();
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Delete"}));
    for (int i = 0; i < 12; ++i)
        store().createContact(QString::number(i), std::nullopt, empty.id);
    settle();
    dialog = openDialog<QMConfirmDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Delete account and 12 people",
                                                "Delete account, keep 12 people"}));
    press(dialog, "Delete account and 12 people");
    EXPECT_EQ(AccountStore().contacts().size(), 3);
}

TEST_F(DeleteConfirmationsTest, DeletingAPersonKeepsTheAccountOnTheirMeetings)
{
    QMConfirmDialog* dialog = D::openContactDialog(
        window.get(), *model, ann,
        [this] { events << (store().contact(ann.id) ? "cleared, there" : "cleared, gone"); },
        [this] { events << "onDeleted"; });
    settle();
    EXPECT_EQ(dialog->windowTitle(), "Delete \u201c"
                                     "Ann\u201d?");
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Delete"}));
    press(dialog, "Delete");
    EXPECT_EQ(events, (QStringList{"cleared, gone", "onDeleted"}));
    EXPECT_FALSE(AccountStore().contact(ann.id));
    EXPECT_EQ(test::storedMeeting(both.id)->accountID, acme.id);
    EXPECT_FALSE(test::storedMeeting(both.id)->contactID);
}

} // namespace
} // namespace quillmere
