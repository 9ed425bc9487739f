// Whole calls through the application model: a private sound server with two pipe microphones
// and a speaker sink, the stand-in whisper-server for live transcription, and the stand-in
// post-call programs and answer server that turn the recording into a done meeting.

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/AudioDevices.h"
#include "app/AudioTests.h"

#include "app/AppModelTestSupport.h"
#include "audio/AudioCapture.h"
#include "audio/SystemAudioCapture.h"
#include "audio/TalkRatioTracker.h"
#include "platform/ProcessInfo.h"
#include "postcall/PostCallProcessor.h"
#include "records/CallLanguages.h"
#include "records/JsonConventions.h"
#include "runtime/BundledRuntime.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "runtime/SessionRecordingStore.h"
#include "transcription/LiveWhisperServer.h"

#include "support/Await.h"
#include "support/BeforeResumption.h"
#include "support/LogCapture.h"
#include "support/MainThreadStallMeter.h"
#include "support/PulseTestServer.h"
#include "support/QtPrinters.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"
#include "support/WavFile.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <numbers>
#include <thread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace quillmere;
using namespace std::chrono_literals;
using test::FifoWriter;
using test::PulseTestServer;
using test::settle;
using test::waitUntil;
using test::writeFile;

namespace {

// A tone of `amplitude` in each (start, end) stretch, silence elsewhere.
std::vector<float> bursts(int rate, double seconds, float amplitude,
                          const std::vector<std::pair<double, double>>& stretches)
{
    // The buffer starts as silence, so only the stretches need filling in. Its length is cut down
    // to whole samples: 3.0 seconds at 48000 gives 144000.
    std::vector<float> samples(size_t(seconds * rate), 0.0f);
    for (const auto& [start, end] : stretches) {
        // A stretch that runs past the end is cut at the buffer's last sample instead of writing
        // beyond it. At 48000, the stretch 0.2 to 0.6 fills samples 9600 to 28799. The phase is
        // taken from the index in the whole buffer, not from the start of the stretch.
        for (size_t i = size_t(start * rate); i < std::min(samples.size(), size_t(end * rate)); ++i)
            samples[i] =
                amplitude * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
    }
    return samples;
}

std::vector<float> silence(int rate, double seconds)
{
    return std::vector<float>(size_t(seconds * rate), 0.0f);
}

// A folder that does not exist gives an empty list too, so a check for no entries holds whether
// the folder was emptied or never made. Hidden files are not listed.
QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

class AppModelCallTest : public test::AppModelFixture
{
protected:
    // In the fresh process `server` stays null and PULSE_SERVER, inherited from the parent, names
    // the server to use. SetUp therefore checks the pointer, and a test run there must not call
    // fifo().
    static void SetUpTestSuite()
    {
        // The fresh process of a test records from that test's sound server.
        if (test::isFreshProcess() && qEnvironmentVariableIsSet("PULSE_SERVER"))
            return;
        server = test::startSoundServer(
            {.microphones = {{.name = QStringLiteral("mic1")}, {.name = QStringLiteral("mic2")}}});
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        AppModelFixture::SetUp();
        // Done for each test, because some tests make another server current and the next one must
        // not inherit that choice.
        if (server)
            server->makeCurrent();
        const QString resources = test::installStandins(
            {"whisper-server", "whisper-cli", "sherpa-onnx-vad", "llama-server"});
        writeFile(resources + "/vad/silero_vad.onnx");
        for (const char* file : {"gemma4-e2b-q4.gguf", "gemma4-e4b-q4.gguf", "whisper-base.en.bin",
                                 "ggml-large-v3.bin"})
            writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        // English as the only language is what makes a finished call carry "en" for both sides.
        // The language test overrides this with its own selection.
        CallLanguages::setSelected({"en"});
    }

    // The timings are set before the model is handed out, so they hold from its first capture and
    // its first answer server. Tests that need other values set them again afterwards.
    std::unique_ptr<AppModel> makeCallModel(AppServices services)
    {
        auto model = makeModel(std::move(services));
        AppModelParts::audioCapture(*model).setSwitchCheckDelay(500ms);
        AppModelParts::answerModel(*model).setStartTimeout(20);
        return model;
    }
    std::unique_ptr<AppModel> makeCallModel() { return makeCallModel(services()); }

    // Starts a call and waits until both captures run.
    static void startCall(AppModel& model)
    {
        // The start goes on after this call returns. If it was refused at once,
        // isCaptureStarting() is already false, and the assertion prints the model's message.
        model.startRecording();
        ASSERT_TRUE(model.isCaptureStarting()) << model.captureError().value_or("").toStdString();
        // Both conditions are needed: a failed start also ends the starting state, but without a
        // running capture.
        ASSERT_TRUE(waitUntil([&] { return model.isCapturing() && !model.isCaptureStarting(); }));
    }

    // Returns null when no meeting has this id, which the discard checks rely on. The pointer
    // leads into the model's list, so look the meeting up again after anything that may change the
    // list, above all after running the event loop.
    static const CallSession* meeting(const AppModel& model, const QUuid& id)
    {
        for (const CallSession& session : model.callSessions()) {
            if (session.id == id)
                return &session;
        }
        return nullptr;
    }

    // The pipe behind a microphone is named after its source, so "mic1" gives mic1.fifo in the
    // server's folder. Needs the shared server, so it cannot be used in the fresh process.
    static QString fifo(const char* source)
    {
        return server->path(QString::fromLatin1(source) + ".fifo");
    }

    static inline std::unique_ptr<PulseTestServer> server;
};

TEST_F(AppModelCallTest, StartIsRefusedWhileStartingRecordingOrBlocked)
{
    auto model = makeCallModel();
    // Each block is lifted before the next is set, so either one must refuse the start by itself.
    model->setUpdateRequiredBlock(true);
    model->startRecording();
    model->setUpdateRequiredBlock(false);
    model->setUpdatedTermsPending(true);
    model->startRecording();
    model->setUpdatedTermsPending(false);
    // A refused start leaves no trace: no meeting, no starting state and no live transcription
    // server.
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_FALSE(model->isCaptureStarting());
    EXPECT_EQ(AppModelParts::liveWhisperServer(*model).process(), nullptr);

    model->startRecording();
    ASSERT_TRUE(model->isCaptureStarting());
    // The meeting is already in the list while the captures start, so a second start that got
    // through would show as a second meeting.
    model->startRecording(); // while starting
    EXPECT_EQ(model->callSessions().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return model->isCapturing(); }));
    model->startRecording(); // while recording
    EXPECT_EQ(model->callSessions().size(), 1);
    // Refusing a start during a call is silent and must not leave an error message on the running
    // call.
    EXPECT_FALSE(model->captureError());
    model->discardRecording();
}

