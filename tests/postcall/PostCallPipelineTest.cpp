// The whole post-call run against the stand-in speech detector, whisper-cli and llama-server,
// on real recordings.

#include "postcall/PostCallPipeline.h"
#include "postcall/PostCallProcessor.h"

#include "../transcription/TranscriptionTestSupport.h"
#include "PostCallTestSupport.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "records/CallLanguages.h"
#include "records/SalesPack.h"
#include "runtime/BackgroundSubprocesses.h"
#include "support/Await.h"
#include "transcription/RunLimit.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace quillmere;
using Kind = CallSession::Status::Kind;

namespace {

const QString summaryRule = "Summarize this meeting";
const QString dealRule = "From this sales call";

QJsonObject summaryReply()
{
    return {{"summary", "Quote agreed."},
            {"action_items", QJsonArray{QJsonObject{
                                 {"text", "Send the quote"}, {"owner", "Ann"}, {"due", "Friday"}}}},
            {"durable_facts", QJsonArray{"Team of 12"}}};
}

QJsonObject dealReply()
{
    return {{"need", "A faster quote process"}, {"competitors", QJsonArray{"Rival"}}};
}

class PostCallPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resources = test::installStandins({"whisper-cli", "sherpa-onnx-vad"});
        QDir().mkpath(resources + "/vad");
        QFile::remove(resources + "/vad/silero_vad.onnx");
        // The detector's model is looked up at a fixed place under the resources, so the prepared
        // file has to be moved there. The old one is removed first because QFile::rename does not
        // overwrite.
        QFile::rename(test::writeModel("silero.onnx", {}), resources + "/vad/silero_vad.onnx");
        log = test::freshStandinLog();
        primary = test::writeModel("primary.bin", {});
        fallback = test::writeModel("fallback.bin", {});
        answer.setChatRules(
            QJsonArray{QJsonObject{{"contains", summaryRule}, {"content", summaryReply()}},
                       QJsonObject{{"contains", dealRule}, {"content", dealReply()}}});
        CallLanguages::setSelected({"en"});
        setSalesPack(false);
    }
    // A halt of background programs would outlast the test that caused it, so it is lifted before
    // the next one runs.
    void TearDown() override { BackgroundSubprocesses::clearHalt(); }

    // The preference outlives a test as well, which is why SetUp switches it off each time.
    static void setSalesPack(bool on)
    {
        Preferences::setBool(QString::fromLatin1(SalesPack::enabledKey), on);
    }

    // A meeting with both recordings in its own recording folder: "you" at 48 kHz, "them" at
    // 16 kHz, each with its own stretches of sound.
    CallSession meeting(const std::vector<std::pair<double, double>>& youBursts = {{0.3, 0.9}},
                        const std::vector<std::pair<double, double>>& themBursts = {{1.5, 2.2}})
    {
        CallSession session;
        session.id = QUuid::createUuid();
        session.status = CallSession::Status::processing();
        // The member keeps the folder of the latest meeting, so a test can check afterwards
        // whether its files are still there.
        folder = AppPaths::path("session-recordings/") +
                 session.id.toString(QUuid::WithoutBraces).toUpper();
        QDir().mkpath(folder);
        session.sessionDirectory = QUrl::fromLocalFile(folder);
        session.youRecordingURL = QUrl::fromLocalFile(folder + "/you.wav");
        session.themRecordingURL = QUrl::fromLocalFile(folder + "/them.wav");
        writeWav(folder + "/you.wav", test::toneBursts(48000, 3.0, youBursts), 48000);
        writeWav(folder + "/them.wav", test::toneBursts(16000, 3.0, themBursts), 16000);
        session.youStartedAt = 800000000.0;
        // The other side starts half a second later: sound at 1.5 s in them.wav lies at 2.0 s on
        // the clock of you.wav. The default bursts therefore put "You" first, at 0.3 s.
        session.themStartedAt = 800000000.5;
        return session;
    }
    // The helper places files by name in a directory of its own, so the samples are written under
    // a unique name and then moved. The target is removed first because rename fails on an
    // existing file, and some tests replace a recording this way.
    static void writeWav(const QString& path, const std::vector<float>& samples, int rate)
    {
        const QString written = test::writeWav(
            "tmp-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".wav", samples, rate);
        QFile::remove(path);
        QFile::rename(written, path);
    }

    std::optional<CallSession> run(const CallSession& session, std::stop_token stop = {})
    {
        return test::await(
            PostCallPipeline::process(session, primary, fallback, *answer.server, stop));
    }

    // The whisper-cli command lines so far, optionally only those reading `file`.
    QList<QStringList> whisperRuns(const QString& file = {}) const
    {
        QList<QStringList> runs;
        for (const QJsonObject& entry : test::standinLog(log, "argv")) {
            const QStringList argv = test::argvOf(entry);
            // The detector writes to the same log, so a leading "-m" picks out the whisper-cli
            // lines. Argument 3 is the recording. Language detection runs are counted here as well
            // as transcriptions.
            if (argv.value(0) == "-m" && (file.isEmpty() || argv.value(3).endsWith(file)))
                runs.append(argv);
        }
        return runs;
    }
    int detectorRuns() const
    {
        int count = 0;
        // The comparison adds 1 for a detector line and 0 for any other.
        for (const QJsonObject& entry : test::standinLog(log, "argv"))
            count += test::argvOf(entry).value(0).startsWith("--silero-vad-model=");
        return count;
    }
    static QStringList speakers(const CallSession& session)
    {
        QStringList list;
        for (const TranscriptTurn& turn : session.mergedTranscript)
            list << turn.speaker;
        return list;
    }

    test::StandinAnswerServer answer;
    QString resources, log, primary, fallback, folder;
};

} // namespace

