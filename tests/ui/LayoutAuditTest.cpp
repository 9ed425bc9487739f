// Every screen, sheet, popover and confirmation at the size it opens at, in both appearances and
// with long, realistic texts: no text cut or under the smallest readable size, every text
// readable against what lies behind it, no control over another, a visible focus ring. Each
// one's picture is saved under screenshots/audit/ for a look by eye.

#include "LayoutAudit.h"

#include "ui/design/QMPlainButton.h"
#include "ui/knowledge/KnowledgeTestSupport.h"
#include "ui/live/LiveTestSupport.h"
#include "ui/meetings/MeetingsTestSupport.h"

#include "app/DocumentLibrary.h"
#include "app/LiveLookups.h"
#include "platform/Preferences.h"
#include "records/AccountStore.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "ui/accounts/AccountEditSheet.h"
#include "ui/accounts/AccountTagSheet.h"
#include "ui/accounts/ContactEditSheet.h"
#include "ui/accounts/DeleteConfirmations.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/knowledge/AskInlineView.h"
#include "ui/knowledge/ConnectedFoldersCard.h"
#include "ui/knowledge/DocumentRowDelegate.h"
#include "ui/knowledge/KnowledgeBaseView.h"
#include "ui/meetings/MeetingsView.h"
#include "ui/meetings/ReviewView.h"
#include "ui/sales/FollowUpDraftSheet.h"
#include "ui/setup/LegalDocumentSheet.h"
#include "ui/setup/LocalHTMLView.h"
#include "ui/setup/Onboarding.h"
#include "ui/setup/TermsAgreement.h"
#include "ui/shell/GateScreens.h"
#include "ui/shell/MainContent.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/ReschedulePicker.h"
#include "ui/shell/ScreenFactory.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/WindowIds.h"
#include "ui/shell/WindowRegistry.h"
#include "update/PendingUpdateManager.h"
#include "update/UpdateChecker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <iostream>

using namespace quillmere;
using namespace quillmere::test;
using Status = CallSession::Status;

namespace {

// At 85 characters this is wider than a row, a header or a live panel is likely to give it, so a
// screen showing it must wrap or shorten it. The finished call, the follow-up draft and the live
// panel all take it.
const QString longTitle = QStringLiteral(
    "Quarterly pricing review with Northwind Traders procurement and the regional IT leads");

// A finished call with everything a long call leaves: summary, action items, facts, a
// transcript of many turns.
CallSession longMeeting(const std::optional<QUuid>& account)
{
    CallSession session = meetingWith(Status::done(), longTitle, thursdayMorning);
    MeetingSummary summary;
    summary.summary = QStringLiteral(
        "Northwind wants to move 240 seats from the legacy plan before their renewal in June. "
        "They are comparing us with two other vendors and asked for a written quote that "
        "separates onboarding from the yearly licence. Security review needs the data "
        "processing addendum and a list of sub-processors by the end of next week.");
    // Three shapes of row: a short text with a name and a day, a text long enough to need wrapping
    // beside them, and one whose name and day are left out while its flag is set. Keep all three,
    // since each lays out differently.
    summary.actionItems = {
        {QUuid::createUuid(),
         "Send the written quote with onboarding priced separately",
         "Dana Whitfield",
         "Friday",
         false,
         {}},
        {QUuid::createUuid(),
         "Share the data processing addendum and the list of sub-processors with their "
         "security team before the review meeting",
         "Alex",
         "next Wednesday",
         false,
         {}},
        {QUuid::createUuid(), "Book a follow-up with the regional IT leads", {}, {}, true, {}},
    };
    summary.extractedFacts = {
        {QUuid::createUuid(), "240 seats on the legacy plan, renewal in June", true},
        {QUuid::createUuid(), "Budget approved up to 45 euros per seat and month", false},
    };
    session.meetingSummary = summary;
    session.finalTalkFraction = 0.42;
    session.accountID = account;
    session.notes = QStringLiteral("Ask about the Hamburg office rollout.");
    const QStringList lines = {
        "Thanks for making the time. Before we start, could you walk me through how your team "
        "handles onboarding today?",
        "Sure. Right now every new seat goes through a manual approval that takes about three "
        "days, which is the main thing we want to get rid of.",
        "That makes sense. With the premium plan the approval is automatic once the seat is "
        "inside an approved group.",
        "And what does the premium plan cost per seat if we commit for two years?",
    };
    // Even turns are "You", odd ones "Them". Because there are four lines, an even number, a line
    // stays with one speaker: turn 5 is "Them" with lines[1] and runs from 100 to 118.
    // SheetsAndPopovers looks for a turn by "Them", so both speakers must remain in the
    // transcript.
    for (int i = 0; i < 40; ++i)
        session.mergedTranscript.append(TranscriptTurn{
            QUuid::createUuid(), i % 2 ? QStringLiteral("Them") : QStringLiteral("You"),
            lines[i % lines.size()], i * 20.0, i * 20.0 + 18});
    return session;
}

// Audits the window in light, then in dark, saving both pictures; every fault is a failure.
void audit(QWidget* window, const QString& screen, const std::function<void()>& settleScreen = {})
{
    // Both looks run on the same window object, so whatever the first round leaves in it (typed
    // text, scroll position, focus) is still there in the second. A screen that needs a set state
    // in each round restores it in `settleScreen`.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QMTheme::instance().setForcedAppearance(appearance);
        settle();
        // Runs after the new appearance has settled and before the wait, so that anything it
        // opens, such as a suggestion list, is drawn in the right colours and has finished moving
        // when the picture is taken.
        if (settleScreen)
            settleScreen();
        QTest::qWait(250); // lets folds and scrolls end
        settle();
        // One name serves three uses: the screenshot's path, the prefix of each failure, and the
        // focus picture that LayoutAudit saves itself. The dark round of "meeting" gives
        // "meeting-dark", and its focus picture is "meeting-dark-focus.png". Two screens with the
        // same name would overwrite each other's pictures.
        const QString name = screen + (appearance == Appearance::light ? QStringLiteral("-light")
                                                                       : QStringLiteral("-dark"));
        std::cout << "audited " << name.toStdString() << " at " << window->width() << "x"
                  << window->height() << "\n";
        // Taken before the audit runs, because the focus check at its end activates the window and
        // moves the keyboard focus about; taken later, the picture could show a different state
        // from the one the cut and contrast checks saw.
        test::saveScreenshot(window, QStringLiteral("audit/") + name);
        // A fresh LayoutAudit for each round: its lists of items and failures only grow, so a
        // second run() on one object would report the light faults again under dark. ADD_FAILURE
        // doesn't stop the test, so all faults are listed and the appearance is still reset below.
        for (const QString& failure : LayoutAudit(window, name).run())
            ADD_FAILURE() << failure.toStdString();
    }
    QMTheme::instance().setForcedAppearance(Appearance::light);
    settle();
}

