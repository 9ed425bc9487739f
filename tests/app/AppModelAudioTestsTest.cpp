// The application model's audio tests against a private sound server: the microphone test on a
// pipe source, the chime, and the call-audio test hearing this application's own playback.

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/AudioTests.h"

#include "app/AppModelTestSupport.h"
#include "audio/AudioCapture.h"
#include "platform/Preferences.h"
#include "platform/StoppableSleep.h"
#include "platform/UserFacingError.h"

#include "support/Await.h"
#include "support/PulseTestServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

using namespace quillmere;
using test::FifoWriter;
using test::PulseTestServer;
using test::waitUntil;

namespace {

// An audio file held in memory. The samples of the channels are interleaved, so there are frames
// times channels of them.
struct Sound
{
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;
};

// Samples come back as floats whatever the file stores. A file that cannot be opened gives an
// empty Sound, so a test fails on a rate of 0 or a sample count instead of crashing.
Sound readSound(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    // The vector gets its full size first, because the read below fills existing memory. That call
    // counts frames, not samples: 10 stereo frames fill 20 floats.
    Sound sound{info.samplerate, info.channels, info.format,
                std::vector<float>(size_t(info.frames) * size_t(info.channels))};
    sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

// A mono 300 Hz sine at 48000 samples a second, the rate the sound servers here are started with.
// One cycle takes 160 samples, and tone(1.0, 0.3f) gives 48000 of them.
std::vector<float> tone(double seconds, float amplitude)
{
    std::vector<float> samples(size_t(seconds * 48000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * 300.0 * double(i) / 48000));
    return samples;
}

// The folder the tests expect the application to use, worked out separately from it: for user 1000
// and a temporary folder of /tmp it is /tmp/quillmere-1000.
QString privateFolder()
{
    return QDir::tempPath() + "/quillmere-" + QString::number(::getuid());
}

// Lists the test recordings alone. The chime's name does not fit the pattern, so an empty list
// means the recordings are gone whether or not a chime is there.
QStringList testFiles()
{
    return QDir(privateFolder()).entryList({"quillmere-setup-test-*"}, QDir::Files);
}

// A wait that ends only with its stop; `waiting` counts the waits not ended.
QCoro::Task<void> sleepUntilStopped(int& waiting, std::stop_token stop)
{
    // A QCoro task runs at once up to its first suspension, so the count is already up when the
    // call returns. The counter is held by reference and must outlive the coroutine.
    ++waiting;
    StoppableSleep pause(std::chrono::hours(1), std::move(stop));
    co_await pause;
    --waiting;
}

} // namespace

// Shares one private sound server among the tests of the suite, which saves starting it each time.
// Tests that kill or freeze a server start their own, so the shared one stays usable.
class AppModelAudioTestsTest : public test::AppModelFixture
{
protected:
    static void SetUpTestSuite() { server = test::startSoundServer({.rate = 48000}); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        test::AppModelFixture::SetUp();
        // A test with its own server made that one current, so the shared one has to be chosen
        // again before each test.
        server->makeCurrent();
        // Removes the chime as well, so that each test starts without one and sees it being made.
        QDir(privateFolder()).removeRecursively();
    }

