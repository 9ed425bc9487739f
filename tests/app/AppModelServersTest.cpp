// The application model's model servers: the start after setup on the stand-in llama-server, the
// models that later downloads install, and the choice of the post-call and answer models.

#include "app/AppModel.h"
#include "app/AppModelParts.h"

#include "app/AppModelTestSupport.h"
#include "knowledge/KnowledgeBase.h"
#include "knowledge/live/LiveIntentMatcher.h"
#include "platform/ProcessInfo.h"
#include "postcall/PostCallProcessor.h"
#include "records/CallLanguages.h"
#include "runtime/ModelDownloader.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "runtime/SessionRecordingStore.h"

#include "support/Await.h"
#include "support/ModelFileServer.h"
#include "support/QtPrinters.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using test::waitUntil;
using test::writeFile;

namespace {

constexpr quint64 GiB = quint64(1) << 30;

// Builds the path only; the file need not exist. The refresh test uses it to name an answer model
// that is not installed yet.
QString model(const char* file)
{
    return AppPaths::path(QStringLiteral("models/") + file);
}

// The stand-in's launches whose arguments hold `argument`.
int launches(const QString& log, const QString& argument)
{
    // Counts log lines, so a server launched twice counts twice. A line that is not a JSON object
    // parses to an empty one and is skipped. The argument has to equal a whole element of argv, so
    // "--embedding" is not found inside a longer option or a path.
    int count = 0;
    for (const QString& line : test::readLogLines(log)) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.value("event") == "start" &&
            event.value("argv").toArray().contains(QJsonValue(argument)))
            ++count;
    }
    return count;
}

} // namespace

class AppModelServersTest : public test::AppModelFixture
{
protected:
    // The old log is removed so that launch counts start at zero, and its path goes into the
    // environment, which child processes inherit. English is selected as the only call language; a
    // test that wants more sets them before it makes its model.
    void SetUp() override
    {
        AppModelFixture::SetUp();
        test::installStandins({"llama-server"});
        log = test::testRoot() + "/llama.log";
        QFile::remove(log);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(log));
        CallLanguages::setSelected({"en"});
        // An empty manifest is still a valid answer: a download check gets its reply and finds
        // nothing to fetch until a test calls offer.
        files.setManifest(R"({"models": []})");
    }
    // The environment belongs to the whole test process, so a variable left set would reach the
    // servers of later tests.
    void TearDown() override
    {
        qunsetenv("LLAMA_STANDIN_LOG");
        AppModelFixture::TearDown();
    }

    // A model whose downloads come from this test's file server.
    std::unique_ptr<AppModel> makeServerModel(AppServices services)
    {
        auto made = makeModel(std::move(services));
        // Has to be set before the servers start, because a successful start sets off the
        // downloads, which ask for the manifest.
        made->modelDownloader().setManifestUrl(QUrl(files.url("/manifest.json")));
        // Gives no figure for the free space, so the outcome does not hang on the disk of the
        // machine running the tests.
        made->modelDownloader().setFreeSpace(
            [](const QString&) { return std::optional<qint64>(); });
        return made;
    }
    std::unique_ptr<AppModel> makeServerModel() { return makeServerModel(services()); }

    // Replaces the manifest by one that lists this file alone, so a second call would drop the
    // first file from the list. Size and hash are taken from the same bytes that are served:
    // "rerank model\n" is listed with 13 bytes and the hash of exactly those.
    void offer(const QString& file, const QByteArray& content)
    {
        files.addFile(file, content);
        const QJsonObject entry{
            {"file", file},
            {"url", files.fileUrl(file)},
            {"bytes", content.size()},
            {"sha256", QString::fromLatin1(
                           QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())}};
        files.setManifest(QJsonDocument(QJsonObject{{"models", QJsonArray{entry}}}).toJson());
    }

    QString log;
    // The models are locals of the test bodies, so this server is still there when they are
    // destroyed.
    test::ModelFileServer files;
};

