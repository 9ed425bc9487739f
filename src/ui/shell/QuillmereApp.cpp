#include "ui/shell/QuillmereApp.h"

#include "app/AppModel.h"
#include "ui/shell/FileDialogs.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"

#include "platform/AppPaths.h"
#include "platform/SingleInstance.h"
#include "ui/design/QMTheme.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

namespace quillmere {

namespace {

// How long a second start waits for the running copy to answer (it may still be starting) or
// to end (it may be quitting for an update, which starts the new version at once).
constexpr std::chrono::seconds secondStartWait{10};

} // namespace

QuillmereApp::QuillmereApp(std::unique_ptr<AppModel> model, ShellServices services, QObject* parent)
    : QObject(parent), model_(std::move(model))
{
    // The icon the desktop entry names, bundled: every window without one of its own shows it.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.quillmere.app.svg")));
    windows_ = std::make_unique<WindowRegistry>(*model_);
    mainWindow_ = std::make_unique<MainWindow>(*model_, std::move(services), windows_->opener());
    windows_->setMainWindow(mainWindow_.get());
}

QuillmereApp::~QuillmereApp()
{
    // Windows first: their screens hold the model.
    windows_->closeAll();
    mainWindow_.reset();
    windows_.reset();
}

void QuillmereApp::describeApplication()
{
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.quillmere.app"));
}

int QuillmereApp::run(int argc, char** argv)
{
    QApplication application(argc, argv);
    describeApplication();
    // The main window decides when the application ends (not while a call is recorded).
    QApplication::setQuitOnLastWindowClosed(false);
    QMTheme::install();

    std::unique_ptr<AppModel> model;
    std::unique_ptr<SingleInstance> instance;
    try {
        // One Quillmere per data folder and per user, whatever the environment, settled before
        // anything reads or writes: a second copy would sweep the running call's recording and
        // temporary files as a crashed call's and take its model servers.
        const QString dataFolder = AppPaths::root();
        SingleInstance::Start start = SingleInstance::claimOrActivate(dataFolder, secondStartWait);
        instance = std::move(start.holder);
        if (!instance) {
            if (start.answered) {
                std::fprintf(stderr,
                             "Quillmere is already running over the data folder %s; its window "
                             "was brought forward.\n",
                             qUtf8Printable(start.runningDataFolder));
                return 0;
            }
            std::fputs("Quillmere is already running but did not answer.\n", stderr);
            return 1;
        }
        model = std::make_unique<AppModel>(FileDialogs::withPanels(AppServices::production()));
    } catch (const AppPathsError& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Quillmere"),
                              QString::fromUtf8(error.what()));
        return 1;
    }
    QuillmereApp app(std::move(model), ShellServices::production());
    connect(instance.get(), &SingleInstance::activationRequested, &app,
            &QuillmereApp::bringForward);
    app.show();
    return application.exec();
}

void QuillmereApp::show()
{
    mainWindow_->show();
}

void QuillmereApp::bringForward(const QString& activationToken)
{
    // On Wayland a window may take the focus only with the token its launcher handed out; the
    // platform plugin reads it from here on activation.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

} // namespace quillmere
