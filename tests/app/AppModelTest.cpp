// The application model's start-up, published state and shutdown, on real folders, real
// preferences and real stand-in servers.

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/CalendarReminders.h"
#include "app/DocumentLibrary.h"

#include "app/AppModelTestSupport.h"
#include "knowledge/documents/ConnectedFolderStore.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "platform/ProcessInfo.h"
#include "platform/StoppableSleep.h"
#include "postcall/PostCallProcessor.h"
#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "records/MeetingStore.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "runtime/SessionRecordingStore.h"
#include "transcription/LiveWhisperServer.h"

#include "support/Await.h"
#include "support/Files.h"
#include "support/QtPrinters.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"
#include "support/WavFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

using test::writeFile;

// Runs the application model from construction to quit on real folders: a test lays down meetings,
// recordings, preferences or model files, makeModel reads them at start-up, and the checks compare
// the published list with what is on disk. storedMeeting only builds a session, with its folder if
// asked; MeetingStore().sync or a direct write puts it on disk. Where the timing of processing
// matters, a fake pipeline waits for a shared flag, so a test can act while a job is under way. It
// is set right after makeModel, before the event loop runs, so that meetings queued at start-up go
// through it.
CallSession storedMeeting(CallSession::Status status, double startedAt, bool withFolder = true)
{
    const QUuid id = QUuid::createUuid();
    // The folder is named after the meeting's id, below the recordings' root.
    const QUrl folder =
        QUrl::fromLocalFile(SessionRecordingStore::rootDir() + "/" + Json::fromUuid(id));
    CallSession session = CallSession::makeNew(
        id, folder, QUrl::fromLocalFile(folder.toLocalFile() + "/you.wav"),
        QUrl::fromLocalFile(folder.toLocalFile() + "/them.wav"), false, startedAt);
    session.status = status;
    if (withFolder) {
        // Filler bytes, not audio: enough for tests that only ask whether the recording is there.
        // Tests that run the post-call programs write real WAV files instead.
        writeFile(folder.toLocalFile() + "/you.wav", QByteArray(64, 'a'));
        writeFile(folder.toLocalFile() + "/them.wav", QByteArray(64, 'b'));
    }
    return session;
}

// Gives the path whether or not the file exists, so tests can also use it to check that nothing
// was written.
QString meetingFile(const QUuid& id)
{
    return MeetingStore::defaultDirectory() + "/" + Json::fromUuid(id) + ".json";
}

} // namespace

class AppModelTest : public test::AppModelFixture
{
};

TEST_F(AppModelTest, FirstLaunchStartsEmptyWithDefaults)
{
    auto model = makeModel();
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_TRUE(model->documentLibrary().connectedFolders().isEmpty());
    EXPECT_TRUE(model->calendarReminders().upcomingMeetings().isEmpty());
    EXPECT_FALSE(model->calendarReminders().calendarAccessGranted());
    EXPECT_EQ(AppModelParts::rerankModel(*model), nullptr);
    EXPECT_EQ(AppModelParts::embedServer(*model), nullptr);
    EXPECT_EQ(model->micTalkFraction(), 0.5);
    EXPECT_FALSE(model->summaryOnlyMode());
    EXPECT_FALSE(model->callAudioConfirmed());
    EXPECT_FALSE(model->isCapturing());
    EXPECT_FALSE(model->isCaptureStarting());
    EXPECT_FALSE(model->captureError());
    const QString models = AppPaths::path("models");
    EXPECT_EQ(AppModelParts::modelsDir(*model), models);
    EXPECT_FALSE(QDir(models).exists()) << "the models folder is not created at start-up";
    // Both paths are set although neither file exists: on a first launch they name what is
    // expected, not what was found.
    EXPECT_EQ(AppModelParts::postCallProcessor(*model).whisperModelPath(),
              models + "/ggml-large-v3.bin");
    EXPECT_EQ(AppModelParts::postCallProcessor(*model).whisperFallbackModelPath(),
              models + "/whisper-base.en.bin");
    // Nothing is started.
    EXPECT_EQ(AppModelParts::liveWhisperServer(*model).process(), nullptr);
    // The answer server exists as an object from the start, but its process must wait until
    // something uses it.
    EXPECT_FALSE(AppModelParts::answerModel(*model).server()->isRunning());
}

// Everything is put in place before the model is made, because it is start-up that reads it. The
// rerank file alone is enough for a rerank server to be set up, with no download involved.
TEST_F(AppModelTest, ReadsTheStoredSwitchesAndTheModelFilesPresent)
{
    Preferences::setBool("summaryOnlyMode", true);
    Preferences::setBool("com.quillmere.callAudioConfirmed", true);
    Preferences::setBool("com.quillmere.salesPack.enabled", true);
    const QString models = AppPaths::path("models");
    writeFile(models + "/ggml-large-v3-turbo-q5_0.bin");
    writeFile(models + "/qwen3-reranker-0.6b-q8_0.gguf");

    auto model = makeModel();
    EXPECT_TRUE(model->summaryOnlyMode());
    EXPECT_TRUE(model->callAudioConfirmed());
    EXPECT_TRUE(model->salesPackEnabled());
    EXPECT_EQ(AppModelParts::postCallProcessor(*model).whisperModelPath(),
              models + "/ggml-large-v3-turbo-q5_0.bin");
    ASSERT_NE(AppModelParts::rerankModel(*model), nullptr);
    const auto& rerank = *AppModelParts::rerankModel(*model)->server();
    EXPECT_EQ(rerank.modelPath(), models + "/qwen3-reranker-0.6b-q8_0.gguf");
    // llama-server has to fit a rerank input into one physical batch, so the context (-c) and both
    // batch sizes (-b, -ub) are all 1024 and the context is not split between slots (-np 1).
    EXPECT_EQ(rerank.extraArgs(),
              (QStringList{"--rerank", "-c", "1024", "-np", "1", "-b", "1024", "-ub", "1024"}));
    EXPECT_TRUE(AppModelParts::rerankModel(*model)->verdictFirst());
    EXPECT_EQ(rerank.port(), port(ModelServer::rerankBasePort));
}