// Calls the start three times, twice before the event loop runs and once after success, and
// expects one launch and one signal from all of them. The spy is made before the first call so
// that no signal is missed.
TEST_F(AppModelServersTest, StartsTheEmbeddingServerOnceAndThenWhatNeedsIt)
{
    writeFile(model("nomic-embed-v2.gguf"), "model\n");
    writeFile(model("gemma4-e2b-q4.gguf"), "model\n");
    CallLanguages::setSelected({"en", "sv"});
    auto app = makeServerModel();
    QSignalSpy ready(app.get(), &AppModel::serversReadyChanged);

    app->startServersIfNeeded();
    app->startServersIfNeeded(); // a second window's gate, while the first start runs
    // No event has been processed since the calls above, so this sees the state before the start's
    // own task has run.
    EXPECT_FALSE(app->serversReady()) << "the start runs later, as a task of its own";
    EXPECT_EQ(AppModelParts::embedServer(*app), nullptr);
    ASSERT_TRUE(waitUntil([&] { return app->serversReady(); }, 30000))
        << app->serverError().value_or("").toStdString();
    app->startServersIfNeeded();
    EXPECT_EQ(ready.size(), 1);
    EXPECT_FALSE(app->serverError());
    EXPECT_EQ(launches(log, "--embedding"), 1);

    OnDemandModelServer* embed = AppModelParts::embedServer(*app);
    ASSERT_NE(embed, nullptr);
    EXPECT_EQ(embed->port(), port(ModelServer::embeddingBasePort));
    EXPECT_EQ(embed->server()->modelPath(), model("nomic-embed-v2.gguf"));
    EXPECT_EQ(embed->server()->extraArgs(),
              (QStringList{"--embedding", "--ubatch-size", "2048", "--batch-size", "2048"}));
    EXPECT_TRUE(embed->verdictFirst());
    EXPECT_TRUE(embed->holdDuringMeetings());
    EXPECT_EQ(embed->activeUses(), 0) << "the start's own use is given back";

    ASSERT_NE(app->knowledgeBase(), nullptr);
    EXPECT_EQ(app->knowledgeBase()->embedServer(), embed);
    EXPECT_EQ(app->knowledgeBase()->genServer(), &AppModelParts::answerModel(*app));
    EXPECT_EQ(app->knowledgeBase()->rerankServer(), nullptr);

    // With Swedish among the call languages the matcher also knows the Swedish sentences.
    ASSERT_NE(AppModelParts::liveIntentMatcher(*app), nullptr);
    const QStringList exemplars = AppModelParts::liveIntentMatcher(*app)->exemplars();
    // Seven English sentences at 0 to 6, then four Swedish ones at 7 to 10. English alone gives
    // the first seven again, and German adds none, so "de" with "en" also gives seven.
    ASSERT_EQ(exemplars.size(), 11);
    EXPECT_EQ(exemplars.first(), "Let me check that.");
    EXPECT_EQ(exemplars[6], "Let me pull up the pricing.");
    EXPECT_EQ(exemplars[7], "Jag ska kolla det.");
    EXPECT_EQ(AppModelParts::liveIntentMatcher(*app)->threshold(), 0.33);
    EXPECT_EQ(AppModelParts::liveIntentMatcher(*app)->embedServer().get(), embed);
    EXPECT_EQ(AppModel::liveIntentExemplars({"en"}), exemplars.mid(0, 7));
    EXPECT_EQ(AppModel::liveIntentExemplars({"de", "en"}).size(), 7);

    // The downloads started: the manifest is asked for.
    EXPECT_TRUE(waitUntil([&] { return files.manifestRequests() > 0; }));

    // Quitting stops the servers but leaves the model object in place, which is why the embed
    // pointer can still be read on the next line.
    test::quit(*app);
    EXPECT_FALSE(embed->server()->isRunning());
}

