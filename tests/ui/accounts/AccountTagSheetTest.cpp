/*
 * Works the tag sheet as a user would, by typing, clicking and opening context menus, and checks
 * what reaches the meeting, the store or the model's pending tag. Text typed in a field brings up
 * a suggestion box; a suggested row or the create row turns the field into a chip, and Save or
 * "Remove tag" then writes the result and closes the sheet. Given a meeting's id the sheet edits
 * that meeting's tag, and without one the pending account and contact. The helpers look widgets up
 * through `sheet`, so a sheet has to be open before they are used.
 */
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
#include <QPointer>

namespace quillmere {
namespace {

using test::names;

// Widgets are looked up by object name at each call and not stored, so the same helpers serve one
// sheet after another within a test. A widget pointer taken from them ends with its sheet.
class AccountTagSheetTest : public test::AccountsFixture
{
protected:
    AccountTagSheet* openSheet(std::optional<QUuid> sessionID = std::nullopt)
    {
        // The host window is made only once, so a test can open several sheets over it, or over a
        // screen it has shown itself.
        if (!window)
            show(new QWidget, {500, 600});
        sheet = new AccountTagSheet(*model, sessionID, window.get());
        // Makes closing delete the sheet, which is why a test opens a new one for its next step.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, where exec() would block until the sheet closed and keep the
        // test from going on.
        sheet->open();
        settle();
        return sheet;
    }
    QLineEdit* accountField() const
    {
        return test::child<QLineEdit>(sheet, "tagSheet.accountField");
    }
    QLineEdit* contactField() const
    {
        return test::child<QLineEdit>(sheet, "tagSheet.contactField");
    }
    QLineEdit* emailField() const { return test::child<QLineEdit>(sheet, "tagSheet.emailField"); }
    SuggestionBox* accountSuggestions() const
    {
        return test::child<SuggestionBox>(sheet, "tagSheet.accountSuggestions");
    }
    SuggestionBox* contactSuggestions() const
    {
        return test::child<SuggestionBox>(sheet, "tagSheet.contactSuggestions");
    }
    // Both chips exist even while nothing is chosen and are then hidden, so tests ask whether a
    // chip is visible, not whether it is there.
    QWidget* accountChip() const { return test::child<QWidget>(sheet, "tagSheet.accountChip"); }
    QWidget* contactChip() const { return test::child<QWidget>(sheet, "tagSheet.contactChip"); }
    QMPlainButton* removeTagButton() const
    {
        return test::child<QMPlainButton>(sheet, "tagSheet.removeTag");
    }
    QMButton* saveButton() const { return test::child<QMButton>(sheet, "tagSheet.save"); }
    // The rows the box shows for the typed text, and its last row, which creates a record.
    static QString suggestionName(qsizetype index)
    {
        return QStringLiteral("tagSheet.suggestion_%1").arg(index);
    }
    // Counts from row 0 up to the first one that is missing or hidden. A hidden row ends the count
    // because the box may hold rows that the current text does not use.
    static qsizetype suggestionCount(SuggestionBox* box)
    {
        qsizetype count = 0;
        while (auto* row = box->findChild<QWidget*>(suggestionName(count))) {
            if (!row->isVisibleTo(box))
                break;
            ++count;
        }
        return count;
    }
    static QAbstractButton* suggestionRow(SuggestionBox* box, qsizetype index)
    {
        return test::child<QAbstractButton>(box, suggestionName(index));
    }
    static QAbstractButton* createRow(SuggestionBox* box)
    {
        return test::child<QAbstractButton>(box, "tagSheet.createRow");
    }
    // Gives an empty list for a hidden box; a visible one gives its suggestions followed by the
    // create row. Two matches for "acme" therefore read as three entries, and a box without
    // matches still reads as one.
    static QStringList rows(SuggestionBox* box)
    {
        QStringList texts;
        if (!box->isVisibleTo(box->window()))
            return texts;
        for (qsizetype i = 0; i < suggestionCount(box); ++i)
            texts << suggestionRow(box, i)->accessibleName();
        texts << createRow(box)->accessibleName();
        return texts;
    }
    void type(QLineEdit* field, const QString& text)
    {
        // setText() replaces the whole text and emits textChanged but not textEdited, so the sheet
        // has to react to the former for these tests to see suggestions.
        field->setText(text);
        settle();
    }
    // An empty string stands for a hidden chip, that is, for nothing chosen.
    QString chipName(QWidget* chip) const
    {
        return chip->isVisibleTo(sheet) ? chip->findChild<QMText*>("tagSheet.chipName")->text()
                                        : QString();
    }
    // Deletes through the row's own context menu, answered with `answer`.
    void deleteFromMenu(SuggestionBox* box, int row, const QString& menuText, const QString& answer)
    {
        QWidget* target = suggestionRow(box, row);
        // The event is sent straight to the row, with its centre given in both local and global
        // coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, target->rect().center(),
                                target->mapToGlobal(target->rect().center()));
        QCoreApplication::sendEvent(target, &event);
        // The menu is picked up as the active popup, which works only while the row shows it
        // without blocking: sendEvent() has to return with the menu still open.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), menuText);
        menu->actions()[0]->trigger();
        // Triggering an action from code does not close its menu, so it is closed by hand before
        // the confirmation is looked for.
        menu->close();
        settle();
        QMConfirmDialog* dialog = openDialog<QMConfirmDialog>();
        ASSERT_TRUE(dialog);
        press(dialog, answer);
    }

