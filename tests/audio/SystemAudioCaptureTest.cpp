#include "audio/SystemAudioCapture.h"
#include "platform/PulseLoop.h"
#include "platform/PulsePlaybackStream.h"

#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/MainThreadStallMeter.h"
#include "support/PulseTestServer.h"
#include "support/TestEnvironment.h"
#include "support/WavFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <iostream>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>

using namespace quillmere;
using quillmere::test::await;
using quillmere::test::expectAHungServerNeverStalls;
using quillmere::test::nullSink;
using quillmere::test::PulseTestServer;
using quillmere::test::readWav;
using quillmere::test::serverRate;
using quillmere::test::waitUntil;
using Kind = SystemAudioCapture::SystemCaptureError::Kind;

namespace {

std::vector<float> tone(double seconds, int rate, float amplitude)
{
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 *
                                                             static_cast<double>(i) / rate));
    return samples;
}

QString recordingPath(const char* name)
{
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(name);
}

// A capture whose callbacks keep count and the loudest level, from the capture thread.
struct Listener
{
    Listener()
    {
        capture.onLevel = [this](float rms, double duration) {
            std::lock_guard lock(mutex);
            // Buffers can be short: the level of a sound is their energy over the time it lasts.
            if (rms > 0.1f) {
                energy += static_cast<double>(rms) * rms * duration;
                loudSeconds += duration;
            }
            seconds += duration;
            ++levels;
        };
        capture.onBuffer = [this](const PcmBuffer& buffer, float) {
            if (buffer.sampleRate == 16000.0 && buffer.frameCount() > 0)
                ++buffers;
        };
        QObject::connect(&capture, &SystemAudioCapture::serverLost, [this] { ++serverLosses; });
        QObject::connect(&capture, &SystemAudioCapture::outputMissing,
                         [this] { ++outputsMissing; });
        capture.setReconnectTiming(std::chrono::milliseconds(50), std::chrono::milliseconds(300));
    }
    bool waitForBuffers(int more)
    {
        const int target = buffers + more;
        return waitUntil([&] { return buffers >= target; }, 10000);
    }
    // Waits until this much more audio has been reported.
    bool waitForSeconds(double more)
    {
        const double target = reportedSeconds() + more;
        return waitUntil([&] { return reportedSeconds() >= target; }, 10000);
    }
    double reportedSeconds()
    {
        std::lock_guard lock(mutex);
        return seconds;
    }
    // The level of the loud audio reported since the last call.
    float takeLoudLevel()
    {
        std::lock_guard lock(mutex);
        const double level = loudSeconds > 0 ? std::sqrt(energy / loudSeconds) : 0.0;
        energy = loudSeconds = 0.0;
        return static_cast<float>(level);
    }

    SystemAudioCapture capture;
    std::mutex mutex;
    double energy = 0.0;
    double loudSeconds = 0.0;
    double seconds = 0.0;
    std::atomic<int> levels{0};
    std::atomic<int> buffers{0};
    int serverLosses = 0;
    int outputsMissing = 0;
};

// Our recording streams on the server: (index, source name).
std::vector<std::pair<int, QString>> ourStreams(const PulseTestServer& server)
{
    return server.recordingStreams(QStringLiteral("Quillmere call audio"));
}

// Ends one recording stream as the server would on its own, through the server's command
// socket (pactl cannot do it).
bool killStream(const PulseTestServer& server, int index)
{
    const QString socket = server.path(QStringLiteral("cli"));
    if (!QFile::exists(socket) &&
        !server.pactl({"load-module", "module-cli-protocol-unix", "socket=" + socket}))
        return false;
    QLocalSocket cli;
    cli.connectToServer(socket);
    if (!cli.waitForConnected(5000))
        return false;
    cli.write(QStringLiteral("kill-source-output %1\n").arg(index).toUtf8());
    return cli.waitForBytesWritten(5000) && waitUntil([&] {
               const auto streams = ourStreams(server);
               return std::none_of(streams.begin(), streams.end(),
                                   [&](const auto& stream) { return stream.first == index; });
           });
}

} // namespace

class SystemAudioCaptureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new PulseTestServer({
            nullSink("speakers"),
            nullSink("headset", {}, 48000),
            QStringLiteral("set-default-sink speakers"),
        });
        ASSERT_TRUE(server->isRunning());
        ASSERT_TRUE(server->keepBusy("speakers", 16000));
        ASSERT_TRUE(server->keepBusy("headset", 48000));
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        server->makeCurrent();
        ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
    }

    static inline PulseTestServer* server = nullptr;
};

