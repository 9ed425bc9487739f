/*
 * Drives the shell's gate through a real RootView: which screen it picks, when it starts the
 * models, when it asks for terms or call languages, and how it reacts to a published update
 * policy. Each test first arranges preferences, model files and loopback servers, then calls
 * show(), which builds the view on that state, so most arrangements made afterwards would miss the
 * gate's first decision. The fixture's services count model starts and refreshes, passing them on
 * to the model only when `realServers` is set. A relaunch is imitated by destroying the window and
 * calling show() again, with the model and the preferences kept.
 */
#include "ShellTestSupport.h"

#include "audio/SystemAudioCapture.h"
#include "support/PulseTestServer.h"
#include "support/Soon.h"
#include "ui/design/QMText.h"
#include "ui/setup/TermsAgreement.h"
#include "ui/shell/FirstRunDownloadBanner.h"
#include "ui/shell/MainContent.h"
#include "ui/shell/RootView.h"
#include "ui/shell/WindowRegistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoroTimer>
#include <QDialog>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace quillmere;
using namespace quillmere::test;
using Screen = GateLogic::Screen;
using SetupKind = FirstRunModelSetup::State::Kind;
using namespace std::chrono_literals;

namespace {

// Holds one window at a time. Screens that pass quickly are judged from the recorded lists,
// lasting ones from the live widgets.
class RootViewTest : public ShellFixture
{
protected:
    // A window holding the gate, shown, with the screens it went through recorded.
    RootView* show()
    {
        // A test that needs its own services or manifest address makes the model beforehand; a
        // second show() in the same test reuses the existing model.
        if (!model)
            model = makeModel();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window.main"));
        QMTheme::instance().attachWindow(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new RootView(*model, shellServices(), [this](const QString& id) { opened << id; });
        // The signal reports changes only, so the screen chosen during construction is recorded by
        // hand.
        screens << root->gateScreen();
        // Connected before the window is shown, so changes during showing are caught too. The copy
        // text is read at the moment of the change because a copy of tiny files may be over before
        // a test could look.
        QObject::connect(root, &RootView::gateScreenChanged, [this] {
            screens << root->gateScreen();
            if (root->gateScreen() == Screen::copyProgress)
                copyTexts << text(QStringLiteral("gate.copyProgress.text"));
        });
        // The layout gives `root` to the window, which from here on owns and deletes it.
        layout->addWidget(root);
        window->resize(1000, 760);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return root;
    }

    // An absent label, a hidden label and an empty one all give an empty string, so an empty
    // result means that nothing is shown under that name.
    QString text(const QString& objectName) const
    {
        auto* label = root->findChild<QMText*>(objectName);
        return label && label->isVisibleTo(root) ? label->text() : QString();
    }

    // The assertion leaves only this helper when the button is missing: the test is marked failed
    // but carries on. QAbstractButton::click() does nothing on a disabled button, so a step that
    // isn't ready shows up in later expectations.
    void click(const QString& objectName)
    {
        auto* button = root->findChild<QAbstractButton*>(objectName);
        ASSERT_NE(button, nullptr) << objectName.toStdString();
        button->click();
    }

    // Agrees on the first step, then passes the others by their quickest way.
    void agreeAndFinishOnboarding()
    {
        click("onboarding.agreeBox");
        click("onboarding.agree");
        // A name may occur twice in a row because every click looks its button up afresh, on
        // whichever step onboarding has reached by then.
        for (const char* next : {"onboarding.skip", "onboarding.continue", "onboarding.continue",
                                 "onboarding.skip", "onboarding.skip", "onboarding.start"})
            click(QLatin1String(next));
    }

    // Suits screens the gate stays on. For one that may come and go between two looks, tests
    // search `screens` instead.
    bool reaches(Screen screen, int ms = 10000)
    {
        return waitUntil([&] { return root->gateScreen() == screen; }, ms);
    }

    // Declared before `window` so that it is destroyed after it: the root view inside the window
    // holds a reference to this model.
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    // Searches the window's children, hidden ones included, so a null result means the sheet is
    // gone from the object tree and not merely closed.
    QDialog* callLanguagesSheet() const
    {
        return window->findChild<QDialog*>("gate.callLanguagesSheet");
    }

    // Dangles after window.reset() until the next show() sets it again.
    RootView* root = nullptr;
    // Not cleared by show(), so after a relaunch it still holds the screens of the earlier window.
    QList<Screen> screens;
    QStringList copyTexts;
    QStringList opened;
};

} // namespace

TEST_F(RootViewTest, ReturningUserWithModelsStartsTheModelsOnce)
{
    // With `realServers` off the start is only counted and no server runs, which keeps the gate on
    // the startup screen for the checks below.
    returningUser();
    installModels();
    show();
    ASSERT_TRUE(waitUntil([&] { return serverStarts == 1; }));
    EXPECT_EQ(root->gateScreen(), Screen::startupProgress);
    EXPECT_EQ(text("gate.startupProgress.text"), "Starting local models\u2026");
    EXPECT_TRUE(root->started());
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(model->updatedTermsPending());
    EXPECT_EQ(callLanguagesSheet(), nullptr);
    saveScreenshot(window.get(), "shell-gate-starting");

    // Nothing later starts them again.
    root->reviewTerms();
    // Something that must not happen gives no condition to wait for, so the event loop runs for a
    // moment to give a second start its chance.
    QTest::qWait(50);
    EXPECT_EQ(serverStarts, 1);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(RootViewTest, TheModelsStartAndTheMainContentShows)
{
    installStandins({"llama-server"});
    returningUser();
    installModels();
    modelServer.setManifest(R"({"models": []})");
    model = makeModel();
    // The shell services redirect only the downloaders that first-run setup creates; the model's
    // own one has to be pointed at the loopback manifest here, before show() lets anything use it.
    model->modelDownloader().setManifestUrl(QUrl(modelServer.url("/manifest.json")));
    realServers = true;
    show();
    ASSERT_TRUE(reaches(Screen::mainContent, 30000))
        << model->serverError().value_or(QString()).toStdString();
    // The startup screen has already passed, so only the record can prove it was shown.
    EXPECT_TRUE(screens.contains(Screen::startupProgress));
    ASSERT_NE(root->findChild<MainContent*>("mainContent"), nullptr);
    EXPECT_TRUE(root->findChild<MainContent*>("mainContent")->isVisible());
    saveScreenshot(window.get(), "shell-gate-main-content");
    test::quit(*model);
}

TEST_F(RootViewTest, AServerThatCannotStartShowsCouldntStart)
{
    // A resources folder whose `bin` is empty leaves no server program to launch. It is set before
    // show(), which makes both the model and the view.
    const QString empty = testRoot() + "/no-programs";
    QDir().mkpath(empty + "/bin");
    qputenv("QUILLMERE_RESOURCES_DIR", QFile::encodeName(empty));
    returningUser();
    installModels();
    realServers = true;
    show();
    ASSERT_TRUE(reaches(Screen::startupError, 30000));
    ASSERT_TRUE(model->serverError());
    EXPECT_EQ(text("gate.startupError.message"), *model->serverError());
    // The main content was never built, as opposed to being built and hidden.
    EXPECT_EQ(root->findChild<MainContent*>("mainContent"), nullptr);
    qunsetenv("QUILLMERE_RESOURCES_DIR");
}

TEST_F(RootViewTest, FirstLaunchCopiesTheModelsBesideTheAppAndStartsAfterTheAgreement)
{
    // The files lie only beside the app, so the models folder starts without them and setup has to
    // copy.
    installModels(appDir + "/models");
    show();
    EXPECT_EQ(root->gateScreen(), Screen::onboarding);
    // The copy goes on behind onboarding; it reaches ready but the terms are not settled yet.
    ASSERT_TRUE(waitUntil([&] { return root->firstRunSetup().state().kind == SetupKind::ready; }));
    QTest::qWait(20);
    EXPECT_EQ(serverStarts, 0);
    EXPECT_FALSE(root->findChild<FirstRunDownloadBanner*>()->isVisibleTo(root));

    agreeAndFinishOnboarding();
    EXPECT_TRUE(root->termsAccepted());
    EXPECT_TRUE(root->onboardingDone());
    EXPECT_TRUE(TermsAgreement::isAccepted());
    // Checked without waiting: the copy is already ready, so the click that ends onboarding is the
    // last condition and starts the models at once.
    EXPECT_EQ(serverStarts, 1);
    EXPECT_TRUE(reaches(Screen::startupProgress));
    for (const QString& file : essentialModels)
        EXPECT_TRUE(QFile::exists(BundledRuntime::modelsDirectory() + "/" + file));
}

TEST_F(RootViewTest, CopyProgressThenReady)
{
    returningUser();
    installModels(appDir + "/models");
    show();
    ASSERT_TRUE(waitUntil([&] { return serverStarts == 1; }));
    ASSERT_TRUE(screens.contains(Screen::copyProgress));
    ASSERT_FALSE(copyTexts.isEmpty());
    // This file comes first although `essentialModels` lists it last, so the copy doesn't follow
    // that list's order. The 4 is the number of files in it.
    EXPECT_EQ(copyTexts.first(),
              "Copying gemma4-e2b-q4.gguf (1 of 4) \u2014 this only happens once");
    EXPECT_EQ(root->gateScreen(), Screen::startupProgress);
}

TEST_F(RootViewTest, AFailedSetupShowsCouldntStart)
{
    returningUser();
    installModels(appDir + "/models");
    writeFile(BundledRuntime::modelsDirectory()); // a file where the models folder belongs
    show();
    ASSERT_TRUE(reaches(Screen::startupError));
    EXPECT_EQ(text("gate.startupError.title"), "Couldn't start");
    // Only the beginning is compared, which leaves the details of the copy error free to vary.
    EXPECT_TRUE(text("gate.startupError.message").startsWith("Couldn't set up Quillmere: copying"));
    EXPECT_EQ(root->findChild<QMText*>("gate.startupError.message")->colorToken(),
              QMColor::Token::live);
    EXPECT_EQ(serverStarts, 0);
    saveScreenshot(window.get(), "shell-gate-error");
}

TEST_F(RootViewTest, DownloadWaitsForTheAgreementThenShowsProgress)
{
    // The served files are 1000, 1010, 1020 and 1030 bytes, so the whole download is over quickly
    // and its screen is later looked for in `screens`.
    serveEssentialModels();
    show();
    ASSERT_TRUE(waitUntil(
        [&] { return root->firstRunSetup().state().kind == SetupKind::waitingForAgreement; }));
    EXPECT_EQ(root->gateScreen(), Screen::onboarding);
    EXPECT_EQ(modelServer.manifestRequests(), 0) << "nothing is fetched before the agreement";

    agreeAndFinishOnboarding();
    ASSERT_TRUE(waitUntil([&] { return serverStarts == 1; }));
    EXPECT_TRUE(screens.contains(Screen::downloadProgress));
    EXPECT_EQ(root->gateScreen(), Screen::startupProgress);
}

TEST_F(RootViewTest, APausedDownloadShowsItsNoteAndTheWarningBanner)
{
    // Without a manifest the setup can't learn what to fetch, and the download pauses instead of
    // failing for good.
    modelServer.setManifest("gone", 404);
    show();
    // Agreed to the terms, but onboarding not yet finished: the banner shows above it.
    root->firstRunSetup().startDownload();
    ASSERT_TRUE(
        waitUntil([&] { return root->firstRunSetup().state().kind == SetupKind::downloadPaused; }));
    // Copied out because the root view, and its setup with it, is destroyed below, while the
    // second window's note is compared with this text.
    const QString message = root->firstRunSetup().state().message;
    auto* banner = root->findChild<FirstRunDownloadBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisibleTo(root));
    EXPECT_EQ(banner->text(), message);
    EXPECT_EQ(banner->foreground(), QMColor::Token::warning);
    saveScreenshot(window.get(), "shell-gate-onboarding-paused");

    // Once onboarding is done, the download screen: a spinner and the note in the warning colour.
    window.reset();
    // Stored only now, so the first window showed onboarding and the next one goes past it to the
    // download screen.
    returningUser();
    show();
    ASSERT_TRUE(reaches(Screen::downloadProgress));
    ASSERT_TRUE(waitUntil([&] { return !text("gate.downloadProgress.note").isEmpty(); }));
    EXPECT_EQ(text("gate.downloadProgress.note"), message);
    EXPECT_EQ(root->findChild<QMText*>("gate.downloadProgress.note")->colorToken(),
              QMColor::Token::warning);
    EXPECT_LE(root->findChild<QMText*>("gate.downloadProgress.note")->maximumWidth(), 420);
    EXPECT_TRUE(root->findChild<QWidget*>("gate.downloadProgress.spinner")->isVisibleTo(root));
    // With no manifest there are no sizes to measure progress against, hence a spinner, no bar and
    // an empty sizes line.
    EXPECT_FALSE(root->findChild<QProgressBar*>("gate.downloadProgress.bar")->isVisibleTo(root));
    EXPECT_TRUE(text("gate.downloadProgress.sizes").isEmpty());
    saveScreenshot(window.get(), "shell-gate-download-paused");

    // Nobody presses anything here: the setup retries by itself, after 30 ms in this fixture, and
    // finds the working manifest.
    serveEssentialModels();
    EXPECT_TRUE(waitUntil([&] { return serverStarts == 1; }));
}

TEST_F(RootViewTest, OlderTermsOpenExistingThenReviewAndAgree)
{
    // 1.0 is older than the 1.1 that returningUser() stores by default for a user who is up to
    // date.
    returningUser("1.0");
    installModels();
    show();
    EXPECT_EQ(root->gateScreen(), Screen::updatedTerms);
    QTest::qWait(20);
    EXPECT_EQ(serverStarts, 0);

    click("updatedTerms.openExisting");
    EXPECT_TRUE(root->existingContentOnly());
    // Opening existing content lets the models start but leaves the new terms pending, so the
    // review can still be reached later.
    EXPECT_TRUE(model->updatedTermsPending());
    ASSERT_TRUE(waitUntil([&] { return serverStarts == 1; }));
    EXPECT_EQ(root->gateScreen(), Screen::startupProgress);
    EXPECT_FALSE(TermsAgreement::isAccepted()) << "opening existing content records nothing";

    root->reviewTerms();
    EXPECT_EQ(root->gateScreen(), Screen::updatedTerms);
    click("updatedTerms.agreeBox");
    click("updatedTerms.agree");
    EXPECT_FALSE(model->updatedTermsPending());
    EXPECT_TRUE(TermsAgreement::isAccepted());
    EXPECT_EQ(root->gateScreen(), Screen::startupProgress);
    QTest::qWait(20);
    // The models were started before the review; agreeing returns to the startup screen without a
    // second start.
    EXPECT_EQ(serverStarts, 1);
}

TEST_F(RootViewTest, CompletedOnboardingWithoutAnyAcceptedTermsGoesThroughOnboarding)
{
    // Onboarding is marked complete but no terms version is stored; the missing agreement
    // outweighs the completed onboarding.
    returningUser("");
    installModels();
    show();
    EXPECT_EQ(root->gateScreen(), Screen::onboarding);
    window.reset();
    // An accepted version of this form also leads to onboarding, unlike 1.0, which leads to the
    // updated terms screen.
    returningUser("2026-10");
    show();
    EXPECT_EQ(root->gateScreen(), Screen::onboarding);
}

TEST_F(RootViewTest, TheCallLanguagesSheetIsAskedOnce)
{
    returningUser("1.1", false);
    // Passing false merely skips storing the languages; removing the key makes sure no earlier
    // value suppresses the sheet.
    Preferences::remove("com.quillmere.callLanguages");
    installModels();
    show();
    ASSERT_TRUE(waitUntil([&] { return callLanguagesSheet() != nullptr; }));
    QDialog* sheet = callLanguagesSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The languages window itself, starting from the system language (English here).
    auto* picker = sheet->findChild<QComboBox*>("callLanguages.primary");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentData(), "en");
    // Picks a language other than the preselected one, so the stored value can only come from this
    // choice.
    picker->setCurrentIndex(picker->findData("sv"));
    saveScreenshot(sheet, "shell-gate-call-languages-sheet");
    auto* save = sheet->findChild<QAbstractButton*>("callLanguages.save");
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_SOON(callLanguagesSheet() == nullptr);
    EXPECT_FALSE(root->askCallLanguages());
    EXPECT_EQ(Preferences::stringList("com.quillmere.callLanguages"), QStringList{"sv"});