using Role = QMConfirmDialog::Role;

// The order the desktop's button box gives the roles of a confirmation's buttons.
QList<Role> desktopOrder()
{
    // The order isn't written down here but read off a real button box: it gets one button for
    // each role, is laid out by the current style, and the buttons' x positions tell the order.
    // The expected order therefore follows the desktop the tests run on.
    QDialogButtonBox box;
    const QList<std::pair<Role, QDialogButtonBox::ButtonRole>> roles = {
        {Role::cancel, QDialogButtonBox::RejectRole},
        {Role::destructive, QDialogButtonBox::DestructiveRole},
        {Role::defaultAction, QDialogButtonBox::AcceptRole},
        {Role::normal, QDialogButtonBox::ActionRole},
    };
    // The buttons share the same text, so the pointer is the only thing that tells which role each
    // was added for.
    QHash<QAbstractButton*, Role> roleOf;
    for (const auto& [role, boxRole] : roles)
        roleOf.insert(box.addButton(QStringLiteral("x"), boxRole), role);
    // The layout places the buttons only once the box is shown and its events have run; read
    // earlier, the x positions would not be meaningful. The width leaves room for four short
    // buttons side by side.
    box.resize(600, 40);
    box.show();
    settle();
    QList<QAbstractButton*> buttons = box.buttons();
    // Sorted by where they stand, since the list from buttons() doesn't promise the order on
    // screen.
    std::sort(buttons.begin(), buttons.end(),
              [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    QList<Role> order;
    for (QAbstractButton* button : buttons)
        order << roleOf.value(button);
    return order;
}

// A confirmation open now: audited in both looks; its buttons stand left to right in the
// desktop's order of their roles, the destructive one looks destructive, one is Cancel, and
// Escape cancels (`unchanged` tells that nothing was done).
void auditConfirmation(QWidget* host, const char* name, const QString& screen,
                       const std::function<bool()>& unchanged)
{
    // The caller has only just triggered the dialog; its showing may still be waiting in the event
    // queue, and the search below accepts visible dialogs only.
    settle();
    // The one open now: an earlier one may wait for its deletion.
    QPointer<QMConfirmDialog> dialog;
    for (QMConfirmDialog* open : host->findChildren<QMConfirmDialog*>(QLatin1String(name)))
        if (open->isVisible())
            dialog = open;
    // A failed ASSERT leaves this function only. The calling test goes on with its next step, so a
    // confirmation that never opened doesn't keep the following ones from being checked.
    ASSERT_TRUE(dialog) << name;
    audit(dialog, screen);
    QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    // Compared in the dialog's coordinates, because x() alone is relative to a button's own parent
    // and says nothing across two containers.
    std::sort(buttons.begin(), buttons.end(), [&](QPushButton* a, QPushButton* b) {
        return a->mapTo(dialog, QPoint()).x() < b->mapTo(dialog, QPoint()).x();
    });
    // Worked out once, at the first confirmation, and then kept: the order belongs to the desktop
    // and not to a dialog, and working it out shows a window of its own for a moment.
    static const QList<Role> order = desktopOrder();
    // The rightmost place in the desktop's order met so far. Places may repeat but not fall:
    // buttons at places 1, 1, 3 pass, while 1, 3, 0 fails at the third, since 0 is less than 3.
    qsizetype last = 0;
    int cancels = 0;
    QStringList shown;
    for (QPushButton* button : buttons) {
        const Role role = dialog->role(button);
        shown << button->text();
        cancels += role == Role::cancel;
        // A role the desktop's list doesn't hold gives -1, which is below the starting 0 and so
        // fails the comparison too.
        const qsizetype place = order.indexOf(role);
        EXPECT_GE(place, last) << screen.toStdString() << ": \"" << button->text().toStdString()
                               << "\" out of the desktop's order";
        // The maximum keeps one misplaced button from lowering the bar: after 1, 3, 0 the next
        // button is still compared with 3.
        last = std::max(last, place);
        // A fatal check, because the next line reads through this pointer.
        auto* look = qobject_cast<QMButton*>(button);
        ASSERT_TRUE(look) << screen.toStdString() << ": not a design-system button";
        // Compared both ways: a destructive role without the destructive look fails, and so does a
        // harmless button that wears it.
        EXPECT_EQ(look->kind() == QMButtonKind::destructive, role == Role::destructive)
            << screen.toStdString() << ": " << button->text().toStdString();
    }
    EXPECT_EQ(cancels, 1) << screen.toStdString();
    std::cout << screen.toStdString() << ": " << shown.join(QStringLiteral(" | ")).toStdString()
              << "\n";
    // Sent to the dialog itself and not to a button, so the result doesn't hang on where the
    // audit's focus check left the keyboard focus. It comes last because it closes the dialog that
    // everything above reads.
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    // The QPointer turns null if closing deletes the dialog, so hidden and deleted both count as
    // closed. With a plain pointer the second case would read freed memory.
    EXPECT_TRUE(!dialog || !dialog->isVisible()) << screen.toStdString();
    EXPECT_TRUE(unchanged()) << screen.toStdString() << ": Escape did more than cancel";
}

// The main window's content at its opening size, with the update machinery it needs idle.
class MainWindowShown
{
public:
    // Call it once for each object, or call close() in between: it replaces the checker and the
    // update manager before the content, and content from an earlier call would still be standing
    // on the old ones. The model and `openedWindows` are used through references and must outlive
    // the content.
    MainContent& show(AppModel& model, QStringList& openedWindows)
    {
        ShellServices services = ShellServices::production();
        // The flag is read when an address is opened, not when the window is made, so a test may
        // change it after show(). The lambda holds `this`, so this object must stay where it is
        // while the content lives.
        services.desktop.openUrl = [this](const QUrl&, const std::function<void()>& unopened) {
            if (nothingOpens)
                unopened();
        };
        // Quitting and exporting do nothing here; the production versions would act on the test
        // run itself or on the desktop.
        services.desktop.quit = [] {};
        services.exportAllMeetings = [](AppModel&) {};
        UpdateChecker::Environment checking;
        checking.isDevelopmentCopy = [] { return true; };
        checker_ = std::make_unique<UpdateChecker>(checking);
        PendingUpdateManager::Environment pending;
        pending.isDevelopmentCopy = [] { return true; };
        // A folder under the test's own root, so the update manager is never pointed at the place
        // the test program runs from.
        pending.applicationDirectory = testRoot() + QStringLiteral("/app");
        updates_ = std::make_unique<PendingUpdateManager>(pending);
        content_ = std::make_unique<MainContent>(
            model, *checker_, *updates_, services,
            [&openedWindows](const QString& id) { openedWindows << id; });
        QMTheme::instance().attachWindow(content_.get());
        content_->setAutoFillBackground(true);
        content_->resize(1000, 760);
        content_->show();
        settle();
        return *content_;
    }

    // Valid only after show(), which creates the manager; before that the pointer is null.
    PendingUpdateManager& updates() { return *updates_; }
    // The desktop answers every address with "nothing opened it".
    bool nothingOpens = false;

    // Rows count from 0 in the sidebar's order: meetings, action items, knowledge base, accounts.
    // The names in MainWindowSectionsAndPages and the row 2 used for the knowledge base depend on
    // that order. A missing list fails the test and leaves only this method.
    void selectSection(int row)
    {
        auto* list = content_->findChild<QListWidget*>(QStringLiteral("sidebar.list"));
        ASSERT_TRUE(list);
        list->setCurrentRow(row);
        settle();
    }

    // Before the model it shows.
    void close() { content_.reset(); }

private:
    // The order of these three members matters: they are destroyed from the last to the first, so
    // the content goes before the update manager and the checker it was built with.
    std::unique_ptr<UpdateChecker> checker_;
    std::unique_ptr<PendingUpdateManager> updates_;
    std::unique_ptr<MainContent> content_;
};

// Tests here build the model first with makePanelModel(), then fill it with seedHistory(), and
// only then show the main window. The ids below are filled in by seedHistory() and are what the
// tests use to open the seeded meeting, account and person.
class LayoutAuditTest : public LivePanelFixture
{
protected:
    void TearDown() override
    {
        // The content goes first, while the model it shows still exists; the base class takes down
        // its own part afterwards. This also covers a test that stopped early at a failed ASSERT.
        mainWindow.close();
        // The theme is a single object shared by the whole test program, so a forced dark look
        // left behind would carry over into the next test.
        QMTheme::instance().setForcedAppearance(Appearance::light);
        LivePanelFixture::TearDown();
    }

    // The main window's content at its opening size, on the given data.
    MainContent& showMainContent() { return mainWindow.show(*model, openedWindows); }

    void selectSection(int row) { mainWindow.selectSection(row); }

    // Meetings, an account and its people, as a user has after some weeks.
    void seedHistory()
    {
        AccountStore& accounts = model->accountStore();
        const Account account =
            accounts.createAccount(QStringLiteral("Northwind Traders International Holdings"));
        accountID = account.id;
        contactID = accounts
                        .createContact(QStringLiteral("Dana Whitfield-Oyelaran"),
                                       QStringLiteral("dana.whitfield-oyelaran@northwind.example"),
                                       account.id)
                        .id;
        // The second person has no mail address, so the account page and the delete dialog meet
        // both kinds of contact.
        accounts.createContact(QStringLiteral("Sam Okafor"), std::nullopt, account.id);
        // Stays without people on purpose of coverage: DeleteConfirmations opens one dialog for
        // the account above, which has two, and one for this. It opens a dialog for every account
        // other than `accountID`, so a third account here would put two of them up at once.
        accounts.createAccount(QStringLiteral("Contoso"));
        QList<CallSession> sessions;
        sessions << longMeeting(account.id);
        // Taken from the only call that has a summary and a transcript. The tests that open the
        // meeting's page, rename a speaker or delete an action item need exactly this one.
        reviewed = sessions.first().id;
        sessions << meetingWith(Status::processing(), QStringLiteral("Weekly sync"),
                                thursdayMorning - 86400);
        // With the finished and the processing call, this makes three states of a row in one list.
        // The times lie 86400 seconds, one day, apart. This row carries both an error message and
        // a title too long for it, so the two have to share the space.
        sessions << meetingWith(
            Status::failed(QStringLiteral("The recording could not be read: the file is empty.")),
            QStringLiteral("Intro call with a very long title that keeps going on "
                           "and on past the end of the row"),
            thursdayMorning - 2 * 86400);
        model->setCallSessions(sessions);
        settle();
    }

    MainWindowShown mainWindow;
    // Null until seedHistory() has run; pages and dialogs opened with them before that would find
    // no record.
    QUuid accountID;
    QUuid contactID;
    QUuid reviewed;
};

} // namespace

namespace {

// Draws its words itself, as the pills and badges do, in its rectangle.
class PaintedPill : public QWidget
{
public:
    // A plain QWidget to LayoutAudit::textOf(), which returns nothing for it. The audit therefore
    // takes the path for painted texts, replaying the paint event on a PaintedTexts device, and
    // that path is what the two pills below test.
    PaintedPill(QString words, QMColor::Token color) : words_(std::move(words)), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QMTheme::color(this, color_));
        // The words are neither wrapped nor shortened. When they are wider than the rectangle, the
        // recorded run keeps its full width while the area it may show in ends at the widget's
        // edges, and the audit reports the difference as a cut.
        p.drawText(rect(), Qt::AlignCenter, words_);
    }

private:
    QString words_;
    QMColor::Token color_;
};

} // namespace