TEST_F(AppModelTest, LowMemoryReleasesTheServersBetweenUses)
{
    for (const bool low : {false, true}) {
        SCOPED_TRACE(low);
        // Set for the second round only and unset at the end of the round, since the environment
        // outlives the test.
        if (low)
            qputenv("QUILLMERE_TEST_LOW_MEMORY", "1");
        writeFile(AppPaths::path("models/qwen3-reranker-0.6b-q8_0.gguf"));
        auto model = makeModel();
        EXPECT_EQ(AppModelParts::answerModel(*model).holdDuringMeetings(), !low);
        EXPECT_EQ(AppModelParts::rerankModel(*model)->holdDuringMeetings(), !low);
        qunsetenv("QUILLMERE_TEST_LOW_MEMORY");
    }
}

// The table fits an offset of 20 * ((uid - 501) % 40). For 1000 that is 499 % 40 = 19, so 380, and
// 8190 becomes 8570. For 541 it is 40 % 40 = 0, the same ports as 501. A uid below 501 gets offset
// 0 and must not wrap round as an unsigned subtraction would. The step of 20 keeps the four
// neighbouring base ports of two offsets apart.
TEST(AppModelPorts, FollowTheUserID)
{
    const struct
    {
        quint32 uid;
        int answer, embedding, whisper, rerank;
    } cases[] = {
        {500, 8190, 8191, 8192, 8193},  {501, 8190, 8191, 8192, 8193},
        {502, 8210, 8211, 8212, 8213},  {541, 8190, 8191, 8192, 8193},
        {1000, 8570, 8571, 8572, 8573},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(AppModel::modelPort(8190, c.uid), c.answer);
        EXPECT_EQ(AppModel::modelPort(8191, c.uid), c.embedding);
        EXPECT_EQ(AppModel::modelPort(8192, c.uid), c.whisper);
        EXPECT_EQ(AppModel::modelPort(8193, c.uid), c.rerank);
        // The live whisper server has a port function of its own, which has to agree with the
        // model's.
        EXPECT_EQ(LiveWhisperServer::portFor(c.uid), c.whisper);
    }
}

// Three kinds of folder meet the start-up clean-up: one whose meeting is still queued and needs
// its audio, one whose meeting is done and can go, and one that no meeting knows, which is
// recovered.
TEST_F(AppModelTest, StartUpKeepsPendingRecordingsAndRecoversACrashedCall)
{
    const CallSession queued = storedMeeting(CallSession::Status::queued(), 100);
    const CallSession done = storedMeeting(CallSession::Status::done(), 200);
    MeetingStore().sync({queued, done});
    // A call the last run never stopped: audio on disk, no meeting file.
    const QString crashed =
        SessionRecordingStore::rootDir() + "/" + Json::fromUuid(QUuid::createUuid());
    writeFile(crashed + "/you.wav", QByteArray(4096, 'x'));

    auto model = makeModel();
    // The two stored meetings began 100 and 200 s after the reference date, so the recovered one
    // comes last.
    ASSERT_EQ(model->callSessions().size(), 3);
    EXPECT_EQ(model->callSessions()[0].id, queued.id);
    EXPECT_EQ(model->callSessions()[1].id, done.id);
    EXPECT_TRUE(QDir(queued.sessionDirectory.toLocalFile()).exists());
    EXPECT_FALSE(QDir(done.sessionDirectory.toLocalFile()).exists());
    EXPECT_FALSE(QDir(crashed).exists());
    // The crashed call comes back as a meeting of its own, its folder kept aside as imported.
    const CallSession& recovered = model->callSessions()[2];
    EXPECT_TRUE(recovered.title.startsWith(QString::fromUtf8("Recovered call — ")));
    // The meeting has a copy of the audio in a folder of its own; the original is the one kept in
    // the debug folder, checked below.
    EXPECT_TRUE(QFile::exists(recovered.youRecordingURL.toLocalFile()));
    const QStringList imported =
        QDir(SessionRecordingStore::debugDir()).entryList({"IMPORTED-*"}, QDir::Dirs);
    ASSERT_EQ(imported.size(), 1);
    EXPECT_TRUE(QFile::exists(SessionRecordingStore::debugDir() + "/" + imported[0] + "/you.wav"));
}

TEST_F(AppModelTest, ABrokenConnectedFolderFileIsAnEmptyListAndLeftAlone)
{
    const QString file = ConnectedFolderStore::fileURL();
    // Cut off in the middle of an object, so it cannot be parsed. Start-up must not write its
    // empty list over the file, or whatever it still holds would be lost.
    writeFile(file, "[{\"id\": 3");
    auto model = makeModel();
    EXPECT_TRUE(model->documentLibrary().connectedFolders().isEmpty());
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "[{\"id\": 3");
}

