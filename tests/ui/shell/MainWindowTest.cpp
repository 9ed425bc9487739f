/*
 * Drives a whole QuillmereApp through its menus, keys and window registry, and checks which
 * windows appear, how they are sized and placed, and how they go away. Tests reach widgets by
 * object name and the auxiliary windows by identifier through app->windows(), so those strings are
 * part of what is tested. The fixture records opened addresses and quit requests, which lets the
 * feedback and quit commands run without leaving the test. Closing may take effect a little later,
 * so a test waits for a window to leave the registry before opening it again. One test builds two
 * applications in turn to show that window places outlive the first.
 */
#include "ShellTestSupport.h"

#include "support/Soon.h"
#include "ui/design/QMText.h"
#include "ui/live/LivePanelView.h"
#include "ui/setup/LegalDocument.h"
#include "ui/shell/MainContent.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QuillmereApp.h"
#include "ui/shell/RootView.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/WindowIds.h"
#include "ui/shell/WindowRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace quillmere;
using namespace quillmere::test;

namespace {

// Adds a running application and a menu reader to the shared shell fixture. The application
// belongs to the test that asked for it, so a test can end it early and start another against the
// same fixture.
class MainWindowTest : public ShellFixture
{
protected:
    std::unique_ptr<QuillmereApp> makeApp()
    {
        auto app = std::make_unique<QuillmereApp>(makeModel(), shellServices());
        app->show();
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
        return app;
    }

    static QStringList titles(const QMenu* menu)
    {
        QStringList result;
        // Separators become "-", so a single list comparison covers the grouping as well as the
        // order and the texts.
        for (const QAction* action : menu->actions())
            result << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return result;
    }
};

// A field that claims every shortcut key while it has focus, as a text field does for Ctrl+K
// ("delete to the end of the line") under some desktops' key bindings.
class GreedyLineEdit : public QLineEdit
{
protected:
    bool event(QEvent* event) override
    {
        // Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting it
        // says the widget wants the key itself, so Qt delivers an ordinary key press and the
        // matching QAction does not fire by the usual route.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
};

} // namespace

TEST_F(MainWindowTest, MenusHoldTheCommandsInTheirOrder)
{
    auto app = makeApp();
    QList<QMenu*> menus;
    for (QAction* action : app->mainWindow().menuBar()->actions())
        menus << action->menu();
    // Must hold before the indexing below, which would otherwise read past the list.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->title(), "&File");
    EXPECT_EQ(titles(menus[0]), QStringList({"Ask\u2026", "-", "Quit"}));
    EXPECT_EQ(menus[1]->title(), "&Settings");
    EXPECT_EQ(titles(menus[1]),
              QStringList({"Test Audio\u2026", "Sales Pack\u2026", "Call Languages\u2026"}));
    EXPECT_EQ(menus[2]->title(), "&Help");
    EXPECT_EQ(titles(menus[2]), QStringList({"Send Feedback\u2026", "About Quillmere"}));
    EXPECT_EQ(test::child<QAction>(&app->mainWindow(), "command.ask")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_K));
    // The default context, Qt::WindowShortcut, would react only while the main window is active;
    // this one covers the auxiliary windows too.
    EXPECT_EQ(test::child<QAction>(&app->mainWindow(), "command.ask")->shortcutContext(),
              Qt::ApplicationShortcut);
}