TEST_F(AppModelCallTest, AFailedStartUndoesEverything)
{
    auto model = makeCallModel();
    // Kept so that the second half of the test, and whatever runs after it, can reach the real
    // server again.
    const QByteArray working = qgetenv("PULSE_SERVER");

    // The microphone cannot start: no meeting, no folder, no live server.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(test::testRoot()) + "/no-such-server");
    model->startRecording();
    ASSERT_TRUE(waitUntil([&] { return !model->isCaptureStarting(); }));
    ASSERT_TRUE(model->captureError());
    EXPECT_TRUE(model->captureError()->startsWith("Couldn't start mic capture: "))
        << model->captureError()->toStdString();
    // The prefix alone is not enough: the message must go on with a reason.
    EXPECT_GT(model->captureError()->size(), int(strlen("Couldn't start mic capture: ")));
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_TRUE(folderEntries(SessionRecordingStore::rootDir()).isEmpty());
    EXPECT_EQ(AppModelParts::liveWhisperServer(*model).process(), nullptr);

    // The microphone starts, then system audio cannot: everything is rolled back.
    qputenv("PULSE_SERVER", working);
    model->startRecording();
    ASSERT_TRUE(model->isCaptureStarting());
    EXPECT_FALSE(model->captureError()) << "a new start clears the last message";
    EXPECT_EQ(model->callSessions().size(), 1);
    // The address changes after the microphone's start was asked for with the working server and
    // before system audio is started. The event loop must not run in between, or system audio
    // could start on the working server and the call would succeed.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(test::testRoot()) + "/no-such-server");
    ASSERT_TRUE(waitUntil([&] { return !model->isCaptureStarting(); }));
    qputenv("PULSE_SERVER", working);
    EXPECT_FALSE(model->isCapturing());
    ASSERT_TRUE(model->captureError());
    EXPECT_TRUE(model->captureError()->startsWith("Couldn't start system-audio capture: "))
        << model->captureError()->toStdString();
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_FALSE(model->currentSessionID());
    // By now the microphone had been started, so the rollback has to stop it as well as remove the
    // meeting and its folder.
    EXPECT_FALSE(AppModelParts::audioCapture(*model).isRunning());
    EXPECT_TRUE(folderEntries(SessionRecordingStore::rootDir()).isEmpty());
    EXPECT_TRUE(folderEntries(MeetingStore::defaultDirectory()).isEmpty());
    EXPECT_EQ(AppModelParts::liveWhisperServer(*model).process(), nullptr);
}

// A microphone that cannot start hands the account and contact picked for the call back for the
// next start, as the user left them on the meeting shown while it started.
TEST_F(AppModelCallTest, AFailedMicrophoneStartKeepsTheAccountAndContactPicked)
{
    auto model = makeCallModel();
    const QUuid account = QUuid::createUuid();
    const QUuid contact = QUuid::createUuid();
    const QUuid otherContact = QUuid::createUuid();
    model->setPendingAccountID(account);
    model->setPendingContactID(contact);
    const QByteArray working = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(test::testRoot()) + "/no-such-server");
    model->startRecording();
    // The address can be put back at once, because the microphone's start has already been asked
    // for with the unreachable one.
    qputenv("PULSE_SERVER", working);
    ASSERT_TRUE(model->isCaptureStarting());
    ASSERT_EQ(model->callSessions().size(), 1);
    // The account stays the same and the contact changes, so the checks below can tell the user's
    // later choice from the values that were pending when the call started.
    model->tagSession(model->callSessions().first().id, account, otherContact);
    ASSERT_TRUE(waitUntil([&] { return !model->isCaptureStarting(); }));
    EXPECT_FALSE(model->isCapturing());
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_TRUE(model->captureError().value_or("").startsWith("Couldn't start mic capture: "));
    EXPECT_EQ(model->pendingAccountID(), account);
    EXPECT_EQ(model->pendingContactID(), otherContact);
}

// A call started while the sound server hangs: the window stays live while the microphone's
// start waits, the call shows it is starting, and then says why it could not start.
TEST_F(AppModelCallTest, AStartAgainstAHungServerKeepsTheWindowLiveAndSaysWhy)
{
    // This server belongs to the test alone, since hanging the shared one would stall the tests
    // that follow.
    PulseTestServer hung({test::pipeSource(QStringLiteral("mic"))});
    ASSERT_TRUE(hung.isRunning());
    hung.makeCurrent();
    ASSERT_TRUE(hung.hang());
    auto model = makeCallModel();
    // The start gives up after this limit. The wait below allows 5000 ms, so it has room for the
    // 1000 ms limit on a slow machine.
    AppModelParts::audioCapture(*model).setServerLimit(1000ms);
    // The meter starts after the model is built, so it measures only the start of the call.
    test::MainThreadStallMeter stalls;
    stalls.start();
    model->startRecording();
    EXPECT_TRUE(model->isCaptureStarting());
    ASSERT_TRUE(waitUntil([&] { return !model->isCaptureStarting(); }, 5000));
    stalls.stop();
    std::cout << "longest main-thread stall while a call starts on a hung server: "
              << stalls.longestMs() << " ms\n";
    // The start itself waits for about 1000 ms, so a wait done on the main thread would show as a
    // stall far above 100 ms.
    EXPECT_LT(stalls.longestMs(), 100);
    ASSERT_TRUE(model->captureError());
    EXPECT_TRUE(model->captureError()->startsWith("Couldn't start mic capture: "))
        << model->captureError()->toStdString();
    EXPECT_FALSE(model->isCapturing());
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_TRUE(folderEntries(SessionRecordingStore::rootDir()).isEmpty());
}

