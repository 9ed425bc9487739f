/*
 * Drives the real accounts screen through its search field, segment, list, menus and sheets, and
 * checks the rows, texts, routes and stored records that result. A test usually fills the store
 * first, calls showView(), then acts and settles before it reads the list model. The helpers find
 * widgets through the view or the current window, so showView() has to come before them. Routes
 * the rows open are recorded in pushed, with a blank page in place of the real one, and a new
 * AccountStore is used where the files themselves are to be checked.
 */
#include "ui/accounts/AccountsView.h"

#include "AccountsTestSupport.h"
#include "platform/Preferences.h"
#include "ui/accounts/AccountEditSheet.h"
#include "ui/accounts/ContactEditSheet.h"
#include "ui/accounts/DirectoryListModel.h"
#include "ui/design/QMSegmented.h"
#include "ui/design/QMText.h"
#include "ui/shell/ScreenFactory.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>

namespace quillmere {
namespace {

using test::names;

class AccountsViewTest : public test::AccountsFixture
{
protected:
    // The cast is unchecked, so the factory must return an AccountsView. Sets view, which the
    // other helpers read, and makes the page the root of a recording stack.
    AccountsView* showView()
    {
        // As the shell builds it, so the rows it opens reach the navigation stack.
        view = static_cast<AccountsView*>(ScreenFactory::accounts(*model));
        showInStack(view);
        return view;
    }
    QLineEdit* searchField() const { return test::child<QLineEdit>(view, "accounts.search"); }
    QListView* listView() const { return test::child<QListView>(view, "accounts.list"); }
    DirectoryListModel* listModel() const
    {
        return qobject_cast<DirectoryListModel*>(listView()->model());
    }
    void showPeople()
    {
        test::child<QMSegmented>(view, "accounts.segment")->segment(1)->click();
        settle();
    }
    // Read from the model, so titles come in list order and can be read even while the list is
    // hidden.
    QStringList titles() const
    {
        QStringList out;
        for (const DirectoryListModel::Row& row : listModel()->rows())
            out << row.title;
        return out;
    }
    DirectoryListModel::Row row(const QString& title) const
    {
        for (const DirectoryListModel::Row& r : listModel()->rows())
            if (r.title == title)
                return r;
        ADD_FAILURE() << "no row " << title.toStdString();
        return {};
    }
    QString emptyText() const
    {
        auto* empty = child<QMText>("accounts.empty");
        // A hidden label gives an empty string, so a test can't mistake the text of an earlier
        // state for one on screen.
        return empty->isVisible() ? empty->text() : QString();
    }
    void type(const QString& text)
    {
        searchField()->setText(text);
        settle();
    }
    void chooseFromMenu(int rowIndex, const QString& text)
    {
        // The caller deletes the menu, on both ways out, and only after the action has fired. The
        // text must match in full, with the ellipsis character. An ASSERT here leaves just this
        // helper, not the test.
        QMenu* menu = view->rowMenu(rowIndex);
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                delete menu;
                settle();
                return;
            }
        }
        delete menu;
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }

    // Not owned here: the window holds the screen, so after window.reset() this dangles until
    // showView() sets it again.
    AccountsView* view = nullptr;
};