TEST_F(MainWindowTest, EachCommandOpensItsOneWindow)
{
    auto app = makeApp();
    const struct
    {
        QAction* command;
        const char* identifier;
        const char* title;
        const char* content;
        QSize size; // empty: follows its content
    } cases[] = {
        {test::child<QAction>(&app->mainWindow(), "command.ask"),
         WindowIds::globalAsk,
         "Ask Quillmere",
         "askOverlay",
         {420, 480}},
        {test::child<QAction>(&app->mainWindow(), "command.testAudio"),
         WindowIds::audioTest,
         "Test Audio",
         "audioTestWindow",
         {560, 620}},
        {test::child<QAction>(&app->mainWindow(), "command.salesPack"),
         WindowIds::salesPack,
         "Sales Pack",
         "salesPack",
         {}},
        {test::child<QAction>(&app->mainWindow(), "command.callLanguages"),
         WindowIds::callLanguages,
         "Call Languages",
         "callLanguagesWindow",
         {}},
    };
    // QIcon has no equality operator, so icons are compared as images rendered at the same
    // 32-pixel size.
    const QImage appIcon =
        QIcon(QStringLiteral(":/icons/com.quillmere.app.svg")).pixmap(32).toImage();
    // Without this, a missing resource would make two null images compare equal and the icon
    // checks would pass for nothing.
    ASSERT_FALSE(appIcon.isNull());
    EXPECT_EQ(app->mainWindow().windowIcon().pixmap(32).toImage(), appIcon);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        c.command->trigger();
        QWidget* window = app->windows().window(QLatin1String(c.identifier));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QLatin1String(c.title));
        EXPECT_EQ(window->objectName(), QStringLiteral("window.") + QLatin1String(c.identifier));
        EXPECT_NE(window->findChild<QWidget*>(QLatin1String(c.content)), nullptr);
        // A default QSize is -1 by -1, which counts as empty. Such windows have no size of their
        // own to compare, so the test checks that the layout fixes the window to its content
        // instead.
        if (c.size.isEmpty()) {
            EXPECT_EQ(window->layout()->sizeConstraint(), QLayout::SetFixedSize);
        } else {
            // The opening size is a floor: taller fonts may need more height at that width.
            EXPECT_EQ(window->width(), c.size.width());
            EXPECT_GE(window->height(), c.size.height());
        }
        // Centred over the main window, which it stays above, with the application's icon.
        ASSERT_TRUE(window->windowHandle());
        EXPECT_EQ(window->windowHandle()->transientParent(), app->mainWindow().windowHandle());
        // Manhattan length adds the two offsets, so centres 3 apart across and 5 apart down give 8
        // and just pass.
        EXPECT_LE((window->frameGeometry().center() - app->mainWindow().frameGeometry().center())
                      .manhattanLength(),
                  8); // the frame's margins
        EXPECT_EQ(window->windowIcon().pixmap(32).toImage(), appIcon);

        // Again: the same window comes forward, no second one.
        c.command->trigger();
        EXPECT_EQ(app->windows().window(QLatin1String(c.identifier)), window);
        // The registry lookup alone would miss a stray second window it doesn't hold, so visible
        // top-level windows with this name are counted too.
        EXPECT_EQ(visibleTopLevels(window->objectName()), 1);
        saveScreenshot(window, QStringLiteral("shell-window-") + QLatin1String(c.identifier));

        // Closed, it goes; opened again, it shows a fresh screen.
        const QPointer<QWidget> closed = window;
        window->close();
        EXPECT_SOON(app->windows().window(QLatin1String(c.identifier)) == nullptr);
        c.command->trigger();
        QWidget* again = app->windows().window(QLatin1String(c.identifier));
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(closed.isNull());
        EXPECT_NE(again->findChild<QWidget*>(QLatin1String(c.content)), nullptr);
    }
    // The live panel is opened by screens, through the same registry.
    QWidget* live = app->windows().open(WindowIds::livePanel);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->windowTitle(), "Quillmere Live");
    EXPECT_NE(live->findChild<LivePanelView*>(), nullptr);
    // 280 wide; the panel's content needs at least 620 of height.
    EXPECT_EQ(live->width(), 280);
    EXPECT_GE(live->height(), 620);
    // Opening an identifier that is already open gives back the same window, and an unknown
    // identifier gives null rather than an empty window. Callers of open() with a computed name
    // have to allow for that null.
    EXPECT_EQ(app->windows().open(WindowIds::livePanel), live);
    EXPECT_EQ(app->windows().open(QStringLiteral("no-such-window")), nullptr);
}

