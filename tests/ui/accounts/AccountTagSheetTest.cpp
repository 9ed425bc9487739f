#include "ui/accounts/AccountTagSheet.h"

#include "AccountsTestSupport.h"
#include "ui/accounts/SuggestionBox.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMText.h"
#include "ui/shell/ScreenFactory.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

namespace quillmere {
namespace {

using test::names;

class AccountTagSheetTest : public test::AccountsFixture
{
protected:
    AccountTagSheet* openSheet(std::optional<QUuid> sessionID = std::nullopt)
    {
        if (!window)
            show(new QWidget, {500, 600});
        sheet = new AccountTagSheet(*model, sessionID, window.get());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        settle();
        return sheet;
    }
    static QStringList rows(SuggestionBox* box)
    {
        QStringList texts;
        if (!box->isVisibleTo(box->window()))
            return texts;
        for (qsizetype i = 0; i < box->suggestionCount(); ++i)
            texts << box->suggestionRow(i)->accessibleName();
        texts << box->createRow()->accessibleName();
        return texts;
    }
    void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        settle();
    }
    QString chipName(QWidget* chip) const
    {
        return chip->isVisibleTo(sheet) ? chip->findChild<QMText*>("tagSheet.chipName")->text()
                                        : QString();
    }
    // Deletes through the row's own context menu, answered with `answer`.
    void deleteFromMenu(SuggestionBox* box, int row, const QString& menuText, const QString& answer)
    {
        QWidget* target = box->suggestionRow(row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, target->rect().center(),
                                target->mapToGlobal(target->rect().center()));
        QCoreApplication::sendEvent(target, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), menuText);
        menu->actions()[0]->trigger();
        menu->close();
        settle();
        QMConfirmDialog* dialog = openDialog<QMConfirmDialog>();
        ASSERT_TRUE(dialog);
        press(dialog, answer);
    }

    AccountTagSheet* sheet = nullptr;
};

TEST_F(AccountTagSheetTest, SuggestionsFollowTheStoresRanking)
{
    store().createAccount("Acme Holdings");
    store().createAccount("Globex");
    store().createAccount("Acme Inc.");
    openSheet();
    EXPECT_EQ(sheet->width(), 340);
    EXPECT_FALSE(sheet->removeTagButton()->isVisible());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->accountField()->placeholderText(), "Company or organization");
    EXPECT_EQ(sheet->contactField()->placeholderText(), "Person's name");
    EXPECT_EQ(sheet->emailField()->placeholderText(),
              "Email (optional, helps match upcoming meetings)");
    EXPECT_FALSE(sheet->accountSuggestions()->isVisible());

    type(sheet->accountField(), "acme");
    EXPECT_EQ(rows(sheet->accountSuggestions()),
              (QStringList{"Acme Inc.", "Acme Holdings", "Create new: \"acme\""}));
    test::saveScreenshot(sheet, "accounts-tag-sheet-suggestions");
    type(sheet->accountField(), "  \t");
    EXPECT_TRUE(rows(sheet->accountSuggestions()).isEmpty());

    // Empty once normalized: no suggestion, but the text can still be created.
    type(sheet->accountField(), "Inc.");
    EXPECT_EQ(rows(sheet->accountSuggestions()), QStringList{"Create new: \"Inc.\""});
    sheet->accountSuggestions()->createRow()->click();
    settle();
    EXPECT_EQ(chipName(sheet->accountChip()), "Inc.");
    EXPECT_FALSE(sheet->accountField()->isVisible());
    EXPECT_EQ(sheet->accountField()->text(), "");
    EXPECT_EQ(names(AccountStore().accounts()).last(), "Inc.") << "created at once";
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    // The chip's clear button brings the field back, empty.
    sheet->accountChip()->findChild<QMPlainButton*>("tagSheet.chipClear")->click();
    settle();
    EXPECT_TRUE(sheet->accountField()->isVisible());
    EXPECT_FALSE(sheet->selectedAccount());

    // Seven equal matches: the first five, in stored order.
    for (int i = 1; i <= 7; ++i)
        store().createAccount(QStringLiteral("Same"));
    type(sheet->accountField(), "same");
    EXPECT_EQ(sheet->accountSuggestions()->suggestionCount(), 5);
    sheet->accountSuggestions()->suggestionRow(0)->click();
    settle();
    EXPECT_EQ(sheet->selectedAccount()->id, store().accounts()[4].id);

    // A line break alone shows the box; its create row creates nothing.
    type(sheet->contactField(), "\n");
    EXPECT_TRUE(sheet->contactSuggestions()->isVisible());
    EXPECT_TRUE(sheet->emailField()->isVisible());
    EXPECT_EQ(rows(sheet->contactSuggestions()), QStringList{"Create new: \"\""});
    sheet->contactSuggestions()->createRow()->click();
    settle();
    EXPECT_TRUE(store().contacts().isEmpty());
    EXPECT_FALSE(sheet->selectedContact());
    type(sheet->contactField(), "   ");
    EXPECT_FALSE(sheet->contactSuggestions()->isVisible());
    EXPECT_FALSE(sheet->emailField()->isVisible());
}