TEST_F(AppModelCallTest, AWholeCallEndsAsADoneMeeting)
{
    auto model = makeCallModel();
    test::await(model->audioDevices().refreshInputDevices());
    QStringList uids;
    for (const AudioInputDevice& device : model->audioDevices().availableInputDevices())
        uids << device.uid;
    EXPECT_TRUE(uids.contains("mic1") && uids.contains("mic2")) << uids.join(',').toStdString();

    // Mode, title, notes and account are all set before the start. The meeting takes the mode and
    // account when it begins, and the title and notes are checked on it once it is closed.
    model->setSummaryOnlyMode(true);
    model->setLiveTitle("Acme renewal");
    model->setLiveNotes("Ask about seats");
    const QUuid account = QUuid::createUuid();
    model->setPendingAccountID(account);
    QSignalSpy capturing(model.get(), &AppModel::isCapturingChanged);
    startCall(*model);
    const QUuid id = *model->currentSessionID();
    // The pending account moves to the meeting, so it is not applied to the next call as well.
    EXPECT_FALSE(model->pendingAccountID());
    EXPECT_EQ(meeting(*model, id)->accountID, account);
    EXPECT_EQ(meeting(*model, id)->summaryOnly, true);
    model->setSummaryOnlyMode(false); // the running call keeps its mode
    EXPECT_EQ(meeting(*model, id)->status, CallSession::Status::recording());
    EXPECT_TRUE(AppModelParts::postCallProcessor(*model).isCallLive());
    EXPECT_TRUE(AppModelParts::answerModel(*model).meetingActive());
    // The live server is launched some time after the captures run, so its process has to be
    // waited for.
    EXPECT_TRUE(test::waitUntil(
        [&] { return AppModelParts::liveWhisperServer(*model).process() != nullptr; }));
    EXPECT_FALSE(
        QFile::exists(MeetingStore::defaultDirectory() + "/" + Json::fromUuid(id) + ".json"))
        << "a meeting being recorded is not written";

    // Four quiet bursts of speech calibrate the gain at its ceiling: the microphone is too quiet.
    FifoWriter mic1(fifo("mic1"));
    QSignalSpy meter(model.get(), &AppModel::currentMicLevelChanged);
    // Each burst lasts 0.4 seconds with 0.3 seconds of silence between them, which keeps the four
    // apart. The amplitude of 0.05 is what makes the microphone seem quiet.
    ASSERT_TRUE(
        mic1.write(bursts(48000, 3.0, 0.05f, {{0.2, 0.6}, {0.9, 1.3}, {1.6, 2.0}, {2.3, 2.7}})));
    ASSERT_TRUE(waitUntil([&] { return model->micSeemsQuiet(); }));
    EXPECT_GT(meter.size(), 0);

    // Fifteen seconds of near-silence raise the warning; sound clears it.
    ASSERT_TRUE(mic1.write(silence(48000, 15.5)));
    ASSERT_TRUE(waitUntil([&] { return model->micSendingSilence(); }));
    ASSERT_TRUE(mic1.write(bursts(48000, 0.5, 0.2f, {{0.0, 0.5}})));
    ASSERT_TRUE(waitUntil([&] { return !model->micSendingSilence(); }));

    // The other side is heard: call audio is confirmed once, and the preference stored.
    EXPECT_FALSE(model->callAudioConfirmed());
    // A tone of amplitude 0.3 has an RMS level of about 0.21, well above the 0.02 at which the
    // other side counts as heard.
    ASSERT_TRUE(server->play("speakers", bursts(16000, 1.0, 0.3f, {{0.0, 1.0}}), 16000));
    ASSERT_TRUE(waitUntil([&] { return model->callAudioConfirmed(); }));
    EXPECT_EQ(Preferences::boolValue("com.quillmere.callAudioConfirmed"), true);

    // Pause and resume: a marker, the pause length, and a second of silence in each file.
    model->pauseRecording();
    EXPECT_EQ(meeting(*model, id)->status, CallSession::Status::paused());
    EXPECT_TRUE(meeting(*model, id)->pausedAt);
    ASSERT_EQ(meeting(*model, id)->pauseMarkers.size(), 1);
    EXPECT_GT(meeting(*model, id)->pauseMarkers[0], 0.0);
    EXPECT_TRUE(AppModelParts::audioCapture(*model).isPaused());
    // The pause lasts 200 ms and the check below asks for at least 0.15 seconds, which leaves room
    // for an early timer.
    QTest::qWait(200);
    model->resumeRecording();
    EXPECT_EQ(meeting(*model, id)->status, CallSession::Status::recording());
    EXPECT_FALSE(meeting(*model, id)->pausedAt);
    EXPECT_GE(meeting(*model, id)->totalPausedDuration, 0.15);
    EXPECT_FALSE(AppModelParts::audioCapture(*model).isPaused());

    // Switching the microphone: a marker and the new selection; audio flows from mic2. The
    // capture checks for audio a while after the switch: long enough for a loaded machine.
    test::LogCapture log("com.quillmere.app.AudioCaptureDebug");
    AppModelParts::audioCapture(*model).setSwitchCheckDelay(2s);
    model->switchMicDevice(QStringLiteral("mic2"));
    EXPECT_EQ(model->audioDevices().selectedInputDeviceUID(), QStringLiteral("mic2"));
    // The marker is set as part of the switch itself, before the new microphone's stream has
    // opened.
    EXPECT_EQ(meeting(*model, id)->deviceSwitchMarkers.size(), 1);
    // The new microphone's stream opens on the sound server's thread.
    ASSERT_TRUE(waitUntil([&] { return log.contains("device switch: input opened"); }));
    FifoWriter mic2(fifo("mic2"));
    // The tone is sent only once the new input is open, so it is the new stream that carries it,
    // ahead of the check 2 seconds after the switch.
    ASSERT_TRUE(mic2.write(bursts(48000, 1.0, 0.3f, {{0.1, 0.9}})));
    EXPECT_TRUE(waitUntil([&] { return log.contains("device switch: audio flowing"); }));
    EXPECT_FALSE(model->captureError()) << model->captureError().value_or("").toStdString();

    // Stop: the meeting is closed and handed on; the live server goes.
    model->processRecording();
    EXPECT_FALSE(model->isCapturing());
    EXPECT_FALSE(model->currentSessionID());
    EXPECT_FALSE(AppModelParts::postCallProcessor(*model).isCallLive());
    EXPECT_EQ(AppModelParts::liveWhisperServer(*model).process(), nullptr);
    EXPECT_EQ(model->liveTitle(), "");
    {
        // The reference is kept to this block, before the next wait, since post-call processing
        // may change the list it points into.
        const CallSession& closed = *meeting(*model, id);
        EXPECT_EQ(closed.title, "Acme renewal");
        EXPECT_EQ(closed.notes, "Ask about seats");
        EXPECT_EQ(closed.youLanguage, QStringLiteral("en"));
        EXPECT_EQ(closed.themLanguage, QStringLiteral("en"));
        EXPECT_TRUE(closed.youStartedAt);
        EXPECT_TRUE(closed.themStartedAt);
    }
    // The file has to be read before the wait below, because the recordings are removed when
    // processing ends.
    const auto you = test::readWav(meeting(*model, id)->youRecordingURL.toLocalFile());
    EXPECT_TRUE(you.valid);
    // The bound is 960000 samples, or twenty seconds. The first microphone got 3.0 + 15.5 + 0.5 =
    // 19 seconds and the second one more, with the silence for the pause on top. A file started
    // afresh at the pause or at the switch would fall far short.
    EXPECT_GT(you.samples.size(), size_t(48000 * 20));

    ASSERT_TRUE(waitUntil(
        [&] {
            // The meeting is looked up anew at each poll, because processing replaces its state
            // while the event loop runs.
            const CallSession* session = meeting(*model, id);
            return session && session->status == CallSession::Status::done();
        },
        60000))
        << "status " << int(meeting(*model, id)->status.kind());
    // A new store reads the meetings from disk, so this checks what was saved and not what the
    // model holds in memory.
    const auto stored = MeetingStore().load();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].status, CallSession::Status::done());
    EXPECT_EQ(stored[0].title, "Acme renewal");
    EXPECT_FALSE(QDir(stored[0].sessionDirectory.toLocalFile()).exists())
        << "the recordings go once processing ends";
}