TEST_F(PostCallPipelineTest, TwoRecordingsBecomeADoneMeeting)
{
    setSalesPack(true);
    CallSession session = meeting();
    // The pause marker comes out as a turn of its own, with a dash as speaker, after the two
    // spoken turns.
    session.pauseMarkers = {2.5};
    session.title = "Weekly";
    session.diarizationDegraded = true;
    const auto result = run(session);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, CallSession::Status::done());
    EXPECT_EQ(speakers(*result), (QStringList{"You", "Them", QStringLiteral("\u2014")}));
    EXPECT_EQ(result->youLanguage, "en");
    EXPECT_EQ(result->themLanguage, "en");
    EXPECT_FALSE(result->transcriptionDegraded);
    EXPECT_FALSE(result->summaryFailed);
    EXPECT_TRUE(result->diarizationDegraded) << "never touched";
    EXPECT_EQ(result->title, "Weekly");
    ASSERT_TRUE(result->meetingSummary);
    EXPECT_EQ(result->meetingSummary->summary, "Quote agreed.");
    ASSERT_EQ(result->meetingSummary->actionItems.size(), 1);
    EXPECT_EQ(result->meetingSummary->actionItems[0].owner, "Ann");
    EXPECT_EQ(result->meetingSummary->extractedFacts.size(), 1);
    ASSERT_TRUE(result->meetingSummary->dealNotes);
    EXPECT_EQ(result->meetingSummary->dealNotes->competitors, QStringList{"Rival"});
    // One request asks for the summary and one for the deal notes, which are asked for because the
    // sales pack is on.
    EXPECT_EQ(answer.chatRequests(2).size(), 2);
    // English only: no language detection, both sides transcribed in English.
    EXPECT_EQ(whisperRuns().size(), 2);
    for (const QStringList& argv : whisperRuns())
        EXPECT_EQ(argv.mid(14), (QStringList{"-l", "en"}));
    EXPECT_EQ(detectorRuns(), 2);
}

