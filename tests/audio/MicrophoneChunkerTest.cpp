/*
 * Feeds made-up microphone audio to a chunker that writes a real file, then checks both the
 * callbacks and the file's samples. Deliveries are cut into chunks of 0.1 s; a chunk is judged as
 * speech or not, scaled by the current gain, reported and written. Runs of speech chunks form
 * bursts, and the fourth confirmed burst sets the gain for later chunks. Tests drive pausing, the
 * other side's level and the clock through the rig's members, and must end the chunker before they
 * read the file.
 */
#include "audio/MicrophoneChunker.h"
#include "audio/RecordingFile.h"

#include "support/LogCapture.h"
#include "support/WavFile.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace quillmere;
using namespace std::chrono_literals;
using quillmere::test::LogCapture;
using quillmere::test::readWav;

namespace {

// 4800 frames, which is 0.1 s at 48 kHz.
constexpr size_t chunk = MicrophoneChunker::chunkFrames;

struct Report
{
    float rms;
    double duration;
    bool isRealSpeech;
};

// A chunker writing into a real file, with every callback recorded.
struct Rig
{
    // The file is opened before begin hands it over, and begin comes last because audio received
    // without it is ignored.
    Rig()
    {
        callbacks.onLevel = [this](float rms, double duration, bool speech) {
            levels.push_back({rms, duration, speech});
        };
        callbacks.onBuffer = [this](const PcmBuffer& buffer, bool) { buffers.push_back(buffer); };
        callbacks.onGainCalibrated = [this](float gain, float mean) {
            calibrations.push_back({gain, mean});
        };
        callbacks.systemLevelProvider = [this] { return systemLevel; };
        file.open(path, 48000);
        chunker.begin(&file);
    }

    void feed(float value, size_t frames = chunk)
    {
        const std::vector<float> samples(frames, value);
        chunker.receive(samples.data(), samples.size(), 48000, 1);
    }
    // A confirmed burst of two speech chunks at `value`, ended by a silent chunk.
    void burst(float value)
    {
        feed(value);
        feed(value);
        feed(0.0f);
    }
    // The chunker is ended before its file is closed, and the file is closed before it is read.
    // Audio fed after this call is no longer recorded, so a test takes its result here once it has
    // fed everything.
    std::vector<float> written()
    {
        chunker.end();
        file.close();
        return readWav(path).samples;
    }

    QString path = QDir::tempPath() + QStringLiteral("/you.wav");
    // The callbacks and both flags are declared ahead of the chunker because its initialiser takes
    // them, and members are initialised in order of declaration.
    MicrophoneCallbacks callbacks;
    std::atomic<bool> isPaused{false};
    std::atomic<bool> pendingPausePadding{false};
    // The chunker's clock. It stands still until a test moves it, so times can be compared
    // exactly.
    std::chrono::steady_clock::time_point now{};
    MicrophoneChunker chunker{callbacks, isPaused, pendingPausePadding, [this] { return now; }};
    RecordingFile file;
    float systemLevel = 0.0f;
    std::vector<Report> levels;
    std::vector<PcmBuffer> buffers;
    std::vector<std::pair<float, float>> calibrations;
};

} // namespace

TEST(MicrophoneChunker, CutsExactChunksAcrossDeliveriesAndDropsTheRest)
{
    Rig rig;
    // 10.05 s of a ramp, delivered in uneven pieces.
    std::vector<float> input(482400);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i % 1000) / 100000.0f;
    // Pieces run 1, 8, 57, 400, 2801 and so on, never above 3001 frames, so each chunk of 4800 has
    // to be put together from more than one delivery.
    for (size_t at = 0, piece = 1; at < input.size(); at += piece, piece = piece * 7 % 3001 + 1) {
        const size_t n = std::min(piece, input.size() - at);
        rig.chunker.receive(input.data() + at, n, 48000, 1);
    }
    // 482400 frames are 100.5 chunks: 100 are reported and the last 2400 frames are dropped at the
    // end. The ramp stays below 0.01, too quiet for speech, so the gain remains 1 and the file can
    // match the input exactly.
    ASSERT_EQ(rig.levels.size(), 100u);
    EXPECT_EQ(rig.levels[0].duration, 0.1);
    ASSERT_EQ(rig.buffers.size(), 100u);
    for (size_t i = 0; i < rig.buffers.size(); ++i) {
        ASSERT_EQ(rig.buffers[i].frameCount(), 4800);
        ASSERT_EQ(rig.buffers[i].sampleRate, 48000.0);
        // Each buffer keeps its own samples: none was reused for a later chunk.
        ASSERT_TRUE(std::equal(rig.buffers[i].samples.begin(), rig.buffers[i].samples.end(),
                               input.begin() + static_cast<long>(i * chunk)));
    }
    const auto written = rig.written();
    ASSERT_EQ(written.size(), 480000u);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), input.begin()));
}