TEST_F(AppModelCallTest, ADiscardedCallLeavesNothingOnDisk)
{
    auto model = makeCallModel();
    model->setLiveNotes("scratch");
    model->setPendingContactID(QUuid::createUuid());
    startCall(*model);
    FifoWriter mic1(fifo("mic1"));
    ASSERT_TRUE(mic1.write(bursts(48000, 1.0, 0.2f, {{0.0, 1.0}})));
    // A level above zero shows that sound has reached the capture, so the discard has a real
    // recording to remove.
    ASSERT_TRUE(waitUntil([&] { return model->currentMicLevel() > 0; }));
    model->pauseRecording();
    // Discarding from the paused state must clean up as fully as it does while recording.
    model->discardRecording();

    EXPECT_FALSE(model->isCapturing());
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_EQ(model->liveNotes(), "");
    // The contact went to the meeting when the call started and is dropped with it. A failed
    // microphone start, by contrast, hands it back.
    EXPECT_FALSE(model->pendingContactID());
    EXPECT_TRUE(folderEntries(SessionRecordingStore::rootDir()).isEmpty());
    EXPECT_TRUE(folderEntries(MeetingStore::defaultDirectory()).isEmpty());
    EXPECT_EQ(AppModelParts::liveWhisperServer(*model).process(), nullptr);
}

// Starting a call ends a running microphone test: its recording goes, and the microphone then
// records the call.
TEST_F(AppModelCallTest, StartingACallEndsTheMicrophoneTest)
{
    auto model = makeCallModel();
    // Test recordings go to a folder named after the user id under the temporary directory, apart
    // from the recordings of calls.
    const QString testFolder = QDir::tempPath() + "/quillmere-" + QString::number(::getuid());
    // Lists the folder again at each call, so the same check serves before and after the call
    // starts.
    const auto testRecordings = [&] {
        return QDir(testFolder).entryList({"quillmere-setup-test-*"}, QDir::Files);
    };
    model->audioTests().startMicTest();
    ASSERT_TRUE(model->audioTests().micTestRunning())
        << model->captureError().value_or("").toStdString();
    ASSERT_TRUE(waitUntil([&] { return AppModelParts::audioCapture(*model).isRunning(); }));
    // One recording must exist here, or its absence later would prove nothing.
    ASSERT_EQ(testRecordings().size(), 1);

    startCall(*model);
    EXPECT_FALSE(model->audioTests().micTestRunning());
    EXPECT_TRUE(testRecordings().isEmpty());
    EXPECT_FALSE(model->captureError());

    // The microphone's sound reaches the call's own recording.
    FifoWriter mic1(fifo("mic1"));
    ASSERT_TRUE(mic1.write(bursts(48000, 1.0, 0.2f, {{0.0, 1.0}})));
    ASSERT_TRUE(waitUntil([&] { return model->currentMicLevel() > 0; }));
    ASSERT_EQ(model->callSessions().size(), 1);
    const QString you = model->callSessions().first().youRecordingURL.toLocalFile();
    // A plain WAV header takes 44 bytes, so a larger file holds sound and not just the header.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(you).size() > 44; }));
    model->discardRecording();
    EXPECT_FALSE(model->audioTests().micTestRunning());
}

// The call is started in the very pass of the event loop in which the microphone test's opening
// answered, before the test's start has resumed: that start ends quietly, and the call's own
// start records.
TEST_F(AppModelCallTest, ACallStartedAsTheMicrophoneTestOpensRecords)
{
    auto model = makeCallModel();
    // The hook is set before the microphone test starts, so it is in place when the capture's
    // opening answers. It starts the call at that moment, ahead of the test's own continuation.
    test::BeforeResumption hold(&AppModelParts::audioCapture(*model),
                                [&] { model->startRecording(); });
    model->audioTests().startMicTest();
    // Waited for separately, so that a hook that never ran fails here and is not mistaken for a
    // call that could not start.
    ASSERT_TRUE(waitUntil([&] { return hold.acted(); }));
    ASSERT_TRUE(waitUntil([&] { return model->isCapturing() && !model->isCaptureStarting(); }))
        << model->captureError().value_or("").toStdString();
    EXPECT_FALSE(model->captureError()) << model->captureError()->toStdString();
    EXPECT_FALSE(model->audioTests().micTestRunning());

    FifoWriter mic1(fifo("mic1"));
    ASSERT_TRUE(mic1.write(bursts(48000, 1.0, 0.2f, {{0.0, 1.0}})));
    ASSERT_EQ(model->callSessions().size(), 1);
    const QString you = model->callSessions().first().youRecordingURL.toLocalFile();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(you).size() > 44; }));
    model->discardRecording();
}

