#include "audio/SystemAudioRecorder.h"
#include "audio/StreamResampler.h"

#include "support/StallingCallAudio.h"
#include "support/WavFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

using namespace quillmere;
using quillmere::test::readWav;
using namespace std::chrono_literals;

namespace {

struct Rig
{
    explicit Rig(const char* name) : path(QDir::tempPath() + QLatin1Char('/') + QLatin1String(name))
    {
        callbacks.onLevel = [this](float rms, double duration) {
            levels.push_back({rms, duration});
        };
        callbacks.onBuffer = [this](const PcmBuffer& buffer, float) { buffers.push_back(buffer); };
    }
    void feed(float value, size_t frames, StreamResampler& converter)
    {
        const std::vector<float> samples(frames, value);
        recorder.handle(samples.data(), samples.size(), converter);
    }

    QString path;
    SystemAudioCallbacks callbacks;
    std::chrono::steady_clock::time_point now{};
    SystemAudioRecorder recorder{callbacks, [this] { return now; }};
    std::vector<std::pair<float, double>> levels;
    std::vector<PcmBuffer> buffers;
};

} // namespace

TEST(SystemAudioRecorder, CreatesTheFileAtTheFirstAudioAndReportsEachBuffer)
{
    Rig rig("first.wav");
    StreamResampler same(16000, 16000);
    rig.recorder.prepare(rig.path);
    rig.recorder.handle(nullptr, 0, same);
    EXPECT_FALSE(QFile::exists(rig.path));
    EXPECT_FALSE(rig.recorder.recordingStartedAt());

    rig.feed(0.5f, 800, same);
    EXPECT_TRUE(QFile::exists(rig.path));
    EXPECT_TRUE(rig.recorder.recordingStartedAt());
    ASSERT_EQ(rig.levels.size(), 1u);
    EXPECT_FLOAT_EQ(rig.levels[0].first, 0.5f);
    EXPECT_DOUBLE_EQ(rig.levels[0].second, 0.05);
    ASSERT_EQ(rig.buffers.size(), 1u);
    EXPECT_EQ(rig.buffers[0].sampleRate, 16000.0);
    EXPECT_EQ(rig.buffers[0].frameCount(), 800);

    rig.recorder.finish();
    const auto wav = readWav(rig.path);
    EXPECT_EQ(wav.sampleRate, 16000);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.samples, std::vector<float>(800, 0.5f));
    EXPECT_TRUE(rig.recorder.recordingStartedAt()) << "kept after the recording";
}

TEST(SystemAudioRecorder, PauseWritesOneSecondOfSilenceOnlyOnceAFileExists)
{
    Rig rig("paused.wav");
    StreamResampler same(16000, 16000);
    rig.recorder.prepare(rig.path);
    rig.recorder.pause(); // before the first buffer: no file, no silence
    rig.feed(0.25f, 1600, same);
    EXPECT_FALSE(QFile::exists(rig.path));
    EXPECT_TRUE(rig.levels.empty());
    rig.recorder.resume();

    rig.feed(0.25f, 1600, same);
    rig.recorder.pause();
    rig.feed(0.75f, 1600, same);
    rig.recorder.resume();
    rig.feed(0.5f, 1600, same);
    EXPECT_EQ(rig.levels.size(), 2u);
    rig.recorder.finish();

    std::vector<float> expected(1600, 0.25f);
    expected.resize(1600 + 16000, 0.0f);
    expected.resize(1600 + 16000 + 1600, 0.5f);
    EXPECT_EQ(readWav(rig.path).samples, expected);
}