// The audit itself: each kind of fault it is there for is reported, naming the widget.
TEST(LayoutAudit, ReportsCutTextPoorContrastAndOverlappingControls)
{
    ScreenFixture::fixSuiteSettings();
    ScreenFixture screen({400, 300});
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    screen.show(page);
    // Setting a parent hides a widget, even when that parent is already on screen, so each one is
    // shown again explicitly; without it the audit would skip the widget as invisible. The
    // widget's own type is returned, so the caller can go on setting it up.
    const auto place = [&](QWidget* widget, const QRect& geometry) {
        widget->setParent(page);
        widget->setGeometry(geometry);
        widget->show();
        return widget;
    };
    // Must not be reported. Nothing looks for it by name, but the exact count at the end would
    // rise if it were.
    place(new QMText(QStringLiteral("Fits well")), {10, 10, 200, 30});
    auto* narrow = place(new QMText(QStringLiteral("Too long for its box")), {10, 50, 40, 30});
    narrow->setObjectName(QStringLiteral("narrow"));
    auto* faint = new QMText(QStringLiteral("Faint words"));
    faint->setColorToken(QMColor::Token::neutralFill);
    faint->setObjectName(QStringLiteral("faint"));
    place(faint, {10, 90, 200, 30});
    auto* first = new QPushButton(QStringLiteral("One"));
    first->setObjectName(QStringLiteral("first"));
    // Spans x 10 to 129 and y 130 to 163; the next button begins at 100, 140. They share 30 by 24
    // pixels. The audit takes each pair once and its message names both buttons, so this gives one
    // fault and not two.
    place(first, {10, 130, 120, 34});
    place(new QPushButton(QStringLiteral("Two")), {100, 140, 120, 34});
    // The holder is 20 pixels high and the text in it runs from 5 to 35, so its lower 15 pixels
    // are cut off by the parent although the text's own size would be enough. That is the "cut by"
    // fault, apart from a widget that is too small itself.
    auto* holder = place(new QWidget, {250, 10, 60, 20});
    auto* held = new QMText(QStringLiteral("Held"), holder);
    held->setObjectName(QStringLiteral("held"));
    held->setGeometry(0, 5, 60, 30);
    held->show();
    auto* elided = place(new QMText(QStringLiteral("Shortened on purpose")), {250, 60, 40, 30});
    // As narrow as the first cut text, but marked, so the cut check leaves it alone. It proves the
    // exemption through the count of nine.
    elided->setProperty(elidedOnPurpose, true);
    auto* scroll = new QScrollArea;
    auto* tall = new QMText(QStringLiteral("Four lines of words\nin a scroll area\nthat shows "
                                           "barely\none of them"));
    tall->setObjectName(QStringLiteral("tall"));
    scroll->setWidget(tall);
    // Resizable lets the scroll area fit the text to its width but not squeeze it below its
    // smallest height. Four lines therefore stay taller than the 34 pixel frame, and the audit
    // reports a text that can't be read whole, although being scrolled is otherwise no fault.
    scroll->setWidgetResizable(true);
    place(scroll, {250, 100, 140, 34});
    auto* field = new QLineEdit(QStringLiteral("A title longer than the field that holds it"));
    field->setObjectName(QStringLiteral("field"));
    place(field, {250, 180, 100, 30});
    // With the cursor at the end, a field too short for its text scrolls to show the end. The
    // audit reports this only while the field has no focus, since someone typing there expects to
    // see the cursor.
    field->setCursorPosition(int(field->text().size()));
    // Painted by the widget itself: a pill too narrow for its words, and one in a faint colour.
    auto* narrowPill = place(new PaintedPill(QStringLiteral("Likely answer"), QMColor::Token::text),
                             {10, 180, 40, 20});
    narrowPill->setObjectName(QStringLiteral("narrowPill"));
    auto* faintPill = place(new PaintedPill(QStringLiteral("Faint"), QMColor::Token::neutralFill),
                            {10, 210, 120, 20});
    faintPill->setObjectName(QStringLiteral("faintPill"));
    auto* tiny = new QMText(QStringLiteral("Step 3 of 8"));
    QFont small = tiny->font();
    // Below the smallest readable size but in a box with ample room, so the size check alone
    // answers for it.
    small.setPixelSize(9);
    tiny->setFont(small);
    tiny->setObjectName(QStringLiteral("tiny"));
    place(tiny, {150, 240, 120, 30});
    ScreenFixture::settle();

    const QStringList failures = LayoutAudit(screen.window.get(), QStringLiteral("probe")).run();
    // A match needs both the kind of fault at the start and the widget's name. The names are
    // passed with their brackets, as describe() prints them, so "[narrow]" doesn't also match
    // "[narrowPill]", nor an unnamed child described as "[in page]".
    const auto reported = [&](const QString& what, const QString& name) {
        for (const QString& failure : failures)
            if (failure.startsWith(QStringLiteral("probe: ") + what) && failure.contains(name))
                return true;
        return false;
    };
    EXPECT_TRUE(reported("cut:", "[narrow]")) << failures.join('\n').toStdString();
    EXPECT_TRUE(reported("cut by", "[held]"));
    EXPECT_TRUE(reported("contrast", "[faint]"));
    EXPECT_TRUE(reported("overlaps", "[first]"));
    EXPECT_TRUE(reported("cut:", "[tall]"));
    EXPECT_TRUE(reported("cut: shows the end", "[field]"));
    EXPECT_TRUE(reported("painted \"Likely answer\" cut", "[narrowPill]"));
    EXPECT_TRUE(reported("painted \"Faint\" contrast", "[faintPill]"));
    // The limit is printed from QMFont::smallestPixels without decimals, so changing that constant
    // changes this text as well.
    EXPECT_TRUE(reported("text 9.0 px under 11 px", "[tiny]"));
    // One fault for each of the nine widgets above. The exact number also guards against false
    // alarms: the fitting text, the one shortened on purpose, the second button and the focus
    // check must add nothing.
    EXPECT_EQ(failures.size(), 9) << failures.join('\n').toStdString();
}