TEST_F(SystemAudioCaptureTest, RecordsWhatIsPlayedIntoTheDefaultOutput)
{
    Listener l;
    const QString path = recordingPath("them.wav");
    await(l.capture.start(path, false));
    ASSERT_TRUE(l.capture.isRunning());
    await(l.capture.start(recordingPath("other.wav"), false)); // already running: nothing
    // The monitor delivers silence as soon as it is live; play only then.
    ASSERT_TRUE(l.waitForBuffers(1));
    EXPECT_TRUE(l.capture.recordingStartedAt());
    l.takeLoudLevel();

    const auto played = tone(1.0, 16000, 0.5f);
    ASSERT_TRUE(server->play("speakers", played, 16000));
    ASSERT_TRUE(l.waitForSeconds(0.3));
    l.capture.stop();
    EXPECT_FALSE(l.capture.isRunning());
    EXPECT_NEAR(l.takeLoudLevel(), 0.5f / std::numbers::sqrt2_v<float>, 0.02f);

    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.sampleRate, 16000);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_FALSE(QFile::exists(recordingPath("other.wav")));
    // A float sink at 16 kHz hands the played samples through unchanged. (A loaded machine may
    // let the player fall behind, so the tone is looked for piece by piece.)
    for (const size_t at : {1600u, 8000u, 14400u}) {
        SCOPED_TRACE(at);
        EXPECT_NE(std::search(wav.samples.begin(), wav.samples.end(), played.begin() + at,
                              played.begin() + at + 800),
                  wav.samples.end());
    }
    const auto loud = std::count_if(wav.samples.begin(), wav.samples.end(),
                                    [](float s) { return std::fabs(s) > 0.05f; });
    EXPECT_NEAR(loud / 16000.0, 0.94, 0.04) << "one second of tone, about 94 % of it loud";
}

TEST_F(SystemAudioCaptureTest, PauseAddsOneSecondOfSilenceAndDropsTheRest)
{
    Listener l;
    const QString path = recordingPath("paused.wav");
    await(l.capture.start(path, false));
    ASSERT_TRUE(l.waitForBuffers(1));
    l.capture.pause();
    const size_t atPause = readWav(path).samples.size();
    const int levelsAtPause = l.levels;
    ASSERT_GE(atPause, 16000u);
    QTest::qWait(300); // the monitor keeps delivering meanwhile
    EXPECT_EQ(readWav(path).samples.size(), atPause);
    EXPECT_EQ(l.levels, levelsAtPause);
    l.capture.resume();
    ASSERT_TRUE(l.waitForBuffers(1));
    l.capture.stop();
    EXPECT_GT(readWav(path).samples.size(), atPause);
}

TEST_F(SystemAudioCaptureTest, FollowsTheDefaultOutputWithOneRebuild)
{
    Listener l;
    const QString path = recordingPath("moved.wav");
    await(l.capture.start(path, false));
    ASSERT_TRUE(l.waitForBuffers(1));
    const auto before = ourStreams(*server);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].second, QStringLiteral("speakers.monitor"));

    ASSERT_TRUE(server->pactl({"set-default-sink", "headset"}));
    ASSERT_TRUE(waitUntil([&] {
        const auto now = ourStreams(*server);
        return now.size() == 1 && now[0].second == QLatin1String("headset.monitor");
    }));
    ASSERT_TRUE(l.waitForBuffers(1));
    l.takeLoudLevel();
    ASSERT_TRUE(server->play("headset", tone(0.5, 48000, 0.5f), 48000));
    ASSERT_TRUE(l.waitForSeconds(0.3));
    EXPECT_NEAR(l.takeLoudLevel(), 0.5f / std::numbers::sqrt2_v<float>, 0.03f);

    const auto after = ourStreams(*server);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].first, before[0].first + 1) << "exactly one rebuild";
    const qint64 recordedBeforeStop = static_cast<qint64>(readWav(path).samples.size());
    l.capture.stop();
    EXPECT_TRUE(ourStreams(*server).empty());
    // The same file kept growing across the rebuild, at 16 kHz.
    EXPECT_GE(static_cast<qint64>(readWav(path).samples.size()), recordedBeforeStop);
    EXPECT_GT(recordedBeforeStop, 8000);
}

TEST_F(SystemAudioCaptureTest, StopThenStartRecordsAFreshFileWithOneStream)
{
    Listener l;
    await(l.capture.start(recordingPath("first.wav"), false));
    ASSERT_TRUE(l.waitForBuffers(1));
    l.capture.stop();
    const int afterFirst = l.buffers;
    QTest::qWait(100);
    EXPECT_EQ(l.buffers, afterFirst) << "nothing arrives after stop";

    await(l.capture.start(recordingPath("second.wav"), false));
    ASSERT_TRUE(l.waitForBuffers(2));
    EXPECT_EQ(ourStreams(*server).size(), 1u);
    l.capture.stop();
    EXPECT_TRUE(readWav(recordingPath("second.wav")).valid);
}