TEST(SystemAudioRecorder, ConvertsToSixteenKilohertzKeepingStateAcrossBuffers)
{
    Rig rig("converted.wav");
    StreamResampler converter(48000, 16000);
    rig.recorder.prepare(rig.path);
    for (int i = 0; i < 300; ++i)
        rig.feed(0.5f, 512, converter);
    size_t total = 0;
    for (const auto& buffer : rig.buffers) {
        // 512 frames at 48 kHz: about 170 out, never over the capacity of 202.
        EXPECT_LE(buffer.frameCount(), 202);
        total += static_cast<size_t>(buffer.frameCount());
    }
    // The filter holds a few milliseconds back until more input pushes them out.
    EXPECT_LE(total, 300u * 512u / 3u + 1u);
    EXPECT_GE(total, 300u * 512u / 3u - 800u);
    EXPECT_NEAR(rig.buffers.back().samples.back(), 0.5f, 0.01f);
    EXPECT_NEAR(rig.levels.back().first, 0.5f, 0.01f);
}

TEST(SystemAudioRecorder, UncreatableFileIsRetriedAndBuffersStillReported)
{
    Rig rig("unused.wav");
    StreamResampler same(16000, 16000);
    const QString folder = QDir::tempPath() + QStringLiteral("/later");
    rig.recorder.prepare(folder + QStringLiteral("/them.wav"));
    rig.feed(0.5f, 160, same);
    EXPECT_EQ(rig.levels.size(), 1u);
    EXPECT_TRUE(rig.recorder.recordingStartedAt());
    EXPECT_FALSE(rig.recorder.hasFile());

    ASSERT_TRUE(QDir().mkpath(folder));
    rig.feed(0.5f, 160, same);
    EXPECT_TRUE(rig.recorder.hasFile());
    rig.recorder.finish();
    EXPECT_EQ(readWav(folder + QStringLiteral("/them.wav")).samples.size(), 160u);
}

// A gap is written as silence as long as it lasted, just before the audio that ends it, less
// the time paused meanwhile, whatever the order of loss, pause, resume and return; without a
// file yet there is no time to keep.
TEST(SystemAudioRecorder, AGapBecomesSilenceBeforeTheAudioThatEndsIt)
{
    Rig rig("gap.wav");
    StreamResampler same(16000, 16000);
    rig.recorder.prepare(rig.path);
    rig.recorder.markGap();
    rig.now += 2s;
    rig.feed(0.5f, 800, same);

    rig.recorder.markGap();
    rig.now += 1500ms;
    rig.feed(0.25f, 800, same);

    // Lost, then paused a second later; the audio comes back while paused.
    rig.recorder.markGap();
    rig.now += 1s;
    rig.recorder.pause();
    rig.now += 3s;
    rig.feed(0.75f, 800, same);
    rig.recorder.resume();
    rig.now += 1s;
    rig.feed(0.125f, 800, same);

    // Paused, then lost; resumed half a second before the audio comes back.
    rig.recorder.pause();
    rig.recorder.markGap();
    rig.now += 2s;
    rig.recorder.resume();
    rig.now += 500ms;
    rig.feed(0.375f, 800, same);
    rig.recorder.finish();

    std::vector<float> expected(800, 0.5f);
    expected.resize(expected.size() + 24000, 0.0f);
    expected.resize(expected.size() + 800, 0.25f);
    expected.resize(expected.size() + 16000, 0.0f); // the pause's own second
    expected.resize(expected.size() + 16000, 0.0f); // the lost second before the pause
    expected.resize(expected.size() + 800, 0.125f);
    expected.resize(expected.size() + 16000, 0.0f); // the second pause's own second
    expected.resize(expected.size() + 8000, 0.0f);  // the lost half second after the resume
    expected.resize(expected.size() + 800, 0.375f);
    EXPECT_EQ(readWav(rig.path).samples, expected);
    EXPECT_EQ(rig.levels.size(), 4u) << "the silence is not reported as audio";
}