    // Closing deletes the sheet, so the tests look at it through a pointer that notices.
    QPointer<AccountTagSheet> sheet;
};

TEST_F(AccountTagSheetTest, SuggestionsFloatOverTheFieldsBelow)
{
    for (const char* name : {"Fabrikam", "Fabrikam Labs", "Fabric Co", "Fabian Ltd"})
        store().createAccount(QString::fromUtf8(name));
    openSheet();
    // Maps a widget's rectangle to the sheet, so that widgets with different parents can be
    // compared.
    const auto placeInSheet = [this](QWidget* widget) {
        return QRect(widget->mapTo(sheet, QPoint()), widget->size());
    };
    // Taken before anything is typed; the checks below compare against this resting layout.
    const QRect person = placeInSheet(contactField());
    const QRect save = placeInSheet(saveButton());
    const QRect account = placeInSheet(accountField());

    // Each keystroke changes the rows; the Person field and the footer stay where they were.
    for (const char* typed : {"F", "Fab", "Fabr", "Fabrikam L", "Fabrikamx"}) {
        // Adds the typed text to a failure's message, since the same checks run for each entry.
        SCOPED_TRACE(typed);
        type(accountField(), QString::fromUtf8(typed));
        ASSERT_TRUE(accountSuggestions()->isVisible());
        EXPECT_EQ(placeInSheet(contactField()), person);
        EXPECT_EQ(placeInSheet(saveButton()), save);
        EXPECT_EQ(placeInSheet(accountField()), account);
        // The box hangs under the account field, over the Person field, inside the sheet.
        const QRect box = placeInSheet(accountSuggestions());
        EXPECT_GE(box.top(), account.bottom());
        EXPECT_EQ(box.left(), account.left());
        EXPECT_TRUE(sheet->rect().contains(box));
        // A short list may end above the Person field, so the drawing order is tested only where
        // the two overlap.
        if (box.intersects(person)) {
            const QPoint under = box.intersected(person).center();
            // childAt() returns the topmost widget at the point, so the box or something in it
            // must be found there and not the field beneath.
            QWidget* top = sheet->childAt(under);
            EXPECT_TRUE(top == accountSuggestions() || accountSuggestions()->isAncestorOf(top))
                << "the box is drawn over the field";
        }
    }
    type(accountField(), "Fab");
    // Requires the overlap outright for "Fab", so the conditional check in the loop is known to
    // have met a real case.
    EXPECT_TRUE(placeInSheet(accountSuggestions()).intersects(person));
    test::saveScreenshot(sheet, "accounts-tag-sheet-floating-suggestions");
    type(accountField(), "");
    EXPECT_FALSE(accountSuggestions()->isVisible());
    EXPECT_EQ(placeInSheet(contactField()), person);
    EXPECT_EQ(placeInSheet(saveButton()), save);

    // The person's box hangs under the e-mail field that comes with it.
    type(contactField(), "Dana");
    ASSERT_TRUE(contactSuggestions()->isVisible());
    // The e-mail field has appeared below without moving the Person field.
    EXPECT_EQ(placeInSheet(contactField()), person);
    EXPECT_GE(placeInSheet(contactSuggestions()).top(), placeInSheet(emailField()).bottom());
    EXPECT_TRUE(sheet->rect().contains(placeInSheet(contactSuggestions())));
    createRow(contactSuggestions())->click();
    settle();
    EXPECT_EQ(chipName(contactChip()), "Dana");
}

TEST_F(AccountTagSheetTest, SuggestionsFollowTheStoresRanking)
{
    // Creation order differs on purpose from the expected ranking: "Acme Inc." is stored last but
    // has to be suggested ahead of "Acme Holdings", while "Globex" does not match at all.
    store().createAccount("Acme Holdings");
    store().createAccount("Globex");
    store().createAccount("Acme Inc.");
    openSheet();
    EXPECT_EQ(sheet->width(), 340);
    EXPECT_FALSE(removeTagButton()->isVisible());
    EXPECT_FALSE(saveButton()->isEnabled());
    EXPECT_EQ(accountField()->placeholderText(), "Company or organization");
    EXPECT_EQ(contactField()->placeholderText(), "Person's name");
    EXPECT_EQ(emailField()->placeholderText(), "Email (optional, helps match upcoming meetings)");
    EXPECT_FALSE(accountSuggestions()->isVisible());

    type(accountField(), "acme");
    EXPECT_EQ(rows(accountSuggestions()),
              (QStringList{"Acme Inc.", "Acme Holdings", "Create new: \"acme\""}));
    test::saveScreenshot(sheet, "accounts-tag-sheet-suggestions");
    type(accountField(), "  \t");
    // Blanks alone count as no text, so not even the create row is offered.
    EXPECT_TRUE(rows(accountSuggestions()).isEmpty());

    // Empty once normalized: no suggestion, but the text can still be created.
    type(accountField(), "Inc.");
    EXPECT_EQ(rows(accountSuggestions()), QStringList{"Create new: \"Inc.\""});
    createRow(accountSuggestions())->click();
    settle();
    EXPECT_EQ(chipName(accountChip()), "Inc.");
    EXPECT_FALSE(accountField()->isVisible());
    EXPECT_EQ(accountField()->text(), "");
    // The create row stores the account right away, without waiting for Save; a newly constructed
    // store already has it.
    EXPECT_EQ(names(AccountStore().accounts()).last(), "Inc.") << "created at once";
    EXPECT_TRUE(saveButton()->isEnabled());

    // The chip's clear button brings the field back, empty.
    accountChip()->findChild<QMPlainButton*>("tagSheet.chipClear")->click();
    settle();
    EXPECT_TRUE(accountField()->isVisible());
    EXPECT_FALSE(sheet->selectedAccount());

    // Seven equal matches: the first five, in stored order.
    for (int i = 1; i <= 7; ++i)
        store().createAccount(QStringLiteral("Same"));
    type(accountField(), "same");
    // All seven match, but the box stops at five suggestions, not counting the create row.
    EXPECT_EQ(suggestionCount(accountSuggestions()), 5);
    suggestionRow(accountSuggestions(), 0)->click();
    settle();
    // Index 4 is the first "Same": the three accounts from the start and the created "Inc." take 0
    // to 3.
    EXPECT_EQ(sheet->selectedAccount()->id, store().accounts()[4].id);

    // A line break alone shows the box; its create row creates nothing.
    type(contactField(), "\n");
    EXPECT_TRUE(contactSuggestions()->isVisible());
    EXPECT_TRUE(emailField()->isVisible());
    // The label shows the name as it would be stored, with the line break trimmed away, which
    // leaves nothing between the quotes.
    EXPECT_EQ(rows(contactSuggestions()), QStringList{"Create new: \"\""});
    createRow(contactSuggestions())->click();
    settle();
    EXPECT_TRUE(store().contacts().isEmpty());
    EXPECT_FALSE(sheet->selectedContact());
    // Unlike the line break, plain spaces do not bring up the box or the e-mail field.
    type(contactField(), "   ");
    EXPECT_FALSE(contactSuggestions()->isVisible());
    EXPECT_FALSE(emailField()->isVisible());
}

TEST_F(AccountTagSheetTest, PeopleAreSuggestedAndCreatedWithinTheChosenAccount)
{
    const Account acme = store().createAccount("Acme");
    store().createContact("Ann Other", std::nullopt, store().createAccount("Other").id);
    store().createContact("Ann Acme", std::nullopt, acme.id);
    openSheet();
    type(contactField(), "ann");
    // With no account chosen, people from all accounts are suggested.
    EXPECT_EQ(rows(contactSuggestions()),
              (QStringList{"Ann Other", "Ann Acme", "Create new: \"ann\""}));
    type(emailField(), "kept while hidden");
    type(contactField(), "");
    EXPECT_FALSE(emailField()->isVisible());
    // Hiding the field does not clear it, so an address survives while the name is being retyped.
    EXPECT_EQ(emailField()->text(), "kept while hidden");

    type(accountField(), "acme");
    suggestionRow(accountSuggestions(), 0)->click();
    settle();
    type(contactField(), "ann");
    // The chosen account now limits the suggestions to its own people, and "Ann Other" drops out.
    EXPECT_EQ(rows(contactSuggestions()), (QStringList{"Ann Acme", "Create new: \"ann\""}));

    // The blanks around both texts are there to be trimmed: the chip and the saved address below
    // come without them.
    type(contactField(), " Wanda ");
    type(emailField(), " wanda@acme.example ");
    createRow(contactSuggestions())->click();
    settle();
    EXPECT_EQ(chipName(contactChip()), "Wanda");
    EXPECT_EQ(contactField()->text(), "");
    EXPECT_EQ(emailField()->text(), "");
    const AccountStore saved;
    const std::optional<Contact> wanda = saved.contact(sheet->selectedContact()->id);
    ASSERT_TRUE(wanda);
    // The new person goes to the account chosen in the same sheet.
    EXPECT_EQ(wanda->accountID, acme.id);
    EXPECT_EQ(wanda->email, "wanda@acme.example");
    EXPECT_EQ(saved.account(acme.id)->knownDomains, QStringList{"acme.example"});

    // A second person at the same domain adds it no second time.
    contactChip()->findChild<QMPlainButton*>("tagSheet.chipClear")->click();
    settle();
    type(contactField(), "Xena");
    type(emailField(), "xena@acme.example");
    createRow(contactSuggestions())->click();
    settle();
    EXPECT_EQ(AccountStore().account(acme.id)->knownDomains, QStringList{"acme.example"});

    // Choosing a suggested person empties both fields.
    contactChip()->findChild<QMPlainButton*>("tagSheet.chipClear")->click();
    settle();
    type(contactField(), "ann");
    type(emailField(), "typed");
    suggestionRow(contactSuggestions(), 0)->click();
    settle();
    EXPECT_EQ(chipName(contactChip()), "Ann Acme");
    // The typed address is dropped and not given to Ann, who already exists.
    EXPECT_EQ(emailField()->text(), "");
    test::saveScreenshot(sheet, "accounts-tag-sheet-chosen");
}

TEST_F(AccountTagSheetTest, SaveAndRemoveOnAMeeting)
{
    const Account acme = store().createAccount("Acme");
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    const CallSession call = test::taggedMeeting("Call", test::thursdayMorning, acme.id, ann.id);
    model->setCallSessions({call});
    openSheet(call.id);
    EXPECT_EQ(chipName(accountChip()), "Acme") << "preselected from the meeting";
    EXPECT_EQ(chipName(contactChip()), "Ann");
    EXPECT_TRUE(removeTagButton()->isVisible());

    // Only a person: the account half is cleared.
    accountChip()->findChild<QMPlainButton*>("tagSheet.chipClear")->click();
    settle();
    saveButton()->click();
    settle();
    EXPECT_TRUE(test::closed(sheet));
    // Read back after each step, because `call` is only the test's copy and does not follow what
    // the sheet saves.
    std::optional<CallSession> stored = test::storedMeeting(call.id);
    EXPECT_FALSE(stored->accountID);
    EXPECT_EQ(stored->contactID, ann.id);

    // "Remove tag" on a meeting tagged only with a person clears both and closes.
    openSheet(call.id);
    EXPECT_FALSE(accountChip()->isVisible());
    EXPECT_TRUE(removeTagButton()->isVisible());
    // Chooses an account without saving it, so that "Remove tag" has a choice on screen to
    // disregard.
    type(accountField(), "acme");
    suggestionRow(accountSuggestions(), 0)->click();
    settle();
    removeTagButton()->click();
    settle();
    EXPECT_TRUE(test::closed(sheet));
    stored = test::storedMeeting(call.id);
    EXPECT_FALSE(stored->accountID) << "whatever the sections showed";
    EXPECT_FALSE(stored->contactID);
    EXPECT_FALSE(model->pendingAccountID()) << "the pending tag is not touched";

    // A meeting that is gone: no current tag, and Save changes nothing.
    openSheet(QUuid::createUuid());
    // A fresh random id matches no meeting, so the sheet has no tag to preselect or remove.
    EXPECT_FALSE(removeTagButton()->isVisible());
    type(accountField(), "acme");
    suggestionRow(accountSuggestions(), 0)->click();
    settle();
    saveButton()->click();
    settle();
    EXPECT_TRUE(test::closed(sheet));
    // The meeting that does exist must not have picked up the account chosen for the missing one.
    EXPECT_FALSE(test::storedMeeting(call.id)->accountID);
}

TEST_F(AccountTagSheetTest, WithoutAMeetingTheSheetSetsThePendingTag)
{
    const Account acme = store().createAccount("Acme");
    const Contact gone = store().createContact("Gone", std::nullopt, std::nullopt);
    // The order matters: the contact becomes pending while it exists and is deleted afterwards,
    // which leaves the model holding an id without a record.
    model->setPendingContactID(gone.id);
    store().deleteContact(gone.id);
    openSheet();
    // The stored id names no one: the field starts empty, yet there is a tag to remove.
    EXPECT_FALSE(contactChip()->isVisible());
    EXPECT_TRUE(contactField()->isVisible());
    EXPECT_TRUE(removeTagButton()->isVisible());
    type(accountField(), "acme");
    suggestionRow(accountSuggestions(), 0)->click();
    settle();
    saveButton()->click();
    settle();
    // Save writes both halves of the tag, so the account is set and the leftover contact id goes
    // in the same step.
    EXPECT_EQ(model->pendingAccountID(), acme.id);
    EXPECT_FALSE(model->pendingContactID()) << "the empty half clears";
    EXPECT_TRUE(model->callSessions().isEmpty());

    openSheet();
    // The new sheet takes its preselection from the pending tag that the previous one saved.
    EXPECT_EQ(chipName(accountChip()), "Acme");
    removeTagButton()->click();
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
    type(accountField(), "acme");
    suggestionRow(accountSuggestions(), 0)->click();
    settle();
    // Save must be enabled here, or a Return that wrongly pressed it would have no effect and the
    // test would prove nothing.
    ASSERT_TRUE(saveButton()->isEnabled());
    // Gives the person's box a matching row, so that a Return choosing a suggestion would show up
    // as well.
    type(contactField(), "ann");
    for (QLineEdit* field : {contactField(), emailField()}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        // Qt reports the keypad's key as Key_Enter, apart from Key_Return, so both are tried.
        QTest::keyClick(field, Qt::Key_Enter);
        settle();
    }
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->selectedContact());
    EXPECT_FALSE(test::storedMeeting(call.id)->accountID);
    QTest::keyClick(contactField(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(test::closed(sheet)) << "Escape closes, as the close button does";
    // Escape closes without saving: the account chosen above has not reached the meeting.
    EXPECT_FALSE(test::storedMeeting(call.id)->accountID);
}

TEST_F(AccountTagSheetTest, DeletingFromTheSuggestionsUpdatesTheChoices)
{
    const Account acme = store().createAccount("Acme");
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    openSheet();
    type(contactField(), "ann");
    suggestionRow(contactSuggestions(), 0)->click();
    settle();
    ASSERT_EQ(chipName(contactChip()), "Ann");

    // Cancel changes nothing; keeping the people keeps the chip, now without a company.
    type(accountField(), "acme");
    deleteFromMenu(accountSuggestions(), 0, "Delete Account\u2026", "Cancel");
    EXPECT_EQ(chipName(contactChip()), "Ann");
    EXPECT_TRUE(store().account(acme.id));
    deleteFromMenu(accountSuggestions(), 0, "Delete Account\u2026",
                   "Delete account, keep 1 person");
    EXPECT_EQ(chipName(contactChip()), "Ann");
    // The sheet's own copy of the chosen person has to follow the store, or saving could use the
    // deleted account.
    EXPECT_FALSE(sheet->selectedContact()->accountID);
    // The typed text stays in the field, and the box is worked out again for it, leaving just the
    // create row.
    EXPECT_EQ(rows(accountSuggestions()), QStringList{"Create new: \"acme\""});

    // Deleting an account with its people takes the chosen person's chip.
    const Account globex = store().createAccount("Globex");
    // Ann lost her company in the previous step. Moving her to Globex makes her the "1 person"
    // deleted with it, while she is still the chosen contact.
    store().updateContact(ann.id, "Ann", std::nullopt, globex.id);
    type(accountField(), "globex");
    deleteFromMenu(accountSuggestions(), 0, "Delete Account\u2026", "Delete account and 1 person");
    EXPECT_FALSE(contactChip()->isVisible());
    EXPECT_FALSE(sheet->selectedContact());
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open beneath the confirmation";

    // People are deleted from their own box.
    const Contact bea = store().createContact("Bea", std::nullopt, std::nullopt);
    type(contactField(), "bea");
    deleteFromMenu(contactSuggestions(), 0, "Delete Person\u2026", "Delete");
    EXPECT_FALSE(AccountStore().contact(bea.id));
    // As with accounts, the box stays for the typed text and no longer offers the deleted person.
    EXPECT_EQ(rows(contactSuggestions()), QStringList{"Create new: \"bea\""});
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
    // Takes over the dialog that the screen opened instead of calling openSheet(), so that the
    // helpers above work on it.
    sheet = openDialog<AccountTagSheet>();
    ASSERT_TRUE(sheet);
    type(accountField(), "New Co");
    createRow(accountSuggestions())->click();
    settle();
    saveButton()->click();
    settle();
    // This test creates no other account, so the first one in the store is "New Co".
    EXPECT_EQ(test::storedMeeting(call.id)->accountID, store().accounts().first().id);
}

} // namespace
} // namespace quillmere