// The focus ring: the first control the keyboard reaches must show a mark at 3:1 around it. On a
// fill of the accent colour the ring vanishes, and the audit says so.
TEST(LayoutAudit, ReportsAFocusRingThatCannotBeSeen)
{
    ScreenFixture::fixSuiteSettings();
    // The same button twice, with only the fill behind it changed, so a fault in the second round
    // can only come from that fill. The first round shows that a ring on the plain background
    // passes.
    for (const bool onAccent : {false, true}) {
        ScreenFixture screen({300, 120});
        auto* page = new QWidget;
        screen.show(page);
        auto* holder = new QWidget(page);
        holder->setGeometry(20, 20, 200, 70);
        if (onAccent) {
            // A child widget doesn't paint its palette's window colour unless told to; without
            // this the accent would never appear and both rounds would look the same.
            holder->setAutoFillBackground(true);
            QPalette accent = holder->palette();
            accent.setColor(QPalette::Window, QMTheme::color(holder, QMColor::Token::accent));
            holder->setPalette(accent);
        }
        auto* button = new QMButton(QMButtonKind::outline, QStringLiteral("Focused"), holder);
        button->setObjectName(QStringLiteral("focused"));
        // Moved in from the holder's corner, so the band the audit searches, up to 3 pixels
        // outside the control, lies on the holder's fill and not on the page around it.
        button->move(20, 20);
        // The page is already on screen, and children added to a shown widget stay hidden until
        // shown. The button comes up along with its holder.
        holder->show();
        ScreenFixture::settle();
        const QStringList failures =
            LayoutAudit(screen.window.get(), QStringLiteral("probe")).run();
        // Only the focus faults are counted, as the accent fill may also make the button's own
        // text hard to read, which is another kind of fault.
        QStringList rings;
        for (const QString& failure : failures)
            if (failure.startsWith(QStringLiteral("probe: focus ring")))
                rings << failure;
        // The audit judges the top, bottom, left and right side separately, so a ring lost all
        // round gives four faults.
        if (onAccent)
            EXPECT_EQ(rings.size(), 4) << failures.join('\n').toStdString();
        else
            EXPECT_TRUE(rings.isEmpty()) << failures.join('\n').toStdString();
    }
}

