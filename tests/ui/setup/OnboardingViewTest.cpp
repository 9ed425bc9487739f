/*
 * Drives the onboarding screen the way a user does, by clicking named widgets and sending keys,
 * and checks both what the screen shows and what it leaves in Preferences. The fixture builds one
 * application model on a private sound server and puts a fresh view over it whenever a test asks
 * for one. Tests open a given step by writing the stored step and the acceptance of the terms
 * before the view is built. The view's two callbacks record their order and the preferences as
 * they stood at that moment. The long first test walks the whole path; the later ones take single
 * steps, relaunches and refusals.
 */
#include "SetupModelTestSupport.h"

#include "app/AudioDevices.h"
#include "app/AudioTests.h"
#include "app/DocumentLibrary.h"
#include "audio/AudioCapture.h"
#include "records/SalesPack.h"
#include "support/Soon.h"
#include "ui/design/QMConfidencePill.h"
#include "ui/design/QMText.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/knowledge/AskInlineView.h"
#include "ui/setup/AudioTestChecks.h"
#include "ui/setup/CallLanguagesPicker.h"
#include "ui/setup/OnboardingView.h"
#include "ui/setup/TermsAgreement.h"
#include "ui/shell/ScreenFactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>

using namespace quillmere;
using namespace quillmere::test;
using Step = Onboarding::Step;
using Kind = CallAudioTestResult::Kind;

namespace {

class OnboardingViewTest : public SetupModelFixture
{
protected:
    // Base teardown stops the microphone test, quits the model and destroys it. The view was given
    // a reference to that model, so it has to be destroyed before the base runs.
    void TearDown() override
    {
        // The screen goes before the model it holds.
        view.reset();
        SetupModelFixture::TearDown();
    }

    // Call it again to imitate a relaunch: the model stays, while the view is rebuilt from what
    // Preferences holds now. The new view is constructed before the assignment destroys the old
    // one. Set `physicalMemory` beforehand, since `setupServices()` copies its value; the panel
    // answers are read later, when a panel is asked for.
    OnboardingView* showView()
    {
        // A test that needs servers, or needs the model before the view, makes it first and this
        // leaves it alone.
        if (!model)
            makeSetupModel();
        view = std::make_unique<OnboardingView>(
            *model, setupServices(),
            [this] {
                calls << "agreed";
                // Read inside the callback, so a test can tell that the acceptance was stored
                // before the host heard of it. Checking after the click could not show that order.
                acceptedWhenAgreed = TermsAgreement::isAccepted();
            },
            [this] {
                calls << "finished";
                // Captured for the same reason: finishing has to write the completed mark and drop
                // the stored step before this callback runs.
                completedWhenFinished = Preferences::intValue(Onboarding::completedKey);
                stepWhenFinished = Preferences::intValue(Onboarding::stepKey);
            });
        view->setAskViewFactory([this] { return ScreenFactory::askInline(*model); });
        view->resize(760, 900);
        showWindow(view.get());
        return view.get();
    }