// The capture's owner ends at any moment of a start: before its work off the main thread has
// begun, while it waits on the server, or once it records. Nothing of it runs on after its end,
// the end waits no longer than a start may, no stream is left on the server, and the next
// capture records.
TEST_F(SystemAudioCaptureTest, AnOwnerThatEndsDuringAStartLeavesNothingBehind)
{
    std::mt19937 random(7); // NOLINT(bugprone-random-generator-seed): the same starts every run
    std::vector<QCoro::Task<void>> starts;
    qint64 longestEnd = 0;
    for (int round = 0; round < 150; ++round) {
        auto capture = std::make_unique<SystemAudioCapture>();
        starts.push_back(
            capture->start(recordingPath("ended.wav") + QString::number(round), false));
        QTest::qWait(static_cast<int>(random() % 30));
        if (random() % 3 == 0)
            capture->stop();
        QElapsedTimer ending;
        ending.start();
        capture.reset();
        longestEnd = std::max(longestEnd, ending.elapsed());
    }
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(starts.begin(), starts.end(),
                           [](const QCoro::Task<void>& start) { return start.isReady(); });
    }));
    EXPECT_LT(longestEnd, 5000) << "an end waits on a start no longer than the start's limit";
    EXPECT_TRUE(waitUntil([&] { return ourStreams(*server).empty(); }));

    Listener l;
    await(l.capture.start(recordingPath("after-the-ends.wav"), false));
    EXPECT_TRUE(l.waitForBuffers(1));
    l.capture.stop();
}

TEST(SystemAudioCaptureOutputLoss, RetriesAFailedRebuildAtTheNextOutputChange)
{
    PulseTestServer server;
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    const auto module = server.pactl({"load-module", "module-null-sink", "sink_name=first"});
    ASSERT_TRUE(module);
    ASSERT_TRUE(server.keepBusy("first", 44100));

    Listener l;
    const QString path = recordingPath("lost.wav");
    await(l.capture.start(path, false));
    ASSERT_TRUE(l.waitForBuffers(1));

    // The only output goes away: the rebuild finds no output, and that is told.
    ASSERT_TRUE(server.pactl({"unload-module", module->trimmed()}));
    ASSERT_TRUE(waitUntil([&] { return ourStreams(server).empty(); }));
    EXPECT_TRUE(l.capture.isRunning());
    EXPECT_TRUE(waitUntil([&] { return l.outputsMissing == 1; }));

    // A new output becomes the default: recording resumes on it, into the same file, with the
    // time without an output as silence.
    ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=second",
                              "format=float32le", "rate=16000", "channels=1"}));
    ASSERT_TRUE(server.keepBusy("second", 16000));
    ASSERT_TRUE(waitUntil([&] {
        const auto now = ourStreams(server);
        return now.size() == 1 && now[0].second == QLatin1String("second.monitor");
    }));
    ASSERT_TRUE(l.waitForBuffers(1));
    l.takeLoudLevel();
    ASSERT_TRUE(server.play("second", tone(0.5, 16000, 0.5f), 16000));
    ASSERT_TRUE(l.waitForSeconds(0.3));
    EXPECT_NEAR(l.takeLoudLevel(), 0.5f / std::numbers::sqrt2_v<float>, 0.02f);
    const QDateTime stoppedAt = QDateTime::currentDateTime();
    l.capture.stop();
    EXPECT_TRUE(readWav(path).valid);
    EXPECT_EQ(l.outputsMissing, 1);
    EXPECT_EQ(l.serverLosses, 0);
    const double call = double(l.capture.recordingStartedAt()->msecsTo(stoppedAt)) / 1000;
    EXPECT_NEAR(double(readWav(path).samples.size()) / 16000, call, 0.3);
}

