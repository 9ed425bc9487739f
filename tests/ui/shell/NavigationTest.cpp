/*
 * Exercises the main content area on its own: the sidebar picks a section, the navigation stack
 * shows that section's root, and pages are pushed on top of it and popped again. The fixture
 * builds MainContent directly, without QuillmereApp, and collects requests to open windows in a
 * string list. Tests compare widget pointers where a page must be kept and object names where only
 * the kind of page matters. Sidebar, stack, back action and page title have to agree after each
 * step, so they are checked together. The last test uses a RootView instead, for the sheet that
 * sets the install time.
 */
#include "ShellTestSupport.h"

#include "support/Soon.h"
#include "ui/accounts/AccountDetailView.h"
#include "ui/design/QMText.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/shell/MainContent.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/NoticeBand.h"
#include "ui/shell/ReschedulePicker.h"
#include "ui/shell/RootView.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/WindowIds.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTimeEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTest>
#include <QUrlQuery>

using namespace quillmere;
using namespace quillmere::test;

namespace {

// Owns everything MainContent is built on, plus short accessors that look widgets up by name at
// each call and so do not go stale.
class NavigationTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        model = makeModel();
        // The services come first because the update checker and the pending update manager are
        // both made from them; MainContent, which takes all of these, comes last.
        services = shellServices();
        checker = services.makeUpdateChecker();
        manager = services.makePendingUpdateManager();
        content = std::make_unique<MainContent>(*model, *checker, *manager, services,
                                                [this](const QString& id) { opened << id; });
        content->resize(1000, 760);
        content->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
    }
    void TearDown() override
    {
        // The content goes before the fixture's own teardown, while the model and services it was
        // built on still exist. Member order gives the same guarantee if this is skipped: content
        // is declared after them and so is destroyed earlier.
        content.reset();
        ShellFixture::TearDown();
    }

    NavigationStack* navigationStack() const
    {
        return test::child<NavigationStack>(content.get(), "navigation.stack");
    }
    Sidebar* sidebar() const { return test::child<Sidebar>(content.get(), "sidebar"); }
    QAction* backAction() const { return test::child<QAction>(content.get(), "mainContent.back"); }
    QAction* askAction() const { return test::child<QAction>(content.get(), "mainContent.ask"); }

    // The root names the section, and the top names the page on view. The two are the same while
    // nothing has been pushed.
    QString rootKey() const { return navigationStack()->root()->objectName(); }
    QString topKey() const { return navigationStack()->currentWidget()->objectName(); }

    std::unique_ptr<AppModel> model;
    ShellServices services;
    std::unique_ptr<UpdateChecker> checker;
    std::unique_ptr<PendingUpdateManager> manager;
    std::unique_ptr<MainContent> content;
    QStringList opened;
};

} // namespace

