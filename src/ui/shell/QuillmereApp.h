#pragma once

#include "ui/shell/ShellServices.h"

#include <QObject>

#include <memory>

namespace quillmere {

class AppModel;
class MainWindow;
class WindowRegistry;

// The application: the one model of the process, the auxiliary windows by identifier and the
// one main window. Everything here lives on the main thread.
class QuillmereApp : public QObject
{
    Q_OBJECT
public:
    QuillmereApp(std::unique_ptr<AppModel> model, ShellServices services,
                 QObject* parent = nullptr);
    ~QuillmereApp() override;

    // The program: the application object, the model (or a report when the data folder cannot
    // be had), the main window, and the event loop until the user quits.
    static int run(int argc, char** argv);

    // Sets the names the desktop and the preferences know the application by.
    static void describeApplication();

    // Shows the main window.
    void show();
    // Shows the main window unminimized, in front and active: another start asked for it.
    void bringForward(const QString& activationToken = {});

    AppModel& model() const { return *model_; }
    WindowRegistry& windows() const { return *windows_; }
    MainWindow& mainWindow() const { return *mainWindow_; }

private:
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<WindowRegistry> windows_;
    std::unique_ptr<MainWindow> mainWindow_;
};

} // namespace quillmere