// Starting a call ends a running call-audio test, whether the test's capture is still starting
// or already listening for the chime: the call's own capture then records the other side, and
// neither test starts while the call starts or records.
TEST_F(AppModelCallTest, StartingACallEndsTheCallAudioTest)
{
    const QString testFolder = QDir::tempPath() + "/quillmere-" + QString::number(::getuid());
    // The first pass holds the test's capture in its start; the second lets it open and listen.
    // The call has to take over from both states.
    for (const bool testStarting : {true, false}) {
        SCOPED_TRACE(testStarting ? "the test's capture is starting" : "the test is listening");
        // In the listening pass the gate is open from the beginning. The flag is declared before
        // the model, so it outlives the start function that refers to it.
        bool released = !testStarting;
        AppServices held = services();
        // Only a start with onlyThisApp set is held, looking at the flag every 20 ms. The path is
        // taken by value because the coroutine may be suspended long after its caller has gone on.
        held.startSystemAudio = [&released](SystemAudioCapture& capture, QString path,
                                            bool onlyThisApp) -> QCoro::Task<void> {
            while (onlyThisApp && !released)
                co_await QCoro::sleepFor(20ms);
            co_await capture.start(std::move(path), onlyThisApp);
        };
        auto model = makeCallModel(std::move(held));
        AudioTests& tests = model->audioTests();
        // The task is kept and not awaited yet, so the audio test is still under way when the call
        // starts. It is awaited near the end of the pass.
        auto testRun = tests.runCallAudioTest();
        // A held start gives no sign to wait for, so the test gets 100 ms to reach the gate. Once
        // it listens, holdsCaptures() tells so directly.
        if (testStarting)
            QTest::qWait(100);
        else
            ASSERT_TRUE(waitUntil([&] { return tests.holdsCaptures(); }));
        ASSERT_EQ(tests.callAudioTestResult().kind, CallAudioTestResult::Kind::running);

        model->startRecording();
        ASSERT_TRUE(model->isCaptureStarting());
        tests.startMicTest();
        EXPECT_FALSE(tests.micTestRunning()) << "no microphone test while the call starts";
        // The gate opens only after the call's start was asked for, so the old test's start
        // resumes while the call is taking over the capture.
        released = true;
        ASSERT_TRUE(waitUntil([&] { return model->isCapturing() && !model->isCaptureStarting(); }))
            << model->captureError().value_or("").toStdString();
        // A test ended by a call goes back to not run. It must not count as a failure, since
        // nothing was found out about the audio.
        EXPECT_EQ(tests.callAudioTestResult().kind, CallAudioTestResult::Kind::notRun);
        EXPECT_FALSE(tests.holdsCaptures());
        EXPECT_TRUE(QDir(testFolder).entryList({"quillmere-setup-test-*"}, QDir::Files).isEmpty());
        test::await(tests.runCallAudioTest());
        EXPECT_EQ(tests.callAudioTestResult().kind, CallAudioTestResult::Kind::notRun)
            << "no call-audio test while the call records";

        // The ended test's task runs out and leaves the call's capture alone.
        test::await(std::move(testRun));
        EXPECT_TRUE(AppModelParts::systemAudioCapture(*model).isRunning());
        ASSERT_EQ(model->callSessions().size(), 1);
        const QString them = model->callSessions().first().themRecordingURL.toLocalFile();
        // The call's file may already hold data, so growth is measured from its present size: more
        // than 16000 bytes must be added after the sound is played.
        const qint64 before = QFileInfo(them).size();
        ASSERT_TRUE(server->play("speakers", bursts(16000, 1.0, 0.3f, {{0.0, 1.0}}), 16000));
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(them).size() > before + 16000; }))
            << "the other side is recorded into the call's file";
        model->discardRecording();
    }
}

// A stop or discard pressed while system audio is still starting is carried out once it has.
TEST_F(AppModelCallTest, AStopAskedWhileStartingWaitsForTheStart)
{
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discard" : "stop");
        bool released = false;
        AppServices held = services();
        // Here each system-audio start is held, the call's own included, which keeps the call in
        // its starting state for as long as the test needs.
        held.startSystemAudio = [&released](SystemAudioCapture& capture, QString path,
                                            bool onlyThisApp) -> QCoro::Task<void> {
            while (!released)
                co_await QCoro::sleepFor(20ms);
            co_await capture.start(std::move(path), onlyThisApp);
        };
        auto model = makeCallModel(std::move(held));
        // The pipeline is replaced by one that marks the meeting done at once, so the stop case
        // checks that the meeting is handed on without running the post-call programs.
        AppModelParts::postCallProcessor(*model).setPipeline(
            [](CallSession session, QString, QString, OnDemandModelServer&,
               std::stop_token) -> QCoro::Task<std::optional<CallSession>> {
                session.status = CallSession::Status::done();
                co_return session;
            });
        model->startRecording();
        const QUuid id = *model->currentSessionID();
        // Gives the start time to get past the microphone and reach the gate, so the stop arrives
        // while system audio is pending.
        QTest::qWait(100);
        ASSERT_TRUE(model->isCaptureStarting());
        discard ? model->discardRecording() : model->processRecording();
        // The request is only noted: the call is still starting and its meeting is still listed
        // until the start has finished.
        EXPECT_TRUE(model->isCaptureStarting());
        EXPECT_TRUE(meeting(*model, id));

        released = true;
        // Once released, the start completes and the noted request is carried out in the same go,
        // so the end of the starting state must also find both captures stopped.
        ASSERT_TRUE(waitUntil([&] { return !model->isCaptureStarting(); }));
        EXPECT_FALSE(model->isCapturing());
        EXPECT_FALSE(AppModelParts::audioCapture(*model).isRunning());
        EXPECT_FALSE(AppModelParts::systemAudioCapture(*model).isRunning());
        if (discard) {
            EXPECT_FALSE(meeting(*model, id));
            EXPECT_TRUE(folderEntries(SessionRecordingStore::rootDir()).isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] {
                // The lookup comes before the status is read, so a missing meeting makes the wait
                // fail instead of crashing the test.
                return meeting(*model, id) &&
                       meeting(*model, id)->status == CallSession::Status::done();
            }));
        }
    }
}

TEST_F(AppModelCallTest, QuittingMidCallLeavesNoChildProcess)
{
    auto model = makeCallModel();
    // The answer server is brought up first, so that two child processes, it and the live server,
    // are running when the application quits.
    test::await(AppModelParts::answerModel(*model).acquire());
    startCall(*model);
    // The launch is awaited after the port is freed.
    ASSERT_TRUE(test::waitUntil(
        [&] { return AppModelParts::liveWhisperServer(*model).process() != nullptr; }));
    // The process ids are noted before quitting, because the process objects cannot be relied on
    // afterwards.
    const QList<qint64> pids = {AppModelParts::answerModel(*model).server()->process()->processId(),
                                AppModelParts::liveWhisperServer(*model).process()->processId()};
    test::quit(*model);
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(pids.begin(), pids.end(),
                            [](qint64 pid) { return ProcessInfo::isAlive(pid); });
    }));
}

// The reports of the captures, sent from another thread as the captures send them.
class CaptureReports
{
public:
    explicit CaptureReports(AppModel& model) : model_(model) {}

    // The duration is the stretch of sound the report stands for, in seconds, so a long silence
    // can be reported without waiting for it. Speech is off by default, and the talk share test
    // turns it on.
    void mic(float rms, double duration = 0.1, bool speech = false)
    {
        std::thread([&] {
            AppModelParts::audioCapture(model_).onLevel(rms, duration, speech);
        }).join();
        settle();
    }
    void system(float rms, double duration = 0.1)
    {
        std::thread([&] {
            AppModelParts::systemAudioCapture(model_).onLevel(rms, duration);
        }).join();
        settle();
    }
    void gain(float gain, float meanPeak)
    {
        std::thread([&] {
            AppModelParts::audioCapture(model_).onGainCalibrated(gain, meanPeak);
        }).join();
        settle();
    }

private:
    AppModel& model_;
};