TEST_F(LayoutAuditTest, MainWindowSectionsAndPages)
{
    makePanelModel();
    seedHistory();
    MainContent& main = showMainContent();
    // Indexed by sidebar row, so these must stand in the sidebar's order; otherwise the pictures
    // and failures would carry the wrong section's name.
    const char* sections[] = {"meetings", "action-items", "knowledge-base", "accounts"};
    for (int row = 0; row < 4; ++row) {
        selectSection(row);
        audit(&main, QStringLiteral("main-") + QLatin1String(sections[row]));
    }
    selectSection(0);
    auto* stack = main.findChild<NavigationStack*>();
    ASSERT_TRUE(stack);
    // The type of the argument chooses the page: a bare id opens a meeting, AccountRoute an
    // account and PersonRoute a person. Each is pushed on top of the one before, without going
    // back in between.
    stack->push(reviewed);
    settle();
    // The transcript unfolded, as a reader opens it.
    auto* transcript = main.findChild<QAbstractButton*>(QStringLiteral("transcript.header"));
    ASSERT_TRUE(transcript);
    transcript->click();
    settle();
    audit(&main, QStringLiteral("meeting"));
    // Scrolled down to the transcript's turns.
    auto* lines = main.findChild<QWidget*>(QStringLiteral("transcript.body"));
    ASSERT_TRUE(lines && lines->isVisible());
    // Searched within the current page only, since other parts of the window may have scroll areas
    // of their own.
    auto* page = qobject_cast<QScrollArea*>(stack->currentWidget()->findChild<QScrollArea*>());
    ASSERT_TRUE(page);
    page->ensureWidgetVisible(lines, 0, 0);
    // ensureWidgetVisible() may stop as soon as part of a tall widget shows. Setting the bar to
    // the body's own offset in the page brings its first turn to the top; a value past the end is
    // held at the bar's maximum.
    page->verticalScrollBar()->setValue(lines->mapTo(page->widget(), QPoint()).y());
    settle();
    audit(&main, QStringLiteral("meeting-transcript"));
    stack->push(AccountRoute{accountID});
    settle();
    audit(&main, QStringLiteral("account"));
    stack->push(PersonRoute{contactID});
    settle();
    audit(&main, QStringLiteral("person"));
}

// The sheets and popovers the main window opens, each on its own in both looks.
TEST_F(LayoutAuditTest, SheetsAndPopovers)
{
    makePanelModel();
    model->setSalesPackEnabled(true);
    seedHistory();
    MainContent& main = showMainContent();
    // Shows a sheet, audits it in both looks and closes it before the next opens. The sheets are
    // windows of their own, which an audit of the main window would skip, so each has to be passed
    // in here.
    const auto auditSheet = [&](QWidget* sheet, const QString& screen,
                                const std::function<void()>& settleScreen = {}) {
        sheet->show();
        settle();
        audit(sheet, screen, settleScreen);
        // The sheet isn't touched after this, because one of those passed in, the reschedule
        // picker, deletes itself when it closes.
        sheet->close();
        settle();
    };

    {
        FollowUpDraftSheet draft(
            QStringLiteral("Hi Dana,\n\nthanks for the time today. As promised, the written quote "
                           "prices onboarding separately from the yearly licence; the data "
                           "processing addendum and the list of sub-processors follow by "
                           "Wednesday.\n\nBest regards,\nAlex"),
            QStringLiteral("dana.whitfield-oyelaran@northwind.example"), longTitle,
            [](const QUrl&, const std::function<void()>&) {}, &main);
        auditSheet(&draft, QStringLiteral("follow-up-draft"));
        // The same sheet without a text or an address, the state after drafting has failed.
        FollowUpDraftSheet failed(
            std::nullopt, std::nullopt, longTitle, [](const QUrl&, const std::function<void()>&) {},
            &main);
        auditSheet(&failed, QStringLiteral("follow-up-draft-failed"));
    }
    {
        // Typed into, as a user looks for an account: the suggestions show under the field.
        AccountTagSheet tag(*model, std::nullopt, &main); // a call not tagged yet
        auto* field = test::child<QLineEdit>(&tag, "tagSheet.accountField");
        auditSheet(&tag, QStringLiteral("tag-sheet-suggestions"), [&] {
            field->setFocus(Qt::MouseFocusReason);
            // This runs once for each appearance on the same sheet. Without clearing, the dark
            // round would type into what the light one left and search for "NorthNorth", which
            // suggests nothing.
            field->clear();
            QTest::keyClicks(field, QStringLiteral("North"));
            settle();
        });
    }
    // Both lookups are dereferenced without a check, so they rely on seedHistory() having created
    // the records.
    const Account account = *model->accountStore().account(accountID);
    const Contact contact = *model->accountStore().contact(contactID);
    {
        AccountEditSheet edit(*model, AccountEditTarget::rename(account), &main);
        auditSheet(&edit, QStringLiteral("account-edit-sheet"));
        ContactEditSheet person(*model, ContactEditTarget::edit(contact), &main);
        auditSheet(&person, QStringLiteral("person-edit-sheet"));
        ContactEditSheet added(*model, ContactEditTarget::makeNew(), &main);
        auditSheet(&added, QStringLiteral("person-new-sheet"));
    }
    {
        LegalDocumentSheet legal(
            QStringLiteral("Terms of Use"),
            QUrl::fromLocalFile(QStringLiteral(QUILLMERE_SOURCE_DIR "/data/Legal/terms.html")),
            std::nullopt, [](const QUrl&, const std::function<void()>&) {}, &main);
        auditSheet(&legal, QStringLiteral("legal-document-sheet"));
    }
    // Deletes itself on closing.
    auditSheet(new ReschedulePicker(mainWindow.updates(), QDateTime::currentDateTime(), &main),
               QStringLiteral("reschedule-picker"));

    // The speaker-rename popover, opened from the meeting's transcript.
    auto* stack = main.findChild<NavigationStack*>();
    ASSERT_TRUE(stack);
    stack->push(reviewed);
    settle();
    auto* review = main.findChild<ReviewView*>();
    ASSERT_TRUE(review);
    // Opened from the first "Them" pencil, as a click on it does.
    QMPlainButton* pencil = nullptr;
    // Both the object name and the spoken name are checked: the transcript begins with a "You"
    // turn, so taking the first pencil by its object name alone could open the wrong speaker.
    for (auto* button : review->findChildren<QMPlainButton*>()) {
        if (button->objectName().startsWith(QLatin1String("turn.pencil/")) &&
            button->accessibleName() == QLatin1String("Rename Them")) {
            pencil = button;
            break;
        }
    }
    // The transcript may build its pencils only once scrolled to; the middle of the page
    // stands in for one then.
    const QRect at = pencil ? QRect(pencil->mapToGlobal(QPoint(0, 0)), pencil->size())
                            : QRect(review->mapToGlobal(review->rect().center()), QSize(16, 16));
    // The rectangle is in screen coordinates, which is why both ways of making it go through
    // mapToGlobal().
    review->openRenamePopover(QStringLiteral("Them"), at);
    settle();
    auto* popover = main.findChild<QWidget*>(QStringLiteral("review.renamePopover"));
    ASSERT_TRUE(popover && popover->isVisible());
    audit(popover, QStringLiteral("speaker-rename-popover"));
    popover->close();
    settle();
}