// An error ends the start for the rest of the run: no server object, no knowledge base, no matcher
// and no download. A second call must neither try again nor report the error a second time.
TEST_F(AppModelServersTest, AFailedStartIsShownAndNothingElseStarts)
{
    writeFile(model("gemma4-e2b-q4.gguf"), "model\n"); // the embedding model is missing
    auto app = makeServerModel();
    QSignalSpy failed(app.get(), &AppModel::serverErrorChanged);
    app->startServersIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return app->serverError().has_value(); }, 30000));
    // The message is the fixed opening, the cause and the advice to reopen. The opening has a
    // typographic apostrophe and the cause a plain one, hence fromUtf8; the comparison is exact.
    EXPECT_EQ(*app->serverError(),
              QString::fromUtf8("Quillmere’s AI models couldn’t start: Quillmere's AI models are "
                                "still downloading. This works as soon as the download is done. "
                                "Quit and reopen Quillmere to try again."));
    EXPECT_FALSE(app->serversReady());
    EXPECT_EQ(AppModelParts::embedServer(*app), nullptr);
    EXPECT_EQ(app->knowledgeBase(), nullptr);
    EXPECT_EQ(AppModelParts::liveIntentMatcher(*app), nullptr);

    // Not tried again in this run, and no download ever starts.
    app->startServersIfNeeded();
    bool settled = false;
    // Queued calls to one object are delivered in the order they were posted, so once this one has
    // run, a start posted before it in the same way would have run too. Without the wait, the
    // checks below would pass simply because nothing had had time to happen.
    QMetaObject::invokeMethod(
        app.get(), [&] { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(files.manifestRequests(), 0);
    EXPECT_EQ(app->modelDownloader().state(), ModelDownloader::State());
}

TEST_F(AppModelServersTest, AMissingProgramIsNamedWhereItWasLookedFor)
{
    writeFile(model("nomic-embed-v2.gguf"), "model\n");
    const QString runtime = test::testRoot() + "/no-runtime";
    // Points the search for programs at a folder this test does not create; the message must name
    // its bin subfolder.
    qputenv("QUILLMERE_RESOURCES_DIR", QFile::encodeName(runtime));
    const auto restore = qScopeGuard([] { test::installStandins({"llama-server"}); });
    auto app = makeServerModel();
    app->startServersIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return app->serverError().has_value(); }, 30000));
    EXPECT_EQ(*app->serverError(),
              QString::fromUtf8("Quillmere’s AI models couldn’t start: The program llama-server "
                                "was not found in ") +
                  runtime + "/bin. Quit and reopen Quillmere to try again.");
}

TEST(AppModelServersMessage, SaysOnceToQuitAndReopenAndEndsWithOneFullStop)
{
    using Kind = ModelServer::RuntimeError::Kind;
    const QString prefix = QString::fromUtf8("Quillmere’s AI models couldn’t start: ");
    // The first two expected messages carry their own advice to reopen, so the usual closing
    // sentence must not follow it. The last two get that sentence, and the cause without a full
    // stop gets one before it.
    const struct
    {
        QString cause;
        QString message;
    } cases[] = {
        {ModelServer::RuntimeError(Kind::portInUse).message(),
         prefix + "Quillmere couldn't start its AI model because another program is using its "
                  "connection. Quit and reopen Quillmere."},
        {ModelServer::RuntimeError(Kind::serverNeverBecameReady).message(),
         prefix + "Quillmere's AI model didn't start in time. Try again in a moment; if it keeps "
                  "happening, quit and reopen Quillmere."},
        {ModelServer::RuntimeError::stoppedAtStart("llama-server", 1, false, "error: no memory")
             .message(),
         prefix + "llama-server stopped at start (exit code 1): error: no memory. Quit and reopen "
                  "Quillmere to try again."},
        {"a cause without a full stop",
         prefix + "a cause without a full stop. Quit and reopen Quillmere to try again."},
    };
    for (const auto& c : cases) {
        const QString message = AppModel::serversFailedMessage(c.cause);
        EXPECT_EQ(message, c.message);
        // Catches a full stop added to a cause that already ends in one.
        EXPECT_FALSE(message.contains("..")) << message.toStdString();
    }
}

TEST_F(AppModelServersTest, QuittingWhileTheEmbeddingServerStartsStopsIt)
{
    writeFile(model("nomic-embed-v2.gguf"), "model\n");
    // The process started next inherits this and does not become ready, which holds the start open
    // for the quit. It can be unset as soon as the launch is in the log, since a running process
    // keeps its own copy of the environment.
    qputenv("LLAMA_STANDIN_NEVER_READY", "1");
    auto app = makeServerModel();
    app->startServersIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return launches(log, "--embedding") == 1; }, 20000));
    qunsetenv("LLAMA_STANDIN_NEVER_READY");
    qint64 pid = 0;
    // Keeps the pid of the last line read. A line without one gives 0, which the assertion after
    // the loop rejects.
    for (const QString& line : test::readLogLines(log))
        pid = QJsonDocument::fromJson(line.toUtf8()).object().value("pid").toInteger();
    ASSERT_GT(pid, 0);
    test::quit(*app);
    EXPECT_TRUE(waitUntil([&] { return !ProcessInfo::isAlive(pid); }, 10000))
        << "the server being started outlived the application";
}