TEST_F(PostCallPipelineTest, WhichSidesHoldAudio)
{
    const struct
    {
        const char* why;
        // Applied after meeting() has written both files, so each case spoils a complete session
        // in just one respect.
        std::function<void(CallSession&)> change;
    } youSilent[] = {
        {"no start date", [](CallSession& s) { s.youStartedAt.reset(); }},
        {"no frames", [](CallSession& s) { writeWav(s.youRecordingURL.toLocalFile(), {}, 48000); }},
        {"missing file", [](CallSession& s) { QFile::remove(s.youRecordingURL.toLocalFile()); }},
        {"not audio",
         [](CallSession& s) {
             QFile file(s.youRecordingURL.toLocalFile());
             file.open(QIODevice::WriteOnly | QIODevice::Truncate);
             // These 12 bytes open like a WAV file but hold neither a format nor samples, so a
             // file that exists and starts correctly still counts as a side without audio.
             file.write("RIFF....WAVE");
         }},
    };
    for (const auto& c : youSilent) {
        SCOPED_TRACE(c.why);
        // A new log per case keeps the run counts below from adding up.
        log = test::freshStandinLog();
        CallSession session = meeting();
        c.change(session);
        const auto result = run(session);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, CallSession::Status::done());
        EXPECT_EQ(speakers(*result), QStringList{"Them"});
        EXPECT_TRUE(whisperRuns("you.wav").isEmpty());
        EXPECT_EQ(whisperRuns("them.wav").size(), 1);
        // Only the other side's detection runs.
        EXPECT_EQ(detectorRuns(), 1);
    }

    log = test::freshStandinLog();
    // The server keeps its requests across runs, so the count is taken beforehand and compared
    // afterwards.
    const auto requestsBefore = answer.chatRequests(4).size(); // one summary per case
    // Each side lacks audio for a different reason. With nothing left to transcribe the meeting
    // fails before any detector, whisper-cli or summary request is started, unlike the cases
    // above, where one good side is enough.
    CallSession neither = meeting();
    neither.youStartedAt.reset();
    writeWav(neither.themRecordingURL.toLocalFile(), {}, 16000);
    const auto result = run(neither);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, CallSession::Status::failed("Recording never started cleanly."));
    EXPECT_TRUE(whisperRuns().isEmpty());
    EXPECT_EQ(detectorRuns(), 0);
    EXPECT_EQ(answer.chatRequests().size(), requestsBefore);
}

TEST_F(PostCallPipelineTest, FallbackModelAndTranscriptionFailures)
{
    const QString failing = test::writeModel("failing.bin", {"fail"});
    const QString broken = test::writeModel("broken.bin", {"badjson"});
    const struct
    {
        const char* why;
        QString primary, fallback;
        bool youUnreadable;
        QString failure; // done when empty, else the start of the message
        QStringList speakers;
        // Counts the whisper-cli runs of both sides: 4 when each side needs its retry, 3 when
        // "you" runs twice and "them" succeeds at once.
        int runs;
    } cases[] = {
        {"primary fails, fallback works", failing, fallback, false, {}, {"You", "Them"}, 4},
        {"both fail on you only", primary, fallback, true, {}, {"Them"}, 3},
        {"both fail on both sides",
         failing,
         failing,
         false,
         "Transcription failed: Whisper transcription failed to run.",
         {},
         4},
        {"malformed output everywhere",
         broken,
         broken,
         false,
         "Transcription failed: The transcription output is not valid JSON",
         {},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        log = test::freshStandinLog();
        CallSession session = meeting();
        // 16-bit samples: the stand-in whisper-cli refuses them, the speech detector does not.
        if (c.youUnreadable) {
            ASSERT_TRUE(test::writeWavFile(session.youRecordingURL.toLocalFile(),
                                           test::toneBursts(48000, 3.0, {{0.3, 0.9}}), 48000, 1,
                                           test::WavSamples::pcm16));
        }
        // The members are replaced for this case and keep these values for the next pass, which is
        // why each case names both models.
        primary = c.primary;
        fallback = c.fallback;
        const auto result = run(session);
        ASSERT_TRUE(result);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(result->status, CallSession::Status::done());
        } else {
            EXPECT_EQ(result->status.kind(), Kind::failed);
            EXPECT_TRUE(result->status.message().startsWith(c.failure))
                << qPrintable(result->status.message());
        }
        EXPECT_EQ(speakers(*result), c.speakers);
        // The flag marks a meeting that was finished in spite of a failed run. Each case here has
        // such a run, so the flag is set exactly when the meeting ends as done; a failed meeting
        // does not carry it.
        EXPECT_EQ(result->transcriptionDegraded, c.failure.isEmpty());
        // Each failing primary run is retried once with the fallback model and no language.
        const auto runs = whisperRuns();
        ASSERT_EQ(runs.size(), c.runs);
        // The second run in the log is already the retry, so it follows its failed run directly,
        // before the other side has its turn.
        EXPECT_EQ(runs[1].value(1), c.fallback);
        EXPECT_EQ(runs[1].mid(14), (QStringList{"-l", "auto"}));
    }
}