// The lines where links were, saying that nothing on this computer opened them, in both looks.
TEST_F(LayoutAuditTest, LinksNothingOpened)
{
    makePanelModel();
    seedHistory();
    mainWindow.nothingOpens = true;
    MainContent& main = showMainContent();
    // The click asks the desktop service to open an address; with `nothingOpens` set it calls back
    // at once, and the line that results stays in place through both looks.
    test::child<QAbstractButton>(&main, "sidebar.feedback")->click();
    audit(&main, QStringLiteral("main-feedback-unopened"));

    const auto nothingOpens = [](const QUrl&, const std::function<void()>& unopened) {
        unopened();
    };
    // Long and with few places to break, so a line that prints the address has to wrap or shorten
    // it.
    const QUrl longAddress(QStringLiteral(
        "https://quillmere.app/legal/archive/2026/terms-of-use-for-teams-and-enterprise.html"));
    {
        LegalDocumentSheet legal(
            QStringLiteral("Terms of Use"),
            QUrl::fromLocalFile(QStringLiteral(QUILLMERE_SOURCE_DIR "/data/Legal/terms.html")),
            std::nullopt, nothingOpens, &main);
        legal.show();
        settle();
        // The view's own signal is emitted, as a click on a link would do, so the test needs
        // neither a link in the document nor its position on screen.
        Q_EMIT legal.findChild<LocalHTMLView*>()->anchorClicked(longAddress);
        audit(&legal, QStringLiteral("legal-document-sheet-unopened"));
    }
    {
        // No document but an address: the sheet then offers a link in the document's place, and
        // the click below finds that link by name.
        LegalDocumentSheet missing(QStringLiteral("Privacy Notice"), std::nullopt, longAddress,
                                   nothingOpens, &main);
        missing.show();
        settle();
        test::child<QAbstractButton>(&missing, "legal.fallbackLink")->click();
        audit(&missing, QStringLiteral("legal-document-missing-unopened"));
    }
}

// Every confirmation of a deletion the main window asks for, in both looks, in the desktop's
// one order of buttons.
TEST_F(LayoutAuditTest, DeleteConfirmations)
{
    makePanelModel();
    seedHistory();
    MainContent& main = showMainContent();
    // Counted before the first dialog opens. Each check compares with this number, so a deletion
    // by any of the earlier confirmations would show up in the later ones as well.
    const qsizetype meetings = model->callSessions().size();
    const auto meetingsKept = [&] { return model->callSessions().size() == meetings; };

    auto* list = main.findChild<MeetingsView*>();
    ASSERT_TRUE(list);
    // The caller owns the menu, hence the unique_ptr. It is never shown: its first action is
    // triggered directly and has to be the one that deletes, or the alert looked for next would
    // not be there.
    std::unique_ptr<QMenu> menu(list->rowMenu(model->callSessions().first()));
    menu->actions().first()->trigger();
    auditConfirmation(&main, "meetings.deleteAlert", QStringLiteral("confirm-delete-meeting"),
                      meetingsKept);

    auto* stack = main.findChild<NavigationStack*>();
    ASSERT_TRUE(stack);
    stack->push(reviewed);
    settle();
    auto* review = main.findChild<ReviewView*>();
    ASSERT_TRUE(review);
    // The same deletion asked for from the meeting's page. It has a dialog and name of its own, so
    // it is checked apart from the list's.
    review->confirmDelete();
    auditConfirmation(&main, "review.deleteAlert", QStringLiteral("confirm-delete-meeting-page"),
                      meetingsKept);

    const auto itemsOf = [&] {
        for (const CallSession& session : model->callSessions())
            if (session.id == reviewed)
                return session.meetingSummary->actionItems.size();
        // If the meeting itself has gone, -1 can never equal a real count, so that is caught as a
        // change too. The explicit type is needed because both returns of a lambda must have the
        // same one.
        return qsizetype(-1);
    };
    const qsizetype items = itemsOf();
    auto* trash = review->findChild<QAbstractButton*>(QStringLiteral("item.trash"));
    ASSERT_TRUE(trash);
    trash->click();
    auditConfirmation(&main, "actionItems.deleteAlert",
                      QStringLiteral("confirm-delete-action-item"),
                      [&] { return itemsOf() == items; });

    AccountStore& accounts = model->accountStore();
    // `count` is fixed when the lambda is made, before any dialog opens, while the body asks the
    // store afresh at each call. Accounts and people are added together, so losing either kind is
    // noticed.
    const auto recordsKept = [&, count = accounts.accounts().size() + accounts.contacts().size()] {
        return accounts.accounts().size() + accounts.contacts().size() == count;
    };
    DeleteConfirmations::openAccountDialog(&main, *model, *accounts.account(accountID), {});
    auditConfirmation(&main, "accountDeleteDialog",
                      QStringLiteral("confirm-delete-account-with-people"), recordsKept);
    // The seeded data has one other account, the one without people, whose confirmation differs
    // from the one above.
    for (const Account& other : accounts.accounts()) {
        if (other.id != accountID)
            DeleteConfirmations::openAccountDialog(&main, *model, other, {});
    }
    auditConfirmation(&main, "accountDeleteDialog", QStringLiteral("confirm-delete-account"),
                      recordsKept);
    DeleteConfirmations::openContactDialog(&main, *model, *accounts.contact(contactID), {});
    auditConfirmation(&main, "contactDeleteDialog", QStringLiteral("confirm-delete-person"),
                      recordsKept);
}

TEST_F(LayoutAuditTest, AuxiliaryWindows)
{
    makePanelModel();
    model->setSalesPackEnabled(true);
    seedHistory();
    WindowRegistry windows(*model);
    // Pairs the registry's window id with the name used for pictures and failures. A new auxiliary
    // window is covered by adding a line here.
    const struct
    {
        const char* identifier;
        const char* screen;
    } cases[] = {
        {WindowIds::globalAsk, "ask"},
        {WindowIds::salesPack, "sales-pack"},
        {WindowIds::audioTest, "test-audio"},
        {WindowIds::callLanguages, "call-languages"},
    };
    for (const auto& c : cases) {
        QWidget* window = windows.open(QLatin1String(c.identifier));
        ASSERT_TRUE(window) << c.identifier;
        settle();
        audit(window, QLatin1String(c.screen));
        // Closed before the next one opens, so that two of these windows don't compete when the
        // focus check asks for its window to become active.
        window->close();
        settle();
    }
}

