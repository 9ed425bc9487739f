// Post-call transcription and language detection through the whisper-cli stand-in.

#include "transcription/WhisperTranscriber.h"

#include "TranscriptionTestSupport.h"
#include "records/JsonConventions.h"
#include "runtime/BackgroundSubprocesses.h"
#include "support/Await.h"
#include "transcription/RunLimit.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quillmere;
using WhisperTranscriber::DetectedLanguage;
using WhisperTranscriber::Word;

namespace {

class WhisperRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::installStandins({"whisper-cli"});
        // STANDIN_LOG has to be set before a launch, because a child process gets its environment
        // when it starts.
        log = test::freshStandinLog();
        recording = test::writeWav("them.wav",
                                   test::toneBursts(16000, 3.0, {{0.5, 0.9}, {1.5, 2.2}}), 16000);
    }

    // Waits for the run and lets its exception through, which the EXPECT_THROW checks depend on.
    // It reads the recording member at the call, so a test can assign another file beforehand.
    QList<Word> transcribe(const QString& model, std::optional<QString> language = std::nullopt)
    {
        return test::await(WhisperTranscriber::transcribeRaw(recording, model, language));
    }

    QString log, recording;
};

} // namespace

TEST_F(WhisperRun, CommandLinesPerModel)
{
    const struct
    {
        const char* model;
        std::optional<QString> language;
        QStringList tail;
    } cases[] = {
        {"ggml-large-v3.bin", std::nullopt, {"-l", "auto"}},
        {"ggml-large-v3.bin", "sv", {"-l", "sv"}},
        {"whisper-base.en.bin", "sv", {}},
        {"whisper-base.en.bin", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // Without a new log the second case would find two argv entries and fail the count below.
        log = test::freshStandinLog();
        const QString model = test::writeModel(c.model, {});
        transcribe(model, c.language);
        const auto runs = test::standinLog(log, "argv");
        ASSERT_EQ(runs.size(), 1);
        const QStringList argv = test::argvOf(runs[0]);
        // Ends the test here if the list is too short, since argv[13] is read below.
        ASSERT_GE(argv.size(), 14);
        // Indexes 0 to 12 are the same for all models and end with -of; index 13 is that option's
        // value, and the language options, if there are any, start at 14.
        EXPECT_EQ(argv.mid(0, 13),
                  (QStringList{"-m", model, "-f", recording, "--no-prints", "--suppress-nst", "-ml",
                               "1", "-sow", "-mc", "0", "-oj", "-of"}));
        // The folder name differs from run to run, so only its shape is checked: one folder
        // directly in the temporary folder and one name inside it. The temporary path is escaped
        // because it may hold characters that mean something in a pattern.
        EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(QDir::tempPath()) +
                                       "/quillmere-whisper-[^/]+/[^/]+$")
                        .match(argv[13])
                        .hasMatch())
            << qPrintable(argv[13]);
        EXPECT_EQ(argv.mid(14), c.tail);
    }
}

TEST_F(WhisperRun, WordsFromTheOutputFile)
{
    const QString model = test::writeModel(
        "ggml-large-v3.bin", {R"(words [{"text": " [BLANK_AUDIO]", "from": 0, "to": 500},)"
                              R"( {"text": " hello [MUSIC]", "from": 1234, "to": 1500},)"
                              R"( {"text": " (silence)\u266a ", "from": 1500, "to": 1600},)"
                              R"( {"text": "world", "from": 1700, "to": 2100}])"});
    // Offsets are milliseconds, so 1234 becomes 1.234 s. Markers are cut out without trimming, so
    // " hello [MUSIC]" keeps both spaces, while entries with nothing but blanks left are dropped.
    EXPECT_EQ(transcribe(model), (QList<Word>{{" hello ", 1.234, 1.5}, {"world", 1.7, 2.1}}));

    // The transcript was private while it existed, in a folder of its own, and both are gone.
    const auto files = test::standinLog(log, "files");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].value("output_mode").toInt(), 0600);
    const auto runs = test::standinLog(log, "argv");
    ASSERT_EQ(runs.size(), 1);
    // The value after -of is a path inside the private folder, so its parent is the folder to
    // check.
    const QString prefix = test::argvOf(runs[0]).value(13);
    test::expectPrivateFolderGone(QFileInfo(prefix).path(), "quillmere-whisper-", files[0]);
    EXPECT_TRUE(test::leftovers("quillmere-whisper-").isEmpty());
}