TEST_F(AccountsViewTest, SearchNarrowsAsTheUserTypes)
{
    const Account acme = store().createAccount("Acme Inc");
    const Account globex = store().createAccount("Globex");
    store().createAccount("acme labs");
    store().createContact("Hank Scorpio", QString("hank@cypress.example"), globex.id);
    store().createContact("Ann", std::nullopt, acme.id);
    showView();
    EXPECT_EQ(titles(), (QStringList{"Acme Inc", "acme labs", "Globex"}));
    EXPECT_EQ(searchField()->placeholderText(), "Search accounts");
    EXPECT_EQ(child<QPushButton>("accounts.new")->text(), "New account");

    // Every keystroke filters again.
    QTest::keyClicks(searchField(), "ac");
    settle();
    EXPECT_EQ(titles(), (QStringList{"Acme Inc", "acme labs"}));
    QTest::keyClicks(searchField(), "me i");
    settle();
    EXPECT_EQ(titles(), (QStringList{"Acme Inc"}));
    type("scorp");
    EXPECT_EQ(titles(), (QStringList{"Globex"})) << "by one of its people";
    type(" zz ");
    EXPECT_EQ(titles(), QStringList{});
    EXPECT_FALSE(listView()->isVisible());
    EXPECT_EQ(emptyText(), "No accounts match \u201c zz \u201d.");

    // People: the query stays and applies to the other list.
    type("globex");
    EXPECT_EQ(titles(), (QStringList{"Globex"}));
    view->findChild<QMSegmented*>("accounts.segment")->segment(1)->click();
    settle();
    EXPECT_TRUE(view->showsPeople());
    // Switching the mode writes it to the preferences at once, and the new screen below starts
    // from this value. The query is not carried over.
    EXPECT_EQ(Preferences::boolValue("com.quillmere.accountsShowsPeople"), true);
    EXPECT_EQ(searchField()->text(), "globex");
    EXPECT_EQ(searchField()->placeholderText(), "Search people");
    EXPECT_EQ(child<QPushButton>("accounts.new")->text(), "New person");
    EXPECT_EQ(titles(), (QStringList{"Hank Scorpio"})) << "by the company's name";
    type("cypress");
    EXPECT_EQ(titles(), (QStringList{"Hank Scorpio"})) << "by the e-mail";
    test::saveScreenshot(window.get(), "accounts-people-search");

    // A new screen opens in the mode last chosen.
    window.reset();
    showView();
    EXPECT_TRUE(view->showsPeople());
    EXPECT_EQ(view->findChild<QMSegmented*>("accounts.segment")->currentIndex(), 1);
    EXPECT_EQ(searchField()->text(), "") << "the query starts empty";
    EXPECT_EQ(titles(), (QStringList{"Ann", "Hank Scorpio"}));
}

// A keystroke filters the rows built at the last change of the directory; a change under a
// query must still show what that query finds in the new directory.
TEST_F(AccountsViewTest, TheDirectoryChangingUnderAQueryKeepsTheSearchRight)
{
    const Account acme = store().createAccount("Acme Inc");
    store().createAccount("acme labs");
    store().createAccount("Globex");
    showView();
    type("ac");
    EXPECT_EQ(titles(), (QStringList{"Acme Inc", "acme labs"}));
    store().createAccount("Abacus"); // sorts first: every row moves down
    settle();
    // Before the change "ac" matched positions 0 and 1, which are now Abacus and Acme Inc. Reusing
    // those positions would drop acme labs, now at 2.
    EXPECT_EQ(titles(), (QStringList{"Abacus", "Acme Inc", "acme labs"}));
    type("acm");
    EXPECT_EQ(titles(), (QStringList{"Acme Inc", "acme labs"}));
    store().renameAccount(acme.id, "Zeta");
    settle();
    EXPECT_EQ(titles(), (QStringList{"acme labs"}));
    // A shorter query has to widen again over the whole directory: Abacus returns, and the renamed
    // account, now Zeta, does not.
    type("ac");
    EXPECT_EQ(titles(), (QStringList{"Abacus", "acme labs"}));
    // Zeta's own name lacks "ac" but the new person's name has it, so a change to the people must
    // renew what the accounts are searched by.
    store().createContact("Zack Acorn", std::nullopt, acme.id);
    settle();
    EXPECT_EQ(titles(), (QStringList{"Abacus", "acme labs", "Zeta"})) << "by its new person";
    type("acor");
    EXPECT_EQ(titles(), QStringList{"Zeta"});
    showPeople();
    settle();
    EXPECT_EQ(titles(), QStringList{"Zack Acorn"});
}