// One panel taken through its states in order: idle, recording, devices open with a warning,
// paused, and asked to close. Each step builds on the one before, so moving or dropping one
// changes what the later audits see.
TEST_F(LayoutAuditTest, LivePanelInEachState)
{
    makePanelModel();
    model->setSalesPackEnabled(true);
    showPanel();
    audit(panel, QStringLiteral("live-idle"));

    startFromPanel();
    model->setLiveTitle(longTitle);
    LiveAutoAnswer answered;
    answered.question = QStringLiteral("What does the premium plan cost per seat if we commit "
                                       "for two years?");
    QueryResult result;
    result.path = QueryPath::tier2Generated;
    result.answer = QStringLiteral("Forty euros per seat and month, billed yearly; a two-year "
                                   "commitment takes ten per cent off.");
    result.source = QStringLiteral("Pricing and discounts 2026.pdf");
    answered.result = result;
    // Has a question but no result, so the panel shows an answer still being looked for next to a
    // finished one.
    LiveAutoAnswer pending;
    pending.question = QStringLiteral("Does onboarding include the regional offices?");
    // The answered card the newest, so that the panel follows it into view.
    model->liveLookups().setLiveAutoAnswers({pending, answered});
    settle();
    audit(panel, QStringLiteral("live-recording"));

    // The devices opened, and the microphone silent long enough for its warning.
    click("devices.header");
    // Ten readings of a nearly silent level, 1.5 each and 15 in all. The ASSERT after them makes
    // sure they were enough; if the warning came to need longer, the test would stop there and not
    // audit a panel without it.
    for (int i = 0; i < 10; ++i)
        micLevel(0.0001f, 1.5);
    ASSERT_TRUE(model->micSendingSilence());
    audit(panel, QStringLiteral("live-devices-warning"));

    click("livePanel.pause");
    // Checked before the audit, so the picture named "live-paused" can't show a panel that is
    // still recording.
    ASSERT_TRUE(shown("livePanel.pausedFooter"));
    audit(panel, QStringLiteral("live-paused"));

    // Closing asks what to do with the recording.
    panel->close();
    auditConfirmation(panel, "livePanel.closeGuardDialog",
                      QStringLiteral("confirm-close-recording"),
                      [&] { return panel->isVisible() && model->currentSessionID().has_value(); });
}

TEST_F(LayoutAuditTest, OnboardingSteps)
{
    makePanelModel();
    // Indexed by step, so it needs a name for each of Onboarding::stepCount steps, in their order.
    // A step added there without a name here would read past the end of the array.
    const char* steps[] = {"agreement",  "role",      "languages",    "permissions",
                           "audio-test", "documents", "try-question", "ready"};
    for (int step = 0; step < Onboarding::stepCount; ++step) {
        // Comes before both writes below, so it can't take away the acceptance or the step that
        // this round sets.
        Preferences::remove(QString());
        if (step > 0)
            TermsAgreement::accept(QStringLiteral("earlier"));
        // Stored before the screen is made, since the screen is expected to open at the stored
        // step; set afterwards, it would come too late.
        Preferences::setInt(Onboarding::stepKey, step);
        ScreenFixture screen({1000, 760});
        screen.show(ScreenFactory::onboarding(
            *model, [] {}, [] {}));
        audit(screen.window.get(), QStringLiteral("onboarding-") + QLatin1String(steps[step]));
    }
}

TEST_F(LayoutAuditTest, StartUpGate)
{
    makePanelModel(); // the updated terms take the model's desktop
    // The path in the middle is a long run without spaces, the hardest part of such a message to
    // wrap.
    const QString failed = QStringLiteral(
        "Quillmere's local model server couldn't start: execvp: No such file or directory "
        "(/home/someone/.local/share/Quillmere/runtime/bin/llama-server). Reinstall Quillmere "
        "or use Send feedback in the Help menu.");
    const QString paused = QStringLiteral(
        "Quillmere's download server didn't provide the list of AI models (error 503). This "
        "isn't your connection; Quillmere will keep trying. If it continues, use Send feedback "
        "in the Help menu.");
    // Holds functions and not widgets, so each screen is built only when its turn comes and goes
    // straight into its own fixture. Those that capture by reference use the two texts above and
    // the model, which outlive the loop.
    const struct
    {
        const char* screen;
        std::function<QWidget*()> make;
    } cases[] = {
        {"gate-starting", [] { return GateScreens::startupProgress(); }},
        {"gate-couldnt-start", [&] { return GateScreens::startupError(failed); }},
        {"gate-copying",
         [] {
             return GateScreens::copyProgress(
                 QStringLiteral("gemma4-e2b-instruct-q4_k_m-with-a-long-name.gguf"), 3, 4);
         }},
        {"gate-download",
         [] {
             auto* screen = new DownloadProgressScreen;
             // About 27 per cent done. The total is above 4,294,967,295, the most 32 bits can
             // hold, so a figure narrowed on its way to the screen would show up wrong in the
             // picture.
             screen->setFigures(1'234'567'890, 4'567'890'123, std::nullopt);
             return screen;
         }},
        {"gate-download-paused",
         [&] {
             auto* screen = new DownloadProgressScreen;
             // With a total of 0 there is no share to work out, so the screen has to show the
             // reason for the pause without one.
             screen->setFigures(0, 0, paused);
             return screen;
         }},
        {"gate-updated-terms",
         [&] {
             return ScreenFactory::updatedTerms(
                 *model, [] {}, [] {});
         }},
    };
    for (const auto& c : cases) {
        ScreenFixture screen({1000, 760});
        screen.show(c.make());
        audit(screen.window.get(), QLatin1String(c.screen));
    }
}

namespace {

// The knowledge screens with documents listed and an answer given, on a knowledge base that runs
// on the llama stand-in.
class KnowledgeAuditTest : public KnowledgeScreensFixture
{
protected:
    void SetUp() override
    {
        KnowledgeScreensFixture::SetUp();
        // Each file holds a single word, not a model; only its presence under the models folder
        // matters here. The files and the prepared replies are set up before makeScreenModel(), so
        // the model finds them from the start.
        for (const char* file : {"gemma4-e2b-q4.gguf", "gemma4-e4b-q4.gguf"})
            writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        // Texts containing "premium" get one and the same vector. That brings the question in
        // AskWithAnAnswer together with the pricing text it should be answered from.
        setReplies({QJsonObject{{"contains", "premium"}, {"vector", vectorOf({{0, 1}})}}});
        makeScreenModel();
    }
    void TearDown() override
    {
        mainWindow.close();
        QMTheme::instance().setForcedAppearance(Appearance::light);
        KnowledgeScreensFixture::TearDown();
    }