TEST_F(AppModelCallTest, MicrophoneMeterAndSilenceFollowTheLevels)
{
    auto model = makeCallModel();
    CaptureReports reports(*model);
    QList<float> meter;
    QObject::connect(model.get(), &AppModel::currentMicLevelChanged, model.get(),
                     [&] { meter << model->currentMicLevel(); });

    // Outside a call the meter moves but silence is never counted.
    for (int i = 0; i < 12; ++i)
        reports.mic(0.0f, 1.5);
    EXPECT_FALSE(model->micSendingSilence());

    startCall(*model);
    // Drops the readings from before the call. Nothing is written to the microphone's pipe in this
    // test, so the four reports below account for the four readings.
    meter.clear();
    for (const float rms : {0.15f, 0.0f, 0.0f, 0.6f})
        reports.mic(rms);
    ASSERT_EQ(meter.size(), 4);
    // A level of 0.15 reads as 0.5. Each silent report then lets the meter fall to 0.85 of its
    // value: 0.5 to 0.425 to 0.36125. On the same scale 0.6 would read 2.0, and the meter stops at
    // 1.0.
    EXPECT_FLOAT_EQ(meter[0], 0.5f);
    EXPECT_FLOAT_EQ(meter[1], 0.425f);
    EXPECT_FLOAT_EQ(meter[2], 0.36125f);
    EXPECT_FLOAT_EQ(meter[3], 1.0f);

    // Ten reports of 1.5 s of near-silence raise the warning on the tenth; sound clears it.
    for (int i = 0; i < 9; ++i)
        reports.mic(0.0001f, 1.5);
    EXPECT_FALSE(model->micSendingSilence());
    reports.mic(0.0001f, 1.5);
    EXPECT_TRUE(model->micSendingSilence());
    // The limit lies between the two levels used here: 0.0001 counts as silence, while 0.0002 is
    // already sound, and one short report of it clears the warning.
    reports.mic(0.0002f, 0.1);
    EXPECT_FALSE(model->micSendingSilence());
    // Another 13.5 seconds stay below the limit only if the sound set the count back to zero.
    for (int i = 0; i < 9; ++i)
        reports.mic(0.0f, 1.5);
    EXPECT_FALSE(model->micSendingSilence()) << "the count started again";

    // While paused, silence does not count.
    model->pauseRecording();
    for (int i = 0; i < 12; ++i)
        reports.mic(0.0f, 1.5);
    EXPECT_FALSE(model->micSendingSilence());
    model->resumeRecording();
    // One report of 15.0 seconds is enough, so it is the duration that counts and not the number
    // of reports.
    reports.mic(0.0f, 15.0);
    EXPECT_TRUE(model->micSendingSilence());
    model->processRecording();
    EXPECT_FALSE(model->micSendingSilence()) << "cleared when the call ends";
}

TEST_F(AppModelCallTest, GainTalkShareAndCallAudioFollowTheReports)
{
    auto model = makeCallModel();
    CaptureReports reports(*model);

    // The gain decides, and it does so outside a call as well: 5.0 marks the microphone as too
    // quiet, and a later 3.0 takes that back.
    reports.gain(5.0f, 0.1f);
    EXPECT_TRUE(model->micSeemsQuiet());
    reports.gain(3.0f, 0.1f);
    EXPECT_FALSE(model->micSeemsQuiet());

    reports.system(0.5f);
    EXPECT_FALSE(model->callAudioConfirmed()) << "only during a call";

    startCall(*model);
    QSignalSpy confirmed(model.get(), &AppModel::callAudioConfirmedChanged);
    // The limit is inclusive: 0.019 does not confirm the call audio, and 0.02 does. The louder
    // report after it must not signal a second time, which the count of one checks.
    reports.system(0.019f);
    EXPECT_FALSE(model->callAudioConfirmed());
    EXPECT_FALSE(Preferences::contains("com.quillmere.callAudioConfirmed"));
    reports.system(0.02f);
    reports.system(0.3f);
    EXPECT_TRUE(model->callAudioConfirmed());
    EXPECT_EQ(confirmed.size(), 1);
    EXPECT_EQ(Preferences::boolValue("com.quillmere.callAudioConfirmed"), true);

    // Talk share: 30 s of the user against 90 s of the other side.
    EXPECT_EQ(model->micTalkFraction(), 0.5);
    reports.system(0.0f); // ends the other side's burst above
    // The reports above already counted some time for the other side. Taking it off brings the
    // total to exactly 90 seconds, so the user's share is 30 / (30 + 90) = 0.25.
    const double before = AppModelParts::talkRatioTracker(*model).systemSeconds();
    reports.mic(0.5f, 30.0, true);
    reports.system(0.5f, 90.0 - before);
    EXPECT_NEAR(model->micTalkFraction(), 0.25, 1e-9);
    model->processRecording();
    ASSERT_EQ(model->callSessions().size(), 1);
    // The share is copied to the meeting when the call ends, so it stays there after the live
    // tracker moves on.
    ASSERT_TRUE(model->callSessions()[0].finalTalkFraction);
    EXPECT_NEAR(*model->callSessions()[0].finalTalkFraction, 0.25, 1e-9);
}

TEST_F(AppModelCallTest, DeviceTroubleIsReported)
{
    auto model = makeCallModel();
    // A microphone is selected first, so that the fallback has a selection to clear.
    model->audioDevices().setSelectedInputDeviceUID(QStringLiteral("mic2"));
    Q_EMIT AppModelParts::audioCapture(*model).deviceFallback();
    ASSERT_TRUE(waitUntil([&] { return model->captureError().has_value(); }));
    EXPECT_EQ(*model->captureError(),
              "Your mic switch didn't take, so recording automatically fell back to your system "
              "default microphone.");
    EXPECT_FALSE(model->audioDevices().selectedInputDeviceUID());

    // During a call: a start clears the last message.
    startCall(*model);
    EXPECT_FALSE(model->captureError());
    // The signals are emitted by hand, which tests the model's answer to each without having to
    // break a real device.
    Q_EMIT AppModelParts::audioCapture(*model).switchFailed();
    ASSERT_TRUE(waitUntil([&] { return model->captureError().has_value(); }));
    EXPECT_EQ(*model->captureError(),
              "Lost microphone input after switching devices, and automatic recovery couldn't "
              "restore it. The rest of this call may be missing your audio. Check your "
              "microphone.");
    Q_EMIT AppModelParts::audioCapture(*model).microphoneLost();
    // The earlier message is still set, so waiting for any message would end at once; the wait has
    // to look for the new text.
    ASSERT_TRUE(waitUntil([&] {
        return model->captureError() ==
               "The microphone was lost, so recording your side of the call stopped.";
    }));

    // A server back without an output: the call-audio message says the output is missing.
    Q_EMIT AppModelParts::systemAudioCapture(*model).outputMissing();
    ASSERT_TRUE(waitUntil([&] {
        return model->captureError() == "Couldn't find a sound output to capture call audio from.";
    }));

    // A discarded call leaves the message alone.
    model->discardRecording();
    // Only the next start clears the message, so the user can still read it after the call is
    // gone.
    EXPECT_TRUE(model->captureError());
}