TEST_F(AccountsViewTest, RowsCountPeopleAndMeetings)
{
    const Account acme = store().createAccount("Acme & <b>Co</b>");
    const Account globex = store().createAccount("Globex");
    const Contact ann = store().createContact("Ann", QString("ann@acme.example"), acme.id);
    store().createContact("Solo", std::nullopt, std::nullopt);
    const Contact gone = store().createContact("Orphan", std::nullopt, QUuid::createUuid());
    const double day = 86400;
    // Acme has Kick-off and Demo, the failed one counting too; Ann has Kick-off and Elsewhere,
    // though the latter is tagged with another company. So Acme's last meeting is on Mar 5 and
    // Ann's a day later, on Mar 6.
    model->setCallSessions({
        test::taggedMeeting("Kick-off", test::thursdayMorning - 7 * day, acme.id, ann.id),
        test::taggedMeeting("Demo", test::thursdayMorning, acme.id, std::nullopt,
                            CallSession::Status::failed("No audio")),
        test::taggedMeeting("Elsewhere", test::thursdayMorning + day, globex.id, ann.id),
    });
    showView();
    EXPECT_EQ(row("Acme & <b>Co</b>").detail, "1 person \u00b7 2 meetings");
    EXPECT_EQ(row("Acme & <b>Co</b>").trailing, "Last Mar 5, 2026");
    // People are counted by the account they belong to, not by the meetings they share with it:
    // Ann is in a Globex meeting but belongs to Acme.
    EXPECT_EQ(row("Globex").detail, "0 people \u00b7 1 meeting");
    test::saveScreenshot(window.get(), "accounts-list");

    showPeople();
    settle();
    EXPECT_EQ(titles(), (QStringList{"Ann", "Orphan", "Solo"}));
    EXPECT_EQ(row("Ann").detail, "Acme & <b>Co</b> \u00b7 ann@acme.example \u00b7 2 meetings");
    EXPECT_EQ(row("Ann").trailing, "Last Mar 6, 2026");
    EXPECT_EQ(row("Solo").detail, "0 meetings");
    EXPECT_EQ(row("Solo").trailing, std::nullopt);
    EXPECT_EQ(row("Orphan").detail, "0 meetings") << "an account that is gone shows no company";
    Q_UNUSED(gone);

    // A meeting tagged later counts at once.
    QList<CallSession> sessions = model->callSessions();
    // Demo is the middle meeting both as listed and by start time. It had no person, so tagging it
    // takes Ann from 2 to 3. The edit is to a copy and reaches the model through
    // setCallSessions().
    sessions[1].contactID = ann.id;
    model->setCallSessions(sessions);
    settle();
    EXPECT_EQ(row("Ann").detail, "Acme & <b>Co</b> \u00b7 ann@acme.example \u00b7 3 meetings");
}

TEST_F(AccountsViewTest, RowsOpenTheirPagesAndTheScreenKeepsItsState)
{
    const Account acme = store().createAccount("Acme");
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    showView();
    type("ac");
    // visualRect() is in viewport coordinates, so the click is sent to the viewport and not to the
    // list itself.
    const QRect first = listView()->visualRect(listModel()->index(0));
    QTest::mouseClick(listView()->viewport(), Qt::LeftButton, {}, first.center());
    settle();
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed[0], NavigationRoute(AccountRoute{acme.id}));
    auto* stack = NavigationStack::of(view);
    // The pushed page covers the screen without destroying it, which is why the query is still
    // there after pop().
    EXPECT_NE(stack->currentWidget(), view);
    stack->pop();
    settle();
    EXPECT_EQ(searchField()->text(), "ac") << "the screen lived on under the page";

    showPeople();
    type("");
    listView()->setFocus();
    listView()->setCurrentIndex(listModel()->index(0));
    QTest::keyClick(listView(), Qt::Key_Return);
    settle();
    ASSERT_EQ(pushed.size(), 2);
    EXPECT_EQ(pushed[1], NavigationRoute(PersonRoute{ann.id}));
}

TEST_F(AccountsViewTest, NewAndRenameGoThroughTheSheets)
{
    showView();
    EXPECT_EQ(
        emptyText(),
        "No accounts yet. Click New account, or tag a meeting with \u201cTag this call\u201d.");
    // click() returns while the sheet is still open, so the test can find it among the top-level
    // widgets and fill it in.
    child<QPushButton>("accounts.new")->click();
    auto* sheet = openDialog<AccountEditSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(view->editingAccount());
    QTest::keyClicks(nameField(sheet), "  Acme  ");
    QTest::keyClick(nameField(sheet), Qt::Key_Return);
    settle();
    EXPECT_FALSE(openDialog<AccountEditSheet>());
    EXPECT_FALSE(view->editingAccount());
    // A second store reads the file afresh instead of the model's memory. The outer spaces typed
    // into the field are gone.
    EXPECT_EQ(names(AccountStore().accounts()), QStringList{"Acme"}) << "written to the file";
    EXPECT_EQ(titles(), QStringList{"Acme"});

    chooseFromMenu(0, "Rename\u2026");
    sheet = openDialog<AccountEditSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(nameField(sheet)->text(), "Acme");
    nameField(sheet)->setText("Acme Holdings");
    confirmButton(sheet)->click();
    settle();
    EXPECT_EQ(titles(), QStringList{"Acme Holdings"});

    showPeople();
    settle();
    child<QPushButton>("accounts.new")->click();
    auto* person = openDialog<ContactEditSheet>();
    ASSERT_TRUE(person);
    EXPECT_EQ(person->target().kind, ContactEditTarget::Kind::newContact);
    EXPECT_EQ(companyPicker(person)->currentText(), "No company");
    person->reject();
    settle();
    EXPECT_FALSE(view->editingContact());
}