TEST_F(AccountTagSheetTest, PeopleAreSuggestedAndCreatedWithinTheChosenAccount)
{
    const Account acme = store().createAccount("Acme");
    store().createContact("Ann Other", std::nullopt, store().createAccount("Other").id);
    store().createContact("Ann Acme", std::nullopt, acme.id);
    openSheet();
    type(sheet->contactField(), "ann");
    EXPECT_EQ(rows(sheet->contactSuggestions()),
              (QStringList{"Ann Other", "Ann Acme", "Create new: \"ann\""}));
    type(sheet->emailField(), "kept while hidden");
    type(sheet->contactField(), "");
    EXPECT_FALSE(sheet->emailField()->isVisible());
    EXPECT_EQ(sheet->emailField()->text(), "kept while hidden");

    type(sheet->accountField(), "acme");
    sheet->accountSuggestions()->suggestionRow(0)->click();
    settle();
    type(sheet->contactField(), "ann");
    EXPECT_EQ(rows(sheet->contactSuggestions()), (QStringList{"Ann Acme", "Create new: \"ann\""}));

    type(sheet->contactField(), " Wanda ");
    type(sheet->emailField(), " wanda@acme.example ");
    sheet->contactSuggestions()->createRow()->click();
    settle();
    EXPECT_EQ(chipName(sheet->contactChip()), "Wanda");
    EXPECT_EQ(sheet->contactField()->text(), "");
    EXPECT_EQ(sheet->emailField()->text(), "");
    const AccountStore saved;
    const std::optional<Contact> wanda = saved.contact(sheet->selectedContact()->id);
    ASSERT_TRUE(wanda);
    EXPECT_EQ(wanda->accountID, acme.id);
    EXPECT_EQ(wanda->email, "wanda@acme.example");
    EXPECT_EQ(saved.account(acme.id)->knownDomains, QStringList{"acme.example"});

    // A second person at the same domain adds it no second time.
    sheet->contactChip()->findChild<QMPlainButton*>("tagSheet.chipClear")->click();
    settle();
    type(sheet->contactField(), "Xena");
    type(sheet->emailField(), "xena@acme.example");
    sheet->contactSuggestions()->createRow()->click();
    settle();
    EXPECT_EQ(AccountStore().account(acme.id)->knownDomains, QStringList{"acme.example"});

    // Choosing a suggested person empties both fields.
    sheet->contactChip()->findChild<QMPlainButton*>("tagSheet.chipClear")->click();
    settle();
    type(sheet->contactField(), "ann");
    type(sheet->emailField(), "typed");
    sheet->contactSuggestions()->suggestionRow(0)->click();
    settle();
    EXPECT_EQ(chipName(sheet->contactChip()), "Ann Acme");
    EXPECT_EQ(sheet->emailField()->text(), "");
    test::saveScreenshot(sheet, "accounts-tag-sheet-chosen");
}

TEST_F(AccountTagSheetTest, SaveAndRemoveOnAMeeting)
{
    const Account acme = store().createAccount("Acme");
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    const CallSession call = test::taggedMeeting("Call", test::thursdayMorning, acme.id, ann.id);
    model->setCallSessions({call});
    openSheet(call.id);
    EXPECT_EQ(chipName(sheet->accountChip()), "Acme") << "preselected from the meeting";
    EXPECT_EQ(chipName(sheet->contactChip()), "Ann");
    EXPECT_TRUE(sheet->removeTagButton()->isVisible());

    // Only a person: the account half is cleared.
    sheet->accountChip()->findChild<QMPlainButton*>("tagSheet.chipClear")->click();
    settle();
    sheet->saveButton()->click();
    settle();
    EXPECT_FALSE(sheet->isVisible());
    std::optional<CallSession> stored = test::storedMeeting(call.id);
    EXPECT_FALSE(stored->accountID);
    EXPECT_EQ(stored->contactID, ann.id);

    // "Remove tag" on a meeting tagged only with a person clears both and closes.
    openSheet(call.id);
    EXPECT_FALSE(sheet->accountChip()->isVisible());
    EXPECT_TRUE(sheet->removeTagButton()->isVisible());
    type(sheet->accountField(), "acme");
    sheet->accountSuggestions()->suggestionRow(0)->click();
    settle();
    sheet->removeTagButton()->click();
    settle();
    EXPECT_FALSE(sheet->isVisible());
    stored = test::storedMeeting(call.id);
    EXPECT_FALSE(stored->accountID) << "whatever the sections showed";
    EXPECT_FALSE(stored->contactID);
    EXPECT_FALSE(model->pendingAccountID()) << "the pending tag is not touched";

    // A meeting that is gone: no current tag, and Save changes nothing.
    openSheet(QUuid::createUuid());
    EXPECT_FALSE(sheet->removeTagButton()->isVisible());
    type(sheet->accountField(), "acme");
    sheet->accountSuggestions()->suggestionRow(0)->click();
    settle();
    sheet->saveButton()->click();
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(test::storedMeeting(call.id)->accountID);
}

