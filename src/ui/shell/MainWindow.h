#pragma once

#include "ui/shell/ScreenFactory.h"
#include "ui/shell/ShellServices.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

class QAction;

namespace quillmere {

class AppModel;
class NoticeRow;
class RootView;

// The one main window: the root view with its start-up gate, the menus and their shortcuts, and
// above them a notice for what a menu command could not do.
// Closing it quits the application, except while a call is recorded: then the live panel,
// which guards the recording, comes to the front instead.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{720, 560};
    static constexpr QSize defaultSize{1000, 760};

    MainWindow(AppModel& model, ShellServices services, OpenWindow openWindow,
               QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name its size and place are remembered by.
    static constexpr char placementName[] = "main";

    QAction* addCommand(QMenu* menu, const QString& objectName, const QString& title,
                        std::function<void()> action);
    // "Send Feedback…": a menu has no place for a line, so the window's notice says when no
    // mail program took the message.
    void sendFeedback();

    AppModel& model_;
    ShellServices services_;
    OpenWindow openWindow_;
    RootView* rootView_;
    NoticeRow* notice_;
    int feedbackAttempt_ = 0;
    QAction* ask_;
    QAction* quit_;
    QAction* testAudio_;
    QAction* salesPack_;
    QAction* callLanguages_;
    QAction* feedback_;
    QAction* about_;
    QPointer<QDialog> aboutDialog_;
};

} // namespace quillmere