// The sound server dies mid-call and does not come back: the call says so, and keeps what both
// sides recorded until then.
TEST_F(AppModelCallTest, ASoundServerLostForGoodIsReported)
{
    // The test kills this server, so it must not be the shared one.
    auto ownServer = test::startSoundServer();
    ownServer->makeCurrent();
    auto model = makeCallModel();
    // Set before the call starts, so that both captures give up on the dead server within the time
    // the test waits.
    AppModelParts::audioCapture(*model).setReconnectTiming(50ms, 300ms);
    AppModelParts::systemAudioCapture(*model).setReconnectTiming(50ms, 300ms);
    startCall(*model);
    // A copy, so the file paths stay usable whatever happens to the model's list.
    const CallSession call = model->callSessions().last();
    const QString you = call.youRecordingURL.toLocalFile();
    const QString them = call.themRecordingURL.toLocalFile();
    FifoWriter mic(ownServer->path("mic.fifo"));
    ASSERT_TRUE(mic.write(silence(48000, 0.5)));
    ASSERT_TRUE(waitUntil([&] {
        // The 24000 samples are the half second just written at 48000. The other side only needs
        // to hold something, so that both files have content to lose.
        return test::readWav(you).samples.size() >= 24000 && !test::readWav(them).samples.empty();
    }));

    ownServer->kill();
    ASSERT_TRUE(waitUntil([&] { return model->captureError().has_value(); }));
    EXPECT_EQ(*model->captureError(), "The sound server was lost, so recording stopped.");
    // Losing the server does not end the call. It stays open until the user stops or discards it.
    EXPECT_TRUE(model->isCapturing());
    // What was recorded stays, and the time away goes on after it as silence as it passes.
    EXPECT_GE(test::readWav(you).samples.size(), 24000u);
    EXPECT_FALSE(test::readWav(them).samples.empty());
    model->discardRecording();
}

// Markers count recorded time: now, less the recording's start, less the earlier pauses.
TEST_F(AppModelCallTest, MarkersLeaveEarlierPausesOut)
{
    auto model = makeCallModel();
    // Fixes the model's clock, so the times below move only when the test moves them.
    setNow(QDateTime::currentDateTime());
    startCall(*model);
    const QUuid id = *model->currentSessionID();
    // Markers count from the capture's own start, which need not equal the fixed time above, so
    // the later times are set relative to it.
    const QDateTime start = *AppModelParts::audioCapture(*model).recordingStartedAt();

    setNow(start.addSecs(10));
    model->pauseRecording();
    setNow(start.addSecs(14));
    model->resumeRecording();
    setNow(start.addSecs(20));
    model->pauseRecording();
    setNow(start.addSecs(21));
    model->resumeRecording();
    setNow(start.addSecs(30));
    model->switchMicDevice(QStringLiteral("mic2"));
    const CallSession& session = *meeting(*model, id);
    ASSERT_EQ(session.pauseMarkers.size(), 2);
    EXPECT_NEAR(session.pauseMarkers[0], 10.0, 1e-6);
    // The second pause comes at 20 seconds, less the 4 paused from 10 to 14, which gives 16. With
    // the pause from 20 to 21 the total is 5, so the switch at 30 is marked at 25.
    EXPECT_NEAR(session.pauseMarkers[1], 16.0, 1e-6);
    EXPECT_NEAR(session.totalPausedDuration, 5.0, 1e-6);
    ASSERT_EQ(session.deviceSwitchMarkers.size(), 1);
    EXPECT_NEAR(session.deviceSwitchMarkers[0], 25.0, 1e-6);

    // Starting again is refused while recording; preparing a meeting changes nothing then.
    model->setLiveNotes("kept");
    model->prepareNewMeeting();
    EXPECT_EQ(model->liveNotes(), "kept");
    EXPECT_TRUE(model->isCapturing());

    // Stopping while paused hands the meeting on paused, the last pause not added.
    setNow(start.addSecs(40));
    model->pauseRecording();
    setNow(start.addSecs(50));
    model->processRecording();
    EXPECT_TRUE(meeting(*model, id)->pausedAt);
    // The last pause ran from 40 to 50 and was never resumed, so its ten seconds are missing from
    // the total, and pausedAt still tells when it began.
    EXPECT_NEAR(meeting(*model, id)->totalPausedDuration, 5.0, 1e-6);
}

TEST_F(AppModelCallTest, LanguagesDefaultToEnglishOnlyWhenItIsTheOnlyOne)
{
    for (const bool englishOnly : {true, false}) {
        SCOPED_TRACE(englishOnly);
        // With two languages selected neither side can be assumed to speak English, so both are
        // left unset.
        CallLanguages::setSelected(englishOnly ? QStringList{"en"} : QStringList{"en", "sv"});
        auto model = makeCallModel();
        startCall(*model);
        model->processRecording();
        ASSERT_EQ(model->callSessions().size(), 1);
        const auto expected = englishOnly ? std::optional<QString>("en") : std::nullopt;
        EXPECT_EQ(model->callSessions()[0].youLanguage, expected);
        EXPECT_EQ(model->callSessions()[0].themLanguage, expected);
        // Without any speech the share is left unset, so a silent call is not shown as an even
        // split.
        EXPECT_FALSE(model->callSessions()[0].finalTalkFraction) << "nobody spoke";
        // Removes the stored meeting, since the next pass would otherwise load it and find more
        // than the one meeting it expects.
        QDir(AppPaths::root()).removeRecursively();
    }
}

// The device lists and the output switch while the sound server hangs: the window stays live,
// and each answer, empty or refused, comes within the limit.
TEST_F(AppModelCallTest, DeviceQuestionsToAHungServerKeepTheWindowLive)
{
    PulseTestServer hung({test::pipeSource(QStringLiteral("mic"))});
    ASSERT_TRUE(hung.isRunning());
    hung.makeCurrent();
    ASSERT_TRUE(hung.hang());
    auto model = makeCallModel();
    AudioDevices& devices = model->audioDevices();
    devices.setServerLimit(500ms);
    test::MainThreadStallMeter stalls;
    stalls.start();
    QElapsedTimer asking;
    asking.start();
    // The three questions are asked before any is awaited, so they are all pending on the hung
    // server together.
    auto inputs = devices.refreshInputDevices();
    auto outputs = devices.refreshOutputDevices();
    auto output = devices.switchOutputDevice(QStringLiteral("speakers"));
    test::await(std::move(inputs));
    test::await(std::move(outputs));
    test::await(std::move(output));
    stalls.stop();
    std::cout << "longest main-thread stall while devices are asked of a hung server: "
              << stalls.longestMs() << " ms\n";
    EXPECT_LT(stalls.longestMs(), 100);
    // The bound is 3500 ms: three limits of 500 ms, should the questions be answered one after
    // another, and two seconds of slack for a loaded machine.
    EXPECT_LT(asking.elapsed(), 3 * 500 + 2000);
    EXPECT_TRUE(devices.availableInputDevices().isEmpty());
    EXPECT_TRUE(devices.availableOutputDevices().isEmpty());
    EXPECT_EQ(model->captureError(), QStringLiteral("Couldn't switch audio output."));
}

