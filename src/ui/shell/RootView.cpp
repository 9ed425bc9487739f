/*
 * Decides which page the main window shows and when the background work may begin. User choices
 * and signals from the setup and the model change flags or state, then call updateGate(), which
 * asks GateLogic for the screen, builds or reuses its page and drops pages no longer wanted.
 * Separately, startAfterSetup() runs once, when the first-run setup is ready and the terms
 * question is settled, whichever comes last. The first show event starts the setup, so the
 * constructor must have connected everything by then.
 */
#include "ui/shell/RootView.h"

#include "app/AppModel.h"
#include "platform/Preferences.h"
#include "runtime/FirstRunModelSetup.h"
#include "ui/design/QMTheme.h"
#include "ui/setup/TermsAgreement.h"
#include "ui/shell/FirstRunDownloadBanner.h"
#include "ui/shell/GateScreens.h"
#include "ui/shell/MainContent.h"
#include "ui/shell/ReschedulePicker.h"
#include "update/PendingUpdateManager.h"
#include "update/UpdateChecker.h"

#include <QDialog>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr char onboardingCompletedKey[] = "com.quillmere.onboardingCompletedVersion";
// Only whether a value is stored matters here, not which languages it holds.
constexpr char callLanguagesKey[] = "com.quillmere.callLanguages";

} // namespace

RootView::RootView(AppModel& model, ShellServices services, OpenWindow openWindow, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)),
      openWindow_(std::move(openWindow))
{
    setObjectName(QStringLiteral("rootView"));
    setAutoFillBackground(true);
    // A service hook left empty falls back to the default object. The hooks are read from
    // services_, as the parameter has already been moved from.
    firstRunSetup_ = services_.makeFirstRunSetup ? services_.makeFirstRunSetup()
                                                 : std::make_unique<FirstRunModelSetup>();
    updateChecker_ = services_.makeUpdateChecker ? services_.makeUpdateChecker()
                                                 : std::make_unique<UpdateChecker>();
    pendingUpdateManager_ = services_.makePendingUpdateManager
                                ? services_.makePendingUpdateManager()
                                : std::make_unique<PendingUpdateManager>();

    // The gate's starting point, from what earlier launches stored.
    const qint64 completed =
        Preferences::intValue(QLatin1String(onboardingCompletedKey)).value_or(0);
    termsAccepted_ = TermsAgreement::isAccepted();
    onboardingDone_ = GateLogic::onboardingDone(completed, TermsAgreement::isAccepted(),
                                                TermsAgreement::acceptedEarlierVersion());
    askCallLanguages_ = GateLogic::asksCallLanguages(
        completed, Preferences::stringList(QLatin1String(callLanguagesKey)).has_value());

    pages_ = new QStackedLayout(this);
    progressPage_ = GateScreens::startupProgress();
    // The first widget added to a stacked layout becomes the current one, so progress is the page
    // until updateGate() picks another.
    pages_->addWidget(progressPage_);
    downloadPage_ = new DownloadProgressScreen;
    pages_->addWidget(downloadPage_);

    // Connected before the setup first runs, so that its move to ready is seen.
    connect(firstRunSetup_.get(), &FirstRunModelSetup::stateChanged, this,
            &RootView::onFirstRunStateChanged);
    connect(updateChecker_.get(), &UpdateChecker::statusChanged, this, [this] {
        // Set for every status change, so the block is also lifted when the status moves from
        // updateRequired to another kind.
        model_.setUpdateRequiredBlock(updateChecker_->status().kind ==
                                      UpdateChecker::Status::Kind::updateRequired);
    });
    connect(updateChecker_.get(), &UpdateChecker::latestPolicyChanged, this,
            &RootView::onLatestPolicy);
    connect(&model_, &AppModel::serversReadyChanged, this, &RootView::updateGate);
    connect(&model_, &AppModel::serverErrorChanged, this, &RootView::updateGate);

    // Picks the real first page before the window appears. The call languages sheet cannot open
    // yet, as shownOnce_ is still false.
    updateGate();
}

RootView::~RootView()
{
    // The sheets are separate windows; they go with the view.
    delete callLanguagesSheet_;
    // The picker refers to pendingUpdateManager_, so it must go before that member does. If it has
    // already closed, the QPointer is null and this does nothing.
    delete rescheduleSheet_;
    // The pages refer to the setup and update objects, which go before QWidget deletes its
    // children; the layout first, as QWidget does, so no page is shown while the others go.
    delete pages_;
    // Pages still waiting for deleteLater() are children too and go here as well.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the window is hidden and shown; the setup must run only on
    // the first.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The setup runs whatever the terms state; only the download waits for it. If the terms are
    // not settled yet, continueAfterTerms() starts the download later.
    firstRunSetup_->run();
    if (termsSettled())
        firstRunSetup_->startDownload();
    updateGate();
    // The sheet needs its window on screen; it is by the next turn of the event loop.
    QTimer::singleShot(0, this, &RootView::updateCallLanguagesSheet);
}

