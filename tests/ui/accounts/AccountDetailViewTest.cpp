/*
 * Drives the account page inside a navigation stack and checks what a user sees there: the contact
 * filter, past calls, people, toolbar actions and deal sheet. The fixture creates one account, and
 * openPage() pushes its page onto the stack; the lookup helpers go through the page pointer that
 * this call sets, so it has to come first. A test then changes the store or the model, calls
 * refresh() and reads the widgets back. Deletions are also checked through a newly constructed
 * AccountStore, apart from the one the test has been using.
 */
#include "ui/accounts/AccountDetailView.h"

#include "AccountsTestSupport.h"
#include "ui/accounts/AccountEditSheet.h"
#include "ui/accounts/ContactEditSheet.h"
#include "ui/accounts/FilterChip.h"
#include "ui/accounts/PastCallCard.h"
#include "ui/accounts/PersonLinkRow.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMPlainButton.h"
#include "ui/sales/DealSheetSection.h"
#include "ui/shell/ScreenFactory.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillmere {
namespace {

// The stack and page pointers are plain ones. Once the page has left the stack and been deleted,
// `page` dangles, so a test that goes that far watches it through its own QPointer.
class AccountDetailViewTest : public test::AccountsFixture
{
protected:
    void SetUp() override
    {
        AccountsFixture::SetUp();
        acme = store().createAccount("Acme");
    }

    // The page as the shell pushes it, over a root screen, in a stack that builds the real
    // account page and records every other page.
    AccountDetailView* openPage()
    {
        // Each route is recorded before the branch, so account routes land in `pushed` too, and
        // tests compare its last entry. The lambda captures the fixture, which must therefore stay
        // alive while the stack can still build pages.
        stack = new NavigationStack([this](const NavigationRoute& route) -> QWidget* {
            pushed.append(route);
            if (const auto* account = std::get_if<AccountRoute>(&route))
                return ScreenFactory::accountDetail(*model, account->accountID);
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("pushedPage"));
            return page;
        });
        auto* root = new QWidget;
        root->setObjectName(QStringLiteral("root"));
        stack->setRoot(root);
        show(stack);
        // Pushed on top of the root, so removing this one page leaves an empty path with the root
        // showing.
        stack->push(AccountRoute{acme.id});
        settle();
        // The cast gives null if the top widget is anything but the real account page.
        page = qobject_cast<AccountDetailView*>(stack->currentWidget());
        return page;
    }

    // A selected chip reads in brackets, as in "[All]", so one list comparison checks both the
    // chips on offer and the active filter. The order is that of findChildren, not of screen
    // position.
    QStringList chipLabels() const
    {
        QStringList labels;
        for (FilterChip* chip : page->findChildren<FilterChip*>()) {
            // isVisibleTo(page) asks whether the chip would show if the page did, so the answer
            // does not depend on the page being on screen itself.
            if (chip->isVisibleTo(page))
                labels << (chip->isSelected() ? "[" + chip->label() + "]" : chip->label());
        }
        return labels;
    }
    // Null when no visible chip carries the label.
    FilterChip* chip(const QString& label) const
    {
        for (FilterChip* c : page->findChildren<FilterChip*>())
            if (c->label() == label && c->isVisibleTo(page))
                return c;
        return nullptr;
    }
    QStringList pastCallTitles() const
    {
        QList<PastCallCard*> cards;
        for (PastCallCard* card : page->findChildren<PastCallCard*>())
            if (card->isVisibleTo(page))
                cards << card;
        // Sorting by y makes the result read from top to bottom whatever order findChildren gives.
        // y() is relative to the parent, so this holds while the cards share one and have been
        // laid out.
        std::sort(cards.begin(), cards.end(),
                  [](PastCallCard* a, PastCallCard* b) { return a->y() < b->y(); });
        QStringList titles;
        for (PastCallCard* card : cards)
            titles << test::child<QMText>(card, "pastCall.title")->text();
        return titles;
    }
    QStringList peopleShown() const
    {
        QList<PersonLinkRow*> rows;
        for (PersonLinkRow* row : page->findChildren<PersonLinkRow*>())
            if (row->isVisibleTo(page))
                rows << row;
        // Ordered by position for the same reason as the past calls, so the expected lists in the
        // tests also check how the page sorts people.
        std::sort(rows.begin(), rows.end(),
                  [](PersonLinkRow* a, PersonLinkRow* b) { return a->y() < b->y(); });
        QStringList out;
        for (PersonLinkRow* row : rows)
            out << row->contact().name;
        return out;
    }
    // Finds the row by the contact's id in its object name, with the braces left off. Unlike the
    // list helpers it does not look at visibility; it gives null when there is no such row.
    PersonLinkRow* personRow(const QUuid& id) const
    {
        return page->findChild<PersonLinkRow*>("personRow/" + id.toString(QUuid::WithoutBraces));
    }
    // A label that is hidden and one that does not exist both read as an empty string, so
    // comparing with "" means that the user sees no such text.
    QString text(const char* name) const
    {
        auto* widget = page->findChild<QMText*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(page) ? widget->text() : QString();
    }
    // Rebuilds the page at once instead of waiting for it to notice a change. The settle() after
    // it matters to the helpers that sort by position.
    void refresh()
    {
        settle();
        page->refreshNow();
        settle();
    }

