#include "SetupModelTestSupport.h"

#include "app/AppModelParts.h"
#include "app/AudioDevices.h"
#include "audio/AudioCapture.h"
#include "support/Soon.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMText.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/setup/AudioTestChecks.h"
#include "ui/setup/AudioTestWindow.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QProgressBar>

using namespace quillmere;
using namespace quillmere::test;
using Kind = CallAudioTestResult::Kind;

namespace {

class AudioTestChecksTest : public SetupModelFixture
{
protected:
    void TearDown() override
    {
        // The screen goes before the model it holds.
        window.reset();
        SetupModelFixture::TearDown();
    }

    AudioTestWindow* showWindow()
    {
        if (!model)
            makeSetupModel();
        window = std::make_unique<AudioTestWindow>(*model, setupServices());
        window->resize(560, 620);
        SetupRecorder::showWindow(window.get());
        return window.get();
    }
    AudioTestChecks* checks() const
    {
        return window->findChild<AudioTestChecks*>("audioTestChecks");
    }
    template <typename T = QAbstractButton> T* find(const char* name) const
    {
        return child<T>(window.get(), name);
    }
    QString text(const char* name) const { return find<QMText>(name)->text(); }
    QString color(const char* name) const
    {
        return find<QWidget>(name)->property("qmColor").toString();
    }
    bool shown(const char* name) const
    {
        auto* widget = window->findChild<QWidget*>(QLatin1String(name));
        return widget && widget->isVisibleTo(window.get());
    }
    QStringList entries(const char* picker) const
    {
        QStringList list;
        auto* combo = find<QComboBox>(picker);
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    }

    std::unique_ptr<AudioTestWindow> window;
};

} // namespace

TEST_F(AudioTestChecksTest, TheMicrophoneTestMeetsSilenceThenSpeech)
{
    showWindow();
    EXPECT_EQ(text("audioTest.title"), "Test your audio");
    EXPECT_EQ(find("audioTest.micButton")->text(), "Start mic test");
    EXPECT_EQ(find<QWidget>("audioTest.micHeaderIcon")->property("qmSymbol"), "mic.fill");
    EXPECT_EQ(text("audioTest.micStatus"), "Choose the microphone you'll use on calls, click "
                                           "Start mic test and say a few words.");
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(
        find<QProgressBar>("audioTest.micLevel")->graphicsEffect());
    EXPECT_DOUBLE_EQ(opacity->opacity(), 0.3);

    // Two microphones: a picker with the system default first; choosing one only selects it.
    // The devices are listed once the sound server answers.
    ASSERT_TRUE(waitUntil([&] { return shown("audioTest.micPicker"); }));
    EXPECT_EQ(entries("audioTest.micPicker"), (QStringList{"System default", "Desk", "Headset"}));
    auto* picker = find<QComboBox>("audioTest.micPicker");
    picker->setCurrentIndex(2);
    Q_EMIT picker->activated(2);
    EXPECT_EQ(model->audioDevices().selectedInputDeviceUID(), "mic2");
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);

    FifoWriter mic(server->path("mic1.fifo"));
    find("audioTest.micButton")->click();
    ASSERT_TRUE(model->audioTests().micTestRunning())
        << model->captureError().value_or("").toStdString();
    EXPECT_SOON_EQ(find("audioTest.micButton")->text(), QString("Stop mic test"));
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_DOUBLE_EQ(opacity->opacity(), 1.0);
    EXPECT_TRUE(text("audioTest.micStatus").startsWith("Say a few words"));

    // Nothing arrives for three seconds: the warning.
    ASSERT_TRUE(waitUntil([&] { return model->audioTests().micTestSilent(); }, 8000));
    EXPECT_SOON_EQ(color("audioTest.micStatus"), QString("warning"));
    EXPECT_TRUE(text("audioTest.micStatus").startsWith("No sound is coming from this microphone."));

    // Speech: the check mark and the meter moves.
    ASSERT_TRUE(mic.write(spokenTone(1.0)));
    ASSERT_TRUE(waitUntil([&] { return model->audioTests().micTestHeardSpeech(); }, 10000));
    EXPECT_SOON_EQ(text("audioTest.micStatus"), QString("Quillmere can hear you."));
    EXPECT_EQ(color("audioTest.micStatus"), "success");
    EXPECT_EQ(find<QWidget>("audioTest.micHeaderIcon")->property("qmSymbol"),
              "checkmark.circle.fill");
    auto* meter = find<QProgressBar>("audioTest.micLevel");
    EXPECT_SOON(meter->value() > 0);
    saveScreenshot(window.get(), "setup-audio-test-heard");

    // Stopped: the outcome stays.
    find("audioTest.micButton")->click();
    EXPECT_FALSE(model->audioTests().micTestRunning());
    EXPECT_SOON_EQ(find("audioTest.micButton")->text(), QString("Start mic test"));
    EXPECT_EQ(text("audioTest.micStatus"), "Quillmere can hear you.");
    EXPECT_TRUE(picker->isEnabled());

    // Two levels at once, faster than a screen frame (the capture has stopped, so nothing else
    // moves the meter): it ends on the newest, full scale fallen by 15 %.
    AppModelParts::audioCapture(*model).onLevel(0.3f, 0.01, true);
    AppModelParts::audioCapture(*model).onLevel(0.03f, 0.01, true);
    EXPECT_SOON_EQ(meter->value(), 865);
}