    QString header() const { return view->findChild<QMText*>("onboarding.header")->text(); }
    // The step on screen: the page holds one at a time.
    QWidget* currentStep() const
    {
        // The search is recursive and matches on the name's prefix, so a second step left under
        // the view would make the count fail here.
        const auto steps = view->findChildren<QWidget*>(QRegularExpression("^onboardingStep/"));
        EXPECT_EQ(steps.size(), 1);
        return steps.value(0);
    }
    QString stepTitle() const
    {
        return currentStep()->findChild<QMText*>("onboarding.title")->text();
    }
    // Looks inside the current step, not the whole view. A missing widget is reported as a failure
    // but the test goes on with a null pointer, so the name must exist in the step being shown.
    template <typename T = QAbstractButton> T* inStep(const char* name) const
    {
        auto* found = currentStep()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // False both for a hidden widget and for one that does not exist, so
    // `EXPECT_FALSE(shown(...))` does not prove that the name is spelled right. `isVisibleTo` asks
    // about visibility relative to the view and so does not depend on the window's own state.
    bool shown(const char* name) const
    {
        auto* widget = currentStep()->findChild<QWidget*>(QLatin1String(name));
        return widget && widget->isVisibleTo(view.get());
    }
    QString textOf(const char* name) const { return inStep<QMText>(name)->text(); }
    // The key goes to the step widget itself, not to whichever child has the focus, so it tests
    // the step's own handling of Return.
    void pressReturn() { QTest::keyClick(currentStep(), Qt::Key_Return); }
    // The stored step counts from zero while the header counts from one: a stored 1 is "Step 2 of
    // 8" and a stored 7 is "Step 8 of 8". Empty means no step is stored.
    std::optional<qint64> storedStep() const { return Preferences::intValue(Onboarding::stepKey); }
    // Writes the acceptance directly, so a view built afterwards opens past the agreement.
    void acceptTerms() { TermsAgreement::accept(QStringLiteral("earlier"), SetupRecorder::now); }
    void snapshot(const QString& name) { saveScreenshot(view.get(), "setup-onboarding-" + name); }

    std::unique_ptr<OnboardingView> view;
    QStringList calls;
    bool acceptedWhenAgreed = false;
    // Stays empty if the finished callback did not run or found no completed mark, so comparing it
    // with 1 covers both.
    std::optional<qint64> completedWhenFinished;
    std::optional<qint64> stepWhenFinished;
};

} // namespace

TEST_F(OnboardingViewTest, AFirstTimeUserGoesThroughAllEightSteps)
{
    // Documents on disk, and servers whose embeddings tell the documents apart.
    const QString documents = testRoot() + "/picked";
    writeFile(documents + "/Pricing.txt", "The premium plan costs 40 euros per seat and month.");
    writeFile(documents + "/Seats.txt", "Every plan includes ten seats.");
    writeFile(documents + "/Renewal.txt", "Contracts renew every twelve months.");
    const QString vault = testRoot() + "/Vault";
    writeFile(vault + "/Faq.md", "# FAQ\nWe support SSO.");
    // Whatever mentions the premium plan points one way, so the first question finds its passage.
    QJsonArray premium;
    // A vector of 768 numbers with 1 in the first place and 0 elsewhere. The word "premium" is in
    // Pricing.txt and in the question asked later, but in none of the other three documents, so
    // the rule gives those two texts the same vector.
    for (int i = 0; i < 768; ++i)
        premium.append(i == 0 ? 1.0 : 0.0);
    makeSetupModel(true, {QJsonObject{{"contains", "premium"}, {"vector", premium}}});
    // 16 shifted left by 30 bits is 16 GB in bytes. It is set before the view copies it and
    // decides which points the last step lists.
    physicalMemory = 16ULL << 30;
    showView();

    // 1. The agreement.
    EXPECT_EQ(header(), "Step 1 of 8");
    EXPECT_EQ(stepTitle(), "Before you start");
    auto* agree = inStep("onboarding.agree");
    EXPECT_FALSE(agree->isEnabled());
    // With the box unticked the button is disabled, and Return must not get round it.
    pressReturn();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(
        currentStep()->findChildren<QAbstractButton*>(QRegularExpression("^legalLinks")).size(), 4);
    snapshot("1-agreement");
    inStep<QCheckBox>("onboarding.agreeBox")->click();
    pressReturn();
    EXPECT_EQ(calls, QStringList{"agreed"});
    EXPECT_TRUE(acceptedWhenAgreed);
    const auto records = Preferences::dictionaryList(TermsAgreement::recordsKey).value();
    EXPECT_EQ(records.value(0).value("action"), TermsAgreement::onboardingAction);
    EXPECT_EQ(storedStep(), 1);

    // 2. The role: "Other" with a typed role.
    EXPECT_EQ(header(), "Step 2 of 8");
    EXPECT_EQ(stepTitle(), "What's your role?");
    auto* next = inStep("onboarding.continue");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(shown("onboarding.otherRole"));
    inStep<QRadioButton>("onboarding.role.other")->click();
    EXPECT_TRUE(shown("onboarding.otherRole"));
    // Choosing "Other" is not enough by itself; Continue waits for a typed role.
    EXPECT_FALSE(next->isEnabled());
    // The white space around the role checks the trimming: what is stored below is "Sales lead"
    // alone.
    QTest::keyClicks(inStep<QLineEdit>("onboarding.otherRole"), "  Sales lead\t");
    EXPECT_TRUE(next->isEnabled());
    snapshot("2-role");
    next->click();
    EXPECT_EQ(Preferences::stringValue(Onboarding::roleKey), "Sales lead");
    EXPECT_EQ(storedStep(), 2);

    // 3. The languages.
    EXPECT_EQ(stepTitle(), "Which languages are your calls in?");
    auto* picker = currentStep()->findChild<CallLanguagesPicker*>();
    child<QCheckBox>(picker, "callLanguages.other.de")->click();
    auto* primary = child<QComboBox>(picker, "callLanguages.primary");
    // Found by language code rather than by label, so the wording of the list does not matter.
    primary->setCurrentIndex(primary->findData("sv"));
    // A click toggles, so this relies on English being unticked once Swedish is the primary
    // language.
    child<QCheckBox>(picker, "callLanguages.other.en")->click();
    snapshot("3-languages");
    pressReturn();
    // The primary language comes first. The others do not follow the order of clicks: German was
    // ticked before English, yet English precedes it.
    EXPECT_EQ(CallLanguages::selected(), (QStringList{"sv", "en", "de"}));
    EXPECT_EQ(storedStep(), 3);

    // 4. The permissions: the sound server takes the microphone; system audio is tried.
    EXPECT_EQ(stepTitle(), "Let Quillmere hear your calls");
    EXPECT_EQ(textOf("permission.microphone.status"), "Allowed");
    EXPECT_EQ(textOf("permission.systemAudio.status"), "Not allowed yet");
    // This runs the call-audio test against the private sound server. The permission counts as
    // given once the model reports that the chime was heard.
    inStep("permission.systemAudio.allow")->click();
    ASSERT_TRUE(waitUntil(
        [&] { return model->audioTests().callAudioTestResult().kind == Kind::heard; }, 10000));
    // Polled, because the label may follow the model's result a little later.
    EXPECT_SOON_EQ(textOf("permission.systemAudio.status"), QString("Allowed"));
    EXPECT_FALSE(shown("permission.systemAudio.allow"));
    snapshot("4-permissions");
    pressReturn();
    EXPECT_EQ(storedStep(), 4);

    // 5. The audio test: a microphone test that hears speech, stopped by Continue.
    EXPECT_EQ(stepTitle(), "Test your audio");
    auto* checks = currentStep()->findChild<AudioTestChecks*>();
    ASSERT_NE(checks, nullptr);
    // The chime heard in the previous step does not count as an answer here; this step starts
    // without one.
    EXPECT_EQ(checks->heardTestSound(), std::nullopt);
    // The step lists the desk's two microphones and two outputs as it opens; the pickers that
    // come with them are in place before the results are watched.
    ASSERT_TRUE(waitUntil([&] {
        return model->audioDevices().availableInputDevices().size() == 2 &&
               model->audioDevices().availableOutputDevices().size() == 2;
    }));
    // The step's buttons stay where they are while its results appear.
    const auto continuePlace = [&] {
        settle();
        QWidget* next = inStep("onboarding.continue");
        return next->mapTo(view.get(), QPoint());
    };
    const QPoint continueAt = continuePlace();
    FifoWriter mic(server->path("mic1.fifo"));
    inStep("audioTest.micButton")->click();
    ASSERT_TRUE(model->audioTests().micTestRunning())
        << model->captureError().value_or("").toStdString();
    EXPECT_EQ(continuePlace(), continueAt);
    // The capture starts on the sound server's thread.
    ASSERT_TRUE(waitUntil([&] { return AppModelParts::audioCapture(*model).isRunning(); }));
    // One second at 48 kHz is 48000 samples of a 300 Hz tone with a peak of 0.3. It is written
    // after the capture is running, so the tone has a listener.
    ASSERT_TRUE(mic.write(spokenTone(1.0)));
    ASSERT_TRUE(waitUntil([&] { return model->audioTests().micTestHeardSpeech(); }, 10000));
    EXPECT_SOON_EQ(textOf("audioTest.micStatus"), QString("Quillmere can hear you."));
    EXPECT_EQ(continuePlace(), continueAt);
    snapshot("5-audio-test");
    pressReturn();
    // Checked with no wait in between: the test has to be stopped by the time the key press
    // returns.
    EXPECT_FALSE(model->audioTests().micTestRunning()) << "leaving the step stops the test";
    EXPECT_EQ(storedStep(), 5);

    // 6. The documents: three files picked, then a folder connected.
    EXPECT_EQ(stepTitle(), "Add your documents");
    EXPECT_EQ(inStep("onboarding.addDocuments")->text(), "Add documents\u2026");
    EXPECT_TRUE(shown("onboarding.skip"));
    // The panel reads this answer during the click, so it must be set first.
    filesAnswer = {documents + "/Pricing.txt", documents + "/Seats.txt",
                   documents + "/Renewal.txt"};
    inStep("onboarding.addDocuments")->click();
    EXPECT_EQ(filePanels, QStringList{"Documents (*.pdf *.rtf *.txt *.md *.docx *.doc)"});
    EXPECT_EQ(textOf("onboarding.documentsAdded"),
              "3 documents added. They'll finish processing in the background; you'll see them "
              "under Knowledge base.");
    EXPECT_EQ(inStep("onboarding.addDocuments")->text(), "Add more documents\u2026");
    // Once something has been added, Skip gives way to Continue.
    EXPECT_FALSE(shown("onboarding.skip"));
    folderAnswer = vault;
    inStep("onboarding.connectFolder")->click();
    // The folder is named by its last path component, and the one document is Faq.md.
    EXPECT_EQ(textOf("onboarding.folderMessage"),
              "Connected Vault: 1 document found. They'll be ready in a minute or two.");
    snapshot("6-documents");
    pressReturn();
    EXPECT_EQ(storedStep(), 6);

    // 7. A first question: the models are not up yet, then they are, with the documents in.
    EXPECT_EQ(stepTitle(), "Try a question");
    // The model was made with servers installed but not started, which is the state this notice is
    // for.
    EXPECT_TRUE(shown("onboarding.modelsNotReady"));
    EXPECT_EQ(inStep("onboarding.continue")->text(), "Continue");
    startServers();
    EXPECT_SOON(currentStep()->findChild<QWidget*>("onboarding.ask") != nullptr);
    EXPECT_FALSE(shown("onboarding.modelsNotReady"));
    // Four is the three picked files plus Faq.md from the folder. The import runs in the
    // background, so the text after the condition, which is built only on failure, tells how far
    // it got.
    ASSERT_TRUE(waitUntil(
        [&] { return model->documentLibrary().knowledgeBaseDocuments().size() == 4; }, 30000))
        << model->documentLibrary().knowledgeBaseDocuments().size() << " documents, import "
        << model->documentLibrary().importDone() << " of " << model->documentLibrary().importTotal()
        << ", " << model->documentLibrary().documentUploadError().value_or("no error").toStdString()
        << [&] {
               std::string names;
               for (const auto& d : model->documentLibrary().knowledgeBaseDocuments())
                   names += d.name.toStdString() + " ";
               return names;
           }();

    // The first question, typed into the step's ask box and sent with Return, is answered from
    // a document picked above, inside the step.
    auto* ask = currentStep()->findChild<AskInlineView*>("onboarding.ask");
    ASSERT_NE(ask, nullptr);
    auto* question = ask->findChild<QLineEdit*>("askInput");
    question->setFocus();
    QTest::keyClicks(question, "What does the premium plan cost?");
    // Sent to the line edit, unlike `pressReturn()`. If the key reached the step as well, the step
    // would move on before the answer arrived.
    QTest::keyClick(question, Qt::Key_Return);
    EXPECT_EQ(stepTitle(), "Try a question") << "Return asks; it does not leave the step";
    // Answered, then checked: the answer stands with its document.
    ASSERT_TRUE(waitUntil(
        [&] {
            // An entry can be in the history while its check is still pending, so its presence
            // alone would be too early for the confidence label below.
            const auto& history = ask->session().history();
            return history.size() == 1 && !history.first().result.checkPending;
        },
        20000));
    EXPECT_SOON_EQ(ask->findChild<QMConfidencePill*>("askPill")->label(),
                   QString("High confidence"));
    // The qualified name picks the free function; a plain `child` would find the recorder's
    // member, which takes a `const char*` and not the string built here. The row is named after
    // the entry's id without braces.
    QWidget* answer = test::child<QWidget>(
        ask, "askEntry/" + ask->session().history().first().id.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(answer->isVisibleTo(view.get()));
    EXPECT_EQ(answer->findChild<QMText*>("askQuestion")->text(),
              "What does the premium plan cost?");
    EXPECT_TRUE(answer->findChild<QMText*>("askAnswer")
                    ->text()
                    .contains("The premium plan costs 40 euros per seat and month."))
        << answer->findChild<QMText*>("askAnswer")->text().toStdString();
    EXPECT_EQ(answer->findChild<QMText*>("askSource")->text(), "Pricing.txt");
    snapshot("7-try-question");
    inStep("onboarding.continue")->setFocus();
    pressReturn();
    EXPECT_EQ(storedStep(), 7);

    // 8. Ready: with 16 GB and no larger model yet, four points.
    EXPECT_EQ(header(), "Step 8 of 8");
    EXPECT_EQ(stepTitle(), "You're ready");
    // This point depends on memory: it appears here with 16 GB and is absent in the last test,
    // which keeps the default 8 GB.
    EXPECT_TRUE(shown("onboarding.point.arrow.down.circle"));
    snapshot("8-ready");
    pressReturn();
    EXPECT_EQ(calls, (QStringList{"agreed", "finished"}));
    EXPECT_EQ(completedWhenFinished, 1) << "completed before the host is told";
    EXPECT_EQ(stepWhenFinished, std::nullopt);
}

// Covers which step opens for each stored state, then the way on from an agreement that interrupts
// a stored step.
TEST_F(OnboardingViewTest, ARelaunchOpensAtTheStoredStep)
{
    // Missing terms win over a stored step. With terms accepted, 5 opens the sixth step, the
    // documents, while a missing value and the out-of-range 9 and -1 fall back to the role step.
    const struct
    {
        bool accepted;
        std::optional<qint64> stored;
        const char* title;
    } cases[] = {
        {false, 4, "Before you start"},
        {true, std::nullopt, "What's your role?"},
        {true, 1, "What's your role?"},
        {true, 5, "Add your documents"},
        {true, 9, "What's your role?"},
        {true, -1, "What's your role?"},
        {true, 3, "Let Quillmere hear your calls"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Clears what the previous case stored, so it must come before this case's own acceptance
        // and step are written.
        Preferences::remove(QString());
        if (c.accepted)
            acceptTerms();
        if (c.stored)
            Preferences::setInt(Onboarding::stepKey, *c.stored);
        showView();
        EXPECT_EQ(stepTitle(), c.title);
        EXPECT_TRUE(view->findChild<QMText*>("onboarding.header")->isVisibleTo(view.get()));
    }

    // Terms not accepted with a stored step 4: after the agreement, the role step.
    Preferences::remove(QString());
    // The stored 4 is not resumed after the agreement; it is replaced by 1, the role step.
    Preferences::setInt(Onboarding::stepKey, 4);
    showView();
    inStep<QCheckBox>("onboarding.agreeBox")->click();
    inStep("onboarding.agree")->click();
    EXPECT_EQ(stepTitle(), "What's your role?");
    EXPECT_EQ(storedStep(), 1);
    showView();
    EXPECT_EQ(stepTitle(), "What's your role?") << "never the agreement again";
}

// Onboarding was completed earlier but the stored version of the terms does not count as accepted.
// The view then shows the agreement with no step header, and agreeing fires both callbacks in turn
// instead of leading to the role step.
TEST_F(OnboardingViewTest, AUserWithoutAcceptedTermsSeesTheAgreementAlone)
{
    Preferences::setInt(Onboarding::completedKey, 1);
    Preferences::setString(TermsAgreement::acceptedVersionKey, "2026-10");
    // A marker value: if agreeing stored a step as it does on a first run, this 3 would become 1.
    Preferences::setInt(Onboarding::stepKey, 3);
    showView();
    EXPECT_FALSE(view->findChild<QMText*>("onboarding.header")->isVisibleTo(view.get()));
    EXPECT_EQ(stepTitle(), "Before you start");
    inStep<QCheckBox>("onboarding.agreeBox")->click();
    inStep("onboarding.agree")->click();
    EXPECT_EQ(calls, (QStringList{"agreed", "finished"}));
    EXPECT_TRUE(acceptedWhenAgreed);
    EXPECT_EQ(storedStep(), 3) << "no step is stored";
    snapshot("agreement-only");
}

// A stored role that matches a listed one selects its button; another text selects "Other" and
// fills the field.
TEST_F(OnboardingViewTest, TheRoleStepStartsFromTheStoredRole)
{
    acceptTerms();
    Onboarding::setRole(QStringLiteral("Recruiting"));
    showView();
    EXPECT_TRUE(inStep<QRadioButton>("onboarding.role.5")->isChecked());
    EXPECT_FALSE(shown("onboarding.otherRole"));
    inStep("onboarding.skip")->click();
    EXPECT_EQ(Preferences::stringValue(Onboarding::roleKey), "Recruiting") << "Skip keeps it";

    // Skip has moved the stored step on, so it is set back to the role step before the view is
    // rebuilt.
    Preferences::setInt(Onboarding::stepKey, 1);
    Onboarding::setRole(QStringLiteral("Chief of staff"));
    showView();
    EXPECT_TRUE(inStep<QRadioButton>("onboarding.role.other")->isChecked());
    EXPECT_EQ(inStep<QLineEdit>("onboarding.otherRole")->text(), "Chief of staff");
    // The field is not empty, so Continue is enabled, yet saving it removes the role stored before
    // instead of keeping a blank one.
    inStep<QLineEdit>("onboarding.otherRole")->setText("\n\n");
    EXPECT_TRUE(inStep("onboarding.continue")->isEnabled());
    inStep("onboarding.continue")->click();
    EXPECT_FALSE(Preferences::contains(Onboarding::roleKey)) << "only line breaks: removed";
}

TEST_F(OnboardingViewTest, TheChosenRoleSetsTheSalesPackDefaultAtOnce)
{
    acceptTerms();
    // Made here because the pack's state is read before the first view exists.
    makeSetupModel();
    ASSERT_FALSE(model->salesPackEnabled());
    const auto chooseRole = [this](const char* button) {
        // Continue stores the following step, so each choice has to return to the role step first.
        Preferences::setInt(Onboarding::stepKey, 1);
        showView();
        inStep<QRadioButton>(button)->click();
        inStep("onboarding.continue")->click();
    };

    // Sales: on for this run already, and still the role's default rather than a stored choice.
    chooseRole("onboarding.role.0");
    EXPECT_TRUE(model->salesPackEnabled());
    // The pack is on although nothing is stored under its key, so the setting still follows the
    // role, as the switch to Recruiting shows.
    EXPECT_FALSE(Preferences::contains(SalesPack::enabledKey));
    chooseRole("onboarding.role.5"); // Recruiting
    EXPECT_FALSE(model->salesPackEnabled());

    // A switch the user set stays as they set it.
    model->setSalesPackEnabled(false);
    chooseRole("onboarding.role.1"); // Account management
    EXPECT_FALSE(model->salesPackEnabled());
}

TEST_F(OnboardingViewTest, PermissionRowsFollowTheSoundServerAndTheChime)
{
    acceptTerms();
    Preferences::setInt(Onboarding::stepKey, 3);
    // Set before the view is built, so the row starts out unanswered.
    microphone->current = MicAuthorization::notDetermined;
    showView();
    EXPECT_EQ(textOf("permission.microphone.status"), "Not allowed yet");
    EXPECT_TRUE(shown("permission.microphone.allow"));
    inStep("permission.microphone.allow")->click();
    // The fake answers from another thread and queues the callback to the main one, so the label
    // changes only after events have run.
    EXPECT_SOON_EQ(textOf("permission.microphone.status"), QString("Allowed"));
    EXPECT_FALSE(shown("permission.microphone.allow"));

    // Refused: turned off, told what to do, and the sound settings one click away.
    microphone->current = MicAuthorization::denied;
    // Stands for the user coming back from the sound settings. The step reads the permission again
    // on this signal, and the check that follows expects it done by the time the emit returns.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(textOf("permission.microphone.status"), "Turned off");
    EXPECT_EQ(textOf("permission.microphone.instruction"),
              "In your sound settings, open Microphone, turn on Quillmere, then come back here.");
    inStep("permission.microphone.openSettings")->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("quillmere-settings:microphone")});
    EXPECT_FALSE(shown("permission.microphone.unopened"));
    // Nothing there to open them: the row says so under its instruction.
    nothingOpens = true;
    inStep("permission.microphone.openSettings")->click();
    EXPECT_TRUE(shown("permission.microphone.unopened"));
    EXPECT_EQ(inStep<QMUnopenedLine>("permission.microphone.unopened")->text(),
              "Nothing on this computer opened your sound settings.");
    nothingOpens = false;
    snapshot("permissions-refused");
    microphone->current = MicAuthorization::authorized;
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(textOf("permission.microphone.status"), "Allowed");
    EXPECT_FALSE(shown("permission.microphone.instruction"));

    // An answer that comes after the view is gone is dropped.
    microphone->current = MicAuthorization::notDetermined;
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    inStep("permission.microphone.allow")->click();
    view.reset();
    // Gives the queued answer time to arrive with its context object gone. The fake checks a
    // guarded pointer to that context before it calls back, and the fixture keeps the fake itself
    // alive for its thread.
    QTest::qWait(50);

    // A stored confirmation shows at once.
    Preferences::setBool(AppModel::callAudioConfirmedKey, true);
    showView();
    EXPECT_EQ(textOf("permission.systemAudio.status"), "Allowed");
}

TEST_F(OnboardingViewTest, ASilentChimeTurnsSystemAudioOff)
{
    // The user's own chime file holds only silence.
    writeSilentChime();
    acceptTerms();
    Preferences::setInt(Onboarding::stepKey, 3);
    showView();
    inStep("permission.systemAudio.allow")->click();
    ASSERT_TRUE(waitUntil(
        [&] { return model->audioTests().callAudioTestResult().kind == Kind::silent; }, 10000));
    // A chime that played but was not heard is shown as a refused permission, with the same kind
    // of instruction and settings button as the microphone row.
    EXPECT_SOON_EQ(textOf("permission.systemAudio.status"), QString("Turned off"));
    EXPECT_EQ(textOf("permission.systemAudio.instruction"),
              "In your sound settings, open System audio recording, turn on Quillmere, then come "
              "back here.");
    inStep("permission.systemAudio.openSettings")->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("quillmere-settings:system-audio")});
}