// Both cases must end in an error and still clean up. Opening a FIFO for reading normally blocks
// until a writer comes, so the kind of file has to be known before it is read.
TEST_F(WhisperRun, OnlyARegularFileOfOursIsTheTranscript)
{
    // A valid transcript elsewhere, which a link in place of the output must not bring in.
    const QString planted = test::testRoot() + "/planted.json";
    QFile file(planted);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This is a usable transcript: if the link were followed, the run would return " planted"
    // instead of throwing.
    file.write(R"({"transcription":[{"offsets":{"from":0,"to":500},"text":" planted"}]})");
    file.close();

    const struct
    {
        const char* why;
        QString directive;
    } cases[] = {
        {"a link to a transcript", "output-link=" + planted},
        {"a FIFO", "output-fifo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(transcribe(test::writeModel("ggml-large-v3.bin", {c.directive})),
                     WhisperTranscriber::TranscriptionError);
        EXPECT_TRUE(test::leftovers("quillmere-whisper-").isEmpty());
    }
    // Cleaning up must remove the link and not the file it points to.
    EXPECT_TRUE(QFileInfo(planted).isFile());
}

TEST_F(WhisperRun, AnotherUsersFileIsNotTheTranscript)
{
    // The skip leaves the test at once, so nothing below runs for an ordinary user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    // The words are well formed, which leaves the owner of the output as the reason for the error.
    const QString model = test::writeModel(
        "ggml-large-v3.bin",
        {R"(words [{"text": " planted", "from": 0, "to": 500}])", "output-owner=65534"});
    EXPECT_THROW(transcribe(model), WhisperTranscriber::TranscriptionError);
    EXPECT_TRUE(test::leftovers("quillmere-whisper-").isEmpty());
}

TEST_F(WhisperRun, NoPrivateFolderRunsNothing)
{
    // The guard needs a name: as an unnamed temporary it would restore TMPDIR at the end of this
    // statement, before the run.
    const auto restore = test::unusableTemporaryFolder();
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared too.
    try {
        transcribe(test::writeModel("ggml-large-v3.bin", {}));
        ADD_FAILURE() << "no error";
    } catch (const WhisperTranscriber::TranscriptionError& error) {
        EXPECT_STREQ(error.what(), "Whisper transcription failed to run.");
    }
    EXPECT_TRUE(test::standinLog(log).isEmpty());
}

TEST_F(WhisperRun, WordsOnTheSoundOfTheRecording)
{
    const QString model = test::writeModel("ggml-large-v3.bin", {});
    // At 48 kHz the first burst starts at sample 24000. Taken for 16 kHz audio that would be 1.5
    // s, so the 0.5 s expected below also shows that the rate is respected.
    recording =
        test::writeWav("you.wav", test::toneBursts(48000, 3.0, {{0.5, 0.9}, {1.5, 2.2}}), 48000);
    const QList<Word> words = transcribe(model);
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0].text, " word1");
    EXPECT_NEAR(words[0].start, 0.5, 0.03);
    EXPECT_NEAR(words[1].end, 2.2, 0.03);
}

TEST_F(WhisperRun, SilentAndTruncatedRecordings)
{
    const QString model = test::writeModel("ggml-large-v3.bin", {});
    // 96000 samples at 48 kHz are 2 s: long enough to transcribe, but with no sound, which gives
    // an empty list and not an error.
    const QString silent = test::writeWav("silent.wav", std::vector<float>(96000, 0.0f), 48000);
    EXPECT_TRUE(test::await(WhisperTranscriber::transcribeRaw(silent, model, "en")).isEmpty());

    const QString truncated =
        test::writeWav("cut.wav", test::toneBursts(16000, 4.0, {{0.5, 1.0}, {3.0, 3.5}}), 16000);
    // Only the end of the file goes, so the header still announces 4 s while about 2 s remain. The
    // burst at 3.0 s is lost and the one at 0.5 s must still be found.
    QFile::resize(truncated, QFileInfo(truncated).size() / 2);
    const QList<Word> words =
        test::await(WhisperTranscriber::transcribeRaw(truncated, model, "en"));
    ASSERT_EQ(words.size(), 1);
    EXPECT_NEAR(words[0].start, 0.5, 0.03);
    EXPECT_TRUE(test::leftovers("quillmere-whisper-").isEmpty());
}

