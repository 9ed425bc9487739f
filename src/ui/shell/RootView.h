#pragma once

#include "ui/shell/GateLogic.h"
#include "ui/shell/ScreenFactory.h"
#include "ui/shell/ShellServices.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <QDialog>
class QStackedLayout;

namespace quillmere {

class AppModel;
class DownloadProgressScreen;
class FirstRunModelSetup;
class MainContent;
class PendingUpdateManager;
class UpdateChecker;

// The main window's content: the start-up gate (onboarding, updated terms, first-run model
// setup, the start of the local models) and, once it is passed, the main content. It owns the
// first-run setup and the two update objects, and starts the models and the update machinery
// exactly once.
class RootView : public QWidget
{
    Q_OBJECT
public:
    // The initial gate state is read from the preferences here, once.
    RootView(AppModel& model, ShellServices services, OpenWindow openWindow,
             QWidget* parent = nullptr);
    ~RootView() override;

    // The gate's screen now showing (QWidget::screen() is the display the window is on).
    GateLogic::Screen gateScreen() const { return screen_; }
    FirstRunModelSetup& firstRunSetup() const { return *firstRunSetup_; }
    UpdateChecker& updateChecker() const { return *updateChecker_; }
    PendingUpdateManager& pendingUpdateManager() const { return *pendingUpdateManager_; }
    // Null until the gate first reaches the main content.
    // The sheets while open, else null.

    bool termsAccepted() const { return termsAccepted_; }
    bool onboardingDone() const { return onboardingDone_; }
    bool existingContentOnly() const { return existingContentOnly_; }
    bool started() const { return started_; }
    bool askCallLanguages() const { return askCallLanguages_; }

    // "Review Terms": back to the updated-terms screen while the terms are not accepted.
    void reviewTerms();
    void showReschedule();

Q_SIGNALS:
    void gateScreenChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateGate();
    void startAfterSetup();
    bool termsSettled() const { return termsAccepted_ || existingContentOnly_; }
    void continueAfterTerms();
    void onFirstRunStateChanged();
    void onLatestPolicy();
    void updateCallLanguagesSheet();
    QWidget* onboardingPage();
    QWidget* errorPage(const QString& message);
    QWidget* copyPage(const FirstRunModelSetup::State& state);

    AppModel& model_;
    ShellServices services_;
    OpenWindow openWindow_;
    std::unique_ptr<FirstRunModelSetup> firstRunSetup_;
    std::unique_ptr<UpdateChecker> updateChecker_;
    std::unique_ptr<PendingUpdateManager> pendingUpdateManager_;

    bool termsAccepted_ = false;
    bool onboardingDone_ = false;
    bool existingContentOnly_ = false;
    bool started_ = false;
    bool askCallLanguages_ = false;
    bool shownOnce_ = false;

    GateLogic::Screen screen_ = GateLogic::Screen::startupProgress;
    QStackedLayout* pages_;
    QWidget* progressPage_;
    DownloadProgressScreen* downloadPage_;
    QPointer<QWidget> onboardingPage_;
    QPointer<QWidget> termsPage_;
    QPointer<QWidget> copyPage_;
    FirstRunModelSetup::State copyState_;
    QPointer<QWidget> errorPage_;
    QString errorMessage_;
    MainContent* mainContent_ = nullptr;
    QPointer<QDialog> callLanguagesSheet_;
    QPointer<QDialog> rescheduleSheet_;
};

} // namespace quillmere