TEST_F(AppModelServersTest, RefreshingFollowsTheInstalledModelFiles)
{
    AppServices withMemory = services();
    // 32 * 2^30 = 34359738368 bytes. A fixed figure keeps the choice of the answer model
    // independent of the memory of the machine running the test.
    withMemory.physicalMemory = 32 * GiB;
    writeFile(model("ggml-large-v3.bin"), "model\n");
    auto app = makeServerModel(withMemory);
    auto& processor = AppModelParts::postCallProcessor(*app);
    QStringList whisperPaths;
    // Stands in for the transcription: it notes which whisper model the job was given and ends the
    // meeting as done. It opens no audio, so the two recordings named below need not exist.
    processor.setPipeline([&](CallSession session, QString whisper, QString, OnDemandModelServer&,
                              std::stop_token) -> QCoro::Task<std::optional<CallSession>> {
        whisperPaths << whisper;
        session.status = CallSession::Status::done();
        co_return session;
    });
    // Read before the choice changes, to show later that the replacement server keeps the port.
    const int answerPort = AppModelParts::answerModel(*app).port();

    // No answer model yet: the queue waits for it.
    app->refreshModelChoices();
    EXPECT_EQ(processor.whisperModelPath(), model("ggml-large-v3.bin"));
    // With no answer model installed, the choice still names the file it expects, and that missing
    // file is what the queue waits for.
    EXPECT_EQ(AppModelParts::answerModelChoice(*app).path, model("gemma4-e2b-q4.gguf"));
    const QUuid id = QUuid::createUuid();
    const QUrl folder = SessionRecordingStore::makeSessionDirectory(id);
    processor.enqueue(
        CallSession::makeNew(id, folder, QUrl::fromLocalFile(folder.toLocalFile() + "/you.wav"),
                             QUrl::fromLocalFile(folder.toLocalFile() + "/them.wav"), false, 100));
    ASSERT_TRUE(waitUntil([&] { return processor.isWaitingForModels(); }));

    // The turbo transcription model and the large answer model arrive.
    writeFile(model("ggml-large-v3-turbo-q5_0.bin"), "model\n");
    writeFile(model("gemma4-e4b-q4.gguf"), "model\n");
    app->refreshModelChoices();
    ASSERT_TRUE(waitUntil([&] { return !whisperPaths.isEmpty(); }))
        << "the refresh ends the queue's wait";
    // The turbo model wins although ggml-large-v3.bin is still there. The meeting was queued under
    // the old choice, so the path must be taken when the job runs, not when it is queued.
    EXPECT_EQ(whisperPaths, QStringList{model("ggml-large-v3-turbo-q5_0.bin")});
    EXPECT_EQ(AppModelParts::answerModelChoice(*app),
              (BundledRuntime::AnswerModelChoice{model("gemma4-e4b-q4.gguf"), false}));
    const ModelServer& answer = *AppModelParts::answerModel(*app).server();
    EXPECT_EQ(answer.modelPath(), model("gemma4-e4b-q4.gguf"));
    EXPECT_EQ(answer.port(), answerPort);
    EXPECT_EQ(answer.extraArgs(), BundledRuntime::answerModelArgs(model("gemma4-e4b-q4.gguf")));
    EXPECT_FALSE(AppModelParts::answerModel(*app).verdictFirst());

    // The same choice again replaces nothing.
    const ModelServer* current = AppModelParts::answerModel(*app).server().get();
    app->refreshModelChoices();
    EXPECT_EQ(AppModelParts::answerModel(*app).server().get(), current);
}