TEST_F(AccountsViewTest, DeletingTheOnlyMatchShowsTheRightEmptyText)
{
    const Account acme = store().createAccount("Acme");
    const Account globex = store().createAccount("Globex");
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    const CallSession call = test::taggedMeeting("Call", test::thursdayMorning, acme.id, ann.id);
    model->setCallSessions({call});
    showView();
    type("acme");
    ASSERT_EQ(titles(), QStringList{"Acme"});

    // Through the row's own context menu.
    const QRect first = listView()->visualRect(listModel()->index(0));
    // Emits the signal the list sends on a right click, in viewport coordinates; the menu it opens
    // is then the active popup.
    Q_EMIT listView()->customContextMenuRequested(first.center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Rename\u2026", "Delete\u2026"}));
    // Index 1 is Delete, as the check above has just shown. trigger() doesn't close a popup, so
    // close() follows.
    menu->actions()[1]->trigger();
    menu->close();
    settle();
    auto* dialog = openDialog<QMConfirmDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(view->deletingAccount(), acme);
    // Acme has one person, so there is a choice of what happens to Ann; an account without people
    // gets a plain Delete, as Globex does below.
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Delete account and 1 person",
                                                "Delete account, keep 1 person"}));
    test::saveScreenshot(dialog, "accounts-delete-confirmation");
    press(dialog, "Delete account and 1 person");
    EXPECT_FALSE(view->deletingAccount());
    // Globex is still in the directory, so the text speaks of the query. Once Globex is deleted
    // too, it changes to "No accounts yet", although "glob" is still in the field.
    EXPECT_EQ(emptyText(), "No accounts match \u201cacme\u201d.");
    EXPECT_EQ(names(AccountStore().accounts()), QStringList{"Globex"});
    EXPECT_TRUE(AccountStore().contacts().isEmpty());
    // Read from the file: deleting the account and its person clears both tags but leaves the
    // meeting.
    const std::optional<CallSession> stored = test::storedMeeting(call.id);
    ASSERT_TRUE(stored) << "the meeting is kept";
    EXPECT_FALSE(stored->accountID);
    EXPECT_FALSE(stored->contactID);

    type("glob");
    chooseFromMenu(0, "Delete\u2026");
    dialog = openDialog<QMConfirmDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Delete"}));
    press(dialog, "Delete");
    EXPECT_EQ(
        emptyText(),
        "No accounts yet. Click New account, or tag a meeting with \u201cTag this call\u201d.");
    Q_UNUSED(globex);

    // People: edit and delete from the menu.
    const Contact bea = store().createContact("Bea", std::nullopt, std::nullopt);
    showPeople();
    type("");
    chooseFromMenu(0, "Edit\u2026");
    auto* sheet = openDialog<ContactEditSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(nameField(sheet)->text(), "Bea");
    sheet->reject();
    settle();
    chooseFromMenu(0, "Delete\u2026");
    dialog = openDialog<QMConfirmDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Delete \u201cBea\u201d?");
    // Escape counts as Cancel, and must leave the screen able to open the same dialog again.
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(view->deletingContact());
    EXPECT_TRUE(store().contact(bea.id)) << "Escape deletes nothing";
    chooseFromMenu(0, "Delete\u2026");
    press(openDialog<QMConfirmDialog>(), "Delete");
    EXPECT_EQ(emptyText(),
              "No people yet. Click New person, or tag a meeting with \u201cTag this call\u201d.");
    test::saveScreenshot(window.get(), "accounts-empty");
}

} // namespace
} // namespace quillmere
