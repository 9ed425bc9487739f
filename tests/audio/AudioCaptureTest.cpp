#include "audio/AudioCapture.h"
#include "audio/SystemAudioCapture.h"
#include "platform/PulseError.h"

#include "support/Await.h"
#include "support/BeforeResumption.h"
#include "support/LogCapture.h"
#include "support/MainThreadStallMeter.h"
#include "support/ProcessMemory.h"
#include "support/PulseTestServer.h"
#include "support/TestEnvironment.h"
#include "support/WavFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <numbers>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <utility>

using namespace quillmere;
using namespace std::chrono_literals;
using quillmere::test::await;
using quillmere::test::expectAHungServerNeverStalls;
using quillmere::test::FifoWriter;
using quillmere::test::LogCapture;
using quillmere::test::nullSink;
using quillmere::test::pipeSource;
using quillmere::test::PulseTestServer;
using quillmere::test::readWav;
using quillmere::test::serverRate;
using quillmere::test::waitUntil;

namespace {

constexpr const char* logCategory = "com.quillmere.app.AudioCaptureDebug";

// Quiet enough never to count as speech, so the gain stays 1 and the file must equal the input.
std::vector<float> pattern(size_t frames, float offset)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = offset + static_cast<float>(i % 997) / 200000.0f;
    return samples;
}

// A clock that moves only when told, from any thread.
class ManualClock
{
public:
    AudioCapture::Clock function()
    {
        return [this] {
            return std::chrono::steady_clock::time_point(
                std::chrono::steady_clock::duration(ticks_.load()));
        };
    }
    void advance(std::chrono::steady_clock::duration by) { ticks_ += by.count(); }

private:
    std::atomic<std::chrono::steady_clock::rep> ticks_{0};
};

// A capture whose callbacks count what arrives, from the capture thread.
struct Recorder
{
    explicit Recorder(AudioCapture::Clock clock = &std::chrono::steady_clock::now)
        : capture(nullptr, std::move(clock))
    {
        capture.onLevel = [this](float, double duration, bool) {
            lastDuration = duration;
            ++levels;
        };
        capture.onBuffer = [this](const PcmBuffer& buffer, bool) {
            if (buffer.frameCount() == 4800 && buffer.sampleRate == 48000.0)
                ++buffers;
        };
        QObject::connect(&capture, &AudioCapture::deviceFallback, [this] { ++fallbacks; });
        QObject::connect(&capture, &AudioCapture::switchFailed, [this] { ++failures; });
        QObject::connect(&capture, &AudioCapture::serverLost, [this] { ++serverLosses; });
        QObject::connect(&capture, &AudioCapture::microphoneLost, [this] { ++microphoneLosses; });
        capture.setSwitchCheckDelay(300ms);
        capture.setReconnectTiming(50ms, 300ms);
    }
    bool waitForLevels(int count)
    {
        return waitUntil([&] { return levels >= count; }, 15000);
    }

    AudioCapture capture;
    std::atomic<int> levels{0};
    std::atomic<int> buffers{0};
    std::atomic<double> lastDuration{0};
    int fallbacks = 0;
    int failures = 0;
    int serverLosses = 0;
    int microphoneLosses = 0;
};

// The length of the run of zeros between `before` and `after` in `samples`, which must hold
// exactly `before`, that run, then `after`; -1 when it does not.
qint64 silenceBetween(const std::vector<float>& samples, const std::vector<float>& before,
                      const std::vector<float>& after)
{
    if (samples.size() < before.size() + after.size() ||
        !std::equal(before.begin(), before.end(), samples.begin()) ||
        !std::equal(after.begin(), after.end(), samples.end() - qsizetype(after.size())))
        return -1;
    const auto gapBegin = samples.begin() + qsizetype(before.size());
    const auto gapEnd = samples.end() - qsizetype(after.size());
    if (!std::all_of(gapBegin, gapEnd, [](float s) { return s == 0.0f; }))
        return -1;
    return gapEnd - gapBegin;
}

bool hasOurStream(const PulseTestServer& server)
{
    const auto outputs = server.pactl({"list", "short", "source-outputs"});
    return outputs && !outputs->trimmed().isEmpty();
}

// The capture has noticed the loss of its input, so the gap it leaves has begun.
bool lost(const LogCapture& log, const char* what)
{
    return waitUntil([&] { return log.contains(QStringLiteral("input lost: ") + what); });
}

// The capture has taken over a stream reopened after a loss: audio fed from now on is recorded.
bool reopened(const LogCapture& log)
{
    return waitUntil([&] { return log.contains(QStringLiteral("input reopened after a loss")); });
}

QString recordingPath(const char* name)
{
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(name);
}

// Runs `act` once on the main thread, right before the capture takes the first answer to an
// opening that comes after arm() (answers come to it as queued calls): the stream is ready, or
// the opening failed, and the capture has not taken it over yet.
class BeforeTheAnswer : public QObject
{
public:
    BeforeTheAnswer(AudioCapture& capture, std::function<void()> act)
        : capture_(capture), act_(std::move(act))
    {
        capture_.installEventFilter(this);
    }
    ~BeforeTheAnswer() override { capture_.removeEventFilter(this); }
    // From any thread.
    void arm() { armed_ = true; }
    bool acted() const { return acted_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (armed_ && !acted_ && event->type() == QEvent::MetaCall) {
            acted_ = true;
            act_();
        }
        return false;
    }

private:
    AudioCapture& capture_;
    std::function<void()> act_;
    std::atomic<bool> armed_ = false;
    bool acted_ = false;
};

// Waits for `done` without running the event loop, so that the main thread stays where it is.
bool holdUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10000)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

class AudioCaptureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new PulseTestServer({
            nullSink("speakers", {}, serverRate),
            pipeSource("mic1"),
            pipeSource("mic2"),
            QStringLiteral("set-default-source mic1"),
        });
        ASSERT_TRUE(server->isRunning());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override { server->makeCurrent(); }
    static QString fifo(const char* source)
    {
        return server->path(QString::fromLatin1(source) + ".fifo");
    }

    static inline PulseTestServer* server = nullptr;
};

TEST_F(AudioCaptureTest, RecordsExactlyTheMicrophoneSamplesInWholeChunks)
{
    LogCapture log(logCategory);
    Recorder r;
    const QString path = recordingPath("you.wav");
    await(r.capture.start(path, QStringLiteral("mic1")));
    ASSERT_TRUE(r.capture.isRunning());
    const auto startedAt = r.capture.recordingStartedAt();
    ASSERT_TRUE(startedAt);
    EXPECT_LE(startedAt->msecsTo(QDateTime::currentDateTime()), 5000);
    await(r.capture.start(recordingPath("other.wav"), std::nullopt)); // already running: nothing
    EXPECT_FALSE(QFile::exists(recordingPath("other.wav")));

    const auto input = pattern(482400, 0.0f); // 10.05 s
    FifoWriter mic(fifo("mic1"));
    ASSERT_TRUE(mic.write(input));
    ASSERT_TRUE(r.waitForLevels(100));
    r.capture.stop();
    r.capture.stop(); // stopped: nothing

    EXPECT_EQ(r.levels, 100);
    EXPECT_EQ(r.buffers, 100);
    EXPECT_EQ(r.lastDuration, 0.1);
    EXPECT_EQ(r.capture.recordingStartedAt(), startedAt) << "kept after stop";
    const auto wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(wav.samples.size(), 480000u);
    EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), input.begin()));
    EXPECT_TRUE(log.contains(QStringLiteral("input device: set to mic1")));
}

TEST_F(AudioCaptureTest, PauseMarksTheFileWithOneSecondAndDropsWhatFollows)
{
    Recorder r;
    int pauseChanges = 0;
    QObject::connect(&r.capture, &AudioCapture::isPausedChanged, [&] { ++pauseChanges; });
    const QString path = recordingPath("paused.wav");
    await(r.capture.start(path, QStringLiteral("mic1")));
    const auto before = pattern(9600, 0.0f);
    const auto during = pattern(4800, 0.02f); // one chunk: the file shows when it was handled
    const auto after = pattern(4800, -0.01f);
    FifoWriter mic(fifo("mic1"));
    ASSERT_TRUE(mic.write(before));
    ASSERT_TRUE(r.waitForLevels(2));

    r.capture.setPaused(true);
    r.capture.setPaused(true); // no change: no second padding, no signal
    EXPECT_TRUE(r.capture.isPaused());
    ASSERT_TRUE(mic.write(during));
    // The paused chunk brings the padding and is itself dropped without a report.
    ASSERT_TRUE(waitUntil([&] { return readWav(path).samples.size() == 9600u + 48000u; }, 5000));
    r.capture.setPaused(false);
    ASSERT_TRUE(mic.write(after));
    ASSERT_TRUE(r.waitForLevels(3));
    r.capture.stop();

    EXPECT_EQ(r.levels, 3);
    EXPECT_EQ(pauseChanges, 2);
    EXPECT_FALSE(r.capture.isPaused());
    const auto wav = readWav(path);
    ASSERT_EQ(wav.samples.size(), 9600u + 48000u + 4800u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), wav.samples.begin()));
    EXPECT_TRUE(std::all_of(wav.samples.begin() + 9600, wav.samples.begin() + 57600,
                            [](float s) { return s == 0.0f; }));
    EXPECT_TRUE(std::equal(after.begin(), after.end(), wav.samples.begin() + 57600));
}