TEST_F(PostCallPipelineTest, HungProgramsAreEndedAndTheMeetingFails)
{
    const RunLimit usual = RunLimit::current();
    // The limit is shared by the whole process. The guard puts it back even when an ASSERT leaves
    // the test early.
    const auto restore = qScopeGuard([&] { RunLimit::setCurrent(usual); });
    RunLimit::setCurrent({std::chrono::milliseconds(300), 0.0});
    QFile::remove(resources + "/vad/silero_vad.onnx");
    QFile::rename(test::writeModel("hung.onnx", {"sleep=3600"}),
                  resources + "/vad/silero_vad.onnx");
    primary = test::writeModel("hung.bin", {"sleep=3600"});
    // The retry must hang as well, or the fallback model would rescue the meeting.
    fallback = primary;

    const auto result = run(meeting());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, CallSession::Status::failed(
                                  "Transcription failed: Whisper transcription failed to run."));
}

TEST_F(PostCallPipelineTest, LanguagesOfTheSides)
{
    // Two selected languages make detection necessary; with English alone it is skipped, as the
    // first test shows.
    CallLanguages::setSelected({"en", "de"});
    primary = test::writeModel("primary-de.bin", {"lang=de:0.91"});
    CallSession early = meeting({{0.1, 0.9}}, {{2.5, 2.9}});
    auto result = run(early);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->youLanguage, "de");
    EXPECT_EQ(result->themLanguage, "de");
    QStringList offsets;
    for (const QStringList& argv : whisperRuns()) {
        // Runs with "-dl" detect the language, and argument 8 holds the offset in milliseconds at
        // which they start to listen.
        if (argv.value(4) == "-dl")
            offsets << argv.value(8);
    }
    EXPECT_EQ(offsets.size(), 2);
    // Speech at 0.1 s less the lead of 0.2 s would give -100 ms, so the offset is held at 0.
    EXPECT_TRUE(offsets.contains("0")) << qPrintable(offsets.join(' '));
    const QString themOffset = offsets.value(1);
    // Speech at 2.5 s less 0.2 s gives 2300 ms. The tolerance allows for a detected start that is
    // slightly off.
    EXPECT_NEAR(themOffset.toDouble(), 2300, 60) << "detection starts 0.2 s before the speech";

    // A language known from the live call wins; the summary is asked in it.
    log = test::freshStandinLog();
    CallSession known = meeting();
    known.youLanguage = "sv";
    result = run(known);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->youLanguage, "sv");
    const auto youRuns = whisperRuns("you.wav");
    // A single run for this side means that no detection came before the transcription.
    ASSERT_EQ(youRuns.size(), 1);
    EXPECT_EQ(youRuns[0].mid(14), (QStringList{"-l", "sv"}));
    // The summary follows the language of "you", not the German detected for the other side, and
    // Swedish need not be among the selected languages.
    EXPECT_TRUE(answer.chatRequests(2).last()["messages"][0]["content"].toString().contains(
        "Write your entire response in Swedish."));

    // A side without audio takes the stored language or the other side's.
    log = test::freshStandinLog();
    CallSession themSilent = meeting();
    themSilent.themStartedAt.reset();
    // The silent side has no stored language here, so it takes "en" from this one, although the
    // model would report German.
    themSilent.youLanguage = "en";
    result = run(themSilent);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->themLanguage, "en");
    EXPECT_EQ(speakers(*result), QStringList{"You"});
}