    // A copy taken at creation: a later rename does not reach it, so tests rely on its id.
    Account acme;
    NavigationStack* stack = nullptr;
    AccountDetailView* page = nullptr;
};

TEST_F(AccountDetailViewTest, ChipsFilterThePastCalls)
{
    const Contact anna = store().createContact("anna", QString("anna@acme.example"), acme.id);
    // Zed belongs to another account and must not turn up among the people.
    store().createContact("Zed", std::nullopt, store().createAccount("Other").id);
    const double hour = 3600;
    // Expected order is newest first: "Queued" at +1 hour, the two calls at the same time in list
    // order, then "Older" at -1 hour. "Not ours" is the latest at +2 hours but stays out, because
    // it has no account of its own even though its contact works at Acme.
    model->setCallSessions({
        test::taggedMeeting("Older", test::thursdayMorning - hour, acme.id, anna.id),
        test::taggedMeeting("Live now", test::thursdayMorning, acme.id, std::nullopt,
                            CallSession::Status::recording()),
        test::taggedMeeting("Same time, later in the list", test::thursdayMorning, acme.id, anna.id,
                            CallSession::Status::failed("No audio")),
        test::taggedMeeting("Queued", test::thursdayMorning + hour, acme.id, std::nullopt,
                            CallSession::Status::queued()),
        test::taggedMeeting("Not ours", test::thursdayMorning + 2 * hour, std::nullopt, anna.id),
    });
    openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->windowTitle(), "Acme");
    EXPECT_EQ(text("accountDetail.name"), "Acme");
    EXPECT_EQ(peopleShown(), QStringList{"anna"});
    EXPECT_TRUE(chipLabels().isEmpty()) << "one person: no chips";
    EXPECT_EQ(text("accountDetail.pastCallsLabel"), "PAST CALLS");
    EXPECT_EQ(pastCallTitles(),
              (QStringList{"Queued", "Live now", "Same time, later in the list", "Older"}));

    const Contact bob = store().createContact("Bob", std::nullopt, acme.id);
    const Contact alice = store().createContact("alice", std::nullopt, acme.id);
    refresh();
    // The order ignores case; comparing character codes would put "Bob" before "alice".
    EXPECT_EQ(peopleShown(), (QStringList{"alice", "anna", "Bob"}));
    EXPECT_EQ(chipLabels(), (QStringList{"[All]", "alice", "anna", "Bob"}));

    chip("anna")->click();
    refresh();
    EXPECT_EQ(page->selectedContactID(), anna.id);
    EXPECT_EQ(chipLabels(), (QStringList{"All", "alice", "[anna]", "Bob"}));
    EXPECT_EQ(text("accountDetail.pastCallsLabel"), "PAST CALLS WITH THIS CONTACT");
    // "Live now" and "Queued" go because they name no contact. "Not ours" names anna but still
    // lacks the account, so the filter narrows the account's calls and does not widen them.
    EXPECT_EQ(pastCallTitles(), (QStringList{"Same time, later in the list", "Older"}));
    chip("anna")->click();
    refresh();
    EXPECT_EQ(page->selectedContactID(), anna.id) << "not a toggle";
    test::saveScreenshot(window.get(), "accounts-account-page-filtered");

    chip("Bob")->click();
    refresh();
    EXPECT_TRUE(pastCallTitles().isEmpty());
    // With no calls to list, the heading is hidden and the empty message, worded for an active
    // filter, takes its place.
    EXPECT_EQ(text("accountDetail.pastCallsLabel"), "");
    EXPECT_EQ(text("accountDetail.noPastCalls"),
              "No past calls with this specific contact yet \u2014 try clearing the filter "
              "above.");
    chip("All")->click();
    refresh();
    EXPECT_FALSE(page->selectedContactID());
    EXPECT_EQ(pastCallTitles().size(), 4);
    Q_UNUSED(alice);

    // Opening a person or a meeting and coming back keeps the filter.
    chip("anna")->click();
    refresh();
    PersonLinkRow* row = personRow(bob.id);
    ASSERT_TRUE(row);
    auto* deleteBob = test::child<QAbstractButton>(row, "personRow.delete");
    EXPECT_EQ(deleteBob->toolTip(), "Delete Bob");
    EXPECT_EQ(deleteBob->accessibleName(), "Delete Bob");
    // Aims at the centre of the link area, since the row also holds the edit and delete buttons.
    QTest::mouseClick(row, Qt::LeftButton, {},
                      row->findChild<QWidget*>("personRow.link")->geometry().center());
    settle();
    EXPECT_EQ(pushed.last(), NavigationRoute(PersonRoute{bob.id}));
    stack->pop();
    settle();
    auto* card = page->findChildren<PastCallCard*>().first();
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    settle();
    // The part of the card's object name after the slash is the meeting's id. Reading it from the
    // card spares the test from knowing which card findChildren returned first.
    EXPECT_EQ(pushed.last(), NavigationRoute(QUuid(card->objectName().section(u'/', 1))));
    stack->pop();
    settle();
    // The same page object is back on top, so the filter it holds was kept, not restored.
    EXPECT_EQ(stack->currentWidget(), page);
    EXPECT_EQ(page->selectedContactID(), anna.id);
}