TEST_F(NavigationTest, SectionsInOrderWithMeetingsFirst)
{
    QListWidget* list = test::child<QListWidget>(content.get(), "sidebar.list");
    ASSERT_EQ(list->count(), 4);
    const char* titles[] = {"Meetings", "Action items", "Knowledge base", "Accounts"};
    const char* symbols[] = {"person.2", "checklist", "books.vertical",
                             "person.crop.rectangle.stack"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->item(i)->text(), QLatin1String(titles[i]));
        // The symbol's name is kept in a custom item role, next to the text, and this role number
        // has to match the one the sidebar fills in.
        EXPECT_EQ(list->item(i)->data(Qt::UserRole + 1).toString(), QLatin1String(symbols[i]));
    }
    EXPECT_EQ(sidebar()->selection(), NavItem::meetings);
    EXPECT_EQ(rootKey(), "meetings");
    EXPECT_GE(sidebar()->minimumWidth(), 160);
    EXPECT_EQ(test::child<QSplitter>(content.get(), "mainContent.splitter")->sizes().first(), 180);
    saveScreenshot(content.get(), "shell-main-content");

    const struct
    {
        int row;
        // Meetings is selected at the start, so its row comes last; that way all four clicks
        // really change the section.
        const char* screen;
    } cases[] = {{1, "actionItems"}, {2, "knowledgeBaseView"}, {3, "accounts"}, {0, "meetings"}};
    for (const auto& c : cases) {
        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the list, whose frame would shift it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(c.row)).center());
        EXPECT_EQ(rootKey(), QLatin1String(c.screen));
        // The toolbar names the page shown.
        EXPECT_EQ(content->pageTitle(), navigationStack()->root()->windowTitle());
    }
    EXPECT_EQ(content->pageTitle(), "Meetings");

    // No selection still shows the meetings.
    sidebar()->setSelection(NavItem::knowledgeBase);
    EXPECT_EQ(rootKey(), "knowledgeBaseView");
    // Clearing the selection leaves the sidebar with no current section, yet the stack must not go
    // blank. Starting from the knowledge base shows that the meetings are really brought back and
    // not just left standing.
    sidebar()->setSelection(std::nullopt);
    EXPECT_FALSE(sidebar()->selection());
    EXPECT_EQ(rootKey(), "meetings");
}

TEST_F(NavigationTest, TheSelectedRowsSymbolStandsOutOfItsFill)
{
    QListWidget* list = test::child<QListWidget>(content.get(), "sidebar.list");
    const QColor fill = list->palette().color(QPalette::Highlight);
    const QColor ink = list->palette().color(QPalette::HighlightedText);
    // Adds up the red, green and blue differences and accepts less than 90. Differences of 30, 30
    // and 20 make 80 and count as near, which leaves room for the blended edges of a drawn symbol.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <
               90;
    };
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        // Lets the event loop handle what the selection change queued before the row is grabbed.
        QTest::qWait(10);
        // The symbol sits left of the title, inside the row's fill.
        const QRect rect = list->visualItemRect(list->item(row));
        const QImage image = list->viewport()->grab(rect).toImage();
        int filled = 0;
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            // The scan stops 6 pixels past the icon's width: with a 16-pixel icon it covers
            // columns 0 to 21. The title is drawn in the same colour, so a wider scan could count
            // its letters as the symbol.
            for (int x = 0; x < std::min(image.width(), list->iconSize().width() + 6); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // near() gives a bool, which adds 1 for a matching pixel and 0 otherwise.
                filled += near(pixel, fill);
                inked += near(pixel, ink);
            }
        }
        EXPECT_GT(filled, 0) << "row " << row << " is selected";
        // At least 12 pixels are asked for, so a few stray blended ones cannot pass for a symbol.
        EXPECT_GE(inked, 12) << "row " << row << ": the symbol is drawn in the row's text colour";
    }
    saveScreenshot(content.get(), "shell-sidebar-selected-accounts");
}