    // Made and released by the suite's hooks rather than by static destruction, so the server ends
    // before the program does.
    static inline std::unique_ptr<PulseTestServer> server;
};

// Compares the chime file with the formula of its sound. It has two notes of 0.6 s each: 1.2 s at
// 44100 samples a second make 52920 samples, and the second note begins at sample 26460.
TEST_F(AppModelAudioTestsTest, TheChimeIsTwoFadingNotes)
{
    const auto url = AudioTests::testToneURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(QFileInfo(*url).fileName(), "quillmere-test-chime.wav");
    EXPECT_EQ(QFileInfo(*url).absolutePath(), privateFolder());
    struct stat folder
    {
    };
    // lstat does not follow links, so the mode read here is that of the entry itself.
    ASSERT_EQ(::lstat(QFile::encodeName(privateFolder()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const Sound chime = readSound(*url);
    EXPECT_EQ(chime.rate, 44100);
    EXPECT_EQ(chime.channels, 1);
    EXPECT_EQ(chime.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    ASSERT_EQ(chime.samples.size(), 52920u);
    EXPECT_EQ(chime.samples[0], 0.0f);
    // The second note rises from zero over 0.02 s, so its very first sample is still 0.
    EXPECT_NEAR(chime.samples[26460], 0.0f, 1e-6) << "the sample at 0.6 s";
    float peak = 0;
    for (const float s : chime.samples)
        peak = std::max(peak, std::abs(s));
    // A note rises for 0.02 s while it already fades over 0.6 s, so its envelope is highest at
    // 0.02 s: 0.35 * (1 - 0.02 / 0.6) = 0.33833. No sample may pass that, and the next check wants
    // one to come close.
    EXPECT_LE(peak, 0.35f * (1 - 0.02f / 0.6f) + 1e-6f);
    EXPECT_NEAR(peak, 0.33833f, 0.0005f);
    // One sample before its end the first note has 1/26460 of its fade left, far below the limit.
    EXPECT_LT(std::abs(chime.samples[26459]), 0.001f) << "the first note has faded";
    EXPECT_LT(std::abs(chime.samples.back()), 0.001f) << "the second note has faded";
    // A sample of the second note follows the formula on the total time.
    const double t = 30000.0 / 44100;
    // Here t is 0.68027 s, so the second note is 0.08027 s old: its rise is complete (capped at
    // 1), the fade stands at 0.8662 and the amplitude at about 0.303.
    EXPECT_NEAR(chime.samples[30000],
                std::sin(2 * std::numbers::pi * 880 * t) * std::min((t - 0.6) / 0.02, 1.0) *
                    (1 - (t - 0.6) / 0.6) * 0.35,
                1e-6);
}

// Goes through the states the chime's name can be in: a file made earlier, which is kept, no file,
// and a symbolic link, which must give way to a real file.
TEST_F(AppModelAudioTestsTest, TheChimeIsReusedOnlyWhenItIsTheUsersOwnFile)
{
    const QString chime = *AudioTests::testToneURL();
    struct stat first
    {
    };
    ::lstat(QFile::encodeName(chime).constData(), &first);
    EXPECT_EQ(AudioTests::testToneURL(), chime);
    struct stat again
    {
    };
    ::lstat(QFile::encodeName(chime).constData(), &again);
    // The inode number identifies the file behind the name. A new file renamed over the old one
    // would have another number, although path and content were the same.
    EXPECT_EQ(first.st_ino, again.st_ino) << "reused, not written again";

    QFile::remove(chime);
    EXPECT_EQ(AudioTests::testToneURL(), chime);
    EXPECT_EQ(readSound(chime).samples.size(), 52920u);

    // A link planted under the chime's name is replaced, and what it points at is untouched.
    const QString victim = test::testRoot() + "/victim.txt";
    test::writeFile(victim, "keep me");
    QFile::remove(chime);
    // Writing to the chime's path without care would follow this link and overwrite the victim,
    // which the content check at the end would show.
    ASSERT_TRUE(QFile::link(victim, chime));
    EXPECT_EQ(AudioTests::testToneURL(), chime);
    EXPECT_FALSE(QFileInfo(chime).isSymLink());
    EXPECT_EQ(readSound(chime).samples.size(), 52920u);
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

// Covers a folder that is refused and one that is put right. A link in the folder's place leaves
// no directory to use, while a real folder of the user's own with too wide a mode is tightened and
// then used.
TEST_F(AppModelAudioTestsTest, AFolderThatIsNotTheUsersOwnIsNeverUsed)
{
    // Someone made the folder's name a link to a place of their choosing.
    const QString elsewhere = test::testRoot() + "/elsewhere";
    QDir().mkpath(elsewhere);
    // Works only because SetUp removed the folder: a link cannot be made over an existing name.
    ASSERT_TRUE(QFile::link(elsewhere, privateFolder()));
    EXPECT_FALSE(AudioTests::audioTestDirectory());
    EXPECT_FALSE(AudioTests::testToneURL());
    auto model = makeModel();
    // The refusal has to reach the user, too: the test does not start, and the model carries a
    // message.
    model->audioTests().startMicTest();
    EXPECT_FALSE(model->audioTests().micTestRunning());
    EXPECT_TRUE(model->captureError().value_or("").startsWith("Couldn't start the microphone: "));
    // Nothing was written through the link, neither a chime nor a recording.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // Removes the link and not the folder it points to, so that a real folder can take the name
    // below.
    QFile::remove(privateFolder());

    // A folder open to others is closed before use.
    QDir().mkpath(privateFolder());
    // The mode is now 0707, with full access for the owner and for others; the check below expects
    // 0700.
    QFile::setPermissions(privateFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther);
    EXPECT_EQ(AudioTests::audioTestDirectory(), privateFolder());
    struct stat folder
    {
    };
    ::lstat(QFile::encodeName(privateFolder()).constData(), &folder);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// The leftovers are laid out before the model exists, because the sweep is part of its start. The
// checks follow without a wait, so the sweep must be done when makeModel() returns. The notes file
// shows that it goes by name and does not empty the folder.
TEST_F(AppModelAudioTestsTest, StartUpSweepsTestRecordingsAndKeepsTheChime)
{
    const QString chime = *AudioTests::testToneURL();
    test::writeFile(privateFolder() + "/quillmere-setup-test-OLD.wav", "old");
    test::writeFile(privateFolder() + "/notes.txt", "mine");
    auto model = makeModel();
    EXPECT_TRUE(testFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(chime));
    EXPECT_TRUE(QFile::exists(privateFolder() + "/notes.txt"));
}

// A sound server lost during the microphone test is the test's trouble, not a call's: the
// call's message stays empty.
TEST_F(AppModelAudioTestsTest, ALossDuringTheMicrophoneTestLeavesTheCallMessageAlone)
{
    // This test kills its server, so it must not use the one the suite shares.
    auto ownServer = test::startSoundServer({.rate = 48000});
    ownServer->makeCurrent();
    auto model = makeModel();
    // Short times let the capture give up soon, well within the 5 seconds allowed for serverLost
    // below.
    AppModelParts::audioCapture(*model).setReconnectTiming(std::chrono::milliseconds(50),
                                                           std::chrono::milliseconds(300));
    QSignalSpy lost(&AppModelParts::audioCapture(*model), &AudioCapture::serverLost);
    model->audioTests().startMicTest();
    ASSERT_TRUE(model->audioTests().micTestRunning())
        << model->captureError().value_or("").toStdString();
    // The server is killed only once the capture runs, so that the test meets a loss in
    // mid-recording and not a failed start.
    ASSERT_TRUE(waitUntil([&] { return AppModelParts::audioCapture(*model).isRunning(); }));
    ownServer->kill();
    ASSERT_TRUE(waitUntil([&] { return lost.count() == 1; }, 5000));
    // The next check is for something that must not appear, which gives no event to wait for. The
    // extra 100 ms let a late message arrive.
    QTest::qWait(100);
    EXPECT_FALSE(model->captureError()) << model->captureError().value_or("").toStdString();
    model->audioTests().stopMicTest();
}

// Follows one microphone test from silence through sound to its stop, then starts another to see
// that nothing carries over.
TEST_F(AppModelAudioTestsTest, MicTestReportsSilenceAndKeepsItsOutcomeWhenStopped)
{
    auto model = makeModel();
    // Nothing arrives from the microphone yet.
    FifoWriter mic(server->path("mic.fifo"));
    model->audioTests().startMicTest();
    ASSERT_TRUE(model->audioTests().micTestRunning())
        << model->captureError().value_or("").toStdString();
    ASSERT_TRUE(waitUntil([&] { return AppModelParts::audioCapture(*model).isRunning(); }));
    EXPECT_EQ(testFiles().size(), 1);
    // Silence is reported only after a delay, so a fresh test must not claim it yet. The delay is
    // 3 seconds, and the wait below allows 6.
    EXPECT_FALSE(model->audioTests().micTestSilent());
    ASSERT_TRUE(waitUntil([&] { return model->audioTests().micTestSilent(); }, 6000));

    // Sound clears it at once and moves the meter.
    ASSERT_TRUE(mic.write(tone(1.0, 0.3f)));
    ASSERT_TRUE(waitUntil([&] { return !model->audioTests().micTestSilent(); }, 5000));
    EXPECT_GT(model->currentMicLevel(), 0.0f);

    model->audioTests().startMicTest(); // already running: nothing happens
    EXPECT_FALSE(model->audioTests().micTestSilent());

    model->audioTests().stopMicTest();
    EXPECT_FALSE(model->audioTests().micTestRunning());
    // Checked without turning the event loop, so the stop itself must reset the meter and delete
    // the recording.
    EXPECT_EQ(model->currentMicLevel(), 0.0f);
    EXPECT_TRUE(testFiles().isEmpty()) << "the recording is deleted";

    // The next start clears the outcome.
    model->audioTests().startMicTest();
    EXPECT_FALSE(model->audioTests().micTestSilent());
    EXPECT_FALSE(model->audioTests().micTestHeardSpeech());
    model->audioTests().stopMicTest();
}

// Each start has its own 3-second silence check: the check of a run that was stopped never
// warns the run started after it early.
TEST_F(AppModelAudioTestsTest, ASilenceCheckBelongsToItsOwnRun)
{
    // The waits of the checks, each ended when the test says.
    std::vector<std::unique_ptr<QTimer>> waits;
    size_t waitsEnded = 0;
    // Starts the timer of check i, which fires on the next turn of the event loop, and waits until
    // that check has passed its wait. The count is compared with i + 1, so the checks must be
    // ended in order, 0 before 1.
    const auto endWait = [&](size_t i) {
        waits[i]->start(0);
        return waitUntil([&] { return waitsEnded == i + 1; });
    };
    auto model = makeModel();
    AudioTests& tests = model->audioTests();
    tests.setSleep([&waits, &waitsEnded](std::chrono::milliseconds delay,
                                         std::stop_token stop) -> QCoro::Task<void> {
        EXPECT_EQ(delay, std::chrono::milliseconds(3000));
        // The plain pointer stays good when the vector grows: that moves the unique_ptr, not the
        // timer. The timer is not started here, so the wait lasts until endWait() or a stop.
        QTimer* wait = waits.emplace_back(std::make_unique<QTimer>()).get();
        wait->setSingleShot(true);
        StoppableSignal timeout(wait, &QTimer::timeout, std::move(stop));
        co_await timeout;
        ++waitsEnded;
    });
    FifoWriter mic(server->path("mic.fifo")); // nothing arrives

    tests.startMicTest();
    ASSERT_TRUE(tests.micTestRunning()) << model->captureError().value_or("").toStdString();
    tests.stopMicTest();
    tests.startMicTest();
    ASSERT_TRUE(tests.micTestRunning());
    // Two waits are open now, as stopping the first run did not end its check. That leftover is
    // what the test is about.
    ASSERT_EQ(waits.size(), 2u);

    // The first run's check comes due while the second run is recording silence. Were it to look
    // only at whether a test is running, it would warn here.
    ASSERT_TRUE(endWait(0));
    EXPECT_FALSE(tests.micTestSilent()) << "the stopped run's check";
    ASSERT_TRUE(endWait(1));
    EXPECT_TRUE(tests.micTestSilent()) << "the running one's own check";
    tests.stopMicTest();
}

// A silence check still waiting when the tests go, running or stopped, ends with them rather
// than wait for an event loop that may never run again (at exit).
TEST_F(AppModelAudioTestsTest, ASilenceCheckEndsWithItsTests)
{
    // Both states count, because a stopped test still leaves its check waiting.
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "the test stopped" : "the test running");
        int waiting = 0;
        auto model = makeModel();
        model->audioTests().setSleep([&waiting](std::chrono::milliseconds, std::stop_token stop) {
            return sleepUntilStopped(waiting, std::move(stop));
        });
        FifoWriter mic(server->path("mic.fifo")); // nothing arrives
        model->audioTests().startMicTest();
        ASSERT_TRUE(model->audioTests().micTestRunning())
            << model->captureError().value_or("").toStdString();
        if (stopped)
            model->audioTests().stopMicTest();
        ASSERT_EQ(waiting, 1);

        // No event loop turns between this and the next line, so the wait must end while the model
        // is being destroyed.
        model.reset();
        EXPECT_EQ(waiting, 0) << "the check still waits";
    }
}

// On a sound server that has stopped (a wedged one), a chime that replaces another, and the end of
// the tests, never wait in the window for the connection the chime's player still waits on.
TEST_F(AppModelAudioTestsTest, TheChimeNeverHoldsTheWindowOnAStoppedServer)
{
    // A server of its own, since this one is frozen and the shared one must keep answering.
    auto ownServer = test::startSoundServer({.rate = 48000});
    ownServer->makeCurrent();
    auto model = makeModel();
    // Frozen after the model is made, so the times below cover the chime's players and the model's
    // end, not its start.
    ASSERT_TRUE(ownServer->freeze());
    model->audioTests().playTestSound();
    QElapsedTimer held;
    held.start();
    model->audioTests().playTestSound(); // the first one's player goes
    // The limit of one second applies to the call itself, which blocks the window's thread for as
    // long as it takes.
    EXPECT_LT(held.elapsed(), 1000);
    held.restart();
    model.reset(); // and the second's
    EXPECT_LT(held.elapsed(), 1000);
    ownServer->thaw();
}

// Runs the whole call-audio test: the chime is played to the sound server, captured again and
// recognised. Success is kept both in the model and in the preferences.
TEST_F(AppModelAudioTestsTest, CallAudioTestHearsTheChimeAndRemembersIt)
{
    auto model = makeModel();
    ASSERT_FALSE(model->callAudioConfirmed());
    EXPECT_EQ(model->audioTests().callAudioTestResult().kind, CallAudioTestResult::Kind::notRun);

    // The task runs up to its first suspension before this returns, so the result already says
    // running. It is kept and awaited further down.
    auto running = model->audioTests().runCallAudioTest();
    EXPECT_EQ(model->audioTests().callAudioTestResult().kind, CallAudioTestResult::Kind::running);
    // This await comes back while the first run is still going, which the unchanged result shows.
    test::await(model->audioTests().runCallAudioTest()); // a second one while running does nothing
    EXPECT_EQ(model->audioTests().callAudioTestResult().kind, CallAudioTestResult::Kind::running);
    test::await(std::move(running));

    EXPECT_EQ(model->audioTests().callAudioTestResult().kind, CallAudioTestResult::Kind::heard);
    EXPECT_TRUE(model->callAudioConfirmed());
    EXPECT_EQ(Preferences::boolValue(QLatin1String(AppModel::callAudioConfirmedKey)), true);
    EXPECT_TRUE(testFiles().isEmpty());
}

// Relies on the chime being reused when it is the user's own file: a silent one laid out
// beforehand is played instead of the real sound. The test then runs to its end without an error
// and has to report silence, not failure.
TEST_F(AppModelAudioTestsTest, CallAudioTestOfASilentChimeHearsNothing)
{
    // The user's own chime file holds only silence.
    QDir().mkpath(privateFolder());
    ::chmod(QFile::encodeName(privateFolder()).constData(), 0700);
    // One channel at 44100 samples a second; the frame count stays 0, as the library counts the
    // frames written. The 44100 zeros below make one second.
    SF_INFO info{0, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0};
    SNDFILE* file =
        sf_open(QFile::encodeName(privateFolder() + "/quillmere-test-chime.wav"), SFM_WRITE, &info);
    ASSERT_TRUE(file);
    const std::vector<float> silence(44100, 0.0f);
    sf_writef_float(file, silence.data(), sf_count_t(silence.size()));
    // Closing completes the file's header, so it must come before the model reads the file.
    sf_close(file);

    auto model = makeModel();
    test::await(model->audioTests().runCallAudioTest());
    EXPECT_EQ(model->audioTests().callAudioTestResult().kind, CallAudioTestResult::Kind::silent);
    EXPECT_FALSE(model->callAudioConfirmed());
    EXPECT_TRUE(testFiles().isEmpty());
}

// Lets the start of the system audio capture fail and checks what the user is shown: the error's
// own sentence when it has one, else a general one.
TEST_F(AppModelAudioTestsTest, CallAudioTestThatCannotStartSaysWhy)
{
    const struct
    {
        const char* why;
        QString thrown;
        QString shown;
    } cases[] = {
        {"a capture error with its sentence", "Couldn't set up the audio test.",
         "Couldn't set up the audio test."},
        {"an error without one", "", "Couldn't start call-audio capture."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AppServices services = this->services();
        // Filled in by the fake capture, because the name of the recording is chosen inside the
        // test run and not known here.
        QString path;
        services.startSystemAudio = [&, thrown = c.thrown](SystemAudioCapture&, QString recording,
                                                           bool onlyThisApp) -> QCoro::Task<void> {
            path = recording;
            EXPECT_TRUE(onlyThisApp);
            // Leaves a file behind as a capture that broke off would, so that the deletion checked
            // below has something to delete.
            test::writeFile(recording, "partial");
            // The co_return after this is never reached but makes the lambda a coroutine. The
            // error therefore travels in the task and appears where it is awaited, not at the
            // call.
            throw UserFacingError(thrown);
            co_return;
        };
        auto model = makeModel(std::move(services));
        test::await(model->audioTests().runCallAudioTest());
        EXPECT_EQ(model->audioTests().callAudioTestResult(), CallAudioTestResult::failed(c.shown));
        EXPECT_FALSE(QFile::exists(path)) << "the test recording is deleted";
        EXPECT_FALSE(model->callAudioConfirmed());
    }
}