TEST_F(AppModelCallTest, OutputDevicesFollowTheSoundServer)
{
    // A second output is added to the shared server, so there is something to switch to and later
    // to take away.
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=headset",
                               "sink_properties=device.description=Headset"}));
    auto model = makeCallModel();
    test::await(model->audioDevices().refreshOutputDevices());
    QStringList uids;
    for (const AudioOutputDevice& device : model->audioDevices().availableOutputDevices())
        uids << device.uid;
    EXPECT_TRUE(uids.contains("speakers") && uids.contains("headset"))
        << uids.join(',').toStdString();
    EXPECT_EQ(model->audioDevices().selectedOutputDeviceUID(), QStringLiteral("speakers"))
        << "the default";

    // Switching changes the model's selection and the server's own default output alike, so both
    // are checked.
    test::await(model->audioDevices().switchOutputDevice(QStringLiteral("headset")));
    EXPECT_EQ(model->audioDevices().selectedOutputDeviceUID(), QStringLiteral("headset"));
    EXPECT_EQ(server->pactl({"get-default-sink"}).value_or("").trimmed(), "headset");
    EXPECT_FALSE(model->captureError());

    test::await(model->audioDevices().switchOutputDevice(QStringLiteral("gone")));
    EXPECT_EQ(model->captureError(), QStringLiteral("Couldn't switch audio output."));
    // A failed switch leaves the earlier selection as it was.
    EXPECT_EQ(model->audioDevices().selectedOutputDeviceUID(), QStringLiteral("headset"));

    // A vanished output is forgotten; the default is taken at the next refresh.
    ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
    const auto modules = server->pactl({"list", "short", "modules"}).value_or("");
    for (const QString& line : modules.split('\n')) {
        // The short listing has one module per line with tabs between the columns, and the first
        // column is the number that unload-module takes.
        if (line.contains("sink_name=headset"))
            server->pactl({"unload-module", line.section('\t', 0, 0)});
    }
    // It takes two refreshes: the first finds the selected output gone and clears the selection,
    // and the second, with nothing selected, takes the server's default.
    test::await(model->audioDevices().refreshOutputDevices());
    EXPECT_FALSE(model->audioDevices().selectedOutputDeviceUID());
    test::await(model->audioDevices().refreshOutputDevices());
    EXPECT_EQ(model->audioDevices().selectedOutputDeviceUID(), QStringLiteral("speakers"));

    // Passing no output clears the selection and leaves the server's default alone.
    test::await(model->audioDevices().switchOutputDevice(std::nullopt));
    EXPECT_FALSE(model->audioDevices().selectedOutputDeviceUID());
    EXPECT_EQ(server->pactl({"get-default-sink"}).value_or("").trimmed(), "speakers");
}

namespace {

// The processes running one of this test's copies of an auxiliary program.
QList<qint64> runningStandins(const QString& program)
{
    QList<qint64> pids;
    // The path is resolved through symbolic links, because the path the system gives for a running
    // process is resolved too and the two are compared as text.
    const QString path = QDir(BundledRuntime::programPath(program)).canonicalPath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Entries of /proc that are not numbers are no processes and are passed over. A process
        // may also end after the listing, so it is checked again here.
        if (number && ProcessInfo::isAlive(pid) && ProcessInfo::executablePath(pid) == path)
            pids << pid;
    }
    return pids;
}

} // namespace

// Run only in the fresh process of the test below: records a call and dies mid-call.
TEST_F(AppModelCallTest, CallCutShortByAKill)
{
    // In an ordinary run this test would kill the whole test program, so it runs only when the
    // test below starts it in a process of its own.
    if (!test::isFreshProcess())
        GTEST_SKIP() << "part of KillingTheAppMidCallRecoversTheCall";
    auto model = makeCallModel();
    startCall(*model);
    const QString you = model->callSessions().last().youRecordingURL.toLocalFile();
    // The shared server pointer is null in this process, so the parent passes the pipe's path
    // through the environment.
    FifoWriter mic(qEnvironmentVariable("QUILLMERE_TEST_MIC_FIFO"));
    ASSERT_TRUE(mic.write(bursts(48000, 2.0, 0.3f, {{0.2, 1.8}})));
    // Waits until more than 192000 bytes are on disk, so the killed call leaves a recording worth
    // recovering.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(you).size() > 48000 * 4; }));
    // The live server is launched once its port is free: die only after that.
    ASSERT_TRUE(
        waitUntil([&] { return AppModelParts::liveWhisperServer(*model).process() != nullptr; }));
    ::kill(::getpid(), SIGKILL);
}

TEST_F(AppModelCallTest, KillingTheAppMidCallRecoversTheCall)
{
    // The fresh process must not run this test, or it would start further processes in turn.
    if (test::isFreshProcess())
        GTEST_SKIP();
    // The killed run's children come to this process, where the next start-up looks for them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Orphans normally pass to the system's first process, but here they come to this one. The
    // store is told so, or it would not take the left-over server for an orphan.
    SessionRecordingStore::setAdoptiveParentsForTesting([] { return QList<qint64>{::getpid()}; });
    qputenv("QUILLMERE_TEST_MIC_FIFO", QFile::encodeName(fifo("mic1")));
    QString output;
    QElapsedTimer clock;
    clock.start();
    // A process ended by a signal has no exit code of its own, and the helper reports it as -1.
    // The time check below tells the kill apart from a run that was stopped for taking too long.
    EXPECT_EQ(test::runInFreshProcess("AppModelCallTest.CallCutShortByAKill", &output), -1)
        << output.toStdString();
    EXPECT_LT(clock.elapsed(), 30000) << "killed, not timed out:\n" << output.toStdString();
    EXPECT_FALSE(runningStandins("whisper-server").isEmpty()) << "left behind by the kill";

    // Building the model is the next start-up: it finds the unfinished recording, lists it as a
    // recovered meeting and stops the server left behind.
    auto model = makeCallModel();
    ASSERT_EQ(model->callSessions().size(), 1);
    const QUuid id = model->callSessions()[0].id;
    EXPECT_TRUE(model->callSessions()[0].title.startsWith(QString::fromUtf8("Recovered call — ")));
    EXPECT_TRUE(waitUntil([] { return runningStandins("whisper-server").isEmpty(); }))
        << "the orphaned live server is stopped";
    // The recovered recording goes through the same post-call processing as an ordinary call, and
    // its files are removed at the end in the same way.
    ASSERT_TRUE(waitUntil(
        [&] { return meeting(*model, id)->status == CallSession::Status::done(); }, 60000));
    EXPECT_TRUE(QDir(SessionRecordingStore::rootDir()).isEmpty());
}
