/*
 * Builds the application's main window and decides what closing it means. Each menu command is an
 * action made by addCommand; most of them only pass a window identifier to the openWindow_
 * callback, while Quit goes through close() and so through closeEvent, where a running capture can
 * refuse it. A feedback message that nothing opened is reported in the notice row above the root
 * view. From the end of its constructor to its destructor the window also filters the events of
 * the whole application, so that Ctrl+K stays with the ask command.
 */
#include "ui/shell/MainWindow.h"

#include "app/AppModel.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/Feedback.h"
#include "ui/shell/NoticeRow.h"
#include "ui/shell/RootView.h"
#include "ui/shell/WindowIds.h"
#include "ui/shell/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>

namespace quillmere {

MainWindow::MainWindow(AppModel& model, ShellServices services, OpenWindow openWindow,
                       QWidget* parent)
    : QMainWindow(parent), model_(model), services_(std::move(services)),
      openWindow_(std::move(openWindow))
{
    setObjectName(QStringLiteral("window.main"));
    setWindowTitle(QStringLiteral("Quillmere"));
    QMTheme::instance().attachWindow(this);

    // Makes a menu handler that asks for the window with this identifier. The handler keeps the
    // pointer, not a copy of the text, so the string passed here must live as long as the menu
    // action.
    const auto open = [this](const char* identifier) {
        return [this, identifier] {
            if (openWindow_)
                openWindow_(QLatin1String(identifier));
        };
    };

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("menu.file"));
    ask_ = addCommand(file, QStringLiteral("command.ask"), tr("Ask\u2026"),
                      open(WindowIds::globalAsk));
    ask_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // From every window of the application, not only this one.
    ask_->setShortcutContext(Qt::ApplicationShortcut);
    file->addSeparator();
    // Goes through close() instead of ending the application directly, so that closeEvent can
    // refuse during a call and saves the placement otherwise.
    quit_ = addCommand(file, QStringLiteral("command.quit"), tr("Quit"), [this] { close(); });
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);

    // Linux has no application menu: its commands get a menu of their own, in the same order.
    QMenu* settings = menuBar()->addMenu(tr("&Settings"));
    settings->setObjectName(QStringLiteral("menu.settings"));
    testAudio_ = addCommand(settings, QStringLiteral("command.testAudio"), tr("Test Audio\u2026"),
                            open(WindowIds::audioTest));
    salesPack_ = addCommand(settings, QStringLiteral("command.salesPack"), tr("Sales Pack\u2026"),
                            open(WindowIds::salesPack));
    callLanguages_ = addCommand(settings, QStringLiteral("command.callLanguages"),
                                tr("Call Languages\u2026"), open(WindowIds::callLanguages));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("menu.help"));
    feedback_ = addCommand(help, QStringLiteral("command.feedback"), tr("Send Feedback\u2026"),
                           [this] { sendFeedback(); });
    about_ = addCommand(help, QStringLiteral("command.about"), tr("About Quillmere"), [this] {
        // One dialog at a time: choosing the command again brings the open one to the front.
        // WA_DeleteOnClose deletes it on closing, which sets the QPointer back to null, so the
        // next choice builds a new one.
        if (aboutDialog_) {
            aboutDialog_->raise();
            aboutDialog_->activateWindow();
            return;
        }
        aboutDialog_ = new AboutDialog(services_.desktop, this);
        aboutDialog_->setAttribute(Qt::WA_DeleteOnClose);
        aboutDialog_->open();
    });

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    notice_ = new NoticeRow(QMColor::Token::accent, QMColor::Token::accentWash, central);
    notice_->setObjectName(QStringLiteral("window.notice"));
    notice_->hide();
    column->addWidget(notice_);
    // The members are passed here because the constructor's own services and openWindow were moved
    // from in the initializer list.
    rootView_ = new RootView(model, services_, openWindow_, central);
    column->addWidget(rootView_, 1);
    setCentralWidget(central);
    // The two size constants leave out the menu bar, so its height is added. With a menu bar 24
    // high the minimum becomes 720 by 584 and the default 1000 by 784.
    setMinimumSize(minimumContentSize.width(),
                   minimumContentSize.height() + menuBar()->sizeHint().height());
    resize(defaultSize.width(), defaultSize.height() + menuBar()->sizeHint().height());
    // Comes after resize(), so that the default size cannot overwrite a restored placement.
    WindowPlacement::restore(this, QLatin1String(placementName));

    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // A window that was closed is no longer visible and saved its placement in closeEvent; this
    // covers one destroyed while still on screen.
    if (isVisible())
        WindowPlacement::save(this, QLatin1String(placementName));
    qApp->removeEventFilter(this);
}

// The menu owns the action, and the connection ends with this window. The handler must not be
// empty, as calling an empty std::function throws.
QAction* MainWindow::addCommand(QMenu* menu, const QString& objectName, const QString& title,
                                std::function<void()> action)
{
    auto* command = menu->addAction(title);
    command->setObjectName(objectName);
    connect(command, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return command;
}

// The answer may come after the window is gone or after another try, so the callback holds a
// QPointer and the number of its own attempt. If attempt 1 reports back once attempt 2 has begun,
// the counter reads 2 and the late answer is dropped.
void MainWindow::sendFeedback()
{
    const QUrl message = Feedback::message(services_.desktop.physicalMemory);
    if (!message.isValid() || !services_.desktop.openUrl)
        return;
    notice_->hide();
    services_.desktop.openUrl(
        message, [window = QPointer<MainWindow>(this), attempt = ++feedbackAttempt_, message] {
            // A later try answers for itself.
            if (!window || window->feedbackAttempt_ != attempt)
                return;
            NoticeRow* notice = window->notice_;
            // The same row serves every failed attempt, so the earlier content goes first.
            notice->clear();
            notice->addSymbol(QStringLiteral("info.circle.fill"));
            notice->addText(QMUnopenedLine::textFor(message))
                ->setObjectName(QStringLiteral("window.notice.text"));
            notice->addStretch();
            notice->addDismiss(QStringLiteral("window.notice.dismiss"), QString(),
                               [notice] { notice->hide(); });
            notice->show();
        });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A focused text field may claim Ctrl+K (delete to the end of the line under some desktops'
    // key bindings); the ask shortcut goes first everywhere in the application.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Ctrl+K exactly matches; Ctrl+Shift+K goes on to the focused widget as usual.
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_K)) {
            // Returning true keeps the event from the focused widget, and leaving it ignored tells
            // Qt that nobody claimed the key, so it goes on to look for a matching shortcut.
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A capture that is still starting counts too, or the window could close just before recording
    // begins.
    if (model_.isCapturing() || model_.isCaptureStarting()) {
        // The recording is ended from the live panel, which guards it.
        event->ignore();
        if (openWindow_)
            openWindow_(QLatin1String(WindowIds::livePanel));
        return;
    }
    event->accept();
    WindowPlacement::save(this, QLatin1String(placementName));
    // Closing one window does not end a Qt application that still shows others, so quitting is
    // asked for explicitly.
    if (services_.desktop.quit)
        services_.desktop.quit();
}

} // namespace quillmere