TEST_F(NavigationTest, PushedPagesStayUnderTheNoticeBand)
{
    model->setUpdatedTermsPending(true); // a notice to see above the pages
    QTest::qWait(10);
    NavigationStack* stack = navigationStack();
    QWidget* meetings = stack->root();
    // A page finds the stack it sits in through of(), which is how the pushes below are made from
    // a page's own side.
    EXPECT_EQ(NavigationStack::of(meetings), stack);
    EXPECT_FALSE(backAction()->isEnabled());

    const QUuid meetingID = QUuid::createUuid();
    const QUuid accountID = QUuid::createUuid();
    const QUuid personID = QUuid::createUuid();
    // A bare QUuid is the route to a meeting, while accounts and people are wrapped in their own
    // route types. All three identifiers are QUuids, so the wrapper is what tells them apart.
    NavigationStack::of(meetings)->push(meetingID);
    EXPECT_NE(stack->currentWidget(), meetings);
    EXPECT_EQ(stack->path(), QList<NavigationRoute>{meetingID});
    QWidget* meetingPage = stack->currentWidget();
    // The identifier is freshly made, so no stored meeting matches it; the page must still open
    // and have a title.
    EXPECT_EQ(content->pageTitle(), "Review") << "a meeting that is not there";
    NavigationStack::of(stack->currentWidget())->push(AccountRoute{accountID});
    EXPECT_EQ(topKey(), "accountDetail");
    EXPECT_EQ(qobject_cast<AccountDetailView*>(stack->currentWidget())->accountID(), accountID);
    stack->push(PersonRoute{personID});
    EXPECT_EQ(topKey(), "personDetail");
    EXPECT_EQ(stack->path(),
              (QList<NavigationRoute>{meetingID, AccountRoute{accountID}, PersonRoute{personID}}));

    auto* band = test::child<NoticeBand>(content.get(), "notice.band");
    auto* terms = band->findChild<QWidget*>("notice.updatedTerms");
    EXPECT_TRUE(terms->isVisible());
    // Both positions are mapped into the main content, as y values from different parents could
    // not be compared.
    EXPECT_LT(band->mapTo(content.get(), QPoint()).y(), stack->mapTo(content.get(), QPoint()).y());
    saveScreenshot(content.get(), "shell-pushed-person");

    EXPECT_TRUE(backAction()->isEnabled());
    backAction()->trigger();
    EXPECT_EQ(topKey(), "accountDetail");
    // Alt+Left is sent to the content as a whole and must do the same as the back action.
    QTest::keyClick(content.get(), Qt::Key_Left, Qt::AltModifier);
    // The very widget that was pushed first, so going back keeps a page's state and does not build
    // it anew.
    EXPECT_EQ(stack->currentWidget(), meetingPage);

    // Another section starts with its own empty stack.
    sidebar()->setSelection(NavItem::accounts);
    EXPECT_TRUE(stack->path().isEmpty());
    EXPECT_EQ(topKey(), "accounts");
    EXPECT_FALSE(backAction()->isEnabled());
}