TEST_F(PostCallPipelineTest, SummaryFailureSummaryOnlyAndSalesPack)
{
    // The first summary request fails, the retry of a summary-only meeting succeeds; the sales
    // pack asks for nothing once the summary failed.
    setSalesPack(true);
    // The first rule serves one request and then gives way to the second. Its fenced reply cannot
    // be parsed, which makes the first summary fail.
    answer.setChatRules(QJsonArray{
        QJsonObject{{"contains", summaryRule}, {"times", 1}, {"content", "```json\n{}\n```"}},
        QJsonObject{{"contains", summaryRule}, {"content", summaryReply()}},
        QJsonObject{{"contains", dealRule}, {"content", dealReply()}}});
    CallSession session = meeting();
    session.summaryOnly = true;
    auto result = run(session);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, CallSession::Status::done());
    EXPECT_FALSE(result->summaryFailed);
    ASSERT_TRUE(result->meetingSummary);
    EXPECT_EQ(result->meetingSummary->summary, "Quote agreed.");
    EXPECT_FALSE(result->meetingSummary->dealNotes);
    // A summary-only meeting ends without its transcript, so the summary is all that remains of
    // it, and it gets a second attempt.
    EXPECT_TRUE(result->mergedTranscript.isEmpty());
    // Both requests are for the summary: the deal notes are not made up for even though the retry
    // succeeded.
    EXPECT_EQ(answer.chatRequests(2).size(), 2);

    // Not summary-only: a failed summary stays failed, the transcript stays, nothing is retried.
    answer.setChatRules(QJsonArray{QJsonObject{{"contains", summaryRule}, {"content", "nope"}}});
    result = run(meeting());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, CallSession::Status::done());
    EXPECT_TRUE(result->summaryFailed);
    EXPECT_FALSE(result->meetingSummary);
    EXPECT_FALSE(result->mergedTranscript.isEmpty());
    // The count runs on from the two requests above, so this meeting added exactly one.
    EXPECT_EQ(answer.chatRequests(3).size(), 3);

    // Sales pack off: one request only.
    setSalesPack(false);
    answer.setChatRules(
        QJsonArray{QJsonObject{{"contains", summaryRule}, {"content", summaryReply()}}});
    result = run(meeting());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->meetingSummary->dealNotes);
    // One more than before, so the summary was asked for and the deal notes were not.
    EXPECT_EQ(answer.chatRequests(4).size(), 4);
}

TEST_F(PostCallPipelineTest, CancelledDuringTranscription)
{
    primary = test::writeModel("slow.bin", {"sleep=20"});
    PostCallProcessor processor(primary, fallback, *answer.server);
    processor.setActivityStarter([](const QString&) { return nullptr; });
    QList<CallSession> updates;
    QObject::connect(&processor, &PostCallProcessor::sessionUpdated,
                     [&](const CallSession& s) { updates.append(s); });
    CallSession session = meeting();
    session.status = CallSession::Status::recording();
    processor.enqueue(session);
    // Waiting for the logged command line makes sure that the cancellation hits a running program
    // and not a session that is still waiting.
    ASSERT_TRUE(test::waitUntil([&] { return whisperRuns("you.wav").size() == 1; }, 10000));

    QElapsedTimer clock;
    clock.start();
    processor.setCallLive(true);
    ASSERT_TRUE(test::waitUntil([&] { return !processor.isProcessing(); }, 5000));
    // Far below the 20 s sleep, so the program was ended and not waited for.
    EXPECT_LT(clock.elapsed(), 2000);
    // A cancelled run is no failure: the session goes back to queued and keeps its place in the
    // queue.
    EXPECT_EQ(updates.last().status, CallSession::Status::queued());
    EXPECT_FALSE(updates.last().youLanguage) << "a cancelled run keeps nothing";
    EXPECT_EQ(processor.queue().size(), 1);
    EXPECT_EQ(whisperRuns().size(), 1) << "no fallback run after a call start";
    // The recordings must survive, since the queued session has to be transcribed again from the
    // start.
    EXPECT_TRUE(QFile::exists(folder + "/you.wav"));
}