TEST_F(AudioCaptureTest, UnknownMicrophoneRecordsTheDefault)
{
    LogCapture log(logCategory);
    Recorder r;
    await(r.capture.start(recordingPath("unknown.wav"), QStringLiteral("gone_mic")));
    FifoWriter mic(fifo("mic1"));
    ASSERT_TRUE(mic.write(pattern(4800, 0.0f)));
    EXPECT_TRUE(r.waitForLevels(1));
    r.capture.stop();
    EXPECT_TRUE(
        log.contains(QStringLiteral("input device: couldn't find gone_mic, using system default")));
}

TEST_F(AudioCaptureTest, SwitchWritesSilenceThenTheNewMicrophone)
{
    LogCapture log(logCategory);
    Recorder r;
    const QString path = recordingPath("switch.wav");
    await(r.capture.start(path, std::nullopt));
    const auto first = pattern(9600, 0.0f);
    const auto second = pattern(14400, -0.01f);
    {
        FifoWriter mic1(fifo("mic1"));
        ASSERT_TRUE(mic1.write(first));
        ASSERT_TRUE(r.waitForLevels(2));
    }
    r.capture.switchInputDevice(QStringLiteral("mic2"));
    ASSERT_TRUE(waitUntil([&] { return log.contains("device switch: input opened"); }));
    FifoWriter mic2(fifo("mic2"));
    ASSERT_TRUE(mic2.write(second));
    ASSERT_TRUE(r.waitForLevels(5));
    ASSERT_TRUE(waitUntil([&] { return log.contains("device switch: audio flowing"); }, 5000));
    r.capture.stop();

    EXPECT_EQ(r.fallbacks, 0);
    EXPECT_EQ(r.failures, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("input device: set to mic2")));
    const auto wav = readWav(path);
    ASSERT_EQ(wav.samples.size(), 9600u + 48000u + 14400u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), wav.samples.begin()));
    EXPECT_TRUE(std::all_of(wav.samples.begin() + 9600, wav.samples.begin() + 57600,
                            [](float s) { return s == 0.0f; }));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), wav.samples.begin() + 57600));
}

// The old microphone records on until the new one's stream takes over: all it delivered by then,
// its unfinished chunk included, comes before the switch's second of silence.
TEST_F(AudioCaptureTest, SwitchWritesItsSecondAfterAllOfTheOldMicrophone)
{
    LogCapture log(logCategory);
    Recorder r;
    r.capture.setStallLimit(1h);
    const QString path = recordingPath("switch-late.wav");
    await(r.capture.start(path, QStringLiteral("mic1")));
    const auto first = pattern(12000, 0.0f); // two chunks and half of one
    const auto more = pattern(2400, 0.005f); // the rest of the third, after the switch is asked
    const auto second = pattern(9600, -0.01f);
    FifoWriter mic1(fifo("mic1"));
    ASSERT_TRUE(mic1.write(first));
    ASSERT_TRUE(r.waitForLevels(2));
    bool oldOneRecorded = false;
    BeforeTheAnswer hold(r.capture, [&] {
        oldOneRecorded = mic1.write(more) && holdUntil([&] { return r.levels == 3; });
    });
    hold.arm();
    r.capture.switchInputDevice(QStringLiteral("mic2"));
    ASSERT_TRUE(waitUntil([&] { return log.contains("device switch: input opened"); }));
    ASSERT_TRUE(hold.acted());
    ASSERT_TRUE(oldOneRecorded);
    FifoWriter mic2(fifo("mic2"));
    ASSERT_TRUE(mic2.write(second));
    ASSERT_TRUE(r.waitForLevels(5));
    r.capture.stop();

    std::vector<float> old = first;
    old.insert(old.end(), more.begin(), more.end());
    EXPECT_EQ(silenceBetween(readWav(path).samples, old, second), 48000);
}

TEST_F(AudioCaptureTest, SilentSwitchFallsBackOnceThenGivesUp)
{
    LogCapture log(logCategory);
    Recorder r;
    const QString path = recordingPath("dead.wav");
    await(r.capture.start(path, QStringLiteral("mic1")));
    {
        FifoWriter mic1(fifo("mic1"));
        ASSERT_TRUE(mic1.write(pattern(4800, 0.0f)));
        ASSERT_TRUE(r.waitForLevels(1));
    }
    // Nothing feeds either microphone now.
    r.capture.switchInputDevice(QStringLiteral("mic2"));
    ASSERT_TRUE(waitUntil([&] { return r.fallbacks == 1; }, 5000));
    EXPECT_EQ(r.failures, 0);
    ASSERT_TRUE(waitUntil([&] { return r.failures == 1; }, 5000));
    EXPECT_EQ(r.fallbacks, 1);
    EXPECT_EQ(log.errors(),
              (QStringList{"device switch produced no audio within 0.300000s",
                           "device switch produced no audio within 0.300000s after falling back"}));
    r.capture.stop();
    EXPECT_EQ(readWav(path).samples.size(), 4800u + 48000u) << "the fall-back writes no silence";
}