TEST_F(AccountDetailViewTest, DeletingTheFilteredPersonClearsTheFilter)
{
    // Three people, so that deleting Cy still leaves two. That is enough for the chips to stay,
    // and the filter can only be lost through Ann's own deletion.
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    const Contact bea = store().createContact("Bea", std::nullopt, acme.id);
    const Contact cy = store().createContact("Cy", std::nullopt, acme.id);
    model->setCallSessions(
        {test::taggedMeeting("With Ann", test::thursdayMorning, acme.id, ann.id),
         test::taggedMeeting("Account only", test::thursdayMorning, acme.id, std::nullopt)});
    openPage();
    chip("Ann")->click();
    refresh();

    // Cancel keeps the filter; deleting someone else keeps it too.
    test::child<QAbstractButton>(personRow(ann.id), "personRow.delete")->click();
    QMConfirmDialog* dialog = openDialog<QMConfirmDialog>();
    ASSERT_TRUE(dialog);
    // The page remembers whom the open confirmation is about; Cancel has to clear that again
    // without touching the filter.
    EXPECT_EQ(page->deletingContact(), ann);
    press(dialog, "Cancel");
    EXPECT_FALSE(page->deletingContact());
    EXPECT_EQ(page->selectedContactID(), ann.id);
    test::child<QAbstractButton>(personRow(cy.id), "personRow.delete")->click();
    press(openDialog<QMConfirmDialog>(), "Delete");
    refresh();
    EXPECT_EQ(page->selectedContactID(), ann.id);
    EXPECT_EQ(pastCallTitles(), QStringList{"With Ann"});

    test::child<QAbstractButton>(personRow(ann.id), "personRow.delete")->click();
    press(openDialog<QMConfirmDialog>(), "Delete");
    refresh();
    EXPECT_FALSE(page->selectedContactID());
    // The call with Ann is still listed after her deletion, as its account tag keeps it on the
    // page.
    EXPECT_EQ(pastCallTitles().size(), 2) << "all of the account's calls";
    EXPECT_FALSE(AccountStore().contact(ann.id));
    Q_UNUSED(bea);
}