TEST_F(AppModelTest, KeptRecordingsJoinTheListOnceInOrderAndTheirFoldersGo)
{
    // Lays down a kept recording: metadata with a start time and a single turn of transcript, and
    // a few bytes as audio. The folder's name matters, as the meeting's id is derived from it.
    const auto keep = [](const QString& name, const char* startedAt) {
        const QString folder = SessionRecordingStore::debugDir() + "/" + name;
        const QJsonObject turn{{"speaker", "You"}, {"text", "Hello"}, {"start", 0.5}, {"end", 1.0}};
        writeFile(folder + "/debug-metadata.json",
                  QJsonDocument(QJsonObject{{"youStartedAt", startedAt},
                                            {"mergedTranscript", QJsonArray{turn}}})
                      .toJson());
        writeFile(folder + "/you.wav", QByteArray(16, 'y'));
        return folder;
    };
    const QString early = keep("early call", "2001-01-01T00:00:50Z"); // 50 s after the reference
    const QString known = keep("known call", "2001-01-01T00:02:30Z"); // 150 s
    // The known one was migrated by an earlier run and is stored already.
    CallSession stored = storedMeeting(CallSession::Status::done(), 150, false);
    // The id derived from the folder name is what ties the stored meeting to the folder. With the
    // random id from storedMeeting, the folder would come in as a second meeting.
    stored.id = SessionRecordingStore::stableID("known call");
    const CallSession later = storedMeeting(CallSession::Status::done(), 300, false);
    MeetingStore().sync({stored, later});

    auto model = makeModel();
    // Three and not four: "early call" is added, while "known call" is already stored. The order
    // follows the start times of 50, 150 and 300 s.
    ASSERT_EQ(model->callSessions().size(), 3);
    EXPECT_EQ(model->callSessions()[0].id, SessionRecordingStore::stableID("early call"));
    EXPECT_EQ(model->callSessions()[1].id, stored.id);
    EXPECT_EQ(model->callSessions()[2].id, later.id);
    // The new meeting must already be on disk when start-up is over, because its source folder is
    // gone by then.
    EXPECT_TRUE(QFile::exists(meetingFile(model->callSessions()[0].id)));
    EXPECT_FALSE(QDir(early).exists());
    // Nothing was taken from this folder, yet it goes too, since its meeting is already stored.
    EXPECT_FALSE(QDir(known).exists());
}

TEST_F(AppModelTest, SessionUpdatesReplaceTheirMeetingAndUnknownOnesAreDropped)
{
    const CallSession queued = storedMeeting(CallSession::Status::done(), 100);
    MeetingStore().sync({queued});
    auto model = makeModel();
    auto& processor = AppModelParts::postCallProcessor(*model);
    // Ends each job as done at once, so the test follows only how the processor's reports reach
    // the list.
    processor.setPipeline([](CallSession session, QString, QString, OnDemandModelServer&,
                             std::stop_token) -> QCoro::Task<std::optional<CallSession>> {
        session.status = CallSession::Status::done();
        co_return session;
    });
    // Start-up re-queued nothing of its own here; the processor's reports reach the list.
    ASSERT_TRUE(test::waitUntil([&] { return !processor.isProcessing(); }));

    // Has the id of the stored meeting, which is how a report finds the entry it replaces.
    CallSession update = queued;
    update.youLanguage = "de";
    processor.enqueue(update);
    ASSERT_TRUE(test::waitUntil(
        [&] { return model->callSessions()[0].status == CallSession::Status::done(); }));
    EXPECT_EQ(model->callSessions()[0].youLanguage, "de");
    const auto stored = MeetingStore().load();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].youLanguage, "de");

    // A meeting the list no longer holds is not written back.
    const CallSession stranger = storedMeeting(CallSession::Status::processing(), 5, false);
    processor.enqueue(stranger);
    ASSERT_TRUE(
        test::waitUntil([&] { return !processor.isProcessing() && processor.queue().isEmpty(); }));
    EXPECT_EQ(model->callSessions().size(), 1);
    EXPECT_FALSE(QFile::exists(meetingFile(stranger.id)));
}

TEST_F(AppModelTest, SwitchesWriteTheirPreferenceOnEveryAssignment)
{
    auto model = makeModel();
    QSignalSpy summary(model.get(), &AppModel::summaryOnlyModeChanged);
    QSignalSpy sales(model.get(), &AppModel::salesPackEnabledChanged);
    model->setSummaryOnlyMode(true);
    model->setSalesPackEnabled(false);
    // The preferences are removed behind the model's back. Assigning the same values again must
    // write them anew, which shows that the write does not depend on a change.
    Preferences::remove("summaryOnlyMode");
    Preferences::remove("com.quillmere.salesPack.enabled");
    model->setSummaryOnlyMode(true);
    model->setSalesPackEnabled(false);
    EXPECT_EQ(Preferences::boolValue("summaryOnlyMode"), true);
    EXPECT_EQ(Preferences::boolValue("com.quillmere.salesPack.enabled"), false);
    EXPECT_EQ(summary.size(), 1) << "a signal only on a real change";

    // Every assignment of the meeting list publishes it, also an equal one.
    QSignalSpy meetings(model.get(), &AppModel::callSessionsChanged);
    // Unlike the switches, the list is published without a comparison, so whatever listens to the
    // signal must cope with an unchanged list.
    model->setCallSessions(model->callSessions());
    EXPECT_EQ(meetings.size(), 1);
}