// The default output keeps its name, so no change of output announces the loss; the capture
// must notice its stream died and build a new one, and the call's audio goes on into the file.
TEST(SystemAudioCaptureOutputLoss, RebuildsADeadStreamWhenTheOutputKeepsItsName)
{
    const QStringList speakers{"load-module",      "module-null-sink", "sink_name=speakers",
                               "format=float32le", "rate=16000",       "channels=1"};
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "output reloaded under its name" : "stream killed");
        PulseTestServer server;
        ASSERT_TRUE(server.isRunning());
        server.makeCurrent();
        const auto module = server.pactl(speakers);
        ASSERT_TRUE(module);
        ASSERT_TRUE(server.keepBusy("speakers", 16000));

        Listener l;
        const QString path = recordingPath(reload ? "reloaded.wav" : "killed.wav");
        await(l.capture.start(path, false));
        ASSERT_TRUE(l.waitForBuffers(1));
        const auto before = ourStreams(server);
        ASSERT_EQ(before.size(), 1u);

        if (reload) {
            ASSERT_TRUE(server.pactl({"unload-module", module->trimmed()}));
            ASSERT_TRUE(server.pactl(speakers));
            ASSERT_TRUE(server.keepBusy("speakers", 16000));
        } else {
            ASSERT_TRUE(killStream(server, before[0].first));
        }
        ASSERT_TRUE(waitUntil([&] {
            const auto now = ourStreams(server);
            return now.size() == 1 && now[0].first != before[0].first &&
                   now[0].second == QLatin1String("speakers.monitor");
        })) << server.log().toStdString();
        ASSERT_TRUE(l.waitForBuffers(1));
        l.takeLoudLevel();
        const size_t atRebuild = readWav(path).samples.size();

        const auto played = tone(0.5, 16000, 0.5f);
        ASSERT_TRUE(server.play("speakers", played, 16000));
        ASSERT_TRUE(l.waitForSeconds(0.3));
        EXPECT_NEAR(l.takeLoudLevel(), 0.5f / std::numbers::sqrt2_v<float>, 0.02f);
        l.capture.stop();

        const auto wav = readWav(path);
        ASSERT_TRUE(wav.valid);
        ASSERT_GT(wav.samples.size(), atRebuild);
        EXPECT_NE(std::search(wav.samples.begin() + static_cast<qsizetype>(atRebuild),
                              wav.samples.end(), played.begin() + 1600, played.begin() + 2400),
                  wav.samples.end())
            << "the tone played after the loss is in the same file";
    }
}

TEST(SystemAudioCaptureFailures, StartFailuresCarryTheirSentenceAndLeaveNothingRunning)
{
    const auto expectFailure = [](Kind kind, int status, const char* sentence) {
        SystemAudioCapture capture;
        try {
            await(capture.start(recordingPath("never.wav"), false));
            ADD_FAILURE() << "started";
        } catch (const SystemAudioCapture::SystemCaptureError& error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.status(), status);
            EXPECT_STREQ(error.what(), sentence);
        }
        EXPECT_FALSE(capture.isRunning());
        EXPECT_FALSE(QFile::exists(recordingPath("never.wav")));
    };
    {
        SCOPED_TRACE("empty server");
        PulseTestServer empty;
        ASSERT_TRUE(empty.isRunning());
        empty.makeCurrent();
        expectFailure(Kind::noOutputDevice, 0,
                      "Couldn't find a sound output to capture call audio from.");
        EXPECT_TRUE(ourStreams(empty).empty());
    }
    SCOPED_TRACE("no server");
    expectFailure(Kind::tapFailed, -1, "Couldn't start call-audio capture.");
}

