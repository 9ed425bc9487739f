// Speech-activity detection: the program's report, and runs of the sherpa-onnx-vad stand-in.

#include "transcription/SpeechActivityDetector.h"

#include "TranscriptionTestSupport.h"
#include "audio/AudioResampling.h"
#include "runtime/BackgroundSubprocesses.h"
#include "support/Await.h"
#include "transcription/RunLimit.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace quillmere;
using SpeechActivityDetector::Interval;

TEST(SpeechActivityParse, ReadsOnlyWellFormedIntervalLines)
{
    const struct
    {
        const char* why;
        const char* text;
        QList<Interval> expected;
    } cases[] = {
        {"one line", "1.25 -- 3.5\n", {{1.25, 3.5}}},
        {"extra spaces", "  1.25   --  3.5  ", {{1.25, 3.5}}},
        {"equal bounds", "2.0 -- 2.0", {}},
        {"end before start", "3.0 -- 2.0", {}},
        {"wrong middle", "1.0 - 2.0\n1.0 to 2.0", {}},
        {"four fields", "1.0 -- 2.0 s", {}},
        {"two fields", "1.0 --", {}},
        {"not numbers", "abc -- 2.0\n1.0 -- 2.0s\n1,5 -- 2.0", {}},
        {"carriage return spoils the end", "1.0 -- 2.0\r\n", {}},
        {"tab is not a separator", "1.0\t--\t2.0", {}},
        {"log lines around",
         "Started\n0.500 -- 0.900\nSaved to out.wav\n\n\n1.000 -- 1.500\n",
         {{0.5, 0.9}, {1.0, 1.5}}},
        {"sorted by start, stably",
         "5.0 -- 6.0\n1.0 -- 4.0\n1.0 -- 2.0\n0.5 -- 0.75",
         {{0.5, 0.75}, {1.0, 4.0}, {1.0, 2.0}, {5.0, 6.0}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The bounds are compared exactly, since both sides come from the same short decimals with
        // no arithmetic between.
        EXPECT_EQ(SpeechActivityDetector::parse(QString::fromUtf8(c.text)), c.expected);
    }
}

namespace {

class SpeechActivityRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resources = test::installStandins({"sherpa-onnx-vad"});
        // The folder has to exist before setModel, as QFile::rename creates no missing
        // directories.
        QDir().mkpath(resources + "/vad");
        setModel({});
        log = test::freshStandinLog();
        // Four seconds at 48 kHz with tones at 0.5 to 1.2 s and 2.0 to 3.0 s; the tests below
        // expect these bounds back.
        recording = test::writeWav("you.wav",
                                   test::toneBursts(48000, 4.0, {{0.5, 1.2}, {2.0, 3.0}}), 48000);
    }

    void setModel(const QStringList& directives)
    {
        const QString model = test::writeModel("silero_vad.onnx", directives);
        // QFile::rename refuses to replace an existing file, so a test's second model would never
        // take effect without this removal. On the first call there is nothing to remove, and the
        // failure is ignored.
        QFile::remove(resources + "/vad/silero_vad.onnx");
        QFile::rename(model, resources + "/vad/silero_vad.onnx");
    }

    QString resources, log, recording;
};

} // namespace