// Starts the answer, rerank and live whisper servers and checks by process id that none survives
// the quit.
TEST_F(AppModelTest, QuittingStopsEveryServerTheModelStarted)
{
    test::installStandins({"llama-server", "whisper-server"});
    writeFile(AppPaths::path("models/gemma4-e2b-q4.gguf"));
    writeFile(AppPaths::path("models/whisper-base.en.bin"));
    writeFile(AppPaths::path("models/qwen3-reranker-0.6b-q8_0.gguf"));
    auto model = makeModel();
    AppModelParts::answerModel(*model).setStartTimeout(20);
    AppModelParts::rerankModel(*model)->setStartTimeout(20);

    // The returned use is a temporary that ends with this statement. The process ids are read
    // further down, so the servers have to stay up between uses.
    test::await(AppModelParts::answerModel(*model).acquire());
    test::await(AppModelParts::rerankModel(*model)->acquire());
    AppModelParts::liveWhisperServer(*model).start();
    // The launch is awaited after the port is freed.
    ASSERT_TRUE(test::waitUntil(
        [&] { return AppModelParts::liveWhisperServer(*model).process() != nullptr; }));
    ASSERT_TRUE(test::waitUntil(
        [&] { return AppModelParts::liveWhisperServer(*model).ready()->isFinished(); }, 20000));
    // Collected before quitting, because afterwards the whisper server has no process object left
    // to ask.
    const QList<qint64> pids = {
        AppModelParts::answerModel(*model).server()->process()->processId(),
        AppModelParts::rerankModel(*model)->server()->process()->processId(),
        AppModelParts::liveWhisperServer(*model).process()->processId()};

    test::quit(*model);
    EXPECT_EQ(AppModelParts::liveWhisperServer(*model).process(), nullptr);
    EXPECT_FALSE(AppModelParts::liveWhisperServer(*model).ready());
    // Asks the system about the ids instead of the model's objects; a process may need a moment to
    // end after quit returns.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return std::none_of(pids.begin(), pids.end(),
                                [](qint64 pid) { return ProcessInfo::isAlive(pid); });
        },
        10000));
}

namespace {

void writeSilentWav(const QString& path, int rate)
{
    // As many samples as the rate, so one second of silence: 48000 samples at 48000 Hz. A failed
    // ASSERT leaves only this helper; the calling test carries on, marked as failed.
    ASSERT_TRUE(test::writeWavFile(path, std::vector<float>(size_t(rate), 0.0f), rate));
}

// The post-call programs and models, so that queued meetings really get processed.
void installPostCallRuntime()
{
    const QString resources =
        test::installStandins({"whisper-cli", "sherpa-onnx-vad", "llama-server"});
    // The speech detection model lies with the programs in the resources folder, while the others
    // go into the models folder.
    writeFile(resources + "/vad/silero_vad.onnx");
    // Both answer models and both whisper models are written, so that whichever one is chosen is
    // there.
    for (const char* file :
         {"gemma4-e2b-q4.gguf", "gemma4-e4b-q4.gguf", "whisper-base.en.bin", "ggml-large-v3.bin"})
        writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
}

// A post-call pipeline that holds each meeting until `released` (or its stop), then ends it as
// `outcome` says for its title. The flag is shared: a job outlives the model that started it.
PostCallProcessor::Pipeline heldPipeline(std::shared_ptr<const bool> released,
                                         std::function<CallSession::Status(QString)> outcome)
{
    return [released, outcome](CallSession session, QString, QString, OnDemandModelServer&,
                               std::stop_token stop) -> QCoro::Task<std::optional<CallSession>> {
        // Looks at the flag every 10 ms. The pause takes the stop token as well, so a stop can end
        // it early.
        while (!*released && !stop.stop_requested()) {
            StoppableSleep pause(std::chrono::milliseconds(10), stop);
            co_await pause;
        }
        // Stopped before the release, the job gives no result. If the flag is already set, the
        // outcome is delivered even when a stop was asked for.
        if (!*released)
            co_return std::nullopt;
        session.status = outcome(session.title);
        co_return session;
    };
}

QStringList importedFolders()
{
    // Sorted by name, which is QDir's default, so the expected lists have to be written in that
    // order. A missing debug folder gives an empty list.
    return QDir(SessionRecordingStore::debugDir()).entryList({"IMPORTED-*"}, QDir::Dirs);
}

} // namespace