TEST_F(NavigationTest, ClickingTheShownSectionReturnsToItsRoot)
{
    NavigationStack* stack = navigationStack();
    QWidget* meetings = stack->root();
    QListWidget* list = test::child<QListWidget>(content.get(), "sidebar.list");
    // Clicks with the mouse instead of setting the selection, because a click on the row already
    // selected changes no selection and still has to be noticed.
    const auto clickRow = [&](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    stack->push(QUuid::createUuid());
    stack->push(AccountRoute{QUuid::createUuid()});
    // Two pages deep, so returning to the root is told apart from a single step back.
    ASSERT_EQ(stack->path().size(), 2);
    clickRow(0); // "Meetings", already selected
    EXPECT_TRUE(stack->path().isEmpty());
    EXPECT_EQ(stack->currentWidget(), meetings) << "the same list, not a new one";
    EXPECT_FALSE(backAction()->isEnabled());

    // Another section's row opens that section at its root, and so does clicking it again.
    clickRow(3);
    // The path is already empty after the section change, so a page is pushed again before the
    // second click to give it something to clear.
    EXPECT_EQ(topKey(), "accounts");
    stack->push(AccountRoute{QUuid::createUuid()});
    clickRow(3);
    EXPECT_TRUE(stack->path().isEmpty());
    EXPECT_EQ(topKey(), "accounts");
}

TEST_F(NavigationTest, AskAndFeedback)
{
    EXPECT_EQ(askAction()->text(), "Ask");
    EXPECT_EQ(askAction()->toolTip(), "Ask your knowledge base \u2014 anywhere, anytime (Ctrl+K)");
    askAction()->trigger();
    // MainContent opens no window itself; it passes the identifier to the callback given in SetUp,
    // which only records it.
    EXPECT_EQ(opened, QStringList{WindowIds::globalAsk});

    QAbstractButton* feedback = test::child<QAbstractButton>(content.get(), "sidebar.feedback");
    EXPECT_EQ(feedback->text(), "Send feedback\u2026");
    EXPECT_TRUE(feedback->toolTip().startsWith("This opens your mail app."));
    // The button's position is mapped into the sidebar, and its lower edge must reach the
    // sidebar's last pixel row or go beyond it.
    EXPECT_GE(feedback->mapTo(sidebar(), QPoint()).y() + feedback->height(),
              sidebar()->height() - 1)
        << "at the foot of the sidebar";
    QTest::mouseClick(feedback, Qt::LeftButton);
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(QUrlQuery(openedUrls[0]).queryItemValue("subject"), "Quillmere feedback");
    auto* unopened = test::child<QMUnopenedLine>(content.get(), "sidebar.feedbackUnopened");
    // Hidden after a successful hand-over, so the line that appears below comes from the failed
    // one.
    EXPECT_FALSE(unopened->isVisible());

    // With no mail program, a line under the button says so and names the address.
    nothingOpens = true;
    QTest::mouseClick(feedback, Qt::LeftButton);
    EXPECT_TRUE(unopened->isVisible());
    EXPECT_EQ(unopened->text(), "No mail program opened it. Write to feedback@quillmere.app.");
    // The newly shown line changes the layout, so its position is read only after that has
    // settled. It has to fit between the button's lower edge and the sidebar's.
    test::settle();
    EXPECT_LE(unopened->mapTo(sidebar(), QPoint()).y() + unopened->height(), sidebar()->height());
    EXPECT_GE(unopened->mapTo(sidebar(), QPoint()).y(),
              feedback->mapTo(sidebar(), QPoint()).y() + feedback->height());
    saveScreenshot(content.get(), "shell-feedback-unopened");
    nothingOpens = false;
    // A later attempt that succeeds takes the message away again, so it does not outlive the
    // failure.
    QTest::mouseClick(feedback, Qt::LeftButton);
    EXPECT_FALSE(unopened->isVisible());
}

TEST_F(NavigationTest, TheInstallTimeSheetOpensAndDoneClosesIt)
{
    returningUser();
    installModels();
    // Fixes the clock at noon on 14 December 2026 before the view is built, so the picker's lower
    // limit is an exact value that can be compared.
    setNow(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    QWidget window;
    // The window becomes the view's parent and deletes it, so it must not be deleted here.
    auto* root = new RootView(*model, shellServices(), {}, &window);
    window.resize(1000, 760);
    window.show();
    root->showReschedule();
    auto* sheet = window.findChild<ReschedulePicker*>("reschedule.sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 320);
    EXPECT_EQ(test::child<QDateTimeEdit>(sheet, "reschedule.picker")->minimumDateTime(), now());
    EXPECT_FALSE(test::child<QDateTimeEdit>(sheet, "reschedule.picker")->calendarPopup());
    saveScreenshot(sheet, "shell-reschedule-sheet");

    // Every change is written at once; the past is out of reach.
    const QDateTime tomorrow(QDate(2026, 12, 15), QTime(7, 30));
    test::child<QDateTimeEdit>(sheet, "reschedule.picker")->setDateTime(tomorrow);
    // Read before Done is clicked: the picker has no separate save step, and closing the sheet is
    // all that Done is needed for.
    EXPECT_EQ(root->pendingUpdateManager().scheduledInstallTime(), tomorrow);
    test::child<QDateTimeEdit>(sheet, "reschedule.picker")
        ->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(7, 30)));
    // 13 December 07:30 is before the minimum of 14 December 12:00, so the editor holds the value
    // at the minimum and shows noon on the 14th.
    EXPECT_EQ(test::child<QDateTimeEdit>(sheet, "reschedule.picker")->dateTime(), now());

    QTest::mouseClick(sheet->findChild<QAbstractButton*>("reschedule.done"), Qt::LeftButton);
    EXPECT_SOON(window.findChild<ReschedulePicker*>("reschedule.sheet") == nullptr);
}