    // The next window finds the languages stored.
    window.reset();
    show();
    QTest::qWait(50);
    EXPECT_EQ(callLanguagesSheet(), nullptr);
    EXPECT_FALSE(root->askCallLanguages());
}

TEST_F(RootViewTest, ClosingTheCallLanguagesSheetAnyOtherWayAsksAgainNextLaunch)
{
    returningUser("1.1", false);
    Preferences::remove("com.quillmere.callLanguages");
    installModels();
    show();
    ASSERT_TRUE(waitUntil([&] { return callLanguagesSheet() != nullptr; }));
    // Rejecting stores nothing. This window stops asking, but the next one decides from the
    // preferences again and finds them still empty.
    callLanguagesSheet()->reject();
    EXPECT_SOON(callLanguagesSheet() == nullptr);
    EXPECT_FALSE(root->askCallLanguages());
    window.reset();
    show();
    EXPECT_TRUE(waitUntil([&] { return callLanguagesSheet() != nullptr; }));
}

TEST_F(RootViewTest, EveryPublishedPolicyRequestsTheUpdateDownload)
{
    returningUser();
    installModels();
    // The application version is 1.0.0: below 99.0, so an update is offered, and above 0.1, so it
    // isn't required. The package address answers 404, which is why the download ends in the
    // failed state.
    policy.setPolicy({{"latest_version", "99.0"},
                      {"min_supported_version", "0.1"},
                      {"download_url", policy.url("/package.zip")},
                      {"sha256", QString(64, 'a')}});
    show();
    ASSERT_TRUE(waitUntil([&] { return policy.packageRequests() >= 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return root->pendingUpdateManager().state().kind ==
               PendingUpdateManager::State::Kind::failed;
    }));
    EXPECT_FALSE(model->updateRequiredBlock());

    // The next check with the same policy asks again; a required version blocks recordings.
    policy.setPolicy({{"latest_version", "99.0"},
                      {"min_supported_version", "98.0"},
                      {"download_url", policy.url("/package.zip")},
                      {"sha256", QString(64, 'a')}});
    // The minimum of 98.0 now exceeds 1.0.0, which sets the block. The earlier failure doesn't
    // keep the manager from requesting the package again.
    await(root->updateChecker().checkOnce());
    EXPECT_TRUE(model->updateRequiredBlock());
    EXPECT_TRUE(waitUntil([&] { return policy.packageRequests() >= 2; }));

    // Up to date: no download is asked for.
    const int requests = policy.packageRequests();
    policy.setPolicy({{"latest_version", "0.1"},
                      {"min_supported_version", "0.1"},
                      {"download_url", policy.url("/package.zip")},
                      {"sha256", QString(64, 'a')}});
    await(root->updateChecker().checkOnce());
    EXPECT_FALSE(model->updateRequiredBlock());
    QTest::qWait(50);
    EXPECT_EQ(policy.packageRequests(), requests);
}

