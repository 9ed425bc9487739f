// A whole call on spoken audio: espeak-ng's voices played into a private sound server, heard by
// the whisper stand-ins' speech recognizer, answered by the grounded llama-server stand-in from
// a price list in the knowledge base, and turned into a meeting after the stop.

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/LiveLookups.h"

#include "app/AppModelTestSupport.h"
#include "knowledge/KnowledgeBase.h"
#include "records/CallLanguages.h"
#include "runtime/ModelDownloader.h"
#include "runtime/OnDemandModelServer.h"
#include "transcription/LiveTranscriber.h"

#include "support/Await.h"
#include "support/ModelFileServer.h"
#include "support/PulseTestServer.h"
#include "support/QtPrinters.h"
#include "support/SpokenAudio.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace quillmere;
using namespace std::chrono_literals;
using test::waitUntil;
using test::writeFile;

namespace {

const QString greeting = QStringLiteral("Hello, thanks for joining the call today.");
const QString question = QStringLiteral("What is the price of the premium plan?");
const QString promise = QStringLiteral("We will send the contract on Friday.");

const QString priceList = QStringLiteral(
    "Price list\n\nThe Basic plan costs $19 per seat per month.\n\nThe Premium plan costs $49 "
    "per seat per month and includes single sign-on.\n\nYearly contracts get two months free.\n");

QString joinedTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& arguments : spy)
        texts << arguments.at(0).toString();
    return texts.join(u' ');
}

} // namespace