TEST_F(AudioTestChecksTest, TheChimeAndTheCallAudio)
{
    showWindow();
    EXPECT_FALSE(shown("audioTest.answer"));
    EXPECT_FALSE(shown("audioTest.callAudioStatus")) << "no test has run";
    EXPECT_EQ(find<QWidget>("audioTest.speakersHeaderIcon")->property("qmSymbol"),
              "speaker.wave.2.fill");

    // "Yes" before any chime: the answer line, but the card waits for the call audio.
    find("audioTest.yes")->click();
    EXPECT_SOON(shown("audioTest.answer"));
    EXPECT_EQ(text("audioTest.answer"), "Good, your speakers work.");
    EXPECT_EQ(find<QMButton>("audioTest.yes")->kind(), QMButtonKind::primary);
    EXPECT_EQ(find<QMButton>("audioTest.no")->kind(), QMButtonKind::outline);
    EXPECT_EQ(find<QWidget>("audioTest.speakersHeaderIcon")->property("qmSymbol"),
              "speaker.wave.2.fill");

    // The call-audio test: everything but the answers waits for it.
    find("audioTest.callAudioButton")->click();
    EXPECT_SOON_EQ(find("audioTest.callAudioButton")->text(), QString("Testing\u2026"));
    EXPECT_FALSE(find("audioTest.callAudioButton")->isEnabled());
    EXPECT_FALSE(find("audioTest.playChime")->isEnabled());
    EXPECT_TRUE(find("audioTest.yes")->isEnabled());
    EXPECT_EQ(text("audioTest.callAudioStatus"), "Listening\u2026");
    ASSERT_TRUE(waitUntil(
        [&] { return model->audioTests().callAudioTestResult().kind == Kind::heard; }, 10000));
    EXPECT_SOON_EQ(text("audioTest.callAudioStatus"), QString("Quillmere can capture call audio."));
    EXPECT_EQ(find<QWidget>("audioTest.speakersHeaderIcon")->property("qmSymbol"),
              "checkmark.circle.fill");
    EXPECT_TRUE(find("audioTest.playChime")->isEnabled());
    saveScreenshot(window.get(), "setup-audio-test-speakers");

    // "Play chime" asks again.
    find("audioTest.playChime")->click();
    EXPECT_SOON(!shown("audioTest.answer"));
    EXPECT_EQ(find<QMButton>("audioTest.yes")->kind(), QMButtonKind::outline);
    EXPECT_EQ(find<QWidget>("audioTest.speakersHeaderIcon")->property("qmSymbol"),
              "speaker.wave.2.fill");
    find("audioTest.no")->click();
    EXPECT_SOON_EQ(color("audioTest.answer"), QString("warning"));
}

TEST_F(AudioTestChecksTest, ANewWindowStartsCleanAndEachRunShowsItsOwnState)
{
    showWindow();
    FifoWriter mic(server->path("mic1.fifo"));
    find("audioTest.micButton")->click();
    // The capture starts on the sound server's thread.
    ASSERT_TRUE(waitUntil([&] { return AppModelParts::audioCapture(*model).isRunning(); }));
    ASSERT_TRUE(mic.write(spokenTone(1.0)));
    ASSERT_TRUE(waitUntil([&] { return model->audioTests().micTestHeardSpeech(); }, 10000));
    EXPECT_SOON_EQ(text("audioTest.micStatus"), QString("Quillmere can hear you."));
    find("audioTest.micButton")->click();

    // Each press shows the running state at once, then that run's own result.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        find("audioTest.callAudioButton")->click();
        EXPECT_EQ(find("audioTest.callAudioButton")->text(), "Testing…");
        EXPECT_TRUE(shown("audioTest.callAudioStatus"));
        EXPECT_EQ(text("audioTest.callAudioStatus"), "Listening…");
        ASSERT_TRUE(waitUntil(
            [&] { return model->audioTests().callAudioTestResult().kind == Kind::heard; }, 10000));
        EXPECT_SOON_EQ(text("audioTest.callAudioStatus"),
                       QString("Quillmere can capture call audio."));
        EXPECT_SOON_EQ(find("audioTest.callAudioButton")->text(), QString("Test call audio"));
    }

    // A new window shows none of what the model kept from the last one.
    window.reset();
    showWindow();
    EXPECT_EQ(text("audioTest.micStatus"), "Choose the microphone you'll use on calls, click "
                                           "Start mic test and say a few words.");
    EXPECT_EQ(find<QWidget>("audioTest.micHeaderIcon")->property("qmSymbol"), "mic.fill");
    EXPECT_FALSE(shown("audioTest.callAudioStatus"));
    EXPECT_EQ(find<QWidget>("audioTest.speakersHeaderIcon")->property("qmSymbol"),
              "speaker.wave.2.fill");
    saveScreenshot(window.get(), "setup-audio-test-fresh-window");
}