// The setup can become ready while the terms question is still open. Nothing is started then;
// continueAfterTerms() catches up.
void RootView::onFirstRunStateChanged()
{
    if (firstRunSetup_->state().kind == FirstRunModelSetup::State::Kind::ready && termsSettled())
        startAfterSetup();
    updateGate();
}

// Stages the update in the background once the checker has one to offer. It runs on
// latestPolicyChanged only, so the status must already be current when that signal arrives.
void RootView::onLatestPolicy()
{
    using Kind = UpdateChecker::Status::Kind;
    const auto status = updateChecker_->status().kind;
    const auto policy = updateChecker_->latestPolicy();
    if (status != Kind::updateAvailable && status != Kind::updateRequired)
        return;
    // Both the address and the checksum are needed: a policy with a download URL but no sha256
    // starts no download.
    if (!policy || !policy->downloadURL || !policy->sha256)
        return;
    pendingUpdateManager_->downloadIfNeeded(policy->latestVersion, *policy->downloadURL,
                                            *policy->sha256);
}

// Shared by accepting the terms and by going on with existing content only. The caller sets its
// flag first, as the signals that follow are judged by termsSettled().
void RootView::continueAfterTerms()
{
    firstRunSetup_->startDownload();
    // If the setup was ready before the user answered, no further state change may come to trigger
    // the start, so it is checked here. If startDownload() did trigger it, started_ makes this
    // second call harmless.
    if (firstRunSetup_->state().kind == FirstRunModelSetup::State::Kind::ready)
        startAfterSetup();
    updateGate();
}

void RootView::startAfterSetup()
{
    if (started_)
        return;
    // Set before the hooks run, so that a state change they cause cannot start everything twice.
    started_ = true;
    if (services_.refreshModelChoices)
        services_.refreshModelChoices(model_);
    if (services_.startServersIfNeeded)
        services_.startServersIfNeeded(model_);
    updateChecker_->startChecking();
    // The callback holds a QPointer, so it reports no call once the model is gone rather than
    // reaching a deleted object.
    pendingUpdateManager_->startWatchingSchedule([model = QPointer<AppModel>(&model_)] {
        // A call on its way in counts: installing now would quit the app under it.
        return model && (model->isCapturing() || model->isCaptureStarting());
    });
    pendingUpdateManager_->checkIfTimeToApply(false);
}

// What was started stays running; only the gate is evaluated again. The model's updated-terms flag
// stays set until the terms are accepted.
void RootView::reviewTerms()
{
    existingContentOnly_ = false;
    updateGate();
}

// Built on first need and kept until onboardingDone_ is set, so gate updates in between return the
// same page and the user's place in it is not lost.
QWidget* RootView::onboardingPage()
{
    if (onboardingPage_)
        return onboardingPage_;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gate.onboarding"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new FirstRunDownloadBanner(*firstRunSetup_, page));
    layout->addWidget(ScreenFactory::onboarding(
                          model_,
                          [this] {
                              // Accepting the terms does not end onboarding: the download starts
                              // now, under the banner, while the user goes through the remaining
                              // steps.
                              termsAccepted_ = true;
                              continueAfterTerms();
                          },
                          [this] {
                              onboardingDone_ = true;
                              updateGate();
                          }),
                      1);
    onboardingPage_ = page;
    pages_->addWidget(page);
    return page;
}

// Keeps the page while the message stays the same, as updateGate() runs on many signals. A new
// message gets a new page, since the text is fixed when the page is built.
QWidget* RootView::errorPage(const QString& message)
{
    if (errorPage_ && errorMessage_ == message)
        return errorPage_;
    if (errorPage_)
        errorPage_->deleteLater();
    errorMessage_ = message;
    errorPage_ = GateScreens::startupError(message);
    pages_->addWidget(errorPage_);
    return errorPage_;
}

// Works like errorPage(), keyed on the whole state: moving from file 1 to file 2 of 3 replaces the
// page, while a repeated update with an equal state does not.
QWidget* RootView::copyPage(const FirstRunModelSetup::State& state)
{
    if (copyPage_ && copyState_ == state)
        return copyPage_;
    if (copyPage_)
        copyPage_->deleteLater();
    copyState_ = state;
    copyPage_ = GateScreens::copyProgress(state.fileName, state.index, state.total);
    pages_->addWidget(copyPage_);
    return copyPage_;
}