class SpokenCallTest : public test::AppModelFixture
{
protected:
    static void SetUpTestSuite() { server = test::startSoundServer(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        AppModelFixture::SetUp();
        server->makeCurrent();
        const QString resources = test::installStandins(
            {"llama-server", "whisper-server", "whisper-cli", "sherpa-onnx-vad"});
        writeFile(resources + "/vad/silero_vad.onnx");
        // The demo's modes: grounded answers, and speech recognition, here held to the call's
        // phrases so that what is heard does not depend on the general model's guesses.
        const QByteArray speech = "model\nstandin: " +
                                  test::recognizerDirectives({greeting, question, promise}, 1.0)
                                      .join("\nstandin: ")
                                      .toUtf8() +
                                  '\n';
        writeFile(AppPaths::path("models/whisper-base.en.bin"), speech);
        writeFile(AppPaths::path("models/ggml-large-v3.bin"), speech);
        writeFile(AppPaths::path("models/gemma4-e2b-q4.gguf"), "model\nstandin: grounded\n");
        writeFile(AppPaths::path("models/nomic-embed-v2.gguf"), "model\nstandin: grounded\n");
        CallLanguages::setSelected({"en"});
        qunsetenv("LLAMA_STANDIN_FIXTURE");
        files.setManifest(R"({"models": []})");
    }

    void TearDown() override
    {
        if (app) {
            app->discardRecording();
            test::quit(*app);
            app.reset();
        }
        AppModelFixture::TearDown();
    }

    std::unique_ptr<AppModel> app;
    test::ModelFileServer files;
    static inline std::unique_ptr<test::PulseTestServer> server;
};

TEST_F(SpokenCallTest, ASpokenQuestionIsAnsweredAndTheCallBecomesAMeeting)
{
    const std::vector<float> greetingAudio = test::spokenAudio(greeting, 48000);
    const std::vector<float> questionAudio = test::spokenAudio(question, 16000);
    const std::vector<float> promiseAudio = test::spokenAudio(promise, 48000);
    ASSERT_FALSE(greetingAudio.empty() || questionAudio.empty() || promiseAudio.empty())
        << "espeak-ng did not run";

    app = makeModel();
    AppModelParts::answerModel(*app).setStartTimeout(20);
    app->modelDownloader().setManifestUrl(QUrl(files.url("/manifest.json")));
    app->startServersIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return app->serversReady(); }, 30000))
        << app->serverError().value_or("").toStdString();
    test::await(app->knowledgeBase()->ingest(priceList, "Price list.txt", QUuid::createUuid()));

    // The live chunks of the other side close on this clock. It stands still while the
    // question plays, so that the question is heard in one chunk rather than cut at a chunk's
    // fixed length wherever that falls; a real call has the same cuts, which the transcriber
    // joins, but a word cut in two would make the test depend on where the cut fell.
    std::atomic<bool> held = false;
    LiveTranscriber::Clock::time_point heldAt;
    AppModelParts::liveTranscriber(*app).setClock(
        [&] { return held ? heldAt : LiveTranscriber::Clock::now(); });

    QSignalSpy heardThem(&AppModelParts::liveTranscriber(*app),
                         &LiveTranscriber::utteranceComplete);
    QSignalSpy heardYou(&AppModelParts::liveTranscriberYou(*app),
                        &LiveTranscriber::utteranceComplete);
    app->startRecording();
    ASSERT_TRUE(waitUntil([&] { return app->isCapturing() && !app->isCaptureStarting(); }))
        << app->captureError().value_or("").toStdString();
    const QUuid id = *app->currentSessionID();

    test::LiveMicrophone mic(server->path("mic.fifo"), 48000);
    ASSERT_TRUE(mic.isOpen());
    mic.say(greetingAudio);
    ASSERT_TRUE(waitUntil([&] { return !heardYou.isEmpty(); }, 30000));
    // The live chunk runs on into the silence after the greeting, where the recognizer may
    // hear a stray short word.
    const QStringList greetingWords = test::plainWords(greeting);
    EXPECT_EQ(test::plainWords(joinedTexts(heardYou)).mid(0, greetingWords.size()), greetingWords)
        << qPrintable(joinedTexts(heardYou));

    heldAt = LiveTranscriber::Clock::now();
    held = true;
    ASSERT_TRUE(server->play("speakers", questionAudio, 16000));
    QTest::qWait(300); // the last buffers reach the capture
    held = false;
    ASSERT_TRUE(waitUntil([&] { return !heardThem.isEmpty(); }, 30000));
    const QStringList questionWords = test::plainWords(joinedTexts(heardThem));
    for (const char* word : {"what", "price", "premium", "plan"})
        EXPECT_TRUE(questionWords.contains(QLatin1String(word)))
            << word << ": " << qPrintable(joinedTexts(heardThem));

    // The question card: answered from the price list, naming the premium plan's price.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& cards = app->liveLookups().liveAutoAnswers();
            return !cards.isEmpty() && cards.first().result && !cards.first().result->checkPending;
        },
        30000));
    const LiveAutoAnswer card = app->liveLookups().liveAutoAnswers().first();
    EXPECT_EQ(card.origin, LiveAutoAnswer::Origin::them);
    EXPECT_TRUE(test::plainWords(card.question).contains("price")) << qPrintable(card.question);
    EXPECT_NE(card.result->path, QueryPath::noMatch);
    EXPECT_TRUE(card.result->answer.contains("$49")) << qPrintable(card.result->answer);
    EXPECT_FALSE(card.result->answer.contains("$19")) << qPrintable(card.result->answer);
    EXPECT_TRUE(card.result->usedSources.contains("Price list.txt") ||
                card.result->source == QStringLiteral("Price list.txt"))
        << qPrintable(card.result->usedSources.join(','));
    EXPECT_FALSE(card.result->mayNotAnswer);

    mic.say(promiseAudio);
    ASSERT_TRUE(waitUntil([&] { return heardYou.size() >= 2; }, 30000));

    // The stop: the recordings are transcribed again, merged, and summarized.
    app->processRecording();
    const auto meeting = [&]() -> std::optional<CallSession> {
        for (const CallSession& session : app->callSessions())
            if (session.id == id)
                return session;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto session = meeting();
            return session && !session->status.isCapturing() && !session->status.isPending();
        },
        60000));
    const CallSession done = *meeting();
    ASSERT_EQ(done.status, CallSession::Status::done()) << qPrintable(done.status.message());

    QString you, them;
    for (const TranscriptTurn& turn : done.mergedTranscript)
        (turn.speaker.startsWith("You") ? you : them) += turn.text + u' ';
    const QStringList youWords = test::plainWords(you);
    const QStringList themWords = test::plainWords(them);
    for (const char* word : {"hello", "thanks", "contract", "friday"})
        EXPECT_TRUE(youWords.contains(QLatin1String(word))) << word << ": " << qPrintable(you);
    for (const char* word : {"price", "premium", "plan"})
        EXPECT_TRUE(themWords.contains(QLatin1String(word))) << word << ": " << qPrintable(them);

    ASSERT_TRUE(done.meetingSummary);
    const MeetingSummary& summary = *done.meetingSummary;
    const QString transcript = you + them;
    EXPECT_FALSE(summary.summary.isEmpty());
    for (const QString& word : test::plainWords(summary.summary))
        EXPECT_TRUE(youWords.contains(word) || themWords.contains(word))
            << "not said: " << qPrintable(word);
    ASSERT_EQ(summary.actionItems.size(), 1) << qPrintable(transcript);
    EXPECT_EQ(test::plainWords(summary.actionItems[0].text), test::plainWords(promise));
    EXPECT_EQ(summary.actionItems[0].due, "Friday");
}