// A server that answers the handshake and then hangs: the start fails within its limit, with
// the sentence of a capture that could not start, and the main thread stays live meanwhile.
TEST(SystemAudioCaptureFailures, AServerThatHangsAfterTheHandshakeFailsTheStartInTime)
{
    PulseTestServer server({nullSink("speakers")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    test::LogCapture log("com.quillmere.app.AudioCaptureDebug");
    // Stopped the moment the connection is ready, before any question is put to it.
    log.setOnLine([&server](const QString& line) {
        if (line == QLatin1String("call audio: connected to the sound server"))
            server.freeze();
    });
    SystemAudioCapture capture;
    capture.setServerLimit(std::chrono::milliseconds(1500));
    test::MainThreadStallMeter stalls;
    stalls.start();
    QElapsedTimer starting;
    starting.start();
    try {
        await(capture.start(recordingPath("hung-after.wav"), false));
        ADD_FAILURE() << "started";
    } catch (const SystemAudioCapture::SystemCaptureError& error) {
        EXPECT_EQ(error.kind(), Kind::tapFailed);
        EXPECT_STREQ(error.what(), "Couldn't start call-audio capture.");
    }
    stalls.stop();
    EXPECT_LE(starting.elapsed(), 1500 + 1500);
    EXPECT_LT(stalls.longestMs(), 100);
    EXPECT_TRUE(log.contains("call audio: connected to the sound server"));
    EXPECT_FALSE(capture.isRunning());
    ASSERT_TRUE(server.thaw());
    EXPECT_TRUE(ourStreams(server).empty());
}

TEST(SystemAudioCaptureFailures, ServerErrorsMapToCaptureErrors)
{
    using Error = SystemAudioCapture::SystemCaptureError;
    EXPECT_EQ(Error::fromPulseError(PA_ERR_ACCESS).kind(), Kind::permissionDenied);
    EXPECT_EQ(Error::fromPulseError(-1).kind(), Kind::tapFailed);
    EXPECT_EQ(Error::fromPulseError(-1).status(), -1);
    EXPECT_EQ(Error::fromPulseError(PA_ERR_NOENTITY).kind(), Kind::tapFailed);
    EXPECT_EQ(Error::fromPulseError(PA_ERR_NOENTITY).status(), PA_ERR_NOENTITY);
    EXPECT_STREQ(Error(Kind::appNotFound).what(), "Couldn't set up the audio test.");
    EXPECT_TRUE(QString::fromUtf8(Error(Kind::permissionDenied).what())
                    .startsWith("Quillmere needs permission to record system audio"));
}

TEST(SystemAudioCaptureOwnPlayback, HearsOnlyThisApplication)
{
    PulseTestServer server({nullSink("speakers", {}, 48000)});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    ASSERT_TRUE(server.keepBusy("speakers", 48000));

    Listener l;
    const QString path = recordingPath("chime.wav");
    await(l.capture.start(path, true));
    ASSERT_TRUE(l.capture.isRunning());

    // Another program plays: nothing of it is heard.
    ASSERT_TRUE(server.play("speakers", std::vector<float>(24000, 0.3f), 48000));
    QTest::qWait(200);
    EXPECT_EQ(l.buffers, 0);
    EXPECT_FALSE(QFile::exists(path));

    // This application plays a tone while the other program plays on: only the tone is heard.
    const QString hum = recordingPath("hum.raw");
    {
        const std::vector<float> level(48000 * 3, 0.3f);
        QFile file(hum);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(level.data()),
                   static_cast<qint64>(level.size()) * qint64(sizeof(float)));
    }
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server.serverString());
    other.setProcessEnvironment(env);
    other.start("pacat", {"--playback", "--raw", "--device=speakers", "--format=float32le",
                          "--rate=48000", "--channels=1", hum});
    PulseLoop loop("Quillmere chime");
    loop.connect();
    PulsePlaybackStream chime(loop, "Quillmere test chime", 48000);
    chime.connect();
    const auto played = tone(1.0, 48000, 0.5f);
    chime.play(played.data(), played.size());
    ASSERT_TRUE(l.waitForSeconds(0.5));
    l.capture.stop();
    other.kill();
    other.waitForFinished();
    EXPECT_NEAR(l.takeLoudLevel(), 0.5f / std::numbers::sqrt2_v<float>, 0.03f);
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.sampleRate, 16000);
    double sum = 0;
    for (const float s : wav.samples)
        sum += s;
    EXPECT_NEAR(sum / static_cast<double>(wav.samples.size()), 0.0, 0.01)
        << "no other sound mixed in";
}

TEST(SystemAudioCaptureOutputLoss, KeepsAPlayableFileWhenTheServerDies)
{
    PulseTestServer server({nullSink("speakers", {}, serverRate)});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    ASSERT_TRUE(server.keepBusy("speakers", 44100));
    Listener l;
    const QString path = recordingPath("crash.wav");
    await(l.capture.start(path, false));
    ASSERT_TRUE(l.waitForSeconds(0.2));

    QElapsedTimer sinceKill;
    sinceKill.start();
    server.kill();
    QTest::qWait(100);
    EXPECT_TRUE(l.capture.isRunning());
    const auto before = readWav(path).samples;
    EXPECT_GE(before.size(), 3200u);
    // No server comes back within the time allowed: the loss is reported, once, and the
    // recording stays open until stopped.
    ASSERT_TRUE(waitUntil([&] { return l.serverLosses == 1; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(l.serverLosses, 1);
    EXPECT_TRUE(l.capture.isRunning());
    const qint64 untilStopMs = sinceKill.elapsed();
    l.capture.stop();
    const auto wav = readWav(path);
    EXPECT_TRUE(wav.valid);
    // What was written stays, and the time from the loss to the stop follows it as silence.
    ASSERT_GE(wav.samples.size(), before.size() + 200 * 16);
    EXPECT_LE(wav.samples.size(), before.size() + size_t(untilStopMs) * 16);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), wav.samples.begin()));
    EXPECT_TRUE(std::all_of(wav.samples.begin() + qsizetype(before.size()), wav.samples.end(),
                            [](float s) { return s == 0.0f; }));
}