TEST_F(RootViewTest, ACopyThatCannotBeReplacedOnlyShowsThatAnUpdateExists)
{
    returningUser();
    installModels();
    // A build's own folder, as a copy under /usr or one without app-info.json: not replaceable.
    updateAppDir = appDir;
    policy.setPolicy({{"latest_version", "99.0"},
                      {"min_supported_version", "0.1"},
                      {"release_notes_url", "https://example.org/notes"},
                      {"download_url", policy.url("/package.zip")},
                      {"sha256", QString(64, 'a')}});
    show();
    ASSERT_TRUE(waitUntil([&] { return root->started(); }));
    ASSERT_TRUE(waitUntil([&] {
        return root->updateChecker().status().kind == UpdateChecker::Status::Kind::updateAvailable;
    }));
    // A second, explicit check shows that repeating it doesn't lead to a download either.
    await(root->updateChecker().checkOnce());
    QTest::qWait(50);
    EXPECT_EQ(policy.packageRequests(), 0);
    // Idle rather than failed: the download was never attempted.
    EXPECT_EQ(root->pendingUpdateManager().state(), PendingUpdateManager::State::idle());
    EXPECT_FALSE(root->pendingUpdateManager().canReplaceApplication());

    // Idle, the notice band reads "Quillmere 99.0 is available." with its link, no "Install now".
    saveScreenshot(window.get(), "shell-update-not-replaceable");
}