TEST(MicrophoneChunker, DecidesRealSpeechAgainstTheOtherSide)
{
    // Speech has to be above 0.02 and also above three times the other side's level. With 0.5, a
    // level of 0.1666 asks for more than 0.4998 and passes, while a third of 0.5 asks for more
    // than 0.5 and fails, since being equal is not enough.
    const struct
    {
        const char* why;
        float value;
        float system;
        bool speech;
    } cases[] = {
        {"quiet", 0.0199f, 0.0f, false},
        {"just above threshold", 0.0201f, 0.0f, true},
        {"louder than three times the other side", 0.5f, 0.1666f, true},
        {"exactly three times the other side", 0.5f, 0.5f / 3.0f, false},
        {"other side loud", 0.5f, 0.3f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new rig for each case keeps bursts and gain from carrying over.
        Rig rig;
        rig.systemLevel = c.system;
        rig.feed(c.value);
        ASSERT_EQ(rig.levels.size(), 1u);
        EXPECT_EQ(rig.levels[0].isRealSpeech, c.speech);
    }
}

TEST(MicrophoneChunker, ConfirmsBurstsAndCalibratesGainFromFourPeaks)
{
    // The expected gains fit 0.4 divided by the mean peak: 0.1 gives 4 and 0.4 gives 1, while 0.05
    // would give 8 and is held at 5.
    const struct
    {
        float peak;
        float gain;
    } cases[] = {{0.1f, 4.0f}, {0.05f, 5.0f}, {0.4f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peak);
        LogCapture log("com.quillmere.app.AudioCaptureDebug");
        Rig rig;
        rig.feed(c.peak);
        rig.feed(0.0f); // a lone speech chunk is not a burst
        EXPECT_TRUE(log.contains(QStringLiteral("MUTED burst: 100ms accumulated, needed 200ms")));
        for (int i = 0; i < 3; ++i)
            rig.burst(c.peak);
        // Three confirmed bursts are not enough, and the lone chunk before them was not counted.
        EXPECT_TRUE(rig.calibrations.empty());
        EXPECT_TRUE(log.contains(QStringLiteral("CONFIRMED burst: 200ms")));
        // A long run of speech is still one burst.
        for (int i = 0; i < 5; ++i)
            rig.feed(c.peak);
        // No silent chunk has ended the fourth burst yet, so a burst counts as soon as it reaches
        // 200 ms, not when it stops.
        ASSERT_EQ(rig.calibrations.size(), 1u);
        EXPECT_FLOAT_EQ(rig.calibrations[0].first, c.gain);
        EXPECT_FLOAT_EQ(rig.calibrations[0].second, c.peak);
        EXPECT_TRUE(rig.chunker.gainCalibrated());
        EXPECT_TRUE(log.contains(QStringLiteral("GAIN calibrated: %1x from avg confirmed peak %2")
                                     .arg(c.gain, 0, 'f', 2)
                                     .arg(c.peak, 0, 'f', 3)));
        rig.burst(c.peak);
        EXPECT_EQ(rig.calibrations.size(), 1u) << "calibrates once";
    }
}

TEST(MicrophoneChunker, AppliesCalibratedGainWithClamping)
{
    Rig rig;
    for (int i = 0; i < 4; ++i)
        rig.burst(0.1f);
    ASSERT_FLOAT_EQ(rig.chunker.gain(), 4.0f);
    // Four bursts of three chunks make this 12, the index of the first chunk fed after
    // calibration.
    const size_t before = rig.levels.size();
    rig.feed(0.1f);
    rig.feed(0.3f);
    rig.feed(-0.3f);
    EXPECT_NEAR(rig.levels[before].rms, 0.4f, 1e-5f);
    const auto written = rig.written();
    ASSERT_EQ(written.size(), (before + 3) * chunk);
    EXPECT_FLOAT_EQ(written[before * chunk], 0.4f);
    // 0.3 times 4 would be 1.2, so the sample is clamped to full scale, and likewise on the
    // negative side.
    EXPECT_EQ(written[(before + 1) * chunk], 1.0f);
    EXPECT_EQ(written[(before + 2) * chunk], -1.0f);
    EXPECT_FLOAT_EQ(written[0], 0.1f) << "before calibration the gain is 1";

    rig.chunker.resetCalibration();
    EXPECT_EQ(rig.chunker.gain(), 1.0f);
    EXPECT_FALSE(rig.chunker.gainCalibrated());
}

TEST(MicrophoneChunker, TinyMeanPeakKeepsGainButStillCalibrates)
{
    // A real-speech chunk is louder than 0.02, so its peak is too: this case only arises when
    // bursts are tracked directly.
    Rig rig;
    for (int i = 0; i < 4; ++i) {
        // Two calls of 0.1 s reach the 200 ms a burst needs, and the third call ends it so that
        // the next round counts as a new one. A peak of 0.0005 would ask for a gain of 800.
        rig.chunker.trackActivity(true, 0.1, [] { return 0.0005f; });
        rig.chunker.trackActivity(true, 0.1, [] { return 0.0005f; });
        rig.chunker.trackActivity(false, 0.1, [] { return 0.0f; });
    }
    ASSERT_EQ(rig.calibrations.size(), 1u);
    EXPECT_EQ(rig.calibrations[0].first, 1.0f);
    EXPECT_FLOAT_EQ(rig.calibrations[0].second, 0.0005f);
    EXPECT_TRUE(rig.chunker.gainCalibrated());
}

TEST(MicrophoneChunker, PauseWritesOneSecondOfSilenceAndNothingElse)
{
    Rig rig;
    rig.feed(0.25f, 2 * chunk);
    rig.isPaused = true;
    rig.pendingPausePadding = true;
    rig.now += 1s;
    // Three chunks arrive during the pause but the padding is written once, so the file holds 3
    // chunks and 48000 silent frames, 62400 in all.
    rig.feed(0.5f, 3 * chunk);
    EXPECT_EQ(rig.levels.size(), 2u) << "no callbacks while paused";
    EXPECT_EQ(rig.chunker.lastBufferAt(), rig.now) << "paused chunks still count as arriving";
    rig.isPaused = false;
    rig.feed(0.75f);
    EXPECT_EQ(rig.levels.size(), 3u);

    const auto written = rig.written();
    ASSERT_EQ(written.size(), 3 * chunk + 48000);
    EXPECT_EQ(written[2 * chunk - 1], 0.25f);
    EXPECT_TRUE(std::all_of(written.begin() + 2 * chunk, written.begin() + 2 * chunk + 48000,
                            [](float s) { return s == 0.0f; }));
    EXPECT_EQ(written.back(), 0.75f);
}

// When the input goes, what it delivered of the unfinished chunk is written at once, ahead of
// the silence for the gap and the audio after it, and is not reported; while paused it is
// dropped like any paused audio.
TEST(MicrophoneChunker, AnEndedInputWritesItsUnfinishedChunkBeforeWhatFollows)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        Rig rig;
        // One and a half chunks: 4800 frames are reported at once and 2400 wait for the rest of
        // their chunk.
        rig.feed(0.25f, chunk + chunk / 2);
        rig.isPaused = paused;
        rig.chunker.flushPartialChunk();
        // Recording resumes before the silence and the next chunk. Had the paused half been kept
        // instead of dropped, its 2400 frames would turn up at the front of the 0.75 audio.
        rig.isPaused = false;
        rig.chunker.writeSilence(0.5);
        rig.feed(0.75f);
        EXPECT_EQ(rig.levels.size(), 2u);

        // Each resize fills just the added tail. The result is 7200 + 24000 + 4800 frames when
        // recording and 4800 + 24000 + 4800 when paused.
        std::vector<float> expected(paused ? chunk : chunk + chunk / 2, 0.25f);
        expected.resize(expected.size() + 24000, 0.0f);
        expected.resize(expected.size() + chunk, 0.75f);
        EXPECT_EQ(rig.written(), expected);
    }
}