TEST_F(SpeechActivityRun, FindsTheBurstsOfARecording)
{
    const QList<Interval> speech = test::await(SpeechActivityDetector::detect(recording));
    // A wrong count has to end the test here, before the elements are indexed.
    ASSERT_EQ(speech.size(), 2);
    // Each bound may be 0.03 s off, so a first start anywhere from 0.47 to 0.53 passes.
    EXPECT_NEAR(speech[0].start, 0.5, 0.03);
    EXPECT_NEAR(speech[0].end, 1.2, 0.03);
    EXPECT_NEAR(speech[1].start, 2.0, 0.03);
    EXPECT_NEAR(speech[1].end, 3.0, 0.03);

    const auto runs = test::standinLog(log, "argv");
    // One record means one process: the whole recording is handled in a single run.
    ASSERT_EQ(runs.size(), 1);
    const QStringList argv = test::argvOf(runs[0]);
    // Three options, then the input and output WAV paths; the indexing below relies on this count.
    ASSERT_EQ(argv.size(), 5);
    EXPECT_EQ(argv.mid(0, 3),
              (QStringList{"--silero-vad-model=" + resources + "/vad/silero_vad.onnx",
                           "--silero-vad-threshold=0.4", "--silero-vad-min-speech-duration=0.1"}));
    EXPECT_TRUE(argv[3].endsWith(".wav")) << qPrintable(argv[3]);
    EXPECT_TRUE(argv[4].endsWith(".wav")) << qPrintable(argv[4]);
    EXPECT_NE(argv[3], argv[4]);

    // Both copies of the call audio were readable by their owner only, in one folder of their
    // own, and are gone with it.
    const auto files = test::standinLog(log, "files");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].value("input_mode").toInt(), 0600);
    EXPECT_EQ(files[0].value("output_mode").toInt(), 0600);
    const QString folder = QFileInfo(argv[3]).path();
    EXPECT_EQ(QFileInfo(argv[4]).path(), folder);
    test::expectPrivateFolderGone(folder, "quillmere-vad-", files[0]);
    EXPECT_TRUE(test::leftovers("quillmere-vad-").isEmpty());
}

TEST_F(SpeechActivityRun, MalformedLinesAreSkipped)
{
    setModel({"noise"});
    const QList<Interval> speech = test::await(SpeechActivityDetector::detect(recording));
    // A stray line taken for an interval would raise this count above the two real bursts.
    ASSERT_EQ(speech.size(), 2);
    EXPECT_NEAR(speech[0].start, 0.5, 0.03);
}