TEST_F(MainWindowTest, CtrlKOpensTheAskWindowFromAnyWindow)
{
    auto app = makeApp();
    // Still behind the start-up gate: no models, no terms.
    EXPECT_EQ(test::child<RootView>(&app->mainWindow(), "rootView")->gateScreen(),
              GateLogic::Screen::onboarding);
    QTest::keyClick(&app->mainWindow(), Qt::Key_K, Qt::ControlModifier);
    QWidget* ask = app->windows().window(WindowIds::globalAsk);
    ASSERT_NE(ask, nullptr);
    ask->close();
    // The registry has to be clear before the second half, or the window from this first key press
    // would satisfy the final check.
    EXPECT_SOON(app->windows().window(WindowIds::globalAsk) == nullptr);

    // From an auxiliary window, whose focused field would take the key for itself.
    QWidget* audio = app->windows().open(WindowIds::audioTest);
    // Adding the field to the layout makes the audio window its parent, so it is deleted with that
    // window and needs no owner here.
    auto* field = new GreedyLineEdit;
    audio->layout()->addWidget(field);
    // Focus takes effect only in the active window, so activation is requested and awaited before
    // setFocus().
    QApplication::setActiveWindow(audio);
    ASSERT_TRUE(QTest::qWaitForWindowActive(audio));
    field->setFocus();
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_NE(app->windows().window(WindowIds::globalAsk), nullptr);
    // Typing "abc" first proves that the field really receives keys. If Ctrl+K had gone to the
    // field as an editing key, the text could have changed and no Ask window would have opened.
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(MainWindowTest, MainWindowSizesAndClosing)
{
    auto app = makeApp();
    MainWindow& window = app->mainWindow();
    // The central widget is measured, not the window, since the window's own height also includes
    // the menu bar.
    EXPECT_EQ(window.centralWidget()->size(), QSize(1000, 760));
    // 300 by 200 is below the minimum on both axes, so the request is held at the minimum and the
    // content ends at 720 by 560.
    window.resize(300, 200);
    EXPECT_SOON_EQ(window.centralWidget()->size(), QSize(720, 560));

    // The feedback command hands the prepared mail to the desktop.
    test::child<QAction>(&window, "command.feedback")->trigger();
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].scheme(), "mailto");
    auto* notice = test::child<QWidget>(&window, "window.notice");
    // The mail was handed over successfully, so the notice must stay hidden; it reports failure
    // only.
    EXPECT_FALSE(notice->isVisible());
    // A menu has no place for a line: with no mail program, the window's notice says so.
    nothingOpens = true;
    test::child<QAction>(&window, "command.feedback")->trigger();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(test::child<QMText>(notice, "window.notice.text")->text(),
              "No mail program opened it. Write to feedback@quillmere.app.");
    test::settle();
    saveScreenshot(&window, QStringLiteral("shell-main-window-feedback-unopened"));
    test::child<QAbstractButton>(notice, "window.notice.dismiss")->click();
    EXPECT_FALSE(notice->isVisible());
    nothingOpens = false;

    saveScreenshot(&window, QStringLiteral("shell-main-window-gate"));
    test::child<QAction>(&window, "command.quit")->trigger();
    // The fixture counts the request, so the command is shown to ask for quitting exactly once
    // while the test process goes on.
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowTest, WindowsReopenAtTheirLastSizeAndPlaceAfterARestart)
{
    // Places are given relative to the available area, so panels or a screen origin other than 0,0
    // do not shift windows out of it.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    struct Placed
    {
        const char* identifier;
        QRect place; // an empty size: sized to its content, only the place is kept
    };
    // The offsets all differ, so a window restored to another one's place would fail. The sizes
    // also differ from the opening sizes: the Ask window opens at 420 by 480 but is left at 450 by
    // 480, so falling back to the default would be noticed.
    const Placed windows[] = {
        {WindowIds::globalAsk, {screen.topLeft() + QPoint(40, 60), QSize(450, 480)}},
        {WindowIds::audioTest, {screen.topLeft() + QPoint(10, 50), QSize(600, 500)}},
        {WindowIds::salesPack, {screen.topLeft() + QPoint(25, 45), QSize()}},
        {WindowIds::callLanguages, {screen.topLeft() + QPoint(35, 40), QSize()}},
    };
    QRect mainPlace;
    // Holds the geometry each window really had when it was left, by identifier. The comparison
    // uses this rather than the table because the window system may adjust a requested place.
    QHash<QString, QRect> left;
    {
        auto app = makeApp();
        MainWindow& main = app->mainWindow();
        mainPlace = QRect(screen.topLeft() + QPoint(20, 5), main.minimumSize() + QSize(30, 8));
        ASSERT_TRUE(screen.contains(mainPlace)) << "the test screen is too small";
        main.setGeometry(mainPlace);
        for (const Placed& w : windows) {
            SCOPED_TRACE(w.identifier);
            QWidget* window = app->windows().open(QLatin1String(w.identifier));
            ASSERT_NE(window, nullptr);
            // move() positions the outer frame while setGeometry() positions the area inside it,
            // another reason to record the geometry afterwards. Content-sized windows only get a
            // position, as their layout decides the size.
            if (w.place.size().isEmpty())
                window->move(w.place.topLeft());
            else
                window->setGeometry(w.place);
            // A window partly off the screen could be pulled back when reopened, which would make
            // the comparison after the restart meaningless.
            ASSERT_TRUE(screen.contains(window->frameGeometry()));
            left.insert(QLatin1String(w.identifier), window->geometry());
            // Closed by the user, or still open when the application ends.
            if (QLatin1String(w.identifier) != QLatin1String(WindowIds::globalAsk))
                window->close();
        }
        saveScreenshot(&main, QStringLiteral("shell-main-window-placed"));
    }

    auto app = makeApp();
    // The main window's own place is not checked here: at its minimum size it does not fit the
    // test screen with a title bar, and the toolkit moves it.
    for (const Placed& w : windows) {
        SCOPED_TRACE(w.identifier);
        QWidget* window = app->windows().open(QLatin1String(w.identifier));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->geometry(), left.value(QLatin1String(w.identifier)));
        // Checked against the table as well, so a size that was altered on the way in and then
        // faithfully restored does not pass.
        if (!w.place.size().isEmpty()) {
            EXPECT_EQ(window->size(), w.place.size());
        }
    }

    // A window left where no screen is any more comes back into view.
    QWidget* ask = app->windows().window(WindowIds::globalAsk);
    // 3000 pixels beyond the bottom right corner stands for a screen that has been unplugged.
    ask->move(screen.bottomRight() + QPoint(3000, 3000));
    ask->close();
    EXPECT_SOON(app->windows().window(WindowIds::globalAsk) == nullptr);
    ask = app->windows().open(WindowIds::globalAsk);
    EXPECT_TRUE(screen.intersects(ask->geometry()));
    // Only the place is corrected; the remembered size is kept.
    EXPECT_EQ(ask->size(), QSize(450, 480));
}