// The install watch counts a call from the moment it starts, not only once it records.
TEST_F(RootViewTest, ACallThatIsStartingHoldsTheInstallBack)
{
    auto sound = startSoundServer({.microphones = {{.name = QStringLiteral("mic1")}}});
    ASSERT_TRUE(sound);
    sound->makeCurrent();
    installStandins({"whisper-server", "whisper-cli", "sherpa-onnx-vad", "llama-server"});
    returningUser();
    installModels();
    CallLanguages::setSelected({"en"});
    bool released = false;
    AppServices held = services();
    // Keeps the call in its starting phase until `released` is set, so the test can look at a
    // state that would otherwise be brief. The path is taken by value because the coroutine still
    // needs it after being suspended.
    held.startSystemAudio = [&released](SystemAudioCapture& capture, QString path,
                                        bool onlyThisApp) -> QCoro::Task<void> {
        while (!released)
            co_await QCoro::sleepFor(20ms);
        co_await capture.start(std::move(path), onlyThisApp);
    };
    // Made before show(), which would otherwise create a model with the default services and no
    // hold on the capture.
    model = makeModel(std::move(held));
    show();
    ASSERT_TRUE(waitUntil([&] { return root->started(); }));
    EXPECT_FALSE(root->pendingUpdateManager().isCapturing());

    model->startRecording();
    ASSERT_TRUE(waitUntil([&] { return model->isCaptureStarting(); }));
    EXPECT_TRUE(root->pendingUpdateManager().isCapturing());

    released = true;
    // Both conditions are needed: the first alone could hold while the call is still starting, and
    // the check below is meant for a call that records.
    ASSERT_TRUE(waitUntil([&] { return model->isCapturing() && !model->isCaptureStarting(); }));
    EXPECT_TRUE(root->pendingUpdateManager().isCapturing());
    model->discardRecording();
    ASSERT_TRUE(waitUntil([&] { return !model->isCapturing(); }));
    EXPECT_FALSE(root->pendingUpdateManager().isCapturing());
}