    // Two pasted documents with long names and a connected folder of one note, imported whole.
    void addDocuments()
    {
        DocumentLibrary& library = model->documentLibrary();
        // Importing runs in the background, and the library has a single name and text to paste
        // into, so each paste is waited for before the next overwrites them.
        const auto paste = [&](const QString& name, const QString& text) {
            library.setDocumentName(name);
            library.setDocumentText(text);
            library.ingestDocument();
            ASSERT_TRUE(test::waitUntil([&] { return !library.isIngesting(); }, 30000));
        };
        paste(QStringLiteral("Pricing and discounts 2026 for the enterprise and premium plans"),
              QStringLiteral("The premium plan costs forty euros per seat and month, billed "
                             "yearly. A two-year commitment takes ten per cent off."));
        paste(QStringLiteral("Security review answers"),
              QStringLiteral("Data is processed in Frankfurt. The list of sub-processors is "
                             "attached to the data processing addendum."));
        const QString folder = testRoot() + QStringLiteral("/Sales playbook");
        // Written before the folder is connected, so the import that follows finds it.
        writeFile(folder + QStringLiteral("/Objection handling for procurement teams.md"),
                  "# Objections\nWhen they compare vendors, lead with the onboarding time.\n");
        ASSERT_TRUE(library.connectFolder(QUrl::fromLocalFile(folder)));
        // Both must be reached: no files left to import and none still being processed. Checking
        // only the first could let the test go on while the note was still being read.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return library.importTotal() == 0 && library.processingDocumentNames().isEmpty();
            },
            30000));
        // Two pasted documents and the folder's one note. The tests take the first document and
        // the first folder without looking further, so this makes sure that they exist.
        ASSERT_EQ(library.knowledgeBaseDocuments().size(), 3);
        settle();
    }

    MainWindowShown mainWindow;
    // Destroyed before `mainWindow`, as it is declared after it, while the content refers to it.
    // That is fine only because TearDown() closes the content first.
    QStringList openedWindows;
};

} // namespace

TEST_F(KnowledgeAuditTest, DocumentsListedAndTheirContents)
{
    addDocuments();
    // A failed ASSERT in addDocuments() returns from that method alone; without this check the
    // test would go on and read the first entry of a list that may be empty.
    if (HasFatalFailure())
        return;
    MainContent& main = mainWindow.show(*model, openedWindows);
    mainWindow.selectSection(2);
    audit(&main, QStringLiteral("main-knowledge-base-documents"));

    // Scrolled down to the documents.
    auto* view = main.findChild<KnowledgeBaseView*>();
    ASSERT_TRUE(view);
    // The audit leaves out widgets that are scrolled out of view, so the first pass can't judge
    // what lies further down. This second pass at the bottom reaches it.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    audit(&main, QStringLiteral("main-knowledge-base-sources"));

    const KBDocument& document = model->documentLibrary().knowledgeBaseDocuments().first();
    QDialog* sheet = KnowledgeBaseView::makeContentsSheet(document, view);
    sheet->show();
    auto* text = test::child<QPlainTextEdit>(sheet, "kbContentsText");
    // The text may arrive after the sheet is shown. Waiting until it equals the document's keeps
    // the audit from passing on an empty editor.
    ASSERT_TRUE(test::waitUntil([&] { return text->toPlainText() == document.extractedText; }));
    audit(sheet, QStringLiteral("knowledge-base-contents"));
    sheet->close();
    settle();

    // Renaming, deleting a document and disconnecting the folder.
    auto* rows = view->findChild<DocumentRowDelegate*>();
    ASSERT_TRUE(rows);
    // Emits what the row's delegate sends on a click, so no row has to be hit with the mouse. The
    // rectangle tells the popover where to stand: 24 pixels square, 120 in from the right edge.
    Q_EMIT rows->actionTriggered(document.id, DocumentRowDelegate::Action::rename,
                                 QRect(view->width() - 120, 200, 24, 24));
    settle();
    auto* rename = view->findChild<QWidget*>(QStringLiteral("kbRenamePopover"));
    ASSERT_TRUE(rename && rename->isVisible());
    audit(rename, QStringLiteral("knowledge-base-rename"));
    rename->close();
    settle();
    // Both counts are taken now, after the rename popover has closed, and serve the two
    // confirmations that follow: neither a document nor a folder may be gone after Escape.
    const auto kept = [&, count = model->documentLibrary().knowledgeBaseDocuments().size(),
                       folders = model->documentLibrary().connectedFolders().size()] {
        return model->documentLibrary().knowledgeBaseDocuments().size() == count &&
               model->documentLibrary().connectedFolders().size() == folders;
    };
    Q_EMIT rows->actionTriggered(document.id, DocumentRowDelegate::Action::remove, QRect());
    auditConfirmation(view, "kbDeleteAlert", QStringLiteral("confirm-delete-document"), kept);
    const QUuid folder = model->documentLibrary().connectedFolders().first().id;
    auto* folderRow = view->findChild<QWidget*>(QStringLiteral("kbFolderRow/") +
                                                folder.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(folderRow);
    // The row's tool buttons have no names to go by, so this relies on their order: the second one
    // disconnects. If the order changed, the alert looked for next would be missing and the test
    // would fail.
    folderRow->findChildren<QToolButton*>().at(1)->click();
    auditConfirmation(view, "kbDisconnectAlert", QStringLiteral("confirm-disconnect-folder"), kept);
}

TEST_F(KnowledgeAuditTest, AskWithAnAnswer)
{
    // Goes straight into the knowledge base and is waited for, so the answer has a source to draw
    // on before the question is asked.
    test::await(model->knowledgeBase()->ingest(
        "The premium plan costs forty euros per seat and month, billed yearly; a two-year "
        "commitment takes ten per cent off.",
        "Pricing and discounts 2026.pdf", QUuid::createUuid()));
    WindowRegistry windows(*model);
    QWidget* window = windows.open(QLatin1String(WindowIds::globalAsk));
    ASSERT_TRUE(window);
    auto* input = test::child<QLineEdit>(window, "askInput");
    input->setText(QStringLiteral("What does the premium plan cost per seat if we commit for two "
                                  "years?"));
    QTest::keyClick(input, Qt::Key_Return);
    auto* box = test::child<AskInlineView>(window, "askInline");
    // A history that isn't empty means the answer has come in. Audited earlier, the window would
    // show only the question or its progress.
    ASSERT_TRUE(test::waitUntil([&] { return !box->session().history().isEmpty(); }, 20000));
    audit(window, QStringLiteral("ask-answered"));
    window->close();
    settle();
}