TEST_F(PostCallPipelineTest, CancelledDuringTheSummary)
{
    answer.setChatRules(QJsonArray{
        QJsonObject{{"contains", summaryRule}, {"delayMs", 20000}, {"content", summaryReply()}}});
    PostCallProcessor processor(primary, fallback, *answer.server);
    processor.setActivityStarter([](const QString&) { return nullptr; });
    processor.enqueue(meeting());
    // One active use of a server that has finished starting means that transcription is over and
    // the summary step has begun.
    ASSERT_TRUE(test::waitUntil(
        [&] { return answer.server->activeUses() == 1 && !answer.server->isStarting(); }, 15000));
    // The condition is false throughout, so this is a plain wait of 300 ms, and its result is of
    // no interest.
    test::waitUntil([] { return false; }, 300); // the request is on its way

    QElapsedTimer clock;
    clock.start();
    processor.setCallLive(true);
    ASSERT_TRUE(test::waitUntil([&] { return !processor.isProcessing(); }, 5000));
    EXPECT_LT(clock.elapsed(), 1000) << "the request was not aborted";
    EXPECT_EQ(processor.queue().size(), 1);
    // A cancelled summary gives its use of the server back, as a finished one does.
    EXPECT_EQ(answer.server->activeUses(), 0);
}

TEST_F(PostCallPipelineTest, TheQueueRunsTheRealPipelineToTheEnd)
{
    PostCallProcessor processor(primary, fallback, *answer.server);
    QList<CallSession> updates;
    QObject::connect(&processor, &PostCallProcessor::sessionUpdated,
                     [&](const CallSession& s) { updates.append(s); });
    CallSession session = meeting();
    session.status = CallSession::Status::recording();
    processor.enqueue(session);
    ASSERT_TRUE(test::waitUntil([&] { return !processor.isProcessing(); }, 30000));
    ASSERT_EQ(updates.size(), 3);
    EXPECT_EQ(updates[2].status, CallSession::Status::done());
    EXPECT_EQ(updates[2].meetingSummary->summary, "Quote agreed.");
    // The recording folder goes once the meeting is done, in contrast to the cancelled run above,
    // which still needs it.
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(PostCallPipelineTest, SilentRecordingsEndDoneWithoutASummary)
{
    const auto requestsBefore = answer.chatRequests().size();
    // Empty lists replace the default bursts: both files hold 3 s of frames but no sound. That is
    // not the same as a file without frames, which counts as no audio.
    const auto result = run(meeting({}, {}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, CallSession::Status::done());
    EXPECT_TRUE(result->mergedTranscript.isEmpty());
    EXPECT_TRUE(result->summaryFailed);
    EXPECT_FALSE(result->meetingSummary);
    // An empty transcript from runs that worked is no transcription failure, so both sides are run
    // once, without a retry, and just the summary is marked as failed.
    EXPECT_FALSE(result->transcriptionDegraded);
    EXPECT_EQ(whisperRuns().size(), 2);
    EXPECT_EQ(answer.chatRequests().size(), requestsBefore) << "no request for an empty transcript";
}
