// The live panel on a real application model: a private sound server, the stand-in live
// whisper-server, real folders and preferences, real widgets on the offscreen platform.

#include "ui/live/LivePanelView.h"

#include "LiveTestSupport.h"
#include "app/AppModelParts.h"
#include "app/AudioDevices.h"
#include "platform/Preferences.h"
#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "support/Children.h"
#include "ui/accounts/AccountTagSheet.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMElapsedTimer.h"
#include "ui/design/QMSegmented.h"
#include "ui/design/QMTalkRatioBar.h"
#include "ui/design/QMText.h"
#include "ui/live/LiveRegion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace quillmere;
using quillmere::test::settle;
using namespace std::chrono_literals;
using test::waitUntil;

class LivePanelViewTest : public test::LivePanelFixture
{
protected:
    QString text(const char* name) const
    {
        if (auto* label = find<QMText>(name))
            return label->text();
        if (auto* button = find<QAbstractButton>(name))
            return button->text();
        return {};
    }
    QMConfirmDialog* guard() const
    {
        return panel ? panel->findChild<QMConfirmDialog*>("livePanel.closeGuardDialog") : nullptr;
    }
    // Asks the window to close, as its close button does.
    void closeWindow()
    {
        panel->close();
        settle();
    }
};

TEST_F(LivePanelViewTest, StartSectionFollowsConsentBlocksAndMode)
{
    makePanelModel();
    model->setSummaryOnlyMode(false);
    showPanel();
    ASSERT_EQ(panel->state(), LivePanelLogic::PanelState::idle);
    EXPECT_FALSE(shown("livePanel.header"));
    EXPECT_TRUE(shown("livePanel.startSection"));
    EXPECT_FALSE(shown("livePanel.recordingFooter"));
    EXPECT_FALSE(shown("livePanel.pausedFooter"));
    EXPECT_EQ(panel->windowTitle(), "Quillmere Live");
    EXPECT_GE(panel->height(), 620);

    auto* start = find<QMButton>("startSection.startButton");
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->isEnabled()) << "no consent yet";
    EXPECT_EQ(start->text(), "Start recording");
    EXPECT_FALSE(shown("startSection.blockText"));

    // Ticking the box (its wrapped label toggles it too) writes the model at once.
    QTest::mouseClick(find("startSection.consentLabel"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->consentGiven());
    EXPECT_TRUE(start->isEnabled());
    find<QCheckBox>("startSection.consentCheck")->click();
    settle();
    EXPECT_FALSE(model->consentGiven());
    EXPECT_FALSE(start->isEnabled());
    model->setConsentGiven(true);
    settle();
    EXPECT_TRUE(find<QCheckBox>("startSection.consentCheck")->isChecked());

    // Blocks: the terms win over the update.
    model->setUpdateRequiredBlock(true);
    settle();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(shown("startSection.blockText"));
    EXPECT_EQ(text("startSection.blockText"), "Update needed for new recordings. Install a "
                                              "supported version to start new recordings.");
    model->setUpdatedTermsPending(true);
    settle();
    EXPECT_EQ(text("startSection.blockText"),
              "Agree to the updated Terms of Use to record new calls.");
    model->setUpdateRequiredBlock(false);
    model->setUpdatedTermsPending(false);
    settle();
    EXPECT_FALSE(shown("startSection.blockText"));
    EXPECT_TRUE(start->isEnabled());

    // The mode: a click writes the model and the preference; the description follows.
    EXPECT_EQ(text("startSection.modeDescription"),
              "You'll get a summary, action items, and the full transcript.");
    click("startSection.modeSummaryOnly");
    EXPECT_TRUE(model->summaryOnlyMode());
    EXPECT_EQ(Preferences::boolValue("summaryOnlyMode"), true);
    EXPECT_EQ(text("startSection.modeDescription"),
              "You'll get a summary and action items. The transcript is erased as soon as "
              "they're made.");

    // The suggested wording is folded until asked for, and selectable.
    auto* wording = find<QLabel>("startSection.suggestedWording");
    ASSERT_TRUE(wording);
    EXPECT_FALSE(wording->isVisible());
    click("startSection.suggestedWordingHeader");
    EXPECT_TRUE(wording->isVisible());
    EXPECT_TRUE(wording->text().startsWith("Suggested request: \u201cIs it okay"));
    EXPECT_TRUE(wording->textInteractionFlags() & Qt::TextSelectableByMouse);

    // The system-audio note shows until call audio was once heard.
    EXPECT_TRUE(shown("startSection.systemAudioNote"));
    model->setCallAudioConfirmed(true);
    settle();
    EXPECT_FALSE(shown("startSection.systemAudioNote"));
    test::saveScreenshot(panel, "live-panel-idle-light");
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    screenshot("live-panel-idle-dark");
    QMTheme::instance().setForcedAppearance(Appearance::light);

    // "Cancel" closes the window and changes nothing in the model.
    const auto input = model->audioDevices().selectedInputDeviceUID();
    const auto output = model->audioDevices().selectedOutputDeviceUID();
    click("startSection.cancel");
    EXPECT_FALSE(panel);
    EXPECT_TRUE(model->consentGiven());
    EXPECT_TRUE(model->summaryOnlyMode());
    EXPECT_EQ(model->audioDevices().selectedInputDeviceUID(), input);
    EXPECT_EQ(model->audioDevices().selectedOutputDeviceUID(), output);

    // A new panel shows the stored mode and reads the stored call-audio confirmation.
    Preferences::setBool("com.quillmere.callAudioConfirmed", false);
    showPanel();
    EXPECT_TRUE(find<QMSegmented>("startSection.mode")->segment(1)->isChecked());
    EXPECT_FALSE(model->callAudioConfirmed());
    EXPECT_TRUE(shown("startSection.systemAudioNote"));

    // Escape is "Cancel" too, from whichever control has the focus.
    QApplication::setActiveWindow(panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    find<QLineEdit>("livePanel.titleField")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(panel);
    EXPECT_TRUE(model->consentGiven());
}

TEST_F(LivePanelViewTest, PickersBeforeACallOnlyChooseOrSwitchTheOutput)
{
    showPanel();
    // Appearing reads the devices: two microphones and two outputs, the default output chosen.
    auto* mic = find("devices.micPicker.preCall")->findChild<QComboBox*>();
    ASSERT_TRUE(mic);
    QStringList names;
    for (int i = 0; i < mic->count(); ++i)
        names << mic->itemText(i);
    EXPECT_TRUE(names.startsWith("System default"));
    EXPECT_TRUE(names.contains("Desk") && names.contains("Headset"))
        << names.join(',').toStdString();
    EXPECT_EQ(model->audioDevices().selectedOutputDeviceUID(), QStringLiteral("speakers"));
    EXPECT_TRUE(shown("devices.testAudioLink"));

    // Choosing a microphone only records the choice.
    mic->setCurrentIndex(names.indexOf("Headset"));
    Q_EMIT mic->activated(names.indexOf("Headset"));
    settle();
    EXPECT_EQ(model->audioDevices().selectedInputDeviceUID(), QStringLiteral("mic2"));
    EXPECT_FALSE(model->captureError());

    // Choosing an output switches the system's output; "System default" only forgets it.
    clearSwitches();
    auto* output = startSection()->findChild<QWidget*>("devices.outputPicker");
    auto* outputMenu = output->findChild<QComboBox*>();
    const int headphones = outputMenu->findText("Headphones");
    ASSERT_GE(headphones, 0);
    outputMenu->setCurrentIndex(headphones);
    Q_EMIT outputMenu->activated(headphones);
    settle();
    EXPECT_SOON_EQ(switches(), QStringList{"headphones"});
    EXPECT_SOON_EQ(model->audioDevices().selectedOutputDeviceUID(),
                   std::optional<QString>(QStringLiteral("headphones")));
    outputMenu->setCurrentIndex(0);
    Q_EMIT outputMenu->activated(0);
    settle();
    EXPECT_EQ(switches(), QStringList{"headphones"}) << "nil changes nothing in the system";
    EXPECT_FALSE(model->audioDevices().selectedOutputDeviceUID());

    // Refilling the menus reports nothing.
    test::await(model->audioDevices().refreshInputDevices());
    settle();
    EXPECT_EQ(model->audioDevices().selectedInputDeviceUID(), QStringLiteral("mic2"));

    // "Test audio…" opens the audio test and nothing else.
    click("devices.testAudioLink");
    EXPECT_EQ(openedWindows, QStringList{"audio-test"});
    EXPECT_TRUE(panel);
}

TEST_F(LivePanelViewTest, NoDevicesMeansNoPickers)
{
    // A sound server that is not there lists nothing.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(test::testRoot()) + "/no-such-server");
    showPanel();
    server->makeCurrent();
    EXPECT_TRUE(model->audioDevices().availableInputDevices().isEmpty());
    EXPECT_FALSE(shown("devices.micPicker.preCall"));
    EXPECT_FALSE(shown("devices.outputPicker"));
    EXPECT_FALSE(shown("devices.testAudioLink"));
    EXPECT_FALSE(find<QMButton>("startSection.startButton")->isEnabled());
    model->setConsentGiven(true);
    settle();
    EXPECT_TRUE(find<QMButton>("startSection.startButton")->isEnabled());
}

TEST_F(LivePanelViewTest, RecordPauseResumeAndStop)
{
    makePanelModel();
    model->setSalesPackEnabled(true);
    showPanel();
    find<QLineEdit>("livePanel.titleField")->setFocus();
    QTest::keyClicks(find("livePanel.titleField"), " Acme call ");
    EXPECT_EQ(model->liveTitle(), " Acme call ") << "each edit, untrimmed";

    startFromPanel();
    ASSERT_EQ(panel->state(), LivePanelLogic::PanelState::recording);
    const QUuid id = *model->currentSessionID();
    // Once recording, Escape leaves the panel and the call alone.
    QApplication::setActiveWindow(panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(guard());
    EXPECT_TRUE(model->isCapturing());
    EXPECT_TRUE(shown("livePanel.header"));
    EXPECT_EQ(text("livePanel.stateText"), "Recording audio");
    EXPECT_EQ(find("livePanel.stateText")->property("qmColor").toString(), "live");
    EXPECT_TRUE(find("livePanel.stateRow")->accessibleName().startsWith("Recording audio 0:"));
    EXPECT_TRUE(shown("livePanel.talkWarmingUp"));
    EXPECT_FALSE(shown("livePanel.talkRatio"));
    EXPECT_TRUE(shown("livePanel.recordingFooter"));
    EXPECT_FALSE(shown("livePanel.startSection"));
    EXPECT_TRUE(shown("livePanel.pause"));
    EXPECT_TRUE(shown("livePanel.stop"));
    EXPECT_TRUE(find("livePanel.askSection")->isEnabled());

    // The talk ratio once it has warmed up; none with the sales pack off.
    Q_EMIT AppModelParts::talkRatioTracker(*model).isWarmedUpChanged(true);
    settle();
    EXPECT_TRUE(shown("livePanel.talkRatio"));
    EXPECT_EQ(find<QMTalkRatioBar>("livePanel.talkRatio")->caption(),
              QStringLiteral("You 50% \u00b7 Them 50% \u00b7 aim for 35\u201345%"));
    test::saveScreenshot(panel, "live-panel-recording-light");
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    screenshot("live-panel-recording-dark");
    QMTheme::instance().setForcedAppearance(Appearance::light);
    model->setSalesPackEnabled(false);
    settle();
    EXPECT_FALSE(shown("livePanel.talkRatio"));
    EXPECT_FALSE(shown("livePanel.talkWarmingUp"));

    // Pause: the time stands still, the questions are dimmed, the notes still take text.
    click("livePanel.pause");
    ASSERT_EQ(panel->state(), LivePanelLogic::PanelState::paused);
    EXPECT_EQ(current()->status, CallSession::Status::paused());
    EXPECT_EQ(text("livePanel.stateText"), "Paused at");
    EXPECT_EQ(find("livePanel.stateText")->property("qmColor").toString(), "textSecondary");
    EXPECT_FALSE(shown("livePanel.recordingFooter"));
    EXPECT_TRUE(shown("livePanel.processRecording"));
    EXPECT_TRUE(shown("livePanel.resume"));
    EXPECT_FALSE(shown("devices.header")) << "no devices while paused";
    model->setSalesPackEnabled(true);
    settle();
    EXPECT_FALSE(shown("livePanel.talkRatio")) << "no talk ratio while paused";
    auto* ask = find("livePanel.askSection");
    EXPECT_FALSE(ask->isEnabled());
    auto* dimming = test::child<QWidget>(ask, "livePanel.askDimming");
    EXPECT_TRUE(dimming->isVisible());
    EXPECT_EQ(dimming->geometry(), ask->rect());
    QTest::keyClicks(find("livePanel.notesEditor"), "Budget approved");
    EXPECT_EQ(model->liveNotes(), "Budget approved");
    const QString pausedAt = test::child<QMElapsedTimer>(panel, "livePanel.timer")->text();
    QTest::qWait(1500);
    EXPECT_EQ(test::child<QMElapsedTimer>(panel, "livePanel.timer")->text(), pausedAt);
    EXPECT_FALSE(test::child<QMElapsedTimer>(panel, "livePanel.timer")->isTicking());
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    screenshot("live-panel-paused-dark");
    QMTheme::instance().setForcedAppearance(Appearance::light);
    screenshot("live-panel-paused-light");

    // Resume, then stop: the meeting is handed over and the window closes.
    click("livePanel.resume");
    ASSERT_EQ(panel->state(), LivePanelLogic::PanelState::recording);
    EXPECT_TRUE(find("livePanel.askSection")->isEnabled());
    EXPECT_FALSE(find("livePanel.askDimming"));
    click("livePanel.stop");
    EXPECT_FALSE(panel) << "closed without asking";
    EXPECT_FALSE(model->isCapturing());
    EXPECT_FALSE(model->currentSessionID());
    ASSERT_TRUE(waitUntil([&] {
        for (const CallSession& session : model->callSessions())
            if (session.id == id)
                return session.status == CallSession::Status::done();
        return false;
    }));
    EXPECT_EQ(model->callSessions().last().title, " Acme call ");
    EXPECT_EQ(model->callSessions().last().notes, "Budget approved");
}

TEST_F(LivePanelViewTest, AKeyAfterStartOrPauseLeavesTheTitleAlone)
{
    makePanelModel();
    showPanel();
    auto* title = find<QLineEdit>("livePanel.titleField");
    title->setFocus();
    QTest::keyClicks(title, "Acme call");
    model->setConsentGiven(true);
    settle();
    // The section whose button was pressed hides; the next key must not land on the title
    // with all its text selected.
    const auto typeAfterPressing = [&](const char* button, auto press) {
        SCOPED_TRACE(button);
        find<QAbstractButton>(button)->setFocus();
        ASSERT_EQ(panel->window()->focusWidget(), find<QAbstractButton>(button));
        press();
        if (QWidget* focused = panel->window()->focusWidget())
            QTest::keyClicks(focused, "x");
        EXPECT_FALSE(title->hasSelectedText());
        EXPECT_EQ(model->liveTitle(), "Acme call");
    };
    typeAfterPressing("startSection.startButton", [&] { startFromPanel(); });
    typeAfterPressing("livePanel.pause", [&] { click("livePanel.pause"); });
    typeAfterPressing("livePanel.resume", [&] { click("livePanel.resume"); });
}

TEST_F(LivePanelViewTest, TimerGoesOnFromThePausedTimeAfterResume)
{
    // One clock for the model's pause lengths and the timer's ticks.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    setNow(start);
    makePanelModel();
    showPanel();
    startFromPanel();
    test::child<QMElapsedTimer>(panel, "livePanel.timer")->setClock([this] {
        return Json::fromDateTime(now());
    });

    // Paused 3.2 s in and resumed 2.7 s later: the wall clock has passed a whole second that
    // the call's own time has not.
    setNow(start.addMSecs(3200));
    click("livePanel.pause");
    EXPECT_EQ(test::child<QMElapsedTimer>(panel, "livePanel.timer")->text(), "0:03");
    setNow(start.addMSecs(5900));
    click("livePanel.resume");
    ASSERT_EQ(panel->state(), LivePanelLogic::PanelState::recording);
    EXPECT_EQ(test::child<QMElapsedTimer>(panel, "livePanel.timer")->text(), "0:03");
    EXPECT_TRUE(test::child<QMElapsedTimer>(panel, "livePanel.timer")->isTicking());

    // The next second comes 0.8 s after the resume, not at the wall clock's next second.
    setNow(start.addMSecs(6650));
    QTest::qWait(900);
    EXPECT_EQ(test::child<QMElapsedTimer>(panel, "livePanel.timer")->text(), "0:03");
    setNow(start.addMSecs(6750));
    EXPECT_TRUE(waitUntil(
        [&] { return test::child<QMElapsedTimer>(panel, "livePanel.timer")->text() == "0:04"; },
        2000));
}

TEST_F(LivePanelViewTest, ProcessRecordingWhilePausedClosesTheWindow)
{
    showPanel();
    startFromPanel();
    click("livePanel.pause");
    click("livePanel.processRecording");
    EXPECT_FALSE(panel);
    EXPECT_FALSE(model->isCapturing());
    ASSERT_EQ(model->callSessions().size(), 1);
    EXPECT_NE(model->callSessions()[0].status, CallSession::Status::paused());
}

TEST_F(LivePanelViewTest, MeetingsThatAreNotRecordingShowTheIdlePanel)
{
    showPanel();
    startFromPanel();
    const QList<CallSession> recorded = model->callSessions();
    const struct
    {
        const char* why;
        std::optional<CallSession::Status> status; // none: the meeting is gone from the list
    } cases[] = {
        {"queued", CallSession::Status::queued()},
        {"processing", CallSession::Status::processing()},
        {"done", CallSession::Status::done()},
        {"failed", CallSession::Status::failed("Transcription failed")},
        {"no such meeting", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QList<CallSession> sessions = recorded;
        if (c.status)
            sessions[0].status = *c.status;
        else
            sessions.clear();
        model->setCallSessions(sessions);
        settle();
        EXPECT_EQ(panel->state(), LivePanelLogic::PanelState::idle);
        EXPECT_FALSE(shown("livePanel.header"));
        EXPECT_TRUE(shown("livePanel.startSection"));
        // While the start is not over the section says so; here the call runs, so it does not.
        EXPECT_EQ(find<QMButton>("startSection.startButton")->text(), "Start recording");
        closeWindow();
        EXPECT_FALSE(guard()) << "an idle panel closes without asking";
        EXPECT_FALSE(panel);
        showPanel();
    }
    model->setCallSessions(recorded);
}

TEST_F(LivePanelViewTest, AStartUnderWayShowsStarting)
{
    bool released = false;
    AppServices held = services();
    held.startSystemAudio = [&released](SystemAudioCapture& capture, QString path,
                                        bool onlyThisApp) -> QCoro::Task<void> {
        while (!released)
            co_await QCoro::sleepFor(20ms);
        co_await capture.start(std::move(path), onlyThisApp);
    };
    makePanelModel(std::move(held));
    showPanel();
    model->setConsentGiven(true);
    settle();
    click("startSection.startButton");
    ASSERT_TRUE(model->isCaptureStarting());
    EXPECT_EQ(panel->state(), LivePanelLogic::PanelState::recording)
        << "the meeting is current before system audio starts";

    // Seen while no meeting is current, the section says the start is under way.
    const QList<CallSession> sessions = model->callSessions();
    model->setCallSessions({});
    settle();
    EXPECT_EQ(find<QMButton>("startSection.startButton")->text(), "Starting\u2026");
    EXPECT_FALSE(find<QMButton>("startSection.startButton")->isEnabled());
    model->setCallSessions(sessions);
    settle();

    // Stop pressed during the start: the window closes and the call stops once it has started.
    click("livePanel.stop");
    EXPECT_FALSE(panel);
    released = true;
    ASSERT_TRUE(waitUntil([&] { return !model->isCaptureStarting(); }));
    EXPECT_FALSE(model->isCapturing());
    EXPECT_FALSE(AppModelParts::audioCapture(*model).isRunning());
    EXPECT_FALSE(AppModelParts::systemAudioCapture(*model).isRunning());
}

TEST_F(LivePanelViewTest, CloseGuardAsksWhileARecordingIsNotProcessed)
{
    showPanel();
    startFromPanel();

    // Closing asks; "Cancel" leaves everything as it was.
    closeWindow();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(guard());
    EXPECT_TRUE(guard()->isVisible());
    QStringList order;
    for (QPushButton* button : guard()->buttons())
        order << button->text();
    EXPECT_EQ(order, (QStringList{"Process now", "Close without processing", "Cancel"}));
    EXPECT_TRUE(guard()->button("Process now")->isDefault());
    test::saveScreenshot(guard(), "live-panel-close-guard-light");
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    settle();
    test::saveScreenshot(guard(), "live-panel-close-guard-dark");
    QMTheme::instance().setForcedAppearance(Appearance::light);
    guard()->button("Cancel")->click();
    settle();
    EXPECT_FALSE(guard());
    EXPECT_TRUE(panel && panel->isVisible());
    EXPECT_TRUE(model->isCapturing());

    // Asked again on the next close; Escape is "Cancel".
    closeWindow();
    ASSERT_TRUE(guard());
    QTest::keyClick(guard(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(guard());
    EXPECT_TRUE(panel);

    // "Process now" hands the meeting over and closes the window without asking again.
    closeWindow();
    ASSERT_TRUE(guard());
    guard()->button("Process now")->click();
    settle();
    EXPECT_FALSE(panel);
    EXPECT_FALSE(model->isCapturing());
    ASSERT_EQ(model->callSessions().size(), 1);

    // "Close without processing" throws the recording away.
    showPanel();
    startFromPanel();
    click("livePanel.pause");
    closeWindow();
    ASSERT_TRUE(guard()) << "paused counts as something to lose";
    guard()->button("Close without processing")->click();
    settle();
    EXPECT_FALSE(panel);
    EXPECT_FALSE(model->isCapturing());
    EXPECT_EQ(model->callSessions().size(), 1) << "only the processed meeting is left";
}

TEST_F(LivePanelViewTest, QuittingWhileRecordingAsksNothing)
{
    showPanel();
    startFromPanel();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // Should the panel hold the quit up, this ends the loop with a failure code.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(panel) << "closed by the quit";
}

TEST_F(LivePanelViewTest, TagRowOpensTheSheetForTheCurrentMeeting)
{
    makePanelModel();
    const Account acme = model->accountStore().createAccount("Acme & Co");
    const Contact ada = model->accountStore().createContact("Ada", std::nullopt, acme.id);
    QList<std::optional<QUuid>> asked;
    LivePanelSeams seams;
    seams.makeTagSheet = [&](QWidget* parent, std::optional<QUuid> id) -> QDialog* {
        asked << id;
        return new AccountTagSheet(*model, id, parent);
    };
    showPanel(seams);
    auto* tag = find<QPushButton>("livePanel.tagButton");
    EXPECT_EQ(tag->text(), "Tag this call");
    EXPECT_EQ(tag->toolTip(), "Tag this call with a company or contact");
    EXPECT_EQ(tag->property("qmSymbol").toString(), "tag");
    EXPECT_EQ(tag->property("qmColor").toString(), "textMuted");

    // Before a call the sheet sets the pending tag.
    click("livePanel.tagButton");
    ASSERT_EQ(asked, (QList<std::optional<QUuid>>{std::nullopt}));
    auto* sheet = panel->findChild<AccountTagSheet*>();
    ASSERT_TRUE(sheet);
    test::child<QLineEdit>(sheet, "tagSheet.contactField")->setText("Ada");
    auto* suggestion = test::child<QAbstractButton>(sheet, "tagSheet.suggestion_0");
    ASSERT_TRUE(suggestion->isVisibleTo(sheet));
    suggestion->click();
    test::child<QPushButton>(sheet, "tagSheet.save")->click();
    settle();
    EXPECT_EQ(model->pendingContactID(), ada.id);
    EXPECT_FALSE(panel->findChild<AccountTagSheet*>());
    EXPECT_EQ(tag->text(), "Ada");
    EXPECT_EQ(tag->property("qmSymbol").toString(), "person");
    EXPECT_EQ(tag->property("qmColor").toString(), "accent");
    EXPECT_EQ(tag->toolTip(), "Change tag");

    // During a call the sheet gets the meeting, which carries the pending tag by now.
    startFromPanel();
    model->tagSession(*model->currentSessionID(), acme.id, ada.id);
    settle();
    EXPECT_EQ(tag->text(), "Acme && Co \u00b7 Ada") << "shown verbatim";
    EXPECT_EQ(tag->property("qmSymbol").toString(), "building.2");
    click("livePanel.tagButton");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], model->currentSessionID());
    panel->findChild<AccountTagSheet*>()->reject();
    settle();

    // A deleted account leaves the person.
    model->accountStore().deleteAccount(acme.id, true);
    settle();
    EXPECT_EQ(tag->text(), "Ada");
    EXPECT_EQ(tag->property("qmSymbol").toString(), "person");
}

// The shell shows the panel as the content of a window of its own: the guard and the panel's own
// closes act on that window.
TEST_F(LivePanelViewTest, InsideAnotherWindowTheGuardWatchesThatWindow)
{
    makePanelModel();
    QPointer<QWidget> frame = new QWidget(nullptr, Qt::Window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    panel = new LivePanelView(*model, {});
    layout->addWidget(panel);
    frame->resize(280, 560);
    frame->show();
    settle();
    EXPECT_GE(frame->height(), 620) << "the panel's minimum holds";

    startFromPanel();
    frame->close();
    settle();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    ASSERT_TRUE(guard());
    guard()->button("Cancel")->click();
    settle();
    EXPECT_TRUE(frame && frame->isVisible());

    click("livePanel.stop");
    EXPECT_FALSE(frame) << "the window closed without asking";
    EXPECT_FALSE(panel);
    EXPECT_FALSE(model->isCapturing());
}