TEST(MicrophoneChunker, DropsOtherFormatsAndIgnoresAudioBeforeBegin)
{
    LogCapture log("com.quillmere.app.AudioCaptureDebug");
    Rig rig;
    const std::vector<float> samples(chunk * 2, 0.5f);
    rig.chunker.receive(samples.data(), samples.size(), 44100, 1);
    // The count is in frames, so one chunk of stereo uses up the whole buffer of 9600 samples.
    rig.chunker.receive(samples.data(), chunk, 48000, 2);
    EXPECT_TRUE(rig.levels.empty());
    EXPECT_EQ(log.errors(),
              (QStringList{"capture delivered 44100.000000 Hz x 1 ch; expected 48 kHz mono",
                           "capture delivered 48000.000000 Hz x 2 ch; expected 48 kHz mono"}));
    rig.chunker.end();
    rig.feed(0.5f);
    EXPECT_TRUE(rig.levels.empty());
    // Still empty, so neither the refused deliveries nor the one after the end counted as audio
    // arriving.
    EXPECT_FALSE(rig.chunker.lastBufferAt());
}

TEST(MicrophoneChunker, FullDiskKeepsWhatWasWrittenPlayable)
{
    Rig rig;
    // A file-size limit stands in for a full disk: writes past it fail (without the signal).
    ::signal(SIGXFSZ, SIG_IGN);
    // The soft limit alone is lowered, which lets the process raise it again afterwards.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // 48100 bytes: 100 for the header, 38400 for two chunks and 9600 for half of a third.
    limited.rlim_cur = 100 + 2 * chunk * sizeof(float) + chunk * sizeof(float) / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    for (int i = 0; i < 5; ++i)
        rig.feed(0.25f);
    // Ending and closing happen while the limit still holds, as they would on a disk that stays
    // full. The limit covers the whole process, so it is put back before anything else is checked.
    rig.chunker.end();
    rig.file.close();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_EQ(rig.levels.size(), 5u) << "chunks are reported whether or not they were written";
    const auto wav = readWav(rig.path);
    ASSERT_TRUE(wav.valid);
    EXPECT_GE(wav.samples.size(), 2 * chunk);
    EXPECT_LT(wav.samples.size(), 3 * chunk);
    // Five loud chunks in a row are a single burst, so no gain is applied and the samples stay at
    // 0.25.
    EXPECT_TRUE(
        std::all_of(wav.samples.begin(), wav.samples.end(), [](float s) { return s == 0.25f; }));
}