// Three inputs with too little audio: 0.05 s of tone, a header without samples, and 19 bytes that
// are no real WAV file. Each gives an empty list without a launch, so one log serves them all.
TEST_F(WhisperRun, TooShortAudioRunsNothing)
{
    const QString model = test::writeModel("ggml-large-v3.bin", {});
    QFile small(test::testRoot() + "/small.wav");
    small.open(QIODevice::WriteOnly);
    small.write("RIFF but not really");
    small.close();
    for (const QString& path :
         {test::writeWav("short.wav", test::toneBursts(48000, 0.05, {{0, 0.05}}), 48000),
          test::writeWav("empty.wav", {}, 16000), small.fileName()}) {
        SCOPED_TRACE(qPrintable(path));
        EXPECT_TRUE(
            test::await(WhisperTranscriber::transcribeRaw(path, model, std::nullopt)).isEmpty());
    }
    EXPECT_TRUE(test::standinLog(log).isEmpty());
}

TEST_F(WhisperRun, FailuresOfTheProgram)
{
    // decodeError separates two kinds of failure: a run that fails or leaves no output throws
    // TranscriptionError, while output that exists but cannot be decoded throws JsonError.
    const struct
    {
        const char* why;
        QStringList directives;
        bool decodeError;
    } cases[] = {
        {"non-zero exit", {"fail"}, false},       {"no output file", {"nojson"}, false},
        {"not JSON", {"badjson"}, true},          {"missing key", {"missingkey"}, true},
        {"invalid UTF-8", {"invalidutf8"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString model = test::writeModel("ggml-large-v3.bin", c.directives);
        if (c.decodeError) {
            EXPECT_THROW(transcribe(model), JsonError);
        } else {
            try {
                transcribe(model);
                ADD_FAILURE() << "no error";
            } catch (const WhisperTranscriber::TranscriptionError& error) {
                EXPECT_STREQ(error.what(), "Whisper transcription failed to run.");
            }
        }
        // The private folder has to go on both error paths, including the one where decoding fails
        // after the program has succeeded.
        EXPECT_TRUE(test::leftovers("quillmere-whisper-").isEmpty());
    }

    // A file that is not audio but large enough is handed over, and the program refuses it.
    QFile notAudio(test::testRoot() + "/notes.wav");
    notAudio.open(QIODevice::WriteOnly);
    notAudio.write(QByteArray(2048, 'x'));
    notAudio.close();
    EXPECT_THROW(test::await(WhisperTranscriber::transcribeRaw(
                     notAudio.fileName(), test::writeModel("ggml-large-v3.bin", {}), "en")),
                 WhisperTranscriber::TranscriptionError);
}

// While the registry is halted, transcription throws and detection returns no value. The checks
// between halting and clearing are EXPECT ones, so a failed check cannot leave the halt set for
// later tests.
TEST_F(WhisperRun, HaltedRegistryRunsNothing)
{
    const QString model = test::writeModel("ggml-large-v3.bin", {});
    BackgroundSubprocesses::haltAll();
    EXPECT_THROW(transcribe(model), WhisperTranscriber::TranscriptionError);
    EXPECT_EQ(test::await(WhisperTranscriber::detectLanguage(recording, model, 0)), std::nullopt);
    BackgroundSubprocesses::clearHalt();
    EXPECT_TRUE(test::standinLog(log).isEmpty());

    // A halt during the run stops it.
    const QString slow = test::writeModel("slow.bin", {"sleep=30"});
    auto running = WhisperTranscriber::transcribeRaw(recording, slow, std::nullopt);
    // The argv entry shows that the program has started. Halting earlier could merely repeat the
    // refused launch tested above.
    ASSERT_TRUE(test::waitUntil([&] { return !test::standinLog(log, "argv").isEmpty(); }));
    BackgroundSubprocesses::haltAll();
    EXPECT_THROW(test::await(std::move(running)), WhisperTranscriber::TranscriptionError);
    BackgroundSubprocesses::clearHalt();
}

TEST_F(WhisperRun, AHungRunIsEndedAtItsTimeLimit)
{
    const RunLimit usual = RunLimit::current();
    // Restores the limit on every way out, including a failed assertion or an unexpected
    // exception.
    const auto restore = qScopeGuard([&] { RunLimit::setCurrent(usual); });
    const QString hung = test::writeModel("hung.bin", {"sleep=3600"});
    // A floor of 300 ms and nothing per second of audio, so the 3 s recording does not lengthen
    // the limit.
    RunLimit::setCurrent({std::chrono::milliseconds(300), 0.0});

    QElapsedTimer clock;
    clock.start();
    try {
        transcribe(hung);
        ADD_FAILURE() << "no error";
    } catch (const WhisperTranscriber::TranscriptionError& error) {
        EXPECT_STREQ(error.what(), "Whisper transcription failed to run.");
    }
    // Language detection gives up the same way, with no result.
    EXPECT_EQ(test::await(WhisperTranscriber::detectLanguage(recording, hung, 0)), std::nullopt);
    // Covers both hung runs together. It is generous for two limits of 300 ms, yet far below the
    // 3600 s sleep.
    EXPECT_LT(clock.elapsed(), 60'000);
    EXPECT_TRUE(test::leftovers("quillmere-whisper-").isEmpty());

    // The limit grows with the recording: 3 s of audio at 20 s per second outlasts a slow run.
    RunLimit::setCurrent({std::chrono::milliseconds(1), 20.0});
    const QString slow = test::writeModel("slow.bin", {"sleep=0.5"});
    EXPECT_EQ(transcribe(slow).size(), 2);
}

// The limit is the audio length times the factor, but at least the floor and at most 24 hours.
// With a factor of 4, 60 s gives 4 minutes and is raised to 10, and 3600 s gives 4 hours. An
// unknown or negative length gets the floor.
TEST(RunLimit, GrowsWithTheAudioAboveAFloor)
{
    const RunLimit limit{std::chrono::minutes(10), 4.0};
    const struct
    {
        const char* why;
        std::optional<double> seconds;
        std::chrono::milliseconds expected;
    } cases[] = {
        {"unknown length", std::nullopt, std::chrono::minutes(10)},
        {"short call", 60.0, std::chrono::minutes(10)},
        {"hour-long call", 3600.0, std::chrono::hours(4)},
        {"nonsense length", -1.0, std::chrono::minutes(10)},
        {"absurd header", 1e12, std::chrono::hours(24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(limit.forAudio(c.seconds), c.expected);
    }
}

TEST_F(WhisperRun, LanguageDetection)
{
    // Offsets are given in seconds and passed on as whole milliseconds, cut and not rounded:
    // 12.3456 becomes 12345, and 1.9999 becomes 1999 rather than 2000. A negative offset becomes
    // 0.
    const struct
    {
        double offset;
        const char* milliseconds;
    } offsets[] = {{-3, "0"}, {0, "0"}, {12.3456, "12345"}, {1.9999, "1999"}};
    const QString model = test::writeModel("ggml-large-v3.bin", {"lang=de:0.912345"});
    for (const auto& c : offsets) {
        SCOPED_TRACE(c.offset);
        log = test::freshStandinLog();
        EXPECT_EQ(test::await(WhisperTranscriber::detectLanguage(recording, model, c.offset)),
                  (DetectedLanguage{"de", 0.912345}));
        const auto runs = test::standinLog(log, "argv");
        ASSERT_EQ(runs.size(), 1);
        // The whole list is compared, so an added option fails here. Detection asks for no output
        // file, unlike transcription.
        EXPECT_EQ(test::argvOf(runs[0]), (QStringList{"-m", model, "-f", recording, "-dl", "-l",
                                                      "auto", "-ot", c.milliseconds}));
    }

    // Detection reports each of these as no value instead of throwing. "1.2.3" is made of digits
    // and dots only, so it must fail when converted even if it passes for a number by its
    // characters.
    const struct
    {
        const char* why;
        QStringList directives;
    } none[] = {
        {"no detection line", {"detect-line whisper_full: nothing to say"}},
        {"not a number", {"detect-line auto-detected language: de (p = abc)"}},
        {"a number that does not parse", {"detect-line auto-detected language: de (p = 1.2.3)"}},
        {"program fails before detecting", {"fail"}},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.why);
        const QString other = test::writeModel("ggml-large-v3.bin", c.directives);
        EXPECT_EQ(test::await(WhisperTranscriber::detectLanguage(recording, other, 5)),
                  std::nullopt);
    }

    // Kept last because the variable stays set for the rest of the test, and nothing can be
    // launched from a folder that does not exist.
    qputenv("QUILLMERE_RESOURCES_DIR", QFile::encodeName(test::testRoot() + "/nowhere"));
    EXPECT_EQ(test::await(WhisperTranscriber::detectLanguage(recording, model, 5)), std::nullopt);
    EXPECT_THROW(transcribe(model), WhisperTranscriber::TranscriptionError);
}