TEST_F(AudioTestChecksTest, TheOutputPickerShowsTheOutputInUse)
{
    // The sound server takes the speakers but refuses the headphones.
    AppServices refusing = services();
    refusing.setDefaultOutput = [](const QString& uid) { return uid != "headphones"; };
    model = makeModel(std::move(refusing));
    showWindow();
    ASSERT_TRUE(waitUntil([&] { return shown("audioTest.outputPicker"); }));
    ASSERT_TRUE(
        waitUntil([&] { return model->audioDevices().selectedOutputDeviceUID().has_value(); }));
    auto* picker = find<QComboBox>("audioTest.outputPicker");
    EXPECT_EQ(entries("audioTest.outputPicker"),
              (QStringList{"System default", "Speakers", "Headphones"}));
    EXPECT_EQ(picker->currentText(), "Speakers");

    picker->setCurrentIndex(2);
    Q_EMIT picker->activated(2);
    ASSERT_TRUE(waitUntil([&] { return model->captureError().has_value(); }));
    EXPECT_EQ(model->audioDevices().selectedOutputDeviceUID(), "speakers");
    EXPECT_EQ(picker->currentText(), "Speakers") << "the picker shows the output in use";

    // "System default" only clears the choice.
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(model->audioDevices().selectedOutputDeviceUID(), std::nullopt);
    EXPECT_EQ(picker->currentText(), "System default");
}

TEST_F(AudioTestChecksTest, ACallTakesTheChecksAwayAndStopsTheMicrophone)
{
    installStandins({"whisper-server"});
    for (const char* file : {"gemma4-e2b-q4.gguf", "whisper-base.en.bin", "ggml-large-v3.bin"})
        writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
    CallLanguages::setSelected({"en"});
    showWindow();
    find("audioTest.micButton")->click();
    ASSERT_TRUE(model->audioTests().micTestRunning());
    find("audioTest.yes")->click();

    // A call starts: only the notice, and the microphone test has stopped.
    model->audioTests().stopMicTest();
    model->setConsentGiven(true);
    model->startRecording();
    ASSERT_TRUE(waitUntil([&] { return model->isCapturing() && !model->isCaptureStarting(); }))
        << model->captureError().value_or("").toStdString();
    EXPECT_SOON(checks() == nullptr);
    EXPECT_TRUE(shown("audioTest.recordingNotice"));
    EXPECT_FALSE(shown("audioTest.note"));
    saveScreenshot(window.get(), "setup-audio-test-recording");

    model->discardRecording();
    ASSERT_TRUE(waitUntil([&] { return !model->isCapturing(); }));
    EXPECT_SOON(checks() != nullptr);
    EXPECT_EQ(checks()->heardTestSound(), std::nullopt) << "fresh checks";
    EXPECT_FALSE(shown("audioTest.recordingNotice"));
}

TEST_F(AudioTestChecksTest, LeavingTheScreenStopsTheMicrophoneTest)
{
    showWindow();
    find("audioTest.micButton")->click();
    ASSERT_TRUE(model->audioTests().micTestRunning());
    window->hide();
    EXPECT_FALSE(model->audioTests().micTestRunning());
    window->show();
    find("audioTest.micButton")->click();
    ASSERT_TRUE(model->audioTests().micTestRunning());
    window.reset();
    EXPECT_FALSE(model->audioTests().micTestRunning());
}

TEST_F(AudioTestChecksTest, TheMicrophonePermission)
{
    microphone->current = MicAuthorization::denied;
    showWindow();
    EXPECT_EQ(find("audioTest.micButton")->text(), "Open Settings");
    find("audioTest.micButton")->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("quillmere-settings:microphone")});
    auto* unopened = child<QMUnopenedLine>(window.get(), "audioTest.micUnopened");
    EXPECT_FALSE(unopened->isVisible());
    nothingOpens = true;
    find("audioTest.micButton")->click();
    EXPECT_TRUE(unopened->isVisible());
    EXPECT_EQ(unopened->text(), "Nothing on this computer opened your sound settings.");
    // In the level's place, and whole.
    settle();
    EXPECT_FALSE(find<QProgressBar>("audioTest.micLevel")->isVisible());
    EXPECT_GE(unopened->width(), unopened->sizeHint().width());
    saveScreenshot(window.get(), "setup-audio-test-settings-unopened");
    nothingOpens = false;
    window.reset();

    microphone->current = MicAuthorization::notDetermined;
    microphone->afterRequest = MicAuthorization::authorized;
    showWindow();
    EXPECT_EQ(find("audioTest.micButton")->text(), "Allow microphone");
    find("audioTest.micButton")->click();
    EXPECT_SOON_EQ(find("audioTest.micButton")->text(), QString("Start mic test"));
    EXPECT_EQ(microphone->requests, 1);
}