TEST_F(AppModelServersTest, ADownloadedRerankModelGetsItsServer)
{
    writeFile(model("nomic-embed-v2.gguf"), "model\n");
    writeFile(model("gemma4-e2b-q4.gguf"), "model\n");
    // Offered before the start, since the manifest is fetched once the servers are up.
    offer("qwen3-reranker-0.6b-q8_0.gguf", "rerank model\n");
    auto app = makeServerModel();
    app->startServersIfNeeded();
    // This one wait covers the embedding server's start, the manifest, the download and the
    // creation of the rerank server.
    ASSERT_TRUE(waitUntil([&] { return AppModelParts::rerankModel(*app) != nullptr; }, 30000));
    OnDemandModelServer* rerank = AppModelParts::rerankModel(*app);
    EXPECT_EQ(rerank->port(), port(ModelServer::rerankBasePort));
    EXPECT_EQ(rerank->server()->modelPath(), model("qwen3-reranker-0.6b-q8_0.gguf"));
    EXPECT_EQ(rerank->server()->extraArgs(), ModelServer::rerankArgs());
    EXPECT_TRUE(rerank->verdictFirst());
    EXPECT_FALSE(rerank->meetingActive()) << "no call is recorded";
    EXPECT_FALSE(rerank->isStarting()) << "between calls it starts on demand only";
    // Waited for separately, as the knowledge base may learn of the server later than the model
    // itself.
    ASSERT_TRUE(waitUntil([&] { return app->knowledgeBase()->rerankServer() == rerank; }));

    // Another report of the same file, and of another file, only refresh the choices.
    writeFile(model("ggml-large-v3-turbo-q5_0.bin"), "model\n");
    // Emitted by hand, without a download. The checks follow with no wait, so the model has to
    // handle the signal before the emit returns.
    Q_EMIT app->modelDownloader().installed("qwen3-reranker-0.6b-q8_0.gguf");
    Q_EMIT app->modelDownloader().installed("ggml-large-v3-turbo-q5_0.bin");
    EXPECT_EQ(AppModelParts::rerankModel(*app), rerank);
    EXPECT_EQ(AppModelParts::postCallProcessor(*app).whisperModelPath(),
              model("ggml-large-v3-turbo-q5_0.bin"));
}

TEST_F(AppModelServersTest, DestroyingTheModelMidRequestStopsItsServersAndLeavesNothingBehind)
{
    writeFile(model("nomic-embed-v2.gguf"), "model\n");
    writeFile(model("gemma4-e2b-q4.gguf"), "model\n");
    // The question's vector comes slowly: the request is still out when the model goes.
    const QString fixture = test::testRoot() + "/slow-embedding.json";
    // The 1500 ms delay leaves time to destroy the model between the request and its reply.
    writeFile(fixture, R"({"embedding": {"rules": [{"delayMs": 1500}]}})");
    qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixture));
    auto app = makeServerModel();
    app->startServersIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return app->serversReady(); }, 30000))
        << app->serverError().value_or("").toStdString();
    // The running server has already inherited the fixture; this keeps it from anything launched
    // later.
    qunsetenv("LLAMA_STANDIN_FIXTURE");
    std::vector<qint64> pids;
    for (const QString& line : test::readLogLines(log)) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.value("event") == "start")
            pids.push_back(event.value("pid").toInteger());
    }
    ASSERT_FALSE(pids.empty());

    OnDemandModelServer* embed = AppModelParts::embedServer(*app);
    // Has to outlive the model, because the question reports into it by reference.
    bool answered = false;
    test::askWithoutWaiting(*app, "What does the Team plan cost?", answered);
    // A use in progress shows that the server is claimed, not that the request has left, hence the
    // short pause after it. The embed pointer must not be followed once the model is reset.
    ASSERT_TRUE(waitUntil([&] { return embed->activeUses() > 0; }));
    QTest::qWait(100); // the request is on its way
    app.reset();

    // Past the stand-in's reply and what the request does after it: nothing of the model is
    // touched, nor the reply that went with it.
    waitUntil([] { return false; }, 2500);
    QTest::qWait(100);
    EXPECT_FALSE(answered) << "a question whose model went is dropped, not answered";
    for (const qint64 pid : pids)
        EXPECT_TRUE(waitUntil([&] { return !ProcessInfo::isAlive(pid); }, 10000))
            << "server " << pid << " outlived the model";
}