// A server that stopped hands over what it held back once it goes on, the oldest first, then
// the audio of the moment as it comes: what it held fills the gap from its start, and silence
// is left only for what never comes, so that the audio after it is in step with the clock.
TEST(SystemAudioRecorder, AudioHandedOverLateFillsTheGapFromItsStart)
{
    const struct
    {
        const char* why;
        int late; // pieces of 50 ms handed over at once as the gap ends
        size_t held;
        size_t silence;
    } cases[] = {
        {"all of the gap", 40, 32000, 0},
        // The last 0.1 s of it, as much as a delivery may hold, counts as come in time.
        {"half of it", 20, 14400, 16000},
        {"nothing but the audio of the moment", 1, 0, 31200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig("late.wav");
        StreamResampler same(16000, 16000);
        rig.recorder.prepare(rig.path);
        rig.feed(0.5f, 800, same);
        rig.recorder.markGap(rig.now, true);
        rig.now += 2s;
        for (int i = 0; i < c.late; ++i)
            rig.feed(0.25f, 800, same);
        for (int i = 0; i < 10; ++i) {
            rig.now += 50ms;
            rig.feed(0.75f, 800, same);
        }
        rig.recorder.finish();

        std::vector<float> expected(800, 0.5f);
        expected.resize(expected.size() + c.held, 0.25f);
        expected.resize(expected.size() + c.silence, 0.0f);
        expected.resize(expected.size() + size_t(c.late) * 800 - c.held, 0.25f);
        expected.resize(expected.size() + 8000, 0.75f);
        EXPECT_EQ(readWav(rig.path).samples, expected);
        EXPECT_EQ(rig.levels.size(), size_t(c.late) + 11) << "every piece is reported";
    }
}

// A gap that a new stream ends (the output's stream built anew, the server reconnected) ends
// where that stream's first audio began, as its server says: a first delivery that holds 1.2 s
// and comes 1.2 s after the stream was made, as on a loaded machine, lies from where it began,
// after the gap's silence up to there, and the file stays as long as the call. Whether or not the
// gap's server held audio back, none of it fills the gap from its start; what began before the
// gap's silence (a rebuilt stream can bring its output's audio from before it was made) is of a
// time the file already holds, and is dropped but for what one delivery may hold, so that nothing
// after it moves. A burst the server says is of the time it came (an idle output's) reaches back
// nothing, however much it holds.
TEST(SystemAudioRecorder, ANewStreamsLateFirstDeliveryEndsTheGapWhereItsAudioBegan)
{
    const struct
    {
        const char* why;
        bool heldBack;
        size_t first;                    // frames the first delivery holds
        std::chrono::milliseconds began; // how long before it came, as the server says
        size_t written;
        size_t silence; // of the gap, before the first delivery's audio
    } cases[] = {
        {"a server that went away", false, 19200, 1200ms, 19200, 4800},
        {"a stream rebuilt after a stall", true, 19200, 1200ms, 19200, 4800},
        {"more than the gap left", true, 32000, 2000ms, 25600, 0},
        {"a burst of the time it came", true, 16000, 0ms, 16000, 24000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig("new-stream.wav");
        StreamResampler same(16000, 16000);
        rig.recorder.prepare(rig.path);
        for (int i = 0; i < 20; ++i) {
            rig.now += 50ms;
            rig.feed(0.5f, 800, same);
        }
        rig.recorder.markGap(rig.now, c.heldBack); // at 1 s
        rig.now += 300ms;
        rig.recorder.newStream();
        rig.now += 1200ms;
        rig.recorder.streamBegan(c.began);
        for (size_t fed = 0; fed < c.first; fed += 800)
            rig.feed(0.25f, 800, same);
        for (int i = 0; i < 20; ++i) {
            rig.now += 50ms;
            rig.feed(0.75f, 800, same);
        }
        rig.recorder.finish();

        // The gap's silence up to where the first delivery's audio began.
        std::vector<float> expected(16000, 0.5f);
        expected.resize(expected.size() + c.silence, 0.0f);
        expected.resize(expected.size() + c.written, 0.25f);
        expected.resize(expected.size() + 16000, 0.75f);
        const auto samples = readWav(rig.path).samples;
        EXPECT_EQ(samples, expected);
        std::cout << "a call recorded " << double(samples.size()) / 16000 << " s\n";
    }
}

// The recording's first delivery comes as late: the recording began where its server says its
// audio began, not when it came, and the file is as long as the call from there.
TEST(SystemAudioRecorder, ALateFirstDeliveryStartsTheRecordingWhereItsAudioBegan)
{
    Rig rig("late-start.wav");
    StreamResampler same(16000, 16000);
    rig.recorder.prepare(rig.path);
    rig.recorder.newStream();
    rig.now += 1200ms;
    rig.recorder.streamBegan(1200ms);
    const QDateTime before = QDateTime::currentDateTime();
    for (int i = 0; i < 24; ++i)
        rig.feed(0.25f, 800, same);
    const QDateTime after = QDateTime::currentDateTime();
    for (int i = 0; i < 20; ++i) {
        rig.now += 50ms;
        rig.feed(0.75f, 800, same);
    }
    rig.recorder.finish();

    std::vector<float> expected(19200, 0.25f);
    expected.resize(expected.size() + 16000, 0.75f);
    EXPECT_EQ(readWav(rig.path).samples, expected);
    ASSERT_TRUE(rig.recorder.recordingStartedAt());
    EXPECT_GE(*rig.recorder.recordingStartedAt(), before.addMSecs(-1200));
    EXPECT_LE(*rig.recorder.recordingStartedAt(), after.addMSecs(-1200));
}

// The server stalls within the first few milliseconds of audio, before the converter gives any,
// and what it kept is lost: the recording began with that first audio all the same, and the
// file keeps the time the stall lasted as silence, as long as the call.
TEST(SystemAudioRecorder, AStallBeforeTheFirstConvertedAudioKeepsItsTime)
{
    Rig rig("early-stall.wav");
    StreamResampler converter(48000, 16000);
    rig.recorder.prepare(rig.path);
    rig.now += 5ms;
    rig.feed(0.5f, 240, converter);
    const auto lastAudio = rig.now;
    rig.now += 200ms;
    rig.recorder.markGap(lastAudio, true); // noticed, as the capture does
    rig.now = lastAudio + 780ms;
    for (int i = 0; i < 25; ++i) {
        rig.now += 50ms;
        rig.feed(0.5f, 2400, converter);
    }
    rig.recorder.finish();
    // From the first audio to the stop, less the few hundredths of a second the converter
    // still holds at the end.
    EXPECT_NEAR(double(readWav(rig.path).samples.size()) / 16000, 0.005 + 0.78 + 1.25, 0.05);
}

// The call stops while no audio has come since a loss: the file keeps the time up to the stop
// as silence, as long as the call.
TEST(SystemAudioRecorder, AGapOpenAtTheStopIsSilenceUpToIt)
{
    Rig rig("open-gap.wav");
    StreamResampler same(16000, 16000);
    rig.recorder.prepare(rig.path);
    rig.feed(0.5f, 800, same);
    rig.recorder.markGap(rig.now, true);
    rig.now += 1500ms;
    rig.recorder.finish();
    std::vector<float> expected(800, 0.5f);
    expected.resize(expected.size() + 24000, 0.0f);
    EXPECT_EQ(readWav(rig.path).samples, expected);
}

// Stalls one after another, close together, with parts of what the server kept handed over
// between them, a pause or a stop in the last: what the server hands over late fills the
// oldest silence still owed, each stall's audio in its place, and the file stays as long as
// the call (see StallingCallAudio for the invariant).
TEST(SystemAudioRecorder, EveryStallSequenceKeepsEachMarkerWhereItWasSaid)
{
    for (const auto& sequence : test::stallSequences()) {
        SCOPED_TRACE(sequence.why);
        std::cout << sequence.why << '\n';
        test::StallingCallAudio call(QDir::tempPath() + QStringLiteral("/stalls.wav"));
        call.run(sequence.events);
        call.expectInvariant();
    }
}