void RootView::updateGate()
{
    using Screen = GateLogic::Screen;
    const auto& setup = firstRunSetup_->state();
    const GateLogic::Inputs inputs{onboardingDone_, termsAccepted_,        existingContentOnly_,
                                   setup,           model_.serversReady(), model_.serverError()};
    const Screen screen = GateLogic::screen(inputs);

    QWidget* page = progressPage_;
    switch (screen) {
    case Screen::onboarding:
        page = onboardingPage();
        break;
    case Screen::updatedTerms:
        if (!termsPage_) {
            termsPage_ = ScreenFactory::updatedTerms(
                model_,
                [this] {
                    // Accepting also clears the pending flag, which an earlier choice of existing
                    // content only may have set.
                    termsAccepted_ = true;
                    model_.setUpdatedTermsPending(false);
                    continueAfterTerms();
                },
                [this] {
                    // This settles the terms question for the gate without accepting them:
                    // termsAccepted_ stays false, and the model is told that the agreement is
                    // still pending.
                    existingContentOnly_ = true;
                    model_.setUpdatedTermsPending(true);
                    continueAfterTerms();
                });
            pages_->addWidget(termsPage_);
        }
        page = termsPage_;
        break;
    case Screen::copyProgress:
        page = copyPage(setup);
        break;
    case Screen::downloadProgress: {
        const auto figures = GateLogic::downloadFigures(setup);
        // One page lives as long as the view and has its figures changed in place, as progress
        // comes often.
        downloadPage_->setFigures(figures.done, figures.total, figures.note);
        page = downloadPage_;
        break;
    }
    case Screen::startupError:
        // A failed setup takes precedence over a server error; without either message the page
        // gets an empty string.
        page = errorPage(setup.kind == FirstRunModelSetup::State::Kind::failed
                             ? setup.message
                             : model_.serverError().value_or(QString()));
        break;
    case Screen::startupProgress:
        page = progressPage_;
        break;
    case Screen::mainContent:
        // Created once and not dropped when the gate moves away, so returning from the terms
        // screen shows the same content as before.
        if (!mainContent_) {
            mainContent_ = new MainContent(model_, *updateChecker_, *pendingUpdateManager_,
                                           services_, openWindow_);
            connect(mainContent_, &MainContent::reviewTermsRequested, this, &RootView::reviewTerms);
            connect(mainContent_, &MainContent::rescheduleRequested, this,
                    &RootView::showReschedule);
            pages_->addWidget(mainContent_);
        }
        page = mainContent_;
        break;
    }
    // The new page becomes current before the old ones are dropped, so a page on its way out is
    // not the one showing.
    pages_->setCurrentWidget(page);

    // Screens the gate has left for good, or that must start afresh when shown again.
    if (onboardingDone_ && onboardingPage_) {
        // Deletion is deferred because this may run inside a callback the page itself invoked.
        // Clearing the pointer at once makes the next visit build a new page.
        onboardingPage_->deleteLater();
        onboardingPage_ = nullptr;
    }
    if (screen != Screen::updatedTerms && termsPage_) {
        termsPage_->deleteLater();
        termsPage_ = nullptr;
    }
    if (screen != Screen::copyProgress && copyPage_) {
        copyPage_->deleteLater();
        copyPage_ = nullptr;
    }

    const bool changed = screen != screen_;
    screen_ = screen;
    updateCallLanguagesSheet();
    // Emitted last, so that receivers find the new page current and gateScreen() up to date.
    if (changed)
        Q_EMIT gateScreenChanged();
}

// Safe to call at any time: it does nothing while the sheet is open, before the first show or
// while the view is hidden. Each gate update tries again, so the sheet opens once its conditions
// are met.
void RootView::updateCallLanguagesSheet()
{
    if (callLanguagesSheet_ || !shownOnce_ || !isVisible())
        return;
    if (!GateLogic::showsCallLanguagesSheet(askCallLanguages_, onboardingDone_, termsAccepted_,
                                            existingContentOnly_))
        return;
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("gate.callLanguagesSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QMTheme::instance().attachWindow(sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(ScreenFactory::callLanguages([sheet] { sheet->accept(); }));
    // However it closes, the question is not asked again in this window.
    connect(sheet, &QDialog::finished, this, [this] { askCallLanguages_ = false; });
    // The QPointer becomes null when the closed sheet deletes itself; askCallLanguages_, cleared
    // on finish, is what keeps it from opening again.
    callLanguagesSheet_ = sheet;
    sheet->open();
}

void RootView::showReschedule()
{
    // A second request while the sheet is open is ignored, so two editors cannot write to the same
    // schedule.
    if (rescheduleSheet_)
        return;
    auto* sheet = new ReschedulePicker(
        *pendingUpdateManager_,
        services_.desktop.now ? services_.desktop.now() : QDateTime::currentDateTime(), window());
    rescheduleSheet_ = sheet;
    sheet->open();
}

} // namespace quillmere
