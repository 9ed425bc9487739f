#include "ui/shell/QuillmereApp.h"

#include "app/AppModel.h"
#include "ui/shell/FileDialogs.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"

#include "platform/AppPaths.h"
#include "ui/design/QMTheme.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

namespace quillmere {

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
    try {
        model = std::make_unique<AppModel>(FileDialogs::withPanels(AppServices::production()));
    } catch (const AppPathsError& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Quillmere"),
                              QString::fromUtf8(error.what()));
        return 1;
    }
    QuillmereApp app(std::move(model), ShellServices::production());
    app.show();
    return application.exec();
}

void QuillmereApp::show()
{
    mainWindow_->show();
}

} // namespace quillmere