// Three ways out of the step: Skip, Continue and destroying the view. The model outlives the view
// in each round, so it can still be asked whether its test is running.
TEST_F(OnboardingViewTest, LeavingTheAudioTestStopsTheMicrophone)
{
    acceptTerms();
    for (const char* leave : {"onboarding.skip", "onboarding.continue", "destroyed"}) {
        SCOPED_TRACE(leave);
        Preferences::setInt(Onboarding::stepKey, 4);
        showView();
        inStep("audioTest.micButton")->click();
        ASSERT_TRUE(model->audioTests().micTestRunning());
        // Wrapped in `QLatin1String` to compare the text; comparing the bare pointers would
        // compare addresses.
        if (QLatin1String(leave) == QLatin1String("destroyed")) {
            view.reset();
        } else {
            // Turns null when the widget is destroyed, which is how the check below sees that the
            // step went with its view.
            const QPointer<QWidget> left = currentStep();
            inStep(leave)->click();
            EXPECT_EQ(storedStep(), 5);
            // The step left waits for its deferred deletion; a view that goes first takes it
            // along, as its checks refer to the model, which may go next.
            view.reset();
            EXPECT_TRUE(left.isNull());
        }
        EXPECT_FALSE(model->audioTests().micTestRunning());
    }
}

TEST_F(OnboardingViewTest, TheDocumentsStepSaysWhatWasAdded)
{
    acceptTerms();
    Preferences::setInt(Onboarding::stepKey, 5);
    makeSetupModel();
    const QString vault = testRoot() + "/Notes";
    writeFile(vault + "/a.txt", "alpha");

    // Cancelled panels change nothing; Skip leads to the ready step.
    showView();
    // With no answers set, the file panel returns an empty list and the folder panel returns
    // nothing, as when the user cancels.
    inStep("onboarding.addDocuments")->click();
    inStep("onboarding.connectFolder")->click();
    EXPECT_FALSE(shown("onboarding.documentsAdded"));
    EXPECT_FALSE(shown("onboarding.folderMessage"));
    inStep("onboarding.skip")->click();
    // From step 5 straight to 7: with nothing added, the question step is passed over.
    EXPECT_EQ(storedStep(), 7);

    // A folder already connected still leads to the question.
    Preferences::setInt(Onboarding::stepKey, 5);
    // Connected through the model, not the screen, so the view finds the folder already there when
    // the user picks it.
    ASSERT_TRUE(model->documentLibrary().connectFolder(QUrl::fromLocalFile(vault)).has_value());
    showView();
    folderAnswer = vault;
    inStep("onboarding.connectFolder")->click();
    EXPECT_EQ(textOf("onboarding.folderMessage"), "That folder is already connected.");
    // The folder counts as documents to ask about, so Skip is gone and Continue leads to the
    // question, stored as 6.
    EXPECT_FALSE(shown("onboarding.skip"));

    // A file whose copy fails still counts; the failure is said under the count.
    filesAnswer = {testRoot() + "/missing.txt"};
    inStep("onboarding.addDocuments")->click();
    // The first 17 characters are exactly the sentence with the count, in the singular; the text
    // after it is left unchecked.
    EXPECT_EQ(textOf("onboarding.documentsAdded").left(17), "1 document added.");
    EXPECT_SOON(shown("onboarding.uploadError"));
    EXPECT_EQ(textOf("onboarding.uploadError"),
              model->documentLibrary().documentUploadError().value_or(""));
    snapshot("documents-error");
    inStep("onboarding.continue")->click();
    EXPECT_EQ(storedStep(), 6);
}

// Opens the question step with an empty knowledge base, a state the documents step's Skip passes
// over but a stored step can still reach.
TEST_F(OnboardingViewTest, TheQuestionStepFollowsTheKnowledgeBase)
{
    acceptTerms();
    Preferences::setInt(Onboarding::stepKey, 6);
    showView();
    EXPECT_TRUE(shown("onboarding.noDocuments"));
    EXPECT_FALSE(shown("onboarding.preparing"));
    // With nothing to ask about, the same button that read "Continue" in the full walk reads
    // "Skip", and it still leads to the last step.
    EXPECT_EQ(inStep("onboarding.continue")->text(), "Skip");
    inStep("onboarding.continue")->click();
    EXPECT_EQ(storedStep(), 7);
    EXPECT_EQ(stepTitle(), "You're ready");
    EXPECT_FALSE(shown("onboarding.point.arrow.down.circle")) << "8 GB";
}
