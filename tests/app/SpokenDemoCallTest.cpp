// The demo as a new user tries it: the demo's models on the compiled stand-ins, a few documents
// in the knowledge base, and a prospect's questions spoken by espeak-ng as the other side of a
// live call, played through a private sound server in one stream with pauses between them, so
// that the live chunks are cut wherever the clock puts them. Each question must reach a card
// whose answer holds its fact.
//
// One voice and rate per test process (GTEST_FILTER, see tests.cmake), so that the four run side
// by side.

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
#include "support/DemoDocuments.h"
#include "support/ModelFileServer.h"
#include "support/PulseTestServer.h"
#include "support/QtPrinters.h"
#include "support/SpokenAudio.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace quillmere;
using test::waitUntil;
using test::writeFile;

namespace {

struct Asked
{
    const char* question;
    const char* fact;
};

// Worded as a prospect would ask, most of them unlike the phrases the speech model is given.
const Asked questions[] = {
    {"Can we try it out before we pay anything?", "14 days"},
    {"How often do you back up our data?", "six hours"},
    {"How long do we have to commit for?", "twelve months"},
    {"Is our data encrypted?", "encrypted at rest"},
    {"How much does the premium plan cost?", "$49"},
    {"Where do you keep our data?", "Frankfurt"},
};

// Seconds of quiet after each question: uneven, so that the chunk edges fall at different
// places in the questions.
const double gaps[] = {3.0, 3.7, 4.4, 3.3, 4.0, 3.0};

QString demoModel(const char* name)
{
    QFile file(QStringLiteral(QUILLMERE_SOURCE_DIR "/tests/standins/demo-models/") +
               QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Voice
{
    const char* name;
    const char* voice;
    int wordsPerMinute; // 0: espeak-ng's default
};

} // namespace

class SpokenDemoCall : public test::AppModelFixture, public ::testing::WithParamInterface<Voice>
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
        // The models that the demo writes (scripts/run).
        const QByteArray answers = "demo model\n" + demoModel("answers.txt").toUtf8();
        const QByteArray speech = "demo model\n" + demoModel("speech.txt").toUtf8();
        for (const char* name : {"gemma4-e2b-q4.gguf", "gemma4-e4b-q4.gguf", "nomic-embed-v2.gguf",
                                 "qwen3-reranker-0.6b-q8_0.gguf"})
            writeFile(AppPaths::path(QStringLiteral("models/") + name), answers);
        for (const char* name : {"whisper-base.en.bin", "ggml-large-v3-turbo-q5_0.bin"})
            writeFile(AppPaths::path(QStringLiteral("models/") + name), speech);
        CallLanguages::setSelected({"en"});
        qunsetenv("LLAMA_STANDIN_FIXTURE");
        files.setManifest(R"({"models": []})");
    }

    void TearDown() override
    {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(5000);
        }
        if (app) {
            app->discardRecording();
            test::quit(*app);
            app.reset();
        }
        AppModelFixture::TearDown();
    }

    // Plays the call into the speakers without blocking: the capture's buffers reach the live
    // transcriber as they are played.
    bool startPlaying(const std::vector<float>& samples, int rate)
    {
        player.start(QStringLiteral("pacat"),
                     {"--playback", "--raw", "--device=speakers", "--format=float32le",
                      QStringLiteral("--rate=%1").arg(rate), "--channels=1", "--latency-msec=100",
                      "--client-name=prospect"});
        if (!player.waitForStarted(5000))
            return false;
        player.write(reinterpret_cast<const char*>(samples.data()),
                     qint64(samples.size()) * qint64(sizeof(float)));
        player.closeWriteChannel();
        return true;
    }

    std::unique_ptr<AppModel> app;
    test::ModelFileServer files;
    QProcess player;
    static inline std::unique_ptr<test::PulseTestServer> server;
};

TEST_P(SpokenDemoCall, FiveOfSixSpokenQuestionsReachACardWithTheirFact)
{
    const Voice voice = GetParam();
    constexpr int rate = 16000;
    std::vector<float> call(size_t(rate), 0.0f);
    for (size_t i = 0; i < std::size(questions); ++i) {
        const std::vector<float> spoken = test::spokenAudio(
            QString::fromUtf8(questions[i].question), rate, 0, voice.voice, voice.wordsPerMinute);
        ASSERT_FALSE(spoken.empty()) << "espeak-ng did not run";
        call.insert(call.end(), spoken.begin(), spoken.end());
        call.insert(call.end(), size_t(gaps[i] * rate), 0.0f);
    }

    app = makeModel();
    AppModelParts::answerModel(*app).setStartTimeout(20);
    app->modelDownloader().setManifestUrl(QUrl(files.url("/manifest.json")));
    app->startServersIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return app->serversReady(); }, 60000))
        << app->serverError().value_or("").toStdString();
    KnowledgeBase& knowledge = *app->knowledgeBase();
    for (const test::DemoDocument& document : test::demoDocuments)
        test::await(knowledge.ingest(document.text, document.name, QUuid::createUuid()));

    QSignalSpy heard(&AppModelParts::liveTranscriber(*app), &LiveTranscriber::utteranceComplete);
    app->startRecording();
    ASSERT_TRUE(waitUntil([&] { return app->isCapturing() && !app->isCaptureStarting(); }))
        << app->captureError().value_or("").toStdString();

    ASSERT_TRUE(startPlaying(call, rate));
    const int callMs = int(call.size() * 1000 / rate);
    ASSERT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }, callMs + 20000));

    // Every card answered, and no utterance or lookup still to come.
    const auto cards = [&] { return app->liveLookups().liveAutoAnswers(); };
    const auto answered = [&](const Asked& asked) {
        for (const LiveAutoAnswer& card : cards())
            if (card.result && !card.result->checkPending &&
                card.result->path != QueryPath::noMatch && !card.result->mayNotAnswer &&
                card.result->answer.contains(QString::fromUtf8(asked.fact)))
                return true;
        return false;
    };
    const auto settled = [&] {
        for (const LiveAutoAnswer& card : cards())
            if (!card.result || card.result->checkPending)
                return false;
        return std::all_of(std::begin(questions), std::end(questions), answered);
    };
    waitUntil(settled, 30000);

    int right = 0;
    QStringList lines;
    for (const Asked& asked : questions) {
        right += answered(asked) ? 1 : 0;
        lines << QStringLiteral("%1 %2").arg(answered(asked) ? "+" : "-", asked.question);
    }
    for (const QList<QVariant>& utterance : heard)
        lines << QStringLiteral("heard \"%1\"").arg(utterance.at(0).toString());
    for (const LiveAutoAnswer& card : cards())
        lines << QStringLiteral("card \"%1\": %2%3")
                     .arg(card.question,
                          card.result ? card.result->answer.simplified() : QStringLiteral("…"),
                          card.result && card.result->mayNotAnswer ? " (may not answer)" : "");
    std::printf("%s: %d of %d spoken questions answered with their fact\n  %s\n", voice.name, right,
                int(std::size(questions)), qPrintable(lines.join("\n  ")));
    EXPECT_GE(right, 5) << voice.name;
}

INSTANTIATE_TEST_SUITE_P(Voices, SpokenDemoCall,
                         ::testing::Values(Voice{"en_us", "en-us", 0},
                                           Voice{"en_us_130", "en-us", 130},
                                           Voice{"en_us_f2", "en-us+f2", 0},
                                           Voice{"en_us_f2_130", "en-us+f2", 130}),
                         [](const auto& info) { return std::string(info.param.name); });