TEST_F(AccountTagSheetTest, WithoutAMeetingTheSheetSetsThePendingTag)
{
    const Account acme = store().createAccount("Acme");
    const Contact gone = store().createContact("Gone", std::nullopt, std::nullopt);
    model->setPendingContactID(gone.id);
    store().deleteContact(gone.id);
    openSheet();
    // The stored id names no one: the field starts empty, yet there is a tag to remove.
    EXPECT_FALSE(sheet->contactChip()->isVisible());
    EXPECT_TRUE(sheet->contactField()->isVisible());
    EXPECT_TRUE(sheet->removeTagButton()->isVisible());
    type(sheet->accountField(), "acme");
    sheet->accountSuggestions()->suggestionRow(0)->click();
    settle();
    sheet->saveButton()->click();
    settle();
    EXPECT_EQ(model->pendingAccountID(), acme.id);
    EXPECT_FALSE(model->pendingContactID()) << "the empty half clears";
    EXPECT_TRUE(model->callSessions().isEmpty());

    openSheet();
    EXPECT_EQ(chipName(sheet->accountChip()), "Acme");
    sheet->removeTagButton()->click();
    settle();
    EXPECT_FALSE(model->pendingAccountID());
}

TEST_F(AccountTagSheetTest, ReturnInAFieldDoesNothing)
{
    const Account acme = store().createAccount("Acme");
    store().createContact("Ann", std::nullopt, acme.id);
    const CallSession call =
        test::taggedMeeting("Call", test::thursdayMorning, std::nullopt, std::nullopt);
    model->setCallSessions({call});
    openSheet(call.id);
    type(sheet->accountField(), "acme");
    sheet->accountSuggestions()->suggestionRow(0)->click();
    settle();
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    type(sheet->contactField(), "ann");
    for (QLineEdit* field : {sheet->contactField(), sheet->emailField()}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        settle();
    }
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->selectedContact());
    EXPECT_FALSE(test::storedMeeting(call.id)->accountID);
    QTest::keyClick(sheet->contactField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet->isVisible()) << "Escape closes, as the close button does";
    EXPECT_FALSE(test::storedMeeting(call.id)->accountID);
}

TEST_F(AccountTagSheetTest, DeletingFromTheSuggestionsUpdatesTheChoices)
{
    const Account acme = store().createAccount("Acme");
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    openSheet();
    type(sheet->contactField(), "ann");
    sheet->contactSuggestions()->suggestionRow(0)->click();
    settle();
    ASSERT_EQ(chipName(sheet->contactChip()), "Ann");

    // Cancel changes nothing; keeping the people keeps the chip, now without a company.
    type(sheet->accountField(), "acme");
    deleteFromMenu(sheet->accountSuggestions(), 0, "Delete Account\u2026", "Cancel");
    EXPECT_EQ(chipName(sheet->contactChip()), "Ann");
    EXPECT_TRUE(store().account(acme.id));
    deleteFromMenu(sheet->accountSuggestions(), 0, "Delete Account\u2026",
                   "Delete account, keep 1 person");
    EXPECT_EQ(chipName(sheet->contactChip()), "Ann");
    EXPECT_FALSE(sheet->selectedContact()->accountID);
    EXPECT_EQ(rows(sheet->accountSuggestions()), QStringList{"Create new: \"acme\""});

    // Deleting an account with its people takes the chosen person's chip.
    const Account globex = store().createAccount("Globex");
    store().updateContact(ann.id, "Ann", std::nullopt, globex.id);
    type(sheet->accountField(), "globex");
    deleteFromMenu(sheet->accountSuggestions(), 0, "Delete Account\u2026",
                   "Delete account and 1 person");
    EXPECT_FALSE(sheet->contactChip()->isVisible());
    EXPECT_FALSE(sheet->selectedContact());
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open beneath the confirmation";

    // People are deleted from their own box.
    const Contact bea = store().createContact("Bea", std::nullopt, std::nullopt);
    type(sheet->contactField(), "bea");
    deleteFromMenu(sheet->contactSuggestions(), 0, "Delete Person\u2026", "Delete");
    EXPECT_FALSE(AccountStore().contact(bea.id));
    EXPECT_EQ(rows(sheet->contactSuggestions()), QStringList{"Create new: \"bea\""});
}

// The meeting screen, as the shell builds it, opens this sheet.
TEST_F(AccountTagSheetTest, TheMeetingScreenOpensIt)
{
    const CallSession call =
        test::taggedMeeting("Call", test::thursdayMorning, std::nullopt, std::nullopt);
    model->setCallSessions({call});
    QWidget* screen = ScreenFactory::meetingScreen(*model, call.id);
    show(screen);
    screen->findChild<QMPlainButton*>("review.tagButton")->click();
    settle();
    auto* opened = openDialog<AccountTagSheet>();
    ASSERT_TRUE(opened);
    type(opened->accountField(), "New Co");
    opened->accountSuggestions()->createRow()->click();
    settle();
    opened->saveButton()->click();
    settle();
    EXPECT_EQ(test::storedMeeting(call.id)->accountID, store().accounts().first().id);
}

} // namespace
} // namespace quillmere