// Three different causes must give the caller the same error type and message, and each must still
// clean up its private folder.
TEST_F(SpeechActivityRun, FailuresAreProcessFailedAndLeaveNothingBehind)
{
    const struct
    {
        const char* why;
        QStringList directives;
        // Whether the subprocess registry is halted before detection starts, so that the run is
        // refused rather than interrupted.
        bool halted;
    } cases[] = {
        {"non-zero exit", {"fail"}, false},
        {"invalid UTF-8 on standard error", {"badutf8"}, false},
        {"registry halted", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        setModel(c.directives);
        if (c.halted)
            BackgroundSubprocesses::haltAll();
        try {
            test::await(SpeechActivityDetector::detect(recording));
            ADD_FAILURE() << "no error";
        } catch (const SpeechActivityDetector::DetectionError& error) {
            // STREQ compares the characters; EXPECT_EQ on two char pointers would compare
            // addresses.
            EXPECT_STREQ(error.what(), "Speech activity detection failed to run.");
        }
        // A halt lasts until it is cleared, and SetUp does not clear it, so one left in place
        // would fail later cases and tests.
        BackgroundSubprocesses::clearHalt();
        EXPECT_TRUE(test::leftovers("quillmere-vad-").isEmpty());
    }
}

TEST_F(SpeechActivityRun, NoPrivateFolderRunsNothing)
{
    // Held in a named variable so that it lives until the test ends; a discarded result would be
    // destroyed before detect is called.
    const auto restore = test::unusableTemporaryFolder();
    try {
        test::await(SpeechActivityDetector::detect(recording));
        ADD_FAILURE() << "no error";
    } catch (const SpeechActivityDetector::DetectionError& error) {
        EXPECT_STREQ(error.what(), "Speech activity detection failed to run.");
    }
    // An empty log shows that the detector was never started, which the error alone would not
    // tell.
    EXPECT_TRUE(test::standinLog(log).isEmpty());
}

TEST_F(SpeechActivityRun, HaltStopsARunningDetector)
{
    setModel({"sleep=30"});
    auto running = SpeechActivityDetector::detect(recording);
    ASSERT_TRUE(test::waitUntil([&] { return !test::standinLog(log, "argv").isEmpty(); }));
    BackgroundSubprocesses::haltAll();
    // The pending result is moved into await, so `running` must not be used afterwards.
    EXPECT_THROW(test::await(std::move(running)), SpeechActivityDetector::DetectionError);
    BackgroundSubprocesses::clearHalt();
    EXPECT_TRUE(test::leftovers("quillmere-vad-").isEmpty());
}

TEST_F(SpeechActivityRun, AHungDetectorIsEndedAtItsTimeLimit)
{
    const RunLimit usual = RunLimit::current();
    // The limit is shared by the whole process, so the guard is set up before the change and
    // restores the old value however the test ends.
    const auto restore = qScopeGuard([&] { RunLimit::setCurrent(usual); });
    RunLimit::setCurrent({std::chrono::milliseconds(300), 0.0});
    setModel({"sleep=3600"});
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(test::await(SpeechActivityDetector::detect(recording)),
                 SpeechActivityDetector::DetectionError);
    EXPECT_LT(clock.elapsed(), 60'000);
    EXPECT_TRUE(test::leftovers("quillmere-vad-").isEmpty());
}

TEST_F(SpeechActivityRun, UnreadableRecordingRunsNothing)
{
    const QString notAudio = test::testRoot() + "/notes.wav";
    QFile file(notAudio);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes to disk before detect opens the same path.
    file.close();
    for (const QString& path : {notAudio, test::testRoot() + "/missing.wav"}) {
        try {
            test::await(SpeechActivityDetector::detect(path));
            // Unreadable audio surfaces as a resampling error, not a DetectionError, because
            // reading the recording comes before the detector is run.
            ADD_FAILURE() << "no error";
        } catch (const AudioResampling::ResamplingError& error) {
            EXPECT_EQ(error.kind(), AudioResampling::ResamplingError::Kind::couldNotReadAudio);
        }
    }
    EXPECT_TRUE(test::standinLog(log).isEmpty());
    EXPECT_TRUE(test::leftovers("quillmere-vad-").isEmpty());
}

TEST_F(SpeechActivityRun, OddRecordings)
{
    // Half of a recording whose header still announces all of it.
    const QString truncated =
        test::writeWav("cut.wav", test::toneBursts(16000, 4.0, {{0.5, 1.0}, {3.0, 3.5}}), 16000);
    // About two of the four seconds remain, so the burst at 0.5 to 1.0 s survives and the one at
    // 3.0 to 3.5 s is cut away.
    QFile::resize(truncated, QFileInfo(truncated).size() / 2);
    std::vector<float> clipped = test::toneBursts(16000, 2.0, {{0.5, 1.0}});
    for (float& sample : clipped)
        sample *= 5.0f;

    const struct
    {
        const char* why;
        QString path;
        // An empty list means success without speech, not an error. The very short recording lasts
        // 0.05 s, below the 0.1 s minimum speech duration passed to the detector. Amplifying the
        // clipped one fivefold changes its loudness but not its timing, so its bounds stay at 0.5
        // and 1.0.
        QList<Interval> expected;
    } cases[] = {
        {"empty", test::writeWav("empty.wav", {}, 48000), {}},
        {"silent", test::writeWav("silent.wav", std::vector<float>(96000, 0.0f), 48000), {}},
        {"very short",
         test::writeWav("short.wav", test::toneBursts(48000, 0.05, {{0, 0.05}}), 48000),
         {}},
        {"truncated", truncated, {{0.5, 1.0}}},
        {"clipped", test::writeWav("clipped.wav", clipped, 16000), {{0.5, 1.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QList<Interval> speech = test::await(SpeechActivityDetector::detect(c.path));
        // Stops before the loop can index past the end of the shorter list.
        ASSERT_EQ(speech.size(), c.expected.size());
        for (qsizetype i = 0; i < speech.size(); ++i) {
            EXPECT_NEAR(speech[i].start, c.expected[i].start, 0.03);
            EXPECT_NEAR(speech[i].end, c.expected[i].end, 0.03);
        }
        EXPECT_TRUE(test::leftovers("quillmere-vad-").isEmpty());
    }
}