TEST_F(AppModelTest, InterruptedMeetingsAreQueuedAgainOrFailed)
{
    installPostCallRuntime();
    // Made without its folder because the filler bytes would not do here: the post-call programs
    // run on these files.
    CallSession both = storedMeeting(CallSession::Status::queued(), 100, false);
    writeSilentWav(both.youRecordingURL.toLocalFile(), 48000);
    writeSilentWav(both.themRecordingURL.toLocalFile(), 16000);
    both.youStartedAt = both.themStartedAt = 100;
    // A recovered call with the microphone's side only.
    CallSession youOnly = storedMeeting(CallSession::Status::processing(), 200, false);
    writeSilentWav(youOnly.youRecordingURL.toLocalFile(), 48000);
    // The start time of the other side stays unset, which marks it as not recorded. Its missing
    // file is therefore no loss and the call can still be processed.
    youOnly.youStartedAt = 200;
    // The other side was recorded but is gone.
    CallSession lost = storedMeeting(CallSession::Status::processing(), 300, false);
    writeSilentWav(lost.youRecordingURL.toLocalFile(), 48000);
    // Both start times are set but them.wav is not written, so a side that was recorded is missing
    // and the meeting has to fail.
    lost.youStartedAt = lost.themStartedAt = 300;
    const CallSession done = storedMeeting(CallSession::Status::done(), 400, false);
    MeetingStore().sync({both, youOnly, lost, done});

    auto model = makeModel();
    ASSERT_EQ(model->callSessions().size(), 4);
    EXPECT_EQ(model->callSessions()[2].status,
              CallSession::Status::failed("Processing was interrupted when Quillmere quit, and "
                                          "the recording is no longer available."));
    EXPECT_EQ(model->callSessions()[3].status, CallSession::Status::done());
    EXPECT_EQ(MeetingStore().load()[2].status, model->callSessions()[2].status) << "saved";

    auto& processor = AppModelParts::postCallProcessor(*model);
    QList<QUuid> queued;
    // The first meeting may already have left the queue for processing, so the current one and the
    // waiting ones are read together. The oldest comes first.
    if (processor.currentSessionID())
        queued << *processor.currentSessionID();
    for (const CallSession& session : processor.queue())
        queued << session.id;
    EXPECT_EQ(queued, (QList<QUuid>{both.id, youOnly.id}));
    ASSERT_TRUE(test::waitUntil(
        [&] { return !processor.isProcessing() && processor.queue().isEmpty(); }, 60000));
    EXPECT_EQ(model->callSessions()[0].status, CallSession::Status::done());
    EXPECT_EQ(model->callSessions()[1].status, CallSession::Status::done());
}

TEST_F(AppModelTest, AMeetingStoredWhileBeingRecordedStartsAsInterrupted)
{
    // The store never writes a call being captured, but another version or a copy may have.
    const CallSession recording = storedMeeting(CallSession::Status::recording(), 100, false);
    const CallSession paused = storedMeeting(CallSession::Status::paused(), 200, false);
    // Written straight to the file, as the store would not write a meeting in either of these
    // states.
    for (const CallSession& session : {recording, paused})
        test::writeFile(meetingFile(session.id), encodeCallSession(session));

    auto model = makeModel();
    // Neither state can go on after a restart, and no audio exists for these two, so they end like
    // a lost recording and the failure is saved.
    const auto interrupted =
        CallSession::Status::failed("Processing was interrupted when Quillmere quit, and the "
                                    "recording is no longer available.");
    ASSERT_EQ(model->callSessions().size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(model->callSessions()[i].status, interrupted) << i;
        EXPECT_EQ(MeetingStore().load()[i].status, interrupted) << "saved " << i;
    }
}

TEST_F(AppModelTest, RecoveredRecordingsBecomeMeetings)
{
    installPostCallRuntime();
    const QString debug = SessionRecordingStore::debugDir();
    // What follows "RECOVERED-" becomes the end of the title, here the date and time.
    writeSilentWav(debug + "/RECOVERED-2024-05-01 1030/you.wav", 48000);
    writeSilentWav(debug + "/RECOVERED-2024-05-01 1030/them.wav", 16000);
    writeSilentWav(debug + "/RECOVERED-only you/you.wav", 48000);
    // A folder without a recording: it must set the error and keep its name, without holding up
    // the import of the others.
    writeFile(debug + "/RECOVERED-empty/notes.txt");
    // Already marked as imported, so it must not become a meeting again. That leaves two meetings
    // from four folders.
    writeSilentWav(debug + "/IMPORTED-old/you.wav", 48000);

    auto model = makeModel();
    ASSERT_EQ(model->callSessions().size(), 2);
    const CallSession& first = model->callSessions()[0];
    const CallSession& second = model->callSessions()[1];
    EXPECT_EQ(first.title, QString::fromUtf8("Recovered call — 2024-05-01 1030"));
    EXPECT_EQ(second.title, QString::fromUtf8("Recovered call — only you"));
    // A them.wav in the folder gives the other side a start time, the same as the microphone's.
    // The call with only you.wav has none, so it is not taken for a call that lost a side.
    EXPECT_TRUE(first.themStartedAt);
    EXPECT_EQ(first.themStartedAt, first.youStartedAt);
    EXPECT_FALSE(second.themStartedAt);
    EXPECT_NE(first.sessionDirectory, second.sessionDirectory);
    EXPECT_TRUE(QFile::exists(meetingFile(first.id))) << "written at once";
    ASSERT_TRUE(model->captureError());
    EXPECT_TRUE(model->captureError()->startsWith("Couldn't import recovered recording: "));

    const QStringList entries = QDir(debug).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Only the two imported folders change their prefix; the empty one and the older import stay
    // as they were.
    EXPECT_EQ(entries, (QStringList{"IMPORTED-2024-05-01 1030", "IMPORTED-old", "IMPORTED-only you",
                                    "RECOVERED-empty"}));
    EXPECT_TRUE(QFile::exists(debug + "/IMPORTED-only you/you.wav")) << "the originals stay";

    auto& processor = AppModelParts::postCallProcessor(*model);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !processor.isProcessing() && processor.queue().isEmpty(); }, 60000));
    EXPECT_EQ(model->callSessions()[0].status, CallSession::Status::done());
    EXPECT_EQ(model->callSessions()[1].status, CallSession::Status::done());
}