TEST_F(MainWindowTest, EscapeAndCtrlWCloseTheAuxiliaryWindows)
{
    auto app = makeApp();
    const char* identifiers[] = {WindowIds::audioTest, WindowIds::callLanguages,
                                 WindowIds::salesPack, WindowIds::globalAsk};
    const QKeyCombination keys[] = {QKeyCombination(Qt::Key_Escape),
                                    QKeyCombination(Qt::ControlModifier, Qt::Key_W)};
    for (const char* identifier : identifiers)
        for (const QKeyCombination key : keys) {
            SCOPED_TRACE(std::string(identifier) + " " +
                         QKeySequence(key).toString().toStdString());
            QWidget* window = app->windows().open(QLatin1String(identifier));
            ASSERT_NE(window, nullptr);
            QApplication::setActiveWindow(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // From the control that has the focus, or the window itself when none has.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            ASSERT_EQ(target->window(), window);
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
            // Each identifier is opened twice, once per key. The first window has to be gone
            // before the second round, since open() would otherwise return that same window.
            EXPECT_SOON(app->windows().window(QLatin1String(identifier)) == nullptr);
        }
    // The main window stays.
    EXPECT_TRUE(app->mainWindow().isVisible());
}

TEST_F(MainWindowTest, AboutShowsTheVersionAndTheShippedLegalPages)
{
    auto app = makeApp();
    MainWindow& window = app->mainWindow();
    QAction* about = test::child<QAction>(&window, "command.about");
    about->trigger();
    auto* dialog = window.findChild<QDialog*>("aboutDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "About Quillmere");
    EXPECT_EQ(test::child<QMText>(dialog, "about.version")->text(), "Version 1.0.0");
    // Once open, the command brings the same one forward.
    about->trigger();
    // The dialog is not in the window registry, so uniqueness is checked by counting the main
    // window's children of that name.
    EXPECT_EQ(window.findChildren<QDialog*>("aboutDialog").size(), 1);

    // One link per bundled page; each opens its page from the application's resources.
    for (const TermsAgreement::Document document : TermsAgreement::allDocuments()) {
        SCOPED_TRACE(TermsAgreement::rawValue(document).toStdString());
        auto* link = test::child<QAbstractButton>(dialog, QStringLiteral("legalLinks.") +
                                                              TermsAgreement::rawValue(document));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), TermsAgreement::title(document));
        const auto url = TermsAgreement::bundledURL(document);
        ASSERT_TRUE(url);
        // The page may be a file on disk or a compiled-in resource. toLocalFile() is empty for a
        // qrc address, so that case is accepted by its scheme.
        EXPECT_TRUE(QFileInfo::exists(url->toLocalFile()) || url->scheme() == "qrc");
        link->click();
        auto* sheet = dialog->findChild<QDialog*>("legalLinks.documentSheet");
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        sheet->accept();
        // All sheets share one object name, so the old one has to be gone before the next link is
        // clicked, or findChild() could return the previous page.
        EXPECT_SOON(dialog->findChild<QDialog*>("legalLinks.documentSheet") == nullptr);
    }
    // The about box offers the pages for reading only.
    EXPECT_EQ(dialog->findChild<QAbstractButton*>("legalLinks.saveCopy"), nullptr);
    saveScreenshot(dialog, QStringLiteral("shell-about"));
    test::child<QAbstractButton>(dialog, "about.close")->click();
    EXPECT_SOON(window.findChild<QDialog*>("aboutDialog") == nullptr);
}
