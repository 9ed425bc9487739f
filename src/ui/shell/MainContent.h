#pragma once

#include "ui/shell/ScreenFactory.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/Sidebar.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QSplitter;
class QToolBar;

namespace quillmere {

class AppModel;
class NavigationStack;
class NoticeBand;
class PendingUpdateManager;
class UpdateChecker;

// The main window once the gate is passed: the sections in a sidebar, the chosen section's
// screen in a navigation stack under the band of notices, and a toolbar with Back and Ask.
class MainContent : public QWidget
{
    Q_OBJECT
public:
    MainContent(AppModel& model, UpdateChecker& checker, PendingUpdateManager& manager,
                ShellServices services, OpenWindow openWindow, QWidget* parent = nullptr);

    // The title of the page on top of the stack.
    QString pageTitle() const;

Q_SIGNALS:
    void reviewTermsRequested();
    void rescheduleRequested();

private:
    void showSection();
    // The page on top of the stack offers its own commands (its actions) in the toolbar.
    void showPageActions();

    AppModel& model_;
    ShellServices services_;
    OpenWindow openWindow_;
    Sidebar* sidebar_;
    NavigationStack* stack_;
    NoticeBand* band_;
    QSplitter* splitter_;
    QAction* ask_;
    QAction* back_;
    QToolBar* toolbar_;
    QLabel* title_;
    QMetaObject::Connection pageTitle_;
    QList<QPointer<QAction>> pageActions_;
    NavItem shown_ = NavItem::meetings;
};

} // namespace quillmere
