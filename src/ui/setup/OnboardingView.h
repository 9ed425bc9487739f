#pragma once

#include "platform/MicrophoneAccess.h"
#include "ui/design/CoalescedRefresh.h"
#include "ui/setup/Onboarding.h"
#include "ui/setup/OnboardingLogic.h"
#include "ui/setup/SetupServices.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class AppModel;
class PermissionRow;
class QMText;

// The first-run flow: the terms, then role, call languages, permissions, an audio test,
// documents, a first question and a summary, one step at a time. Each step change is stored
// before it shows, so a relaunch resumes at the step shown. A user who completed onboarding but
// accepted no terms sees the agreement alone.
class OnboardingView : public QWidget
{
    Q_OBJECT
public:
    OnboardingView(AppModel& model, SetupServices services, std::function<void()> onAgreed,
                   std::function<void()> onFinish, QWidget* parent = nullptr);
    ~OnboardingView() override;

    Onboarding::Step step() const { return step_; }
    bool agreementOnly() const { return agreementOnly_; }

    // Reads the microphone permission and the stored call-audio confirmation again.
    void refreshPermissions();
    // Builds the ask box of the first-question step (the shell sets the knowledge screens' one;
    // unset, the step shows no ask box).
    void setAskViewFactory(std::function<QWidget*()> factory) { makeAskView_ = std::move(factory); }

private:
    void goTo(Onboarding::Step step);
    void showStep();
    void refresh();

    QWidget* buildAgreementStep();
    QWidget* buildRoleStep();
    QWidget* buildLanguagesStep();
    QWidget* buildPermissionsStep();
    QWidget* buildAudioTestStep();
    QWidget* buildDocumentsStep();
    QWidget* buildTryQuestionStep();
    QWidget* buildReadyStep();

    void agree();
    QCoro::Task<void> pickFiles();
    QCoro::Task<void> pickFolder();
    void refreshPermissionRows();
    void refreshDocumentsStep();
    void refreshTryQuestionStep();

    AppModel& model_;
    SetupServices services_;
    std::function<QWidget*()> makeAskView_;
    std::function<void()> onAgreed_;
    std::function<void()> onFinish_;

    // The view's own state.
    Onboarding::Step step_ = Onboarding::Step::agreement;
    bool agreed_ = false;
    OnboardingLogic::RoleChoice role_;
    QString languagePrimary_;
    QSet<QString> languageOthers_;
    MicAuthorization micStatus_ = MicAuthorization::notDetermined;
    bool callAudioRequested_ = false;
    int documentsAdded_ = 0;
    std::optional<QString> folderMessage_;
    const bool agreementOnly_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};

    QMText* header_;
    QVBoxLayout* stepHost_;
    QPointer<QWidget> stepWidget_;
    // Steps left, out of the view and waiting for their deferred deletion.
    QList<QPointer<QWidget>> leftSteps_;
    QPointer<QAbstractButton> defaultButton_;
    // The current step's parts that follow state.
    QPointer<PermissionRow> micRow_;
    QPointer<PermissionRow> systemAudioRow_;
};

} // namespace quillmere