// Moved away by another way, the filtered person may leave too few people for the chips: the
// filter then goes, as nothing on the page could undo it.
TEST_F(AccountDetailViewTest, AFilterWhoseChipsAreHiddenIsCleared)
{
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    const Contact bea = store().createContact("Bea", std::nullopt, acme.id);
    const Contact cy = store().createContact("Cy", std::nullopt, acme.id);
    const Account other = store().createAccount("Other");
    model->setCallSessions(
        {test::taggedMeeting("With Ann", test::thursdayMorning, acme.id, ann.id),
         test::taggedMeeting("With Bea", test::thursdayMorning, acme.id, bea.id)});
    openPage();
    chip("Ann")->click();
    refresh();
    // Only the contact moves. The meeting keeps its tags for Acme and for Ann, so "With Ann" still
    // passes the filter although she has no chip any more and none appears selected.
    store().updateContact(ann.id, "Ann", std::nullopt, other.id);
    refresh();
    EXPECT_EQ(page->selectedContactID(), ann.id) << "the chips still offer All";
    EXPECT_EQ(chipLabels(), (QStringList{"All", "Bea", "Cy"}));
    EXPECT_EQ(pastCallTitles(), QStringList{"With Ann"});

    // This leaves Bea alone, and one person shows no chips. With "All" out of reach the filter
    // must go, which brings both calls back.
    store().updateContact(cy.id, "Cy", std::nullopt, other.id);
    refresh();
    EXPECT_TRUE(chipLabels().isEmpty());
    EXPECT_FALSE(page->selectedContactID());
    EXPECT_EQ(pastCallTitles().size(), 2);
}

TEST_F(AccountDetailViewTest, ToolbarRenamesAndDeletesTheAccount)
{
    store().createContact("Ann", std::nullopt, acme.id);
    openPage();
    auto* rename = test::child<QAction>(page, "accountDetail.rename");
    auto* remove = test::child<QAction>(page, "accountDetail.delete");
    EXPECT_EQ(rename->text(), "Rename account");
    EXPECT_EQ(rename->toolTip(), "Rename this account");
    EXPECT_EQ(remove->text(), "Delete account");
    EXPECT_EQ(remove->toolTip(), "Delete this account");
    EXPECT_TRUE(page->actions().contains(rename));

    rename->trigger();
    auto* sheet = openDialog<AccountEditSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(nameField(sheet)->text(), "Acme");
    nameField(sheet)->setText("Acme Holdings");
    confirmButton(sheet)->click();
    refresh();
    EXPECT_EQ(page->windowTitle(), "Acme Holdings");
    EXPECT_EQ(text("accountDetail.name"), "Acme Holdings");

    // Notices the page's deletion, which the fixture's plain pointer cannot.
    QPointer<AccountDetailView> alive(page);
    remove->trigger();
    QMConfirmDialog* dialog = openDialog<QMConfirmDialog>();
    ASSERT_TRUE(dialog);
    // The button texts carry the number of people at the account, here just Ann.
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Delete account and 1 person",
                                                "Delete account, keep 1 person"}));
    press(dialog, "Delete account, keep 1 person");
    // Objects released with deleteLater() go only when a DeferredDelete event is delivered, and
    // processing ordinary events from a test does not do that. It is flushed by hand here and
    // again below, before the page is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_TRUE(stack->path().isEmpty()) << "the page left the stack";
    EXPECT_EQ(stack->currentWidget()->objectName(), "root");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(AccountStore().account(acme.id));
}