// The originals of a recovered call are its only copy until its meeting is stored with its
// processing done: then they go. A failed processing deletes the meeting's own copy, so the
// originals stay until the meeting is deleted. Folders an earlier version imported name no
// meeting and stay.
TEST_F(AppModelTest, ImportedOriginalsGoOnceTheirMeetingIsProcessedOrDeleted)
{
    const QString debug = SessionRecordingStore::debugDir();
    writeSilentWav(debug + "/RECOVERED-call a/you.wav", 48000);
    writeSilentWav(debug + "/RECOVERED-call a/them.wav", 16000);
    writeSilentWav(debug + "/RECOVERED-call b/you.wav", 48000);
    writeSilentWav(debug + "/IMPORTED-old/you.wav", 48000);

    // Not released yet, so processing is held and the folders can be checked in the middle of it.
    const auto released = std::make_shared<bool>(false);
    auto model = makeModel();
    auto& processor = AppModelParts::postCallProcessor(*model);
    // The titles end with the folders' names: "Recovered call — call a" ends as done, and "call b"
    // fails.
    processor.setPipeline(heldPipeline(released, [](const QString& title) {
        return title.endsWith("call a") ? CallSession::Status::done()
                                        : CallSession::Status::failed("Transcription failed.");
    }));
    ASSERT_EQ(model->callSessions().size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return processor.isProcessing(); }));
    EXPECT_EQ(importedFolders(),
              (QStringList{"IMPORTED-call a", "IMPORTED-call b", "IMPORTED-old"}))
        << "kept while processing runs";
    EXPECT_TRUE(QFile::exists(debug + "/IMPORTED-call a/them.wav"));

    *released = true;
    ASSERT_TRUE(
        test::waitUntil([&] { return !processor.isProcessing() && processor.queue().isEmpty(); }));
    EXPECT_EQ(model->callSessions()[0].status, CallSession::Status::done());
    EXPECT_EQ(model->callSessions()[1].status.kind(), CallSession::Status::Kind::failed);
    // The original of call a goes because its processed meeting is stored. The one of call b stays
    // because its processing failed.
    EXPECT_EQ(importedFolders(), (QStringList{"IMPORTED-call b", "IMPORTED-old"}));
    EXPECT_TRUE(QFile::exists(debug + "/IMPORTED-call b/you.wav")) << "the only copy of call b";
    EXPECT_FALSE(QFile::exists(model->callSessions()[1].sessionDirectory.toLocalFile()));
    EXPECT_TRUE(QFile::exists(debug + "/IMPORTED-old/you.wav"));

    // With the meeting gone, nothing needs the original any more. IMPORTED-old belongs to no
    // meeting, so no deletion reaches it.
    model->deleteMeeting(model->callSessions()[1].id);
    EXPECT_EQ(importedFolders(), QStringList{"IMPORTED-old"});
}