// The server goes away and comes back at the same address: the call's audio goes on into the
// same file, with the time it was away as silence before it.
TEST(SystemAudioCaptureOutputLoss, GoesOnIntoTheSameFileWhenTheServerComesBack)
{
    PulseTestServer server({nullSink("speakers")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    ASSERT_TRUE(server.keepBusy("speakers", 16000));
    Listener l;
    l.capture.setReconnectTiming(std::chrono::milliseconds(50), std::chrono::seconds(30));
    const QString path = recordingPath("back.wav");
    QElapsedTimer sinceStart;
    sinceStart.start();
    await(l.capture.start(path, false));
    ASSERT_TRUE(l.waitForSeconds(0.2));

    // The time away goes into the file as it passes: what was there as the server went is the
    // audio before the loss (and whatever the stream still had to deliver of it).
    const size_t beforeLoss = readWav(path).samples.size();
    server.kill();
    QTest::qWait(1000); // away at least this long
    ASSERT_TRUE(server.restart()) << server.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return ourStreams(server).size() == 1; }));
    ASSERT_TRUE(server.keepBusy("speakers", 16000));
    ASSERT_TRUE(l.waitForBuffers(1));
    const auto played = tone(0.5, 16000, 0.5f);
    ASSERT_TRUE(server.play("speakers", played, 16000));
    ASSERT_TRUE(l.waitForSeconds(0.3));
    const qint64 untilToneMs = sinceStart.elapsed();
    l.capture.stop();

    EXPECT_EQ(l.serverLosses, 0);
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    const auto found = std::search(wav.samples.begin() + qsizetype(beforeLoss), wav.samples.end(),
                                   played.begin() + 1600, played.begin() + 2400);
    ASSERT_NE(found, wav.samples.end()) << "the tone played after the loss is in the same file";
    const qint64 toneAt = (found - wav.samples.begin()) - 1600;
    // Between the audio before the loss and the tone: at least the time the server was away;
    // and the tone lies no later in the file than it was played after the start, the time away
    // counted once, within the 0.3 s a file may run longer than the call: the stream built anew
    // ends the gap where its first audio began, not when its first delivery came.
    // (Measured from the loss, the audio the stream still had to deliver as the file was read
    // would count against it too: a few deliveries on a loaded machine.)
    EXPECT_GE(toneAt - qint64(beforeLoss), 1000 * 16);
    EXPECT_LE(toneAt, (untilToneMs + 300) * 16);
}

// A server that accepts the connection but never answers: the tries never hold the main thread,
// the loss is told when the window ends, and a stop ends the tries at once.
TEST(SystemAudioCaptureOutputLoss, AServerThatNeverAnswersNeverStallsTheMainThread)
{
    for (const bool stopWhileTrying : {false, true}) {
        SCOPED_TRACE(stopWhileTrying ? "stopped while trying" : "tried to the end");
        PulseTestServer server({nullSink("speakers")});
        ASSERT_TRUE(server.isRunning());
        server.makeCurrent();
        ASSERT_TRUE(server.keepBusy("speakers", 16000));
        Listener l;
        l.capture.setReconnectTiming(std::chrono::milliseconds(50),
                                     std::chrono::milliseconds(2500));
        await(l.capture.start(recordingPath("hung.wav"), false));
        ASSERT_TRUE(l.waitForSeconds(0.2));

        expectAHungServerNeverStalls(
            server, std::chrono::milliseconds(2500), stopWhileTrying, [&] { l.capture.stop(); },
            [&] { return l.serverLosses; });
    }
}