TEST_F(AccountDetailViewTest, TheDealSheetShowsWithTheSalesPack)
{
    CallSession call = test::taggedMeeting("Call", test::thursdayMorning, acme.id, std::nullopt);
    call.meetingSummary = MeetingSummary{};
    // The summary has to exist before its notes can be assigned, and the notes before their
    // budget.
    call.meetingSummary->dealNotes = DealNotes{};
    call.meetingSummary->dealNotes->budget = "50k a year";
    model->setCallSessions({call});
    openPage();
    auto* sheet = page->findChild<DealSheetSection*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accountID(), acme.id);
    EXPECT_EQ(page->dealSheetSlot()->indexOf(sheet), 0);
    // The section is in its slot from the start and is merely hidden, so turning the pack on has
    // to show it rather than build it.
    EXPECT_FALSE(sheet->isVisibleTo(page)) << "the sales pack is off";
    model->setSalesPackEnabled(true);
    refresh();
    EXPECT_TRUE(sheet->isVisibleTo(page));
    // These widgets may have different parents, so their positions are mapped to the page before
    // being compared: name on top, then the deal sheet, then "Add person".
    const int sheetBottom = sheet->mapTo(page, QPoint(0, sheet->height())).y();
    EXPECT_LT(page->findChild<QWidget*>("accountDetail.name")->mapTo(page, QPoint()).y(),
              sheet->mapTo(page, QPoint()).y());
    EXPECT_LE(sheetBottom,
              page->findChild<QWidget*>("accountDetail.addPerson")->mapTo(page, QPoint()).y());
    test::saveScreenshot(window.get(), "accounts-account-page-deal-sheet");
}

TEST_F(AccountDetailViewTest, AMissingAccountStillRenders)
{
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    model->setCallSessions({test::taggedMeeting("Call", test::thursdayMorning, acme.id, ann.id)});
    openPage();
    // Deletes the account underneath the open page, which must now render from an id that finds no
    // record.
    model->deleteAccount(acme.id, true);
    refresh();
    EXPECT_EQ(page->windowTitle(), "Account");
    EXPECT_EQ(text("accountDetail.name"), "");
    EXPECT_FALSE(test::child<QAction>(page, "accountDetail.rename")->isEnabled());
    EXPECT_FALSE(test::child<QAction>(page, "accountDetail.delete")->isEnabled());
    EXPECT_EQ(text("accountDetail.noPeople"), "No people at this account yet.");
    // The meeting tagged above is no longer listed either.
    EXPECT_EQ(text("accountDetail.noPastCalls"), "No past calls tagged to this account yet.");
    test::saveScreenshot(window.get(), "accounts-account-page-missing");

    // "Add person" still works, for the id the page shows.
    auto* add = page->findChild<QMButton*>("accountDetail.addPerson");
    ASSERT_TRUE(add && add->isVisible());
    add->click();
    auto* sheet = openDialog<ContactEditSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->target().kind, ContactEditTarget::Kind::newInAccount);
    EXPECT_EQ(sheet->accountID(), acme.id);
    nameField(sheet)->setText("Late");
    confirmButton(sheet)->click();
    refresh();
    // People are listed by account id, so the new person appears although no account record has
    // that id.
    EXPECT_EQ(peopleShown(), QStringList{"Late"});
}

TEST_F(AccountDetailViewTest, PeopleAreEditedFromTheirRows)
{
    const Contact ann = store().createContact("Ann", QString("ann@acme.example"), acme.id);
    const Contact bob = store().createContact("Bob", std::nullopt, acme.id);
    openPage();
    EXPECT_TRUE(personRow(ann.id)->findChild<QMText*>("personRow.email")->isVisibleTo(page));
    // Bob has no address, yet his row still holds the e-mail label, hidden.
    EXPECT_FALSE(personRow(bob.id)->findChild<QMText*>("personRow.email")->isVisibleTo(page));
    test::child<QPushButton>(personRow(ann.id), "personRow.edit")->click();
    auto* sheet = openDialog<ContactEditSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Edit person");
    companyPicker(sheet)->setCurrentIndex(companyPicker(sheet)->findText("No company"));
    // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the test
    // sends it itself.
    Q_EMIT companyPicker(sheet)->activated(companyPicker(sheet)->currentIndex());
    confirmButton(sheet)->click();
    refresh();
    // Without a company Ann no longer belongs to this page, and only Bob's row remains.
    EXPECT_EQ(peopleShown(), QStringList{"Bob"});
    EXPECT_EQ(text("accountDetail.noPastCalls"), "No past calls tagged to this account yet.");
    test::saveScreenshot(window.get(), "accounts-account-page");
}

} // namespace
} // namespace quillmere