// A run that ends between the import and the end of the meeting's processing keeps the
// originals; the next start finishes the clean-up once the processing is done, and keeps them
// when the processing failed or the meeting's own copy was lost before it could be processed.
TEST_F(AppModelTest, ImportedOriginalsOutliveARunEndedBeforeTheirProcessing)
{
    const struct
    {
        const char* why;
        // What happens to the stored meeting or its folder between the two runs.
        std::function<void(CallSession&)> meanwhile;
        // Whether the original must still be there after the second run.
        bool kept;
    } cases[] = {
        {"processing resumes at the next start", [](CallSession&) {}, false},
        {"processing ended, the clean-up did not",
         [](CallSession& meeting) { meeting.status = CallSession::Status::done(); }, false},
        {"processing failed, the clean-up did not",
         [](CallSession& meeting) {
             meeting.status = CallSession::Status::failed("Transcription failed: out of memory");
         },
         true},
        {"its own copy is gone",
         [](CallSession& meeting) {
             QDir(meeting.sessionDirectory.toLocalFile()).removeRecursively();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Run again for each case to begin with fresh folders; the checks below count a single
        // meeting and a single import each time.
        SetUp();
        writeSilentWav(SessionRecordingStore::debugDir() + "/RECOVERED-call/you.wav", 48000);
        const auto released = std::make_shared<bool>(false);
        const auto done = [](const QString&) { return CallSession::Status::done(); };
        {
            auto model = makeModel();
            AppModelParts::postCallProcessor(*model).setPipeline(heldPipeline(released, done));
            // The flag is not set, so leaving this block destroys the model in the middle of the
            // job, as a run that ends too early would.
            ASSERT_TRUE(test::waitUntil(
                [&] { return AppModelParts::postCallProcessor(*model).isProcessing(); }));
        }
        ASSERT_EQ(importedFolders(), QStringList{"IMPORTED-call"}) << "a run ended mid-processing";
        QList<CallSession> stored = MeetingStore().load();
        ASSERT_EQ(stored.size(), 1);
        // The stored state has to be pending here, since that is what makes the next start take
        // the meeting up again.
        EXPECT_TRUE(stored[0].status.isPending());
        c.meanwhile(stored[0]);
        MeetingStore().sync(stored);

        *released = true;
        auto model = makeModel();
        auto& processor = AppModelParts::postCallProcessor(*model);
        processor.setPipeline(heldPipeline(released, done));
        ASSERT_TRUE(test::waitUntil(
            [&] { return !processor.isProcessing() && processor.queue().isEmpty(); }));
        // For a meeting stored as done there is nothing left to process, so start-up itself has to
        // remove the original.
        EXPECT_EQ(importedFolders(), c.kept ? QStringList{"IMPORTED-call"} : QStringList{});
        EXPECT_EQ(model->callSessions().size(), 1) << "imported once";
    }
}

// The processor reports its own copy of a meeting, taken when the call stopped; what the user
// edits meanwhile (title, notes, account and person) must survive each of its reports.
TEST_F(AppModelTest, EditsMadeWhileAMeetingWaitsOrIsProcessedSurviveTheProcessorsReports)
{
    for (const CallSession::Status& outcome :
         {CallSession::Status::done(), CallSession::Status::failed("Transcription failed.")}) {
        // Only the failed outcome has a message, which is enough to tell the two rounds apart in a
        // test report.
        SCOPED_TRACE(outcome.message().isEmpty() ? "done" : "failed");
        SetUp();
        CallSession stopped = storedMeeting(CallSession::Status::queued(), 100);
        stopped.title = "As stopped";
        stopped.notes = "Typed during the call";
        MeetingStore().sync({stopped});
        const auto released = std::make_shared<bool>(false);
        auto model = makeModel();
        auto& processor = AppModelParts::postCallProcessor(*model);
        processor.setPipeline(heldPipeline(released, [&](const QString&) { return outcome; }));
        ASSERT_TRUE(test::waitUntil([&] { return processor.isProcessing(); }));
        // Gives a default meeting if the list is empty, so a lost meeting shows up as a failed
        // comparison and not as a crash.
        const auto current = [&] { return model->callSessions().value(0); };
        // Checks the list in memory and the file on disk, since a report could overwrite the edits
        // in either.
        const auto expectKept = [&](const char* when, const QString& title, const QString& notes,
                                    std::optional<QUuid> account, std::optional<QUuid> person) {
            SCOPED_TRACE(when);
            for (const CallSession& meeting : {current(), MeetingStore().load().value(0)}) {
                EXPECT_EQ(meeting.title, title);
                EXPECT_EQ(meeting.notes, notes);
                EXPECT_EQ(meeting.accountID, account);
                EXPECT_EQ(meeting.contactID, person);
            }
        };

        const QUuid acme = model->accountStore().createAccount("Acme").id;
        const QUuid ann = model->accountStore().createContact("Ann", std::nullopt, acme).id;
        // From here on the processor's own copy is out of date: it still has the title "As
        // stopped", the old notes and no tags. If a report replaced the whole meeting, it would
        // bring these back.
        model->renameMeeting(stopped.id, "Renamed while processing");
        model->updateNotes(stopped.id, "Noted while processing");
        model->tagSession(stopped.id, acme, ann);

        // A call starts: the job goes back to the queue.
        processor.setCallLive(true);
        ASSERT_TRUE(test::waitUntil([&] {
            return !processor.isProcessing() && current().status == CallSession::Status::queued();
        }));
        expectKept("back to the queue", "Renamed while processing", "Noted while processing", acme,
                   ann);

        // Deleting the account clears the tag, which must not come back.
        model->deleteAccount(acme, false);
        // Edited while queued, after the job's first copy was given back, so the next round must
        // not begin from that copy's title either.
        model->renameMeeting(stopped.id, "Renamed while queued");
        processor.setCallLive(false);
        ASSERT_TRUE(test::waitUntil([&] { return processor.isProcessing(); }));
        EXPECT_EQ(current().status, CallSession::Status::processing());
        // The person belonged to the deleted account, and both tags are expected to stay cleared.
        expectKept("processing again", "Renamed while queued", "Noted while processing",
                   std::nullopt, std::nullopt);

        const QUuid globex = model->accountStore().createAccount("Globex").id;
        // Tagged just before the release, so the final report is the first one that could wipe out
        // this account.
        model->tagSession(stopped.id, globex, std::nullopt);
        *released = true;
        ASSERT_TRUE(test::waitUntil(
            [&] { return !processor.isProcessing() && processor.queue().isEmpty(); }));
        EXPECT_EQ(current().status, outcome);
        expectKept("processing ended", "Renamed while queued", "Noted while processing", globex,
                   std::nullopt);
    }
}

// The recording is the call's only copy until the meeting's final state is on disk: a result
// that cannot be saved keeps it, quitting saves once more, and a start that finds the meeting
// still processing processes it again.
TEST_F(AppModelTest, ARecordingStaysUntilItsProcessedMeetingIsSaved)
{
    const struct
    {
        const char* why;
        // Whether the obstacle is cleared before quitting, so that the last save can succeed.
        bool roomAtQuit;
    } cases[] = {{"the write fails until the end", false}, {"the save at quit succeeds", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        // Made with its folder: the recording's presence is what this test follows.
        const CallSession stopped = storedMeeting(CallSession::Status::queued(), 100);
        MeetingStore().sync({stopped});
        const QString file = meetingFile(stopped.id);
        const QString recording = stopped.youRecordingURL.toLocalFile();
        const auto released = std::make_shared<bool>(false);
        const auto done = [](const QString&) { return CallSession::Status::done(); };
        QByteArray processingFile;
        {
            auto model = makeModel();
            auto& processor = AppModelParts::postCallProcessor(*model);
            processor.setPipeline(heldPipeline(released, done));
            ASSERT_TRUE(test::waitUntil([&] { return processor.isProcessing(); }));
            // The meeting as saved while processing, kept so it can be put back later.
            processingFile = test::readFile(file);
            ASSERT_TRUE(decodeCallSession(processingFile).status.isPending());
            // A folder in its place: the meeting file cannot be replaced when processing ends.
            ASSERT_TRUE(QFile::remove(file));
            // A folder at the file's path makes the write fail without needing a full disk or
            // changed permissions.
            ASSERT_TRUE(QDir().mkpath(file));
            *released = true;
            ASSERT_TRUE(test::waitUntil(
                [&] { return !processor.isProcessing() && processor.queue().isEmpty(); }));
            // The list already says done while the disk does not, so the recording may not be
            // removed on the strength of the list alone.
            EXPECT_EQ(model->callSessions()[0].status, CallSession::Status::done());
            EXPECT_TRUE(QFile::exists(recording)) << "the recording stays";

            if (c.roomAtQuit) {
                ASSERT_TRUE(QDir(file).removeRecursively());
            }
            test::quit(*model);
        }
        if (c.roomAtQuit) {
            ASSERT_EQ(MeetingStore().load().size(), 1);
            EXPECT_EQ(MeetingStore().load()[0].status, CallSession::Status::done())
                << "saved at quit";
        } else {
            ASSERT_TRUE(QFileInfo(file).isDir()) << "nothing replaced it";
            // What a full disk leaves behind: the file as it was before the failed write.
            ASSERT_TRUE(QDir(file).removeRecursively());
            // Puts the pending state back, so the next start finds a meeting whose result was lost
            // and whose recording is still there.
            test::writeFile(file, processingFile);
        }

        auto model = makeModel();
        auto& processor = AppModelParts::postCallProcessor(*model);
        QList<QUuid> processed;
        processor.setPipeline(
            [&processed](CallSession session, QString, QString, OnDemandModelServer&,
                         std::stop_token) -> QCoro::Task<std::optional<CallSession>> {
                processed.append(session.id);
                session.status = CallSession::Status::done();
                co_return session;
            });
        ASSERT_TRUE(test::waitUntil(
            [&] { return !processor.isProcessing() && processor.queue().isEmpty(); }));
        // A meeting saved as done at quit must not be processed a second time. The one still
        // stored as pending has to be, exactly once.
        EXPECT_EQ(processed, c.roomAtQuit ? QList<QUuid>{} : QList<QUuid>{stopped.id});
        ASSERT_EQ(model->callSessions().size(), 1);
        EXPECT_EQ(model->callSessions()[0].status, CallSession::Status::done());
        EXPECT_EQ(MeetingStore().load().value(0).status, CallSession::Status::done());
        // Holds on both paths: after the second processing, or with nothing left to process
        // because the save at quit went through.
        EXPECT_FALSE(QFile::exists(recording)) << "gone once the meeting is saved";
    }
}

// A recovered folder that cannot note the meeting it would become is not imported: renamed, it
// would name no meeting and never go; left as it is, each start would import it again.
TEST_F(AppModelTest, ARecoveredFolderThatCannotNameItsMeetingStaysForTheNextStart)
{
    const QString debug = SessionRecordingStore::debugDir();
    writeSilentWav(debug + "/RECOVERED-call/you.wav", 48000);
    // A folder takes the place of the file that would note the meeting's id, so the note cannot be
    // written.
    ASSERT_TRUE(QDir().mkpath(debug + "/RECOVERED-call/imported-meeting-id"));
    {
        auto model = makeModel();
        EXPECT_TRUE(model->callSessions().isEmpty());
        ASSERT_TRUE(model->captureError());
        EXPECT_TRUE(model->captureError()->startsWith("Couldn't import recovered recording: "));
        // Still under its first name, and no meeting was made. The import either happens as a
        // whole or leaves nothing behind.
        EXPECT_EQ(QDir(debug).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList{"RECOVERED-call"});
    }

    // With the obstacle gone, the same folder is imported by the next start and nothing else has
    // to be done.
    ASSERT_TRUE(QDir(debug + "/RECOVERED-call/imported-meeting-id").removeRecursively());
    // Holds the processing back, as the imported folder would otherwise go before its name can be
    // checked.
    const auto released = std::make_shared<bool>(false);
    auto model = makeModel();
    AppModelParts::postCallProcessor(*model).setPipeline(
        heldPipeline(released, [](const QString&) { return CallSession::Status::done(); }));
    ASSERT_EQ(model->callSessions().size(), 1);
    EXPECT_EQ(importedFolders(), QStringList{"IMPORTED-call"});
    *released = true;
    auto& processor = AppModelParts::postCallProcessor(*model);
    // Lets the released job finish before the model is destroyed at the end of the test.
    ASSERT_TRUE(
        test::waitUntil([&] { return !processor.isProcessing() && processor.queue().isEmpty(); }));
}