TEST_F(AudioCaptureTest, SecondSwitchVoidsTheFirstCheck)
{
    Recorder r;
    r.capture.setSwitchCheckDelay(600ms);
    await(r.capture.start(recordingPath("twice.wav"), QStringLiteral("mic1")));
    r.capture.switchInputDevice(QStringLiteral("mic2"));
    QTest::qWait(150);
    r.capture.switchInputDevice(QStringLiteral("mic2"));
    ASSERT_TRUE(waitUntil([&] { return r.failures == 1; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(r.fallbacks, 1);
    EXPECT_EQ(r.failures, 1);
    r.capture.stop();
}

TEST_F(AudioCaptureTest, StopVoidsPendingChecks)
{
    Recorder r;
    await(r.capture.start(recordingPath("stopped.wav"), QStringLiteral("mic1")));
    r.capture.switchInputDevice(QStringLiteral("mic2"));
    r.capture.stop();
    QTest::qWait(500);
    EXPECT_EQ(r.fallbacks, 0);
    r.capture.switchInputDevice(QStringLiteral("mic2")); // not running: nothing
    QTest::qWait(400);
    EXPECT_EQ(r.fallbacks, 0);
    EXPECT_EQ(r.failures, 0);
}

TEST(AudioCaptureWithoutMicrophone, FailsWithNoInputDeviceAndLeavesNothingRunning)
{
    const auto expectNoInputDevice = [](const char* why) {
        SCOPED_TRACE(why);
        AudioCapture capture;
        try {
            await(capture.start(recordingPath("none.wav"), std::nullopt));
            FAIL() << "started";
        } catch (const AudioCapture::CaptureError& error) {
            EXPECT_EQ(error.kind(), AudioCapture::CaptureError::Kind::noInputDevice);
            EXPECT_STREQ(error.what(), "The operation couldn’t be completed. "
                                       "(Quillmere.AudioCapture.CaptureError error 0.)");
        }
        EXPECT_FALSE(capture.isRunning());
        EXPECT_FALSE(capture.recordingStartedAt());
        EXPECT_FALSE(QFile::exists(recordingPath("none.wav")));
    };
    {
        // Only a speaker: its monitor is not a microphone.
        PulseTestServer server({nullSink("speakers", {}, serverRate)});
        ASSERT_TRUE(server.isRunning());
        server.makeCurrent();
        expectNoInputDevice("speaker only");
    }
    {
        PulseTestServer empty;
        ASSERT_TRUE(empty.isRunning());
        empty.makeCurrent();
        expectNoInputDevice("empty server");
    }
    expectNoInputDevice("no server");
}

TEST(AudioCaptureServerLoss, KeepsAPlayableFileWhenTheServerDies)
{
    PulseTestServer server({pipeSource("mic")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    Recorder r;
    const QString path = recordingPath("crash.wav");
    await(r.capture.start(path, std::nullopt));
    FifoWriter mic(server.path("mic.fifo"));
    ASSERT_TRUE(mic.write(pattern(9600, 0.0f)));
    ASSERT_TRUE(r.waitForLevels(2));

    QElapsedTimer sinceKill;
    sinceKill.start();
    server.kill();
    // Still readable before stop: the header is kept up to date as chunks are written.
    EXPECT_EQ(readWav(path).samples.size(), 9600u);
    // No server comes back within the time allowed: the loss is reported, once, and the
    // recording stays open until stopped.
    ASSERT_TRUE(waitUntil([&] { return r.serverLosses == 1; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(r.serverLosses, 1);
    EXPECT_EQ(r.microphoneLosses, 0);
    EXPECT_TRUE(r.capture.isRunning());
    const qint64 untilStopMs = sinceKill.elapsed();
    r.capture.stop();
    EXPECT_FALSE(r.capture.isRunning());
    // The time from the loss to the stop is silence, so that the file is as long as the call.
    const qint64 gap = silenceBetween(readWav(path).samples, pattern(9600, 0.0f), {});
    EXPECT_GE(gap, 200 * 48);
    EXPECT_LE(gap, untilStopMs * 48);
}

// The server goes away and comes back at the same address: the recording goes on into the same
// file, with the time it was away as silence, so that it stays in time with the other side.
TEST(AudioCaptureServerLoss, GoesOnIntoTheSameFileWhenTheServerComesBack)
{
    PulseTestServer server({pipeSource("mic")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    LogCapture log(logCategory);
    Recorder r;
    r.capture.setReconnectTiming(50ms, 30s);
    const QString path = recordingPath("back.wav");
    await(r.capture.start(path, std::nullopt));
    // Two chunks and half of one: what came of the unfinished chunk belongs before the gap.
    const auto before = pattern(12000, 0.0f);
    const auto after = pattern(14400, -0.01f);
    {
        FifoWriter mic(server.path("mic.fifo"));
        ASSERT_TRUE(mic.write(before));
        ASSERT_TRUE(r.waitForLevels(2));
        // The server has read it all; what it has not passed on by the loss is lost with it.
        ASSERT_TRUE(waitUntil([&] { return mic.isDrained(); }));
    }

    QElapsedTimer sinceKill;
    sinceKill.start();
    server.kill();
    ASSERT_TRUE(lost(log, "the sound server went away"));
    QTest::qWait(600); // away at least this long
    ASSERT_TRUE(server.restart()) << server.log().toStdString();
    ASSERT_TRUE(reopened(log));
    FifoWriter mic(server.path("mic.fifo"));
    ASSERT_TRUE(mic.write(after));
    ASSERT_TRUE(r.waitForLevels(5));
    const qint64 untilAudioMs = sinceKill.elapsed();
    r.capture.stop();

    EXPECT_EQ(r.serverLosses, 0);
    EXPECT_EQ(r.microphoneLosses, 0);
    const auto wav = readWav(path);
    // All of the half chunk that came, none of it after the silence.
    const auto kept =
        std::mismatch(before.begin(), before.end(), wav.samples.begin(), wav.samples.end()).first -
        before.begin();
    EXPECT_GE(kept, 9600);
    const std::vector<float> arrived(before.begin(), before.begin() + kept);
    const qint64 gap = silenceBetween(wav.samples, arrived, after);
    ASSERT_GE(gap, 0) << "before, silence, after: " << wav.samples.size() << " samples";
    EXPECT_GE(gap, 600 * 48);
    EXPECT_LE(gap, untilAudioMs * 48);
    EXPECT_EQ(r.levels, 5) << "the half chunk is written, not reported";
}

// A microphone unplugged with nothing to take its place: reported once no microphone came in
// the time allowed; one plugged in again in time records on into the same file.
TEST(AudioCaptureMicrophoneLoss, ReportsAMicrophoneGoneForGoodAndTakesOneThatComesBack)
{
    for (const bool comesBack : {false, true}) {
        SCOPED_TRACE(comesBack ? "comes back" : "gone for good");
        // With an output, hence its monitor, which the server would move the stream to.
        PulseTestServer server({nullSink("speakers")});
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(server.keepBusy("speakers", 16000));
        server.makeCurrent();
        const auto module = server.addPipeSource("mic");
        ASSERT_TRUE(module);
        LogCapture log(logCategory);
        Recorder r;
        if (comesBack)
            r.capture.setReconnectTiming(50ms, 30s);
        const QString path = recordingPath(comesBack ? "replugged.wav" : "unplugged.wav");
        await(r.capture.start(path, QStringLiteral("mic")));
        const auto before = pattern(9600, 0.0f);
        const auto after = pattern(4800, -0.01f);
        {
            FifoWriter mic(server.path("mic.fifo"));
            ASSERT_TRUE(mic.write(before));
            ASSERT_TRUE(r.waitForLevels(2));
        }
        QElapsedTimer sinceUnplug;
        sinceUnplug.start();
        ASSERT_TRUE(server.pactl({"unload-module", module->trimmed()}));
        ASSERT_TRUE(lost(log, "the microphone went away"));
        EXPECT_FALSE(hasOurStream(server)) << "not moved to another source";

        if (!comesBack) {
            ASSERT_TRUE(waitUntil([&] { return r.microphoneLosses == 1; }, 5000));
            EXPECT_EQ(r.serverLosses, 0);
            EXPECT_TRUE(r.capture.isRunning());
            // What the speakers play is never taken for the user's voice.
            ASSERT_TRUE(server.play("speakers", pattern(8000, 0.3f), 16000));
            QTest::qWait(200);
            EXPECT_FALSE(hasOurStream(server));
            const qint64 untilStopMs = sinceUnplug.elapsed();
            r.capture.stop();
            // Up to the stop, the time without a microphone is silence.
            const qint64 gap = silenceBetween(readWav(path).samples, before, {});
            EXPECT_GE(gap, 200 * 48);
            EXPECT_LE(gap, untilStopMs * 48);
            EXPECT_EQ(r.levels, 2);
            continue;
        }
        QTest::qWait(300); // away at least this long
        ASSERT_TRUE(server.addPipeSource("mic"));
        ASSERT_TRUE(reopened(log));
        FifoWriter mic(server.path("mic.fifo"));
        ASSERT_TRUE(mic.write(after));
        ASSERT_TRUE(r.waitForLevels(3));
        const qint64 untilAudioMs = sinceUnplug.elapsed();
        r.capture.stop();
        EXPECT_EQ(r.microphoneLosses, 0);
        EXPECT_EQ(r.serverLosses, 0);
        const qint64 gap = silenceBetween(readWav(path).samples, before, after);
        ASSERT_GE(gap, 0);
        EXPECT_GE(gap, 300 * 48);
        EXPECT_LE(gap, untilAudioMs * 48);
    }
}

// A server that accepts the connection but never answers (a restarted one that hangs): the
// tries never hold the main thread, the loss is told when the window ends, and a stop ends the
// tries at once.
TEST(AudioCaptureServerLoss, AServerThatNeverAnswersNeverStallsTheMainThread)
{
    for (const bool stopWhileTrying : {false, true}) {
        SCOPED_TRACE(stopWhileTrying ? "stopped while trying" : "tried to the end");
        PulseTestServer server({pipeSource("mic")});
        ASSERT_TRUE(server.isRunning());
        server.makeCurrent();
        Recorder r;
        r.capture.setReconnectTiming(50ms, 2500ms);
        await(r.capture.start(recordingPath("hung.wav"), std::nullopt));
        FifoWriter mic(server.path("mic.fifo"));
        ASSERT_TRUE(mic.write(pattern(4800, 0.0f)));
        ASSERT_TRUE(r.waitForLevels(1));

        expectAHungServerNeverStalls(
            server, 2500ms, stopWhileTrying, [&] { r.capture.stop(); },
            [&] { return r.serverLosses; });
    }
}

// The server goes while recording, the call is paused, the server comes back and audio comes
// while still paused, then the call resumes: the time lost before the pause is kept as silence,
// so the file stays in step with the call's clock; only the paused time is dropped. The
// capture's clock moves by hand, so the times are the ones below however late a busy machine
// tells the loss.
TEST(AudioCaptureServerLoss, APauseDuringALossDropsOnlyThePausedTime)
{
    PulseTestServer server({pipeSource("mic")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    ManualClock clock;
    LogCapture log(logCategory);
    Recorder r(clock.function());
    r.capture.setReconnectTiming(50ms, 30s);
    const QString path = recordingPath("paused-gap.wav");
    await(r.capture.start(path, std::nullopt));
    const auto before = pattern(9600, 0.0f);
    const auto after = pattern(9600, -0.01f);
    {
        FifoWriter mic(server.path("mic.fifo"));
        ASSERT_TRUE(mic.write(before));
        ASSERT_TRUE(r.waitForLevels(2));
    }
    server.kill();
    ASSERT_TRUE(lost(log, "the sound server went away"));
    clock.advance(700ms);
    r.capture.setPaused(true);
    clock.advance(4s);
    ASSERT_TRUE(server.restart()) << server.log().toStdString();
    ASSERT_TRUE(reopened(log));
    clock.advance(1s);
    {
        FifoWriter mic(server.path("mic.fifo"));
        ASSERT_TRUE(mic.write(pattern(4800, 0.02f))); // comes while paused: dropped
        // Written once that chunk is handled: the gap's silence, then the pause's second.
        ASSERT_TRUE(waitUntil(
            [&] { return readWav(path).samples.size() >= before.size() + 33600 + 48000; }, 5000));
        clock.advance(300ms);
        r.capture.setPaused(false);
        ASSERT_TRUE(mic.write(after));
        ASSERT_TRUE(r.waitForLevels(4));
    }
    r.capture.stop();

    EXPECT_EQ(r.levels, 4);
    const qint64 gap = silenceBetween(readWav(path).samples, before, after);
    ASSERT_GE(gap, 0);
    // The lost time before the pause, then the pause's own second.
    EXPECT_EQ(gap, (700 + 1000) * 48);
}

// The microphone is unplugged early in a long call and never comes back; the call goes on for an
// hour on the capture's clock, its stall check ticking, before the stop. The time away is
// written as it passes: the stop returns at once, the main thread is never held, memory does
// not grow with the time away, and the file is as long as the call.
TEST(AudioCaptureMicrophoneLoss, AStopAnHourAfterTheMicrophoneWentReturnsAtOnce)
{
    PulseTestServer server({nullSink("speakers")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    const auto module = server.addPipeSource("mic");
    ASSERT_TRUE(module);
    ManualClock clock;
    Recorder r(clock.function());
    // The stall check then ticks every 10 ms.
    r.capture.setStallLimit(40ms);
    const QString path = recordingPath("an-hour-away.wav");
    await(r.capture.start(path, QStringLiteral("mic")));
    const auto before = pattern(9600, 0.0f);
    {
        FifoWriter mic(server.path("mic.fifo"));
        ASSERT_TRUE(mic.write(before));
        ASSERT_TRUE(r.waitForLevels(2));
    }
    ASSERT_TRUE(server.pactl({"unload-module", module->trimmed()}));
    ASSERT_TRUE(waitUntil([&] { return r.microphoneLosses == 1; }, 5000));

    const qint64 memoryBefore = test::processStatusBytes("VmRSS:");
    test::resetPeakMemory();
    test::MainThreadStallMeter stalls;
    stalls.start();
    for (int minute = 0; minute < 60; ++minute) {
        clock.advance(1min);
        QTest::qWait(30);
    }
    QElapsedTimer stopping;
    stopping.start();
    r.capture.stop();
    const qint64 stopMs = stopping.elapsed();
    stalls.stop();
    const double grownMb = double(test::processStatusBytes("VmHWM:") - memoryBefore) / 1e6;
    const double seconds = test::wavSecondsInHeader(path);
    std::cout << "an hour away: stopped in " << stopMs << " ms, longest main-thread stall "
              << stalls.longestMs() << " ms, memory grew " << grownMb << " MB, " << seconds
              << " s recorded\n";
    EXPECT_LT(stopMs, 100);
    EXPECT_LT(stalls.longestMs(), 250);
    EXPECT_LT(grownMb, 100.0);
    EXPECT_NEAR(seconds, double(before.size()) / 48000 + 3600, 0.3);
    QFile::remove(path);
}

// The microphone goes away right after its stream became ready and before the capture took the
// stream over (the main thread is held on the opening's answer until the end has come on the
// connection's thread): at the start, and at a try after a loss. Either way the end is the loss
// it is once the stream is live: the tries run, and the loss is told when no microphone comes.
TEST(AudioCaptureMicrophoneLoss, AMicrophoneGoneAsItsStreamOpensIsALoss)
{
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "at the start" : "at a try after a loss");
        PulseTestServer server({nullSink("speakers")});
        ASSERT_TRUE(server.isRunning());
        server.makeCurrent();
        std::optional<QString> module = server.addPipeSource("mic");
        ASSERT_TRUE(module);
        Recorder r;
        // The tries of a loss before the one under test wait for the microphone to come back.
        r.capture.setReconnectTiming(50ms, atStart ? 300ms : 30s);
        std::atomic<int> ends = 0;
        std::atomic<bool> watching = atStart;
        bool unplugged = false;
        BeforeTheAnswer hold(r.capture, [&] {
            const int before = ends;
            unplugged = server.pactl({"unload-module", module->trimmed()}).has_value() &&
                        holdUntil([&] { return ends > before; });
            r.capture.setReconnectTiming(50ms, 300ms);
        });
        LogCapture log(logCategory);
        log.setOnLine([&](const QString& line) {
            if (line == QLatin1String("input stream ended"))
                ++ends;
            else if (line == QLatin1String("input device: set to mic") && watching)
                hold.arm(); // this opening's answer is the next one
        });

        EXPECT_NO_THROW(
            await(r.capture.start(recordingPath("gone-as-opened.wav"), QStringLiteral("mic"))));
        if (!atStart) {
            ASSERT_TRUE(r.capture.isRunning());
            ASSERT_TRUE(server.pactl({"unload-module", module->trimmed()}));
            ASSERT_TRUE(lost(log, "the microphone went away"));
            watching = true;
            module = server.addPipeSource("mic");
            ASSERT_TRUE(module);
            ASSERT_TRUE(reopened(log));
        }
        ASSERT_TRUE(hold.acted());
        ASSERT_TRUE(unplugged);
        EXPECT_TRUE(r.capture.isRunning());
        EXPECT_TRUE(waitUntil([&] { return r.microphoneLosses == 1; }, 5000))
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.lines().count("input lost: the microphone went away"), atStart ? 1 : 2);
        EXPECT_EQ(r.serverLosses, 0);
        r.capture.stop();
    }
}

// The microphone chosen while a lost one is being replaced is the one the tries open.
TEST(AudioCaptureMicrophoneLoss, TheMicrophoneChosenDuringTheTriesIsTheOneOpened)
{
    PulseTestServer server({nullSink("speakers"), pipeSource("mic1"), pipeSource("mic3"),
                            QStringLiteral("set-default-source mic1")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    const auto module = server.addPipeSource("mic2");
    ASSERT_TRUE(module);
    LogCapture log(logCategory);
    Recorder r;
    r.capture.setReconnectTiming(400ms, 30s);
    const QString path = recordingPath("chosen.wav");
    await(r.capture.start(path, QStringLiteral("mic2")));
    ASSERT_TRUE(server.pactl({"unload-module", module->trimmed()}));
    // Chosen before the first try, which comes a while after the loss is noticed.
    ASSERT_TRUE(lost(log, "the microphone went away"));
    r.capture.switchInputDevice(QStringLiteral("mic3"));
    ASSERT_TRUE(reopened(log));

    {
        FifoWriter mic3(server.path("mic3.fifo"));
        ASSERT_TRUE(mic3.write(pattern(4800, 0.0f)));
        EXPECT_TRUE(r.waitForLevels(1));
    }
    r.capture.stop();
    EXPECT_EQ(r.fallbacks, 0);
    EXPECT_EQ(r.microphoneLosses, 0);
}

// A stop in the pass of the event loop in which the microphone's opening answered, before the
// start has resumed (a click on the test's button, or a call's start that stops the test and
// starts its own capture at once): the start it took back ends quietly, whatever the answer
// was, and a start made meanwhile records.
TEST(AudioCaptureStart, AStopAfterTheOpeningAnsweredEndsTheStartQuietly)
{
    const struct
    {
        const char* why;
        bool opens;
        bool startAgain;
    } cases[] = {
        {"opened, stopped", true, false},
        {"opened, stopped and started again", true, true},
        {"no microphone, stopped", false, false},
        {"no microphone, stopped and started again", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PulseTestServer server({nullSink("speakers")});
        ASSERT_TRUE(server.isRunning());
        server.makeCurrent();
        if (c.opens) {
            ASSERT_TRUE(server.addPipeSource("mic"));
        }
        Recorder r;
        const QString first = recordingPath("taken-back.wav");
        const QString second = recordingPath("started-again.wav");
        QFile::remove(first);
        std::optional<QCoro::Task<void>> again;
        test::BeforeResumption hold(&r.capture, [&] {
            r.capture.stop();
            if (!c.startAgain)
                return;
            if (!c.opens) {
                ASSERT_TRUE(server.addPipeSource("mic")); // plugged in meanwhile
            }
            again = r.capture.start(second, QStringLiteral("mic"));
        });
        EXPECT_NO_THROW(await(r.capture.start(first, QStringLiteral("mic"))));
        ASSERT_TRUE(hold.acted());
        EXPECT_FALSE(QFile::exists(first));
        if (!c.startAgain) {
            EXPECT_FALSE(r.capture.isRunning());
            EXPECT_TRUE(waitUntil([&] { return !hasOurStream(server); }));
            continue;
        }
        ASSERT_TRUE(again);
        EXPECT_NO_THROW(await(std::move(*again)));
        ASSERT_TRUE(r.capture.isRunning());
        const auto input = pattern(4800, 0.0f);
        FifoWriter mic(server.path("mic.fifo"));
        ASSERT_TRUE(mic.write(input));
        ASSERT_TRUE(r.waitForLevels(1));
        r.capture.stop();
        EXPECT_EQ(readWav(second).samples, input);
    }
}

// A start against a server that never answers (a listener that never accepts), or that answers
// the handshake and then hangs: the main thread stays live, and the start fails with the
// capture's own error within its limit, leaving nothing behind.
TEST(AudioCaptureStart, AServerThatDoesNotAnswerFailsTheStartWithoutHoldingTheMainThread)
{
    for (const bool afterHandshake : {false, true}) {
        SCOPED_TRACE(afterHandshake ? "hangs after the handshake" : "never answers");
        PulseTestServer server({pipeSource("mic")});
        ASSERT_TRUE(server.isRunning());
        server.makeCurrent();
        LogCapture log(logCategory);
        if (afterHandshake) {
            // Stopped the moment the connection is ready, before any question is put to it.
            log.setOnLine([&server](const QString& line) {
                if (line == QLatin1String("connected to the sound server"))
                    server.freeze();
            });
        } else {
            ASSERT_TRUE(server.hang());
        }
        AudioCapture capture;
        capture.setServerLimit(1500ms);
        const QString path = recordingPath("hung-start.wav");
        test::MainThreadStallMeter stalls;
        stalls.start();
        QElapsedTimer starting;
        starting.start();
        try {
            await(capture.start(path, std::nullopt));
            ADD_FAILURE() << "started";
        } catch (const AudioCapture::CaptureError& error) {
            EXPECT_EQ(error.kind(), AudioCapture::CaptureError::Kind::noInputDevice);
        }
        const qint64 tookMs = starting.elapsed();
        stalls.stop();
        std::cout << "longest main-thread stall while a start waits on a hung server: "
                  << stalls.longestMs() << " ms\n";
        EXPECT_LT(stalls.longestMs(), 100);
        EXPECT_GE(tookMs, 1400);
        EXPECT_LE(tookMs, 1500 + 1000);
        EXPECT_EQ(log.contains("connected to the sound server"), afterHandshake);
        EXPECT_FALSE(capture.isRunning());
        EXPECT_FALSE(QFile::exists(path));
        server.thaw();
    }
}

// The server stops answering mid-call and the user picks another microphone: the switch never
// holds the main thread; the hung server is a loss of the server, not a failed switch, and once
// the server answers again the tries open the microphone that was picked.
TEST(AudioCaptureSwitch, ASwitchWhileTheServerHangsKeepsTheMainThreadLiveAndThePick)
{
    PulseTestServer server({nullSink("speakers"), pipeSource("mic1"), pipeSource("mic2"),
                            QStringLiteral("set-default-source mic1")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    LogCapture log(logCategory);
    Recorder r;
    r.capture.setServerLimit(1000ms);
    r.capture.setReconnectTiming(50ms, 30s);
    await(r.capture.start(recordingPath("hung-switch.wav"), QStringLiteral("mic1")));
    {
        FifoWriter mic1(server.path("mic1.fifo"));
        ASSERT_TRUE(mic1.write(pattern(4800, 0.0f)));
        ASSERT_TRUE(r.waitForLevels(1));
    }

    test::MainThreadStallMeter stalls;
    stalls.start();
    ASSERT_TRUE(server.freeze());
    r.capture.switchInputDevice(QStringLiteral("mic2"));
    ASSERT_TRUE(waitUntil(
        [&] { return log.contains(QStringLiteral("input lost: the sound server did not answer")); },
        5000));
    QTest::qWait(1000); // tries at the stopped server
    stalls.stop();
    std::cout << "longest main-thread stall across a switch with the server stopped: "
              << stalls.longestMs() << " ms\n";
    EXPECT_LT(stalls.longestMs(), 100);
    EXPECT_EQ(r.fallbacks, 0);
    EXPECT_EQ(r.failures, 0);

    ASSERT_TRUE(server.thaw());
    ASSERT_TRUE(reopened(log));
    FifoWriter mic2(server.path("mic2.fifo"));
    ASSERT_TRUE(mic2.write(pattern(4800, -0.01f)));
    EXPECT_TRUE(r.waitForLevels(2)) << "the picked microphone records";
    r.capture.stop();
    EXPECT_EQ(r.fallbacks, 0);
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(r.serverLosses, 0);
}

// The only microphone is unplugged for longer than the tries last, and its loss is told; the user
// plugs it back and picks it: it is opened at once and records into the same file, after the
// gap's silence.
TEST(AudioCaptureMicrophoneLoss, AMicrophonePickedAfterTheLossIsToldRecords)
{
    PulseTestServer server({nullSink("speakers")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    const auto module = server.addPipeSource("mic1");
    ASSERT_TRUE(module);
    LogCapture log(logCategory);
    Recorder r;
    const QString path = recordingPath("picked-after.wav");
    await(r.capture.start(path, QStringLiteral("mic1")));
    const auto before = pattern(4800, 0.0f);
    const auto after = pattern(4800, -0.01f);
    {
        FifoWriter mic1(server.path("mic1.fifo"));
        ASSERT_TRUE(mic1.write(before));
        ASSERT_TRUE(r.waitForLevels(1));
    }
    QElapsedTimer sinceUnplug;
    sinceUnplug.start();
    ASSERT_TRUE(server.pactl({"unload-module", module->trimmed()}));
    ASSERT_TRUE(waitUntil([&] { return r.microphoneLosses == 1; }, 5000));

    ASSERT_TRUE(server.addPipeSource("mic1"));
    r.capture.switchInputDevice(QStringLiteral("mic1"));
    ASSERT_TRUE(reopened(log));
    FifoWriter mic1(server.path("mic1.fifo"));
    ASSERT_TRUE(mic1.write(after));
    ASSERT_TRUE(waitUntil([&] { return r.levels >= 2; }, 3000)) << "recorded within 3 s";
    const qint64 untilAudioMs = sinceUnplug.elapsed();
    r.capture.stop();
    EXPECT_EQ(r.failures, 0);
    const qint64 gap = silenceBetween(readWav(path).samples, before, after);
    ASSERT_GE(gap, 0);
    // The time the input was away, and the second the switch adds.
    EXPECT_GE(gap, (300 + 1000) * 48);
    EXPECT_LE(gap, (untilAudioMs + 1000) * 48);

    // A microphone that cannot be opened either is told.
    PulseTestServer other({pipeSource("mic")});
    ASSERT_TRUE(other.isRunning());
    other.makeCurrent();
    Recorder lonely;
    await(lonely.capture.start(recordingPath("picked-none.wav"), std::nullopt));
    other.kill();
    ASSERT_TRUE(waitUntil([&] { return lonely.serverLosses == 1; }, 5000));
    lonely.capture.switchInputDevice(QStringLiteral("mic"));
    EXPECT_TRUE(waitUntil([&] { return lonely.failures == 1; }, 8000));
    lonely.capture.stop();
}

namespace {

// Both sides of a call from one server: a microphone that runs in real time and the speakers'
// monitor, with the limits a test sets.
struct Call
{
    // By default the microphone's FIFO holds one page, so a stopped server finds only a few
    // milliseconds of sound waiting when it goes on, as with a real microphone; a larger one
    // keeps what is said while the server is stopped, as a server that keeps what it records.
    explicit Call(PulseTestServer& server, int microphoneKeeps = 4096)
        : microphone(server.path(QStringLiteral("mic.fifo")), 48000, microphoneKeeps)
    {
        QObject::connect(&you.capture, &AudioCapture::serverLost, [this] { ++losses; });
        QObject::connect(&you.capture, &AudioCapture::microphoneLost, [this] { ++losses; });
        QObject::connect(&them, &SystemAudioCapture::serverLost, [this] { ++losses; });
        QObject::connect(&them, &SystemAudioCapture::outputMissing, [this] { ++losses; });
        them.onLevel = [this](float, double) { ++themLevels; };
    }
    // Both sides try again for long after a loss, and notice a server that stops answering
    // `stall` after their last audio.
    void watch(std::chrono::milliseconds stall)
    {
        you.capture.setReconnectTiming(50ms, 30s);
        you.capture.setStallLimit(stall);
        them.setReconnectTiming(50ms, 30s);
        them.setStallLimit(stall);
    }
    // The limits of a call in the application: a stall noticed 3 s after the last audio, and
    // tries every 0.5 s for 5 s after a loss.
    // Lets `hold` keep each side's capture thread, with that side's flag, as it reports a level,
    // before the level counts.
    void holdOnLevel(std::atomic<bool>& holdYou, std::atomic<bool>& holdThem,
                     const std::function<void(std::atomic<bool>&)>& hold)
    {
        you.capture.onLevel = [&holdYou, hold, counted = you.capture.onLevel](
                                  float rms, double duration, bool speech) {
            hold(holdYou);
            counted(rms, duration, speech);
        };
        them.onLevel = [&holdThem, hold, counted = them.onLevel](float rms, double duration) {
            hold(holdThem);
            counted(rms, duration);
        };
    }
    void atProductionLimits()
    {
        you.capture.setReconnectTiming(500ms, 5s);
        you.capture.setStallLimit(3s);
        them.setReconnectTiming(500ms, 5s);
        them.setStallLimit(3s);
    }
    void start(const char* name)
    {
        youPath = recordingPath((std::string(name) + "-you.wav").c_str());
        themPath = recordingPath((std::string(name) + "-them.wav").c_str());
        await(you.capture.start(youPath, std::nullopt));
        await(them.start(themPath, false));
    }
    void pause()
    {
        you.capture.setPaused(true);
        them.pause();
    }
    void resume()
    {
        you.capture.setPaused(false);
        them.resume();
    }
    void stop()
    {
        you.capture.stop();
        them.stop();
    }
    // Audio has come on both sides since this was asked.
    bool bothHeard()
    {
        const int youBefore = you.levels;
        const int themBefore = themLevels;
        return waitUntil([&] { return you.levels > youBefore && themLevels > themBefore; });
    }

    test::LiveMicrophone microphone;
    Recorder you;
    SystemAudioCapture them;
    std::atomic<int> themLevels = 0;
    QString youPath;
    QString themPath;
    int losses = 0;
};

// Both sides have found that the server stopped answering.
bool bothLost(const LogCapture& log)
{
    return waitUntil(
        [&] {
            return log.contains(QStringLiteral("input lost: the sound server stopped answering")) &&
                   log.contains(
                       QStringLiteral("call audio lost: the sound server stopped answering"));
        },
        10000);
}

// Both sides record again after a loss.
bool bothReopened(const LogCapture& log)
{
    return reopened(log) &&
           waitUntil([&] { return log.contains("call audio reopened after a loss"); });
}

double secondsIn(const QString& path)
{
    const auto wav = readWav(path);
    return wav.sampleRate > 0 ? double(wav.samples.size()) / wav.sampleRate : 0.0;
}

std::vector<float> beep(int rate)
{
    std::vector<float> samples(size_t(rate / 5));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
    return samples;
}

// Where the beeps begin, in seconds from the file's start: the first loud sample after each
// stretch of quiet at least half a second long.
std::vector<double> beepsIn(const QString& path)
{
    const auto wav = readWav(path);
    std::vector<double> onsets;
    size_t quiet = 0;
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        if (std::fabs(wav.samples[i]) > 0.1f) {
            if (std::cmp_greater_equal(quiet, wav.sampleRate / 2))
                onsets.push_back(double(i) / wav.sampleRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// Runs each step at its time, in seconds from now, in order, with the event loop running in
// between.
struct Step
{
    double at;
    std::function<void()> act;
};
void runSteps(std::vector<Step> steps)
{
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
    QElapsedTimer clock;
    clock.start();
    for (const Step& step : steps) {
        const qint64 wait = qint64(step.at * 1000) - clock.elapsed();
        if (wait > 0)
            QTest::qWait(int(wait));
        step.act();
    }
}

// Each beep in the file lies as far from the first as it was said from the first, within a
// tenth of a second, and there are no others.
void expectBeepsWhereSaid(const char* side, const QString& path, const std::vector<double>& said)
{
    const auto found = beepsIn(path);
    std::cout << side << ": beeps said at";
    for (const double at : said)
        std::cout << ' ' << at - said.front();
    std::cout << " s after the first, found at";
    for (const double at : found)
        std::cout << ' ' << at - found.front();
    std::cout << '\n';
    ASSERT_EQ(found.size(), said.size()) << side;
    for (size_t i = 1; i < said.size(); ++i)
        EXPECT_NEAR(found[i] - found[0], said[i] - said[0], 0.1) << side << ", beep " << i;
}

} // namespace

// The server stops answering mid-call without dropping the connection (a wedged server): both
// captures notice it within the limit and try again; once it answers, both record on into
// their files with the time away as silence, so that a beep on both sides lies as far apart in
// the two files as one before the stop did.
TEST(CallAudioStall, AServerThatStopsAnsweringIsNoticedAndBothSidesStayAligned)
{
    auto server = test::startSoundServer();
    server->makeCurrent();
    LogCapture log(logCategory);
    Call call(*server);
    call.you.capture.setReconnectTiming(50ms, 30s);
    call.you.capture.setStallLimit(1000ms);
    call.them.setReconnectTiming(50ms, 30s);
    call.them.setStallLimit(1000ms);
    // The other side talks through an application that keeps playing, as on a call, so that
    // both beeps begin as they are said.
    test::LiveSpeaker farSide(*server, QStringLiteral("speakers"), 16000);
    ASSERT_TRUE(farSide.isPlaying());
    call.start("wedged");
    const auto beepBoth = [&] {
        call.microphone.say(beep(48000));
        farSide.say(beep(16000));
    };
    QTest::qWait(1000);
    beepBoth();
    QTest::qWait(1000);

    ASSERT_TRUE(server->freeze());
    QElapsedTimer sinceStop;
    sinceStop.start();
    // Noticed within the stall limit and the limit of the question that follows it.
    ASSERT_TRUE(waitUntil(
        [&] {
            return log.contains(QStringLiteral("input lost: the sound server stopped answering")) &&
                   log.contains(
                       QStringLiteral("call audio lost: the sound server stopped answering"));
        },
        6000))
        << log.lines().join('\n').toStdString();
    EXPECT_LE(sinceStop.elapsed(), 1000 + 1000 + 1500);
    QTest::qWait(1000);
    ASSERT_TRUE(server->thaw());
    ASSERT_TRUE(reopened(log));
    ASSERT_TRUE(waitUntil([&] { return log.contains("call audio reopened after a loss"); }));
    QTest::qWait(1000);
    beepBoth();
    QTest::qWait(1000);
    call.stop();
    EXPECT_EQ(call.losses, 0);

    const auto you = beepsIn(call.youPath);
    const auto them = beepsIn(call.themPath);
    ASSERT_EQ(you.size(), 2u);
    ASSERT_EQ(them.size(), 2u);
    const double before = you[0] - them[0];
    const double after = you[1] - them[1];
    std::cout << "the two sides drifted apart by " << std::fabs(after - before) * 1000
              << " ms over the server's stop (you " << you[0] << ", " << you[1] << " s; them "
              << them[0] << ", " << them[1] << " s)\n";
    // Each side dates its last audio before the stop and its first after it on its own thread,
    // which a loaded machine may keep waiting for a core: the stamps can be off by a fair part of
    // a tenth of a second, far less than the second or more that a gap dated from its notice,
    // or a side without a gap, would leave.
    EXPECT_LT(std::fabs(after - before), 0.3);
}

// What a user saw: a headset that connects keeps the server busy past the stall limit and
// becomes the default output as the server answers again, and the user goes back to the
// speakers right after. Round after round, at seeded moments around the thaw, both sides record
// on with the time away as silence, or tell the loss: each file is as long as the call, and the
// other side is recorded from the output that is the default at the end.
TEST(CallAudioStall, AStallWhileTheOutputChangesAndChangesBackKeepsBothFilesAsLongAsTheCall)
{
    auto server = test::startSoundServer(
        {.outputs = {{.name = QStringLiteral("speakers")}, {.name = QStringLiteral("headset")}}});
    ASSERT_TRUE(server->keepBusy("headset", 16000));
    server->makeCurrent();
    std::mt19937 random(2024); // NOLINT(bugprone-random-generator-seed): the same rounds every run
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution(low, high)(random);
    };
    for (int round = 0; round < 10; ++round) {
        const int frozenMs = between(1100, 2000);
        const int headsetAtMs = between(0, frozenMs);
        const int speakersAtMs = between(0, 300);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": frozen " << frozenMs << " ms, headset at "
                     << headsetAtMs << " ms, speakers " << speakersAtMs << " ms after");
        ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
        LogCapture log(logCategory);
        Call call(*server);
        call.watch(200ms);
        call.start("output-change");
        ASSERT_TRUE(call.bothHeard());

        ASSERT_TRUE(server->freeze());
        // Asked while the server is stopped, the change is made as it goes on.
        std::thread headset([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(headsetAtMs));
            server->pactl({"set-default-sink", "headset"});
        });
        QTest::qWait(frozenMs);
        const bool thawed = server->thaw();
        QTest::qWait(speakersAtMs);
        headset.join();
        ASSERT_TRUE(thawed);
        ASSERT_TRUE(server->pactl({"set-default-sink", "speakers"}));
        const auto recordsSpeakers = [&] {
            const auto streams = server->recordingStreams(QStringLiteral("Quillmere call audio"));
            return streams.size() == 1 && streams[0].second == QLatin1String("speakers.monitor");
        };
        const bool followed = waitUntil([&] { return recordsSpeakers() || call.losses > 0; }, 3000);
        QTest::qWait(1000);
        const QDateTime stoppedAt = QDateTime::currentDateTime();
        call.stop();

        if (call.losses > 0) {
            std::cout << "round " << round << ": the loss was told\n";
            continue;
        }
        EXPECT_TRUE(followed) << "the other side is recorded from the default output\n"
                              << log.lines().join('\n').toStdString();
        const double you = double(call.you.capture.recordingStartedAt()->msecsTo(stoppedAt)) / 1000;
        const double them = double(call.them.recordingStartedAt()->msecsTo(stoppedAt)) / 1000;
        std::cout << "round " << round << ": " << secondsIn(call.youPath) << " s of you in " << you
                  << " s, " << secondsIn(call.themPath) << " s of them in " << them << " s\n";
        EXPECT_NEAR(secondsIn(call.youPath), you, 0.3) << log.lines().join('\n').toStdString();
        EXPECT_NEAR(secondsIn(call.themPath), them, 0.3) << log.lines().join('\n').toStdString();
    }
}

// A call stopped while paused is never resumed. The next call is watched all the same: a server
// that stops answering is noticed on both sides, and both files get the time it was away as
// silence, so each is as long as the call.
TEST(CallAudioStall, ACallStoppedWhilePausedLeavesTheNextOneWatched)
{
    auto server = test::startSoundServer();
    server->makeCurrent();
    LogCapture log(logCategory);
    Call call(*server);
    call.watch(1000ms);
    call.start("stopped-paused");
    ASSERT_TRUE(call.bothHeard());
    call.pause();
    call.stop();

    call.start("after-paused");
    QElapsedTimer length;
    length.start();
    ASSERT_TRUE(call.bothHeard());
    ASSERT_TRUE(server->freeze());
    ASSERT_TRUE(bothLost(log)) << log.lines().join('\n').toStdString();
    ASSERT_TRUE(server->thaw());
    ASSERT_TRUE(bothReopened(log));
    ASSERT_TRUE(call.bothHeard());
    call.stop();
    const double seconds = double(length.elapsed()) / 1000;
    std::cout << "a call of " << seconds << " s recorded " << secondsIn(call.youPath)
              << " s of you and " << secondsIn(call.themPath) << " s of them\n";
    EXPECT_EQ(call.losses, 0);
    EXPECT_NEAR(secondsIn(call.youPath), seconds, 0.5);
    EXPECT_NEAR(secondsIn(call.themPath), seconds, 0.5);
}

// The call is paused while a stall is being confirmed: the moment the first side asks the
// server whether it still answers. That side finds it gone while paused; the other notices
// the stall after the resume. The stretch from the last audio to the pause is owed as silence
// as any gap's time is, so both files are as long as the call's unpaused time, and the pause's
// own second.
TEST(CallAudioStall, APauseWhileAStallIsConfirmedKeepsBothFilesAsLongAsTheCall)
{
    auto server = test::startSoundServer();
    server->makeCurrent();
    Call call(*server);
    call.watch(1500ms);
    QElapsedTimer clock;
    std::atomic<bool> frozen = false;
    std::atomic<qint64> pausedAt = -1;
    LogCapture log(logCategory);
    log.setOnLine([&](const QString& line) {
        // On the main thread, where the stall is checked, right as the question goes out.
        if (frozen && pausedAt < 0 && line.endsWith(QLatin1String("asking the sound server"))) {
            call.pause();
            pausedAt = clock.elapsed();
        }
    });
    call.start("paused-stall");
    clock.start();
    ASSERT_TRUE(call.bothHeard());
    frozen = true;
    ASSERT_TRUE(server->freeze());
    ASSERT_TRUE(waitUntil([&] { return pausedAt >= 0; }, 5000));
    ASSERT_TRUE(waitUntil(
        [&] {
            return log.contains(QStringLiteral("input lost: the sound server stopped answering")) ||
                   log.contains(
                       QStringLiteral("call audio lost: the sound server stopped answering"));
        },
        5000));
    call.resume();
    const qint64 resumedAt = clock.elapsed();
    ASSERT_TRUE(bothLost(log)) << log.lines().join('\n').toStdString();
    ASSERT_TRUE(server->thaw());
    ASSERT_TRUE(bothReopened(log));
    ASSERT_TRUE(call.bothHeard());
    call.stop();
    const double unpaused = double(clock.elapsed() - (resumedAt - pausedAt)) / 1000;
    std::cout << "a call of " << unpaused << " s unpaused recorded " << secondsIn(call.youPath)
              << " s of you and " << secondsIn(call.themPath) << " s of them, with a pause\n";
    EXPECT_EQ(call.losses, 0);
    EXPECT_NEAR(secondsIn(call.youPath), unpaused + 1.0, 0.5);
    EXPECT_NEAR(secondsIn(call.themPath), unpaused + 1.0, 0.5);
}

// The server stops for 3.6 s, past the stall limit of a call (3 s), and answers the question
// that follows as it goes on. A server that keeps what it records (the microphone's FIFO keeps
// what is said, the other side's player has queued what plays meanwhile) hands all of it over
// then: it fills the stop on both sides, each beep where it was said. A microphone and a player
// that keep nothing lose what is said during the stop: the stop is silence, and the beeps after
// it are where they were said, each file as long as the call.
TEST(CallAudioStall, SpeechTheServerKeepsThroughAStopIsWrittenWhereItWasSaid)
{
    const struct
    {
        const char* why;
        int microphoneKeeps;
        std::chrono::milliseconds playerAhead;
        bool kept;
    } cases[] = {
        {"a server that keeps what it records", 1 << 20, 5000ms, true},
        {"a microphone and a player that keep nothing", 4096, 20ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto server = test::startSoundServer();
        server->makeCurrent();
        LogCapture log(logCategory);
        test::LiveSpeaker farSide(*server, QStringLiteral("speakers"), 16000, c.playerAhead);
        ASSERT_TRUE(farSide.isPlaying());
        Call call(*server, c.microphoneKeeps);
        call.atProductionLimits();
        call.start(c.kept ? "kept-through-stop" : "lost-in-stop");
        // When each beep is heard, in seconds from now, on both sides (each lasts 0.2 s); the
        // other side's are given to its player as far ahead as it queues.
        const double stop = 7.5;
        const double stopFor = 3.6;
        const std::vector<double> heard{6.0, stop + 0.5, stop + 1.5, stop + 2.5,
                                        stop + stopFor + 1.0};
        const double ahead = std::chrono::duration<double>(c.playerAhead).count();
        std::vector<Step> steps;
        for (const double at : heard) {
            steps.push_back({at, [&] { call.microphone.say(beep(48000)); }});
            steps.push_back({at - ahead, [&] { farSide.say(beep(16000)); }});
        }
        bool frozen = false;
        bool thawed = false;
        steps.push_back({stop, [&] { frozen = server->freeze(); }});
        steps.push_back({stop + stopFor, [&] { thawed = server->thaw(); }});
        steps.push_back({heard.back() + 1.5, [] {}});
        runSteps(steps);
        ASSERT_TRUE(frozen && thawed);
        const QDateTime stoppedAt = QDateTime::currentDateTime();
        call.stop();

        EXPECT_EQ(call.losses, 0) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.contains("input stalled: asking the sound server"));
        EXPECT_TRUE(log.contains("call audio stalled: asking the sound server"));
        // What is said during the stop is found only where the server kept it.
        const auto kept = [&](std::vector<double> spoken) {
            std::vector<double> found;
            for (size_t i = 0; i < spoken.size() && i < heard.size(); ++i)
                if (c.kept || heard[i] < stop || heard[i] > stop + stopFor)
                    found.push_back(spoken[i]);
            return found;
        };
        expectBeepsWhereSaid("you", call.youPath, kept(call.microphone.spokenAt()));
        expectBeepsWhereSaid("them", call.themPath, kept(farSide.spokenAt()));
        const double you = double(call.you.capture.recordingStartedAt()->msecsTo(stoppedAt)) / 1000;
        const double them = double(call.them.recordingStartedAt()->msecsTo(stoppedAt)) / 1000;
        std::cout << secondsIn(call.youPath) << " s of you in " << you << " s, "
                  << secondsIn(call.themPath) << " s of them in " << them << " s\n";
        EXPECT_NEAR(secondsIn(call.youPath), you, 0.3);
        EXPECT_NEAR(secondsIn(call.themPath), them, 0.3);
    }
}

// The capture's own thread is held for 3.6 s on each side, as a slow listener or a slow disk
// under the file's write would hold it, while the server goes on and keeps the streams' audio
// for it. The stall is noticed and the server answers: once the threads go on, what the server
// hands over fills the stretch, each beep where it was said.
TEST(CallAudioStall, SpeechTheServerKeepsWhileTheCaptureThreadIsHeldIsWrittenWhereItWasSaid)
{
    auto server = test::startSoundServer();
    server->makeCurrent();
    LogCapture log(logCategory);
    // A player that queues a little ahead, so that a loaded machine does not make it run dry
    // and play later than it was given.
    test::LiveSpeaker farSide(*server, QStringLiteral("speakers"), 16000, 500ms);
    ASSERT_TRUE(farSide.isPlaying());
    Call call(*server);
    call.atProductionLimits();
    std::atomic<bool> holdYou = false;
    std::atomic<bool> holdThem = false;
    const auto hold = [](std::atomic<bool>& armed) {
        if (armed.exchange(false))
            std::this_thread::sleep_for(3600ms);
    };
    call.holdOnLevel(holdYou, holdThem, hold);
    call.start("held-thread");
    // This side's thread is held from 3 s on, the other's from 3.8 s: the main thread waits for
    // a held thread as it notices the stall, and would not notice the other's in time if both
    // ended at once.
    std::vector<Step> steps;
    for (const double at : {2.0, 3.5, 4.5, 5.5, 8.5}) {
        steps.push_back({at, [&] { call.microphone.say(beep(48000)); }});
        steps.push_back({at - 0.5, [&] { farSide.say(beep(16000)); }});
    }
    steps.push_back({3.0, [&] { holdYou = true; }});
    steps.push_back({3.8, [&] { holdThem = true; }});
    steps.push_back({10.0, [] {}});
    runSteps(steps);
    call.stop();

    EXPECT_EQ(call.losses, 0);
    EXPECT_TRUE(log.contains("input stalled: asking the sound server"));
    EXPECT_TRUE(log.contains("call audio stalled: asking the sound server"));
    expectBeepsWhereSaid("you", call.youPath, call.microphone.spokenAt());
    expectBeepsWhereSaid("them", call.themPath, farSide.spokenAt());
}

// A loaded machine keeps the capture threads waiting as the server stops for 4 s (here for half
// a second, the server stopping half way through): each thread takes in the server's last
// deliveries a quarter of a second late. The stop is still noticed and answered, and its gap counts
// from where the audio ends, not from when the last delivery was taken in: with a microphone and a
// player that keep nothing, the stop is silence as long as it lasted, and the beep after it is
// where it was said.
TEST(CallAudioStall, AStopThatFindsTheCaptureThreadsWaitingIsCountedFromTheLastAudio)
{
    auto server = test::startSoundServer();
    server->makeCurrent();
    LogCapture log(logCategory);
    test::LiveSpeaker farSide(*server, QStringLiteral("speakers"), 16000);
    ASSERT_TRUE(farSide.isPlaying());
    Call call(*server);
    call.atProductionLimits();
    std::atomic<bool> holdYou = false;
    std::atomic<bool> holdThem = false;
    std::atomic<bool> freezing = false;
    // Set once the timer runs: the main thread reads it only then.
    std::atomic<bool> frozen = false;
    QElapsedTimer sinceFrozen;
    // Half way through the wait the server stops: what it delivered until then waits for the
    // thread.
    const auto hold = [&](std::atomic<bool>& armed) {
        if (!armed.exchange(false))
            return;
        std::this_thread::sleep_for(250ms);
        if (!freezing.exchange(true)) {
            server->freeze();
            sinceFrozen.start();
            frozen = true;
        }
        std::this_thread::sleep_for(250ms);
    };
    call.holdOnLevel(holdYou, holdThem, hold);
    call.start("waiting-at-stop");
    const auto sayBoth = [&] {
        call.microphone.say(beep(48000));
        farSide.say(beep(16000));
    };
    runSteps({{2.0, sayBoth}, {3.0, [&] { holdYou = holdThem = true; }}});
    ASSERT_TRUE(waitUntil([&] { return frozen.load(); }));
    QTest::qWait(int(std::max<qint64>(0, 4000 - sinceFrozen.elapsed())));
    ASSERT_TRUE(server->thaw());
    runSteps({{1.0, sayBoth}, {2.5, [] {}}});
    call.stop();

    EXPECT_EQ(call.losses, 0);
    EXPECT_TRUE(log.contains("input stalled: asking the sound server"));
    expectBeepsWhereSaid("you", call.youPath, call.microphone.spokenAt());
    expectBeepsWhereSaid("them", call.themPath, farSide.spokenAt());
}

// The server is busy twice in a row: stopped past the stall limit, answering for 5 ms and
// handing over only part of what it kept, stopped again, then handing over what it kept for
// both stops. A microphone and a player that keep what is said: each stop's audio fills that
// stop on both sides, every beep where it was said, and each file is as long as the call.
TEST(CallAudioStall, TwoStopsCloseTogetherKeepEachStopsSpeechWhereItWasSaid)
{
    auto server = test::startSoundServer();
    server->makeCurrent();
    LogCapture log(logCategory);
    test::LiveSpeaker farSide(*server, QStringLiteral("speakers"), 16000, 6000ms);
    ASSERT_TRUE(farSide.isPlaying());
    Call call(*server, 1 << 20);
    call.watch(1500ms);
    call.start("two-stops");
    // When each beep is heard, in seconds from now, on both sides: before, during each stop
    // and after.
    const double stop = 7.5;
    const double stopFor = 2.0;
    const double again = stop + stopFor + 0.005;
    const std::vector<double> heard{6.0,         stop + 0.5,  stop + 1.5,
                                    again + 0.5, again + 1.5, again + stopFor + 1.0};
    std::vector<Step> steps;
    for (const double at : heard) {
        steps.push_back({at, [&] { call.microphone.say(beep(48000)); }});
        // Given to the player before the first stop, which keeps what it is given meanwhile.
        steps.push_back({at - 6.0, [&] { farSide.say(beep(16000)); }});
    }
    int frozen = 0;
    int thawed = 0;
    steps.push_back({stop, [&] { frozen += server->freeze(); }});
    steps.push_back({stop + stopFor, [&] { thawed += server->thaw(); }});
    steps.push_back({again, [&] { frozen += server->freeze(); }});
    steps.push_back({again + stopFor, [&] { thawed += server->thaw(); }});
    steps.push_back({heard.back() + 1.5, [] {}});
    runSteps(steps);
    ASSERT_EQ(frozen, 2);
    ASSERT_EQ(thawed, 2);
    const QDateTime stoppedAt = QDateTime::currentDateTime();
    call.stop();

    EXPECT_EQ(call.losses, 0) << log.lines().join('\n').toStdString();
    // A side whose server did not get to answer in the moment between the stops (a loaded
    // machine) finds that it stopped answering and builds its stream anew: what the old stream
    // still held goes with it, and only the file's length tells.
    const auto check = [&](const char* side, const char* lost, const QString& path,
                           const std::vector<double>& said) {
        if (log.contains(QLatin1String(lost)))
            std::cout << side << ": " << lost << "\n";
        else
            expectBeepsWhereSaid(side, path, said);
    };
    check("you", "input lost: the sound server stopped answering", call.youPath,
          call.microphone.spokenAt());
    check("them", "call audio lost: the sound server stopped answering", call.themPath,
          farSide.spokenAt());
    const double you = double(call.you.capture.recordingStartedAt()->msecsTo(stoppedAt)) / 1000;
    const double them = double(call.them.recordingStartedAt()->msecsTo(stoppedAt)) / 1000;
    std::cout << secondsIn(call.youPath) << " s of you in " << you << " s, "
              << secondsIn(call.themPath) << " s of them in " << them << " s\n";
    EXPECT_NEAR(secondsIn(call.youPath), you, 0.3);
    EXPECT_NEAR(secondsIn(call.themPath), them, 0.3);
}

// A quiet call: the speakers play nothing and the microphone hears silence. The monitor of an
// idle output still delivers, in long blocks, and the microphone does too: nothing is lost.
TEST(CallAudioStall, AQuietCallIsNeverALoss)
{
    auto server = test::startSoundServer({.busyOutput = false});
    server->makeCurrent();
    LogCapture log(logCategory);
    Call call(*server);
    call.start("quiet");
    QTest::qWait(15000);
    call.stop();
    EXPECT_EQ(call.losses, 0);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("lost")) << line.toStdString();
    EXPECT_GE(readWav(call.youPath).samples.size(), size_t(48000 * 14));
    EXPECT_GE(readWav(call.themPath).samples.size(), size_t(16000 * 12));
}

// A microphone picked while a try is under way, after that try asked for the earlier one: the
// try's stream on the earlier microphone is not kept, and the next try opens the one picked.
TEST(AudioCaptureServerLoss, AMicrophonePickedDuringATryIsTheOneKept)
{
    PulseTestServer server(
        {pipeSource("mic1"), pipeSource("mic2"), QStringLiteral("set-default-source mic1")});
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    LogCapture log(logCategory);
    Recorder r;
    r.capture.setReconnectTiming(50ms, 30s);
    await(r.capture.start(recordingPath("picked-during.wav"), QStringLiteral("mic1")));
    server.kill();
    ASSERT_TRUE(lost(log, "the sound server went away"));
    // The try that reaches the server again is held right after its handshake.
    std::atomic<bool> held = false;
    log.setOnLine([&](const QString& line) {
        if (line == QLatin1String("connected to the sound server") && !held.exchange(true))
            server.freeze();
    });
    ASSERT_TRUE(server.restart()) << server.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    r.capture.switchInputDevice(QStringLiteral("mic2"));
    ASSERT_TRUE(server.thaw());
    ASSERT_TRUE(reopened(log));
    {
        FifoWriter mic1(server.path("mic1.fifo"));
        ASSERT_TRUE(mic1.write(pattern(4800, 0.0f)));
        QTest::qWait(300);
        EXPECT_EQ(r.levels, 0) << "the earlier microphone is not recorded";
    }
    FifoWriter mic2(server.path("mic2.fifo"));
    ASSERT_TRUE(mic2.write(pattern(4800, -0.01f)));
    EXPECT_TRUE(r.waitForLevels(1)) << "the picked one is";
    r.capture.stop();
}

// The call's recording starts while nothing plays on the default output, and the other side is
// heard seconds later; or while the output already plays. An idle output's monitor sends nothing
// for about two seconds, then its first second at once: the server says that audio is of the time
// it came, and the other side's recording begins there. Every beep of the other side lies where
// its player played it on the call's clock, as every beep of the microphone does. (An idle null
// sink that a monitor wakes renders two seconds at a time, and plays what a player joining it
// gives only after the block it is in: the beeps come five seconds in, and two and a half seconds
// after the player at the least.)
TEST(CallAudioStart, TheOtherSidesSoundLiesWhereItWasPlayedWhetherTheOutputWasIdleOrBusy)
{
    std::mt19937 random(11); // NOLINT(bugprone-random-generator-seed): the same rounds every run
    for (const bool busy : {false, true}) {
        const double later = std::uniform_real_distribution(2.0, 4.0)(random);
        SCOPED_TRACE(testing::Message()
                     << (busy ? "an output busy at the start" : "an idle output at the start")
                     << ", the other side heard " << later << " s later");
        auto server = test::startSoundServer({.busyOutput = busy});
        server->makeCurrent();
        Call call(*server);
        // Where the steady clock stands at a moment of the wall clock, which the recordings'
        // starts are given in.
        const auto steadyAt = std::chrono::steady_clock::now();
        const QDateTime wallAt = QDateTime::currentDateTime();
        const auto steadySeconds = [&](const QDateTime& wall) {
            return std::chrono::duration<double>(steadyAt.time_since_epoch()).count() +
                   double(wallAt.msecsTo(wall)) / 1000;
        };
        QElapsedTimer sinceStart;
        sinceStart.start();
        call.start(busy ? "busy-output-start" : "idle-output-start");
        QTest::qWait(int(later * 1000));
        test::LiveSpeaker farSide(*server, QStringLiteral("speakers"), 16000);
        ASSERT_TRUE(farSide.isPlaying());
        QTest::qWait(int(std::max<qint64>(5000 - sinceStart.elapsed(), 2500)));
        for (const int pause : {0, 1000, 1700}) {
            QTest::qWait(pause);
            farSide.say(beep(16000));
            call.microphone.say(beep(48000));
        }
        QTest::qWait(1500);
        call.stop();

        EXPECT_EQ(call.losses, 0);
        for (const auto& [side, path, said, start] :
             {std::tuple{"them", call.themPath, farSide.spokenAt(), call.them.recordingStartedAt()},
              std::tuple{"you", call.youPath, call.microphone.spokenAt(),
                         call.you.capture.recordingStartedAt()}}) {
            ASSERT_TRUE(start) << side;
            const auto found = beepsIn(path);
            std::cout << side << ": beeps played at";
            for (const double at : said)
                std::cout << ' ' << at - steadySeconds(*start);
            std::cout << " s after the recording's start, found at";
            for (const double at : found)
                std::cout << ' ' << at;
            std::cout << '\n';
            ASSERT_EQ(found.size(), said.size()) << side;
            for (size_t i = 0; i < said.size(); ++i)
                EXPECT_NEAR(steadySeconds(*start) + found[i], said[i], 0.12)
                    << side << ", beep " << i;
        }
    }
}