// The server comes back without any output: what is told is the missing output, not a lost
// server.
TEST(SystemAudioCaptureOutputLoss, AServerBackWithoutAnOutputIsToldAsAMissingOutput)
{
    PulseTestServer server({nullSink("speakers")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    ASSERT_TRUE(server.keepBusy("speakers", 16000));
    Listener l;
    l.capture.setReconnectTiming(std::chrono::milliseconds(50), std::chrono::milliseconds(1500));
    await(l.capture.start(recordingPath("no-output.wav"), false));
    ASSERT_TRUE(l.waitForSeconds(0.2));

    server.kill();
    ASSERT_TRUE(server.restart(QStringList{})) << server.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return l.outputsMissing + l.serverLosses > 0; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(l.outputsMissing, 1);
    EXPECT_EQ(l.serverLosses, 0);
    EXPECT_TRUE(l.capture.isRunning());
    l.capture.stop();
}

namespace {

// A call's recording of the other side on a server with speakers and a headset, each with a
// player of its own, the speakers the default. It has a microphone, the default input: without
// one the default input is the default output's monitor, which the server moves along with the
// default output.
struct TwoOutputs
{
    TwoOutputs()
    {
        server = test::startSoundServer({.outputs = {{.name = QStringLiteral("speakers")},
                                                     {.name = QStringLiteral("headset")}}});
        EXPECT_TRUE(server->keepBusy("headset", 16000));
        server->makeCurrent();
    }
    // The output our one stream records, once it is `name` (empty when it does not come to be).
    bool records(const char* name, int timeoutMs = 5000)
    {
        return waitUntil(
            [&] {
                const auto streams = ourStreams(*server);
                return streams.size() == 1 &&
                       streams[0].second == QLatin1String(name) + QLatin1String(".monitor");
            },
            timeoutMs);
    }
    // The file's length against the time since its first audio, in seconds.
    static std::pair<double, double> lengths(const QString& path, const SystemAudioCapture& capture,
                                             const QDateTime& stoppedAt)
    {
        return {double(readWav(path).samples.size()) / 16000,
                double(capture.recordingStartedAt()->msecsTo(stoppedAt)) / 1000};
    }

    std::unique_ptr<PulseTestServer> server;
};

constexpr const char* logCategory = "com.quillmere.app.AudioCaptureDebug";

} // namespace

// The default output changes after the build of a tap has asked for it and before the tap
// hears of changes: the change is caught as the build ends, whether the tap is the start's or
// one that a reconnect try builds after the server stopped answering.
TEST(SystemAudioCaptureOutputChange, AChangeWhileTheTapIsBuiltIsCaughtAsTheBuildEnds)
{
    for (const bool afterALoss : {false, true}) {
        SCOPED_TRACE(afterALoss ? "a reconnect try's tap" : "the start's tap");
        TwoOutputs desk;
        // Another client, connected before: its change is waiting on the server as it goes on.
        PulseLoop other;
        other.connect();
        test::LogCapture log(logCategory);
        std::atomic<bool> armed = !afterALoss;
        std::atomic<bool> held = false;
        std::thread changer;
        log.setOnLine([&](const QString& line) {
            // Right after the build has the default output: the server stops, the change is
            // asked for meanwhile and made as it goes on, before anything else of the build.
            if (!armed || held || !line.startsWith(QLatin1String("call audio: building on")))
                return;
            held = true;
            desk.server->freeze();
            changer = std::thread([&] {
                std::thread asking([&] { other.setDefaultSink(QStringLiteral("headset")); });
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                desk.server->thaw();
                asking.join();
            });
        });
        Listener l;
        l.capture.setReconnectTiming(std::chrono::milliseconds(50), std::chrono::seconds(30));
        l.capture.setStallLimit(std::chrono::milliseconds(200));
        await(l.capture.start(recordingPath("caught.wav"), false));
        if (afterALoss) {
            ASSERT_TRUE(l.waitForBuffers(1));
            ASSERT_TRUE(desk.server->freeze());
            ASSERT_TRUE(waitUntil([&] {
                return log.contains("call audio lost: the sound server stopped answering");
            }));
            armed = true;
            ASSERT_TRUE(desk.server->thaw());
        }
        EXPECT_TRUE(waitUntil([&] { return held.load(); }));
        EXPECT_TRUE(desk.records("headset")) << log.lines().join('\n').toStdString();
        if (changer.joinable())
            changer.join();
        l.capture.stop();
        EXPECT_EQ(l.serverLosses + l.outputsMissing, 0);
    }
}

// The connection or the output goes while the tap is built anew for a change of output. A lost
// connection stops nothing for good: nothing is told while its tries run, and once the server
// is back they record on. An output that goes is told as the output missing, not as the server
// lost.
TEST(SystemAudioCaptureOutputChange, WhatGoesWhileTheTapIsBuiltAnewIsToldOnlyIfRecordingStops)
{
    for (const bool connectionGoes : {true, false}) {
        SCOPED_TRACE(connectionGoes ? "the connection goes" : "the output goes");
        TwoOutputs desk;
        QString headset;
        for (const QString& line :
             desk.server->pactl({"list", "short", "modules"}).value_or(QString()).split('\n'))
            if (line.contains(QLatin1String("sink_name=headset")))
                headset = line.section('\t', 0, 0);
        ASSERT_FALSE(headset.isEmpty());
        // Another client, connected before the capture: a server that goes on answers the
        // capture's questions before its request.
        PulseLoop other;
        other.connect();
        test::LogCapture log(logCategory);
        std::atomic<bool> armed = false;
        std::atomic<bool> held = false;
        std::thread unloading;
        log.setOnLine([&](const QString& line) {
            // Right after the build has the new default output.
            if (!armed || held || !line.startsWith(QLatin1String("call audio: building on")))
                return;
            held = true;
            if (connectionGoes) {
                ::kill(static_cast<pid_t>(desk.server->processId()), SIGKILL);
                return;
            }
            // The output is unloaded as the server goes on, after the build asked for it.
            desk.server->freeze();
            unloading = std::thread([&] {
                {
                    PulseLoop::Locker locker(other);
                    if (pa_operation* op = pa_context_unload_module(
                            other.context(), headset.toUInt(), nullptr, nullptr))
                        pa_operation_unref(op);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                desk.server->thaw();
            });
        });
        Listener l;
        l.capture.setReconnectTiming(std::chrono::milliseconds(50), std::chrono::seconds(30));
        await(l.capture.start(recordingPath("gone-in-build.wav"), false));
        ASSERT_TRUE(l.waitForBuffers(1));
        armed = true;
        ASSERT_TRUE(desk.server->pactl({"set-default-sink", "headset"}));
        ASSERT_TRUE(waitUntil([&] { return held.load(); }));
        if (connectionGoes) {
            ASSERT_TRUE(waitUntil([&] { return !desk.server->isRunning(); }));
            QTest::qWait(500); // tries that find no server
            EXPECT_EQ(l.serverLosses + l.outputsMissing, 0) << "told while the tries run";
            ASSERT_TRUE(desk.server->restart()) << desk.server->log().toStdString();
            ASSERT_TRUE(desk.server->keepBusy("speakers", 16000));
            ASSERT_TRUE(
                waitUntil([&] { return log.contains("call audio reopened after a loss"); }));
            EXPECT_TRUE(l.waitForBuffers(1)) << "recorded on";
            EXPECT_EQ(l.serverLosses + l.outputsMissing, 0);
        } else {
            EXPECT_TRUE(waitUntil([&] { return l.serverLosses + l.outputsMissing > 0; }))
                << log.lines().join('\n').toStdString();
            QTest::qWait(200);
            EXPECT_EQ(l.outputsMissing, 1);
            EXPECT_EQ(l.serverLosses, 0);
        }
        if (unloading.joinable())
            unloading.join();
        l.capture.stop();
    }
}

// The server stops answering while a tap is built anew for a change of output: that is a loss
// like any other, noticed, tried again and, once the server answers, recorded on with the time
// away as silence, not a recording left without a tap.
TEST(SystemAudioCaptureOutputChange, AServerThatStopsWhileTheTapIsBuiltAnewIsALoss)
{
    TwoOutputs desk;
    test::LogCapture log(logCategory);
    std::atomic<bool> armed = false;
    std::atomic<bool> held = false;
    log.setOnLine([&](const QString& line) {
        if (armed && !held && line.startsWith(QLatin1String("call audio: building on")))
            held = desk.server->freeze();
    });
    Listener l;
    l.capture.setReconnectTiming(std::chrono::milliseconds(50), std::chrono::seconds(30));
    l.capture.setStallLimit(std::chrono::milliseconds(200));
    const QString path = recordingPath("stopped-rebuild.wav");
    await(l.capture.start(path, false));
    ASSERT_TRUE(l.waitForSeconds(0.5));
    armed = true;
    ASSERT_TRUE(desk.server->pactl({"set-default-sink", "headset"}));
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    ASSERT_TRUE(waitUntil([&] {
        return log.contains("call audio lost: the sound server stopped answering");
    })) << log.lines().join('\n').toStdString();
    QTest::qWait(500);
    ASSERT_TRUE(desk.server->thaw());
    ASSERT_TRUE(waitUntil([&] { return log.contains("call audio reopened after a loss"); }));
    ASSERT_TRUE(desk.records("headset"));
    ASSERT_TRUE(l.waitForSeconds(0.5));
    const QDateTime stoppedAt = QDateTime::currentDateTime();
    l.capture.stop();
    EXPECT_EQ(l.serverLosses + l.outputsMissing, 0);
    const auto [file, call] = TwoOutputs::lengths(path, l.capture, stoppedAt);
    std::cout << "a call of " << call << " s recorded " << file << " s\n";
    EXPECT_NEAR(file, call, 0.3);
}

// The output's stream is made, but the server never feeds it while it answers (here the output
// is suspended): it is built again once, and then the loss is told. When audio comes at last,
// the time without it is silence.
TEST(SystemAudioCaptureOutputChange, AStreamTheServerNeverFeedsIsBuiltAgainOnceThenTold)
{
    TwoOutputs desk;
    test::LogCapture log(logCategory);
    Listener l;
    l.capture.setReconnectTiming(std::chrono::milliseconds(50), std::chrono::seconds(30));
    l.capture.setStallLimit(std::chrono::milliseconds(200));
    const QString path = recordingPath("unfed.wav");
    await(l.capture.start(path, false));
    ASSERT_TRUE(l.waitForSeconds(0.3));
    ASSERT_TRUE(desk.server->pactl({"suspend-sink", "headset", "1"}));
    ASSERT_TRUE(desk.server->pactl({"set-default-sink", "headset"}));
    ASSERT_TRUE(desk.records("headset"));
    EXPECT_TRUE(waitUntil([&] { return l.outputsMissing > 0; }))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.lines().count(QStringLiteral(
                  "call audio: the output's stream gets nothing, building it again")),
              1);
    EXPECT_EQ(l.outputsMissing, 1);
    EXPECT_EQ(l.serverLosses, 0);

    ASSERT_TRUE(desk.server->pactl({"suspend-sink", "headset", "0"}));
    ASSERT_TRUE(l.waitForSeconds(0.5));
    const QDateTime stoppedAt = QDateTime::currentDateTime();
    l.capture.stop();
    EXPECT_EQ(l.outputsMissing, 1);
    const auto [file, call] = TwoOutputs::lengths(path, l.capture, stoppedAt);
    std::cout << "a call of " << call << " s recorded " << file << " s\n";
    EXPECT_NEAR(file, call, 0.3);
}
