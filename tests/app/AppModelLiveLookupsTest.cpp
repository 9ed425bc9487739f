// Answer cards during a call: questions heard from the other side, lookups the user announces
// and questions typed in the live panel, answered by the knowledge base on the stand-in
// llama-server, during a call recorded from a private sound server.

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/LiveLookups.h"

#include "app/AppModelTestSupport.h"
#include "knowledge/KnowledgeBase.h"
#include "knowledge/live/LiveQuestions.h"
#include "records/CallLanguages.h"
#include "runtime/ModelDownloader.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "transcription/LiveTranscriber.h"

#include "support/Await.h"
#include "support/Files.h"
#include "support/ModelFileServer.h"
#include "support/PulseTestServer.h"
#include "support/QtPrinters.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <utility>

using namespace quillmere;
using Origin = LiveAutoAnswer::Origin;
using test::settle;
using test::waitUntil;
using test::writeFile;

namespace {

// Three short documents, each with a vector of its own, so that each question finds its passage.
const struct
{
    // The row number matters as well as the fields: setFixture uses it as the position of the 1 in
    // the document's vector, so Premium.txt is 0, Seats.txt 1 and Renewal.txt 2.
    const char* name;
    const char* text;
    // Must occur in its own document and in the questions aimed at it, but not in the other texts.
    // "seats" meets this although Premium.txt says "per seat", because that text lacks the final
    // "s"; "seat" would match both.
    const char* word; // the word that gives a text the document's vector
} documents[] = {
    {"Premium.txt", "The premium plan costs 40 euros per seat and month.", "premium"},
    {"Seats.txt", "Every plan includes ten seats.", "seats"},
    {"Renewal.txt", "Contracts renew every twelve months unless cancelled.", "renew"},
};

QJsonArray oneHot(int index)
{
    // Two such vectors have a dot product of 1 for the same index and 0 for different ones, so a
    // question matches its own document fully and the others not at all.
    QJsonArray vector;
    for (int i = 0; i < 768; ++i)
        vector.append(i == index ? 1.0 : 0.0);
    return vector;
}

QStringList questions(const QList<LiveAutoAnswer>& cards)
{
    QStringList result;
    for (const LiveAutoAnswer& card : cards)
        result << card.question;
    return result;
}

} // namespace

class AppModelLiveLookupsTest : public test::AppModelFixture
{
protected:
    static void SetUpTestSuite()
    {
        // In a fresh process with PULSE_SERVER set, that sound server is used and `server` stays
        // null, which is why SetUp tests it before makeCurrent.
        if (test::isFreshProcess() && qEnvironmentVariableIsSet("PULSE_SERVER"))
            return;
        server = test::startSoundServer({.busyOutput = false});
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        AppModelFixture::SetUp();
        if (server)
            server->makeCurrent();
        test::installStandins({"llama-server", "whisper-server"});
        // The rerank model is left out on purpose: a later test adds it during a call and checks
        // what happens then.
        for (const char* file :
             {"nomic-embed-v2.gguf", "gemma4-e2b-q4.gguf", "whisper-base.en.bin"})
            writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        CallLanguages::setSelected({"en"});
        log = test::testRoot() + "/llama.log";
        fixture = test::testRoot() + "/llama-fixture.json";
        // These paths are the same for each test, so old files must go: embeddingsOf would
        // otherwise count requests logged by an earlier test.
        QFile::remove(log);
        QFile::remove(fixture);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(log));
        qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixture));
        // The manifest lists no models, so it offers the downloader nothing to fetch.
        files.setManifest(R"({"models": []})");
    }
    void TearDown() override
    {
        if (app) {
            app->discardRecording();
            test::quit(*app);
            app.reset();
        }
        qunsetenv("LLAMA_STANDIN_LOG");
        qunsetenv("LLAMA_STANDIN_FIXTURE");
        AppModelFixture::TearDown();
    }

    // The stand-in's replies: `embedding` rules go before the documents' own vectors.
    void setFixture(const QJsonArray& embedding, const QJsonArray& chat = {})
    {
        // The order decides when two rules fit. "What does the premium plan cost?" contains both
        // "premium plan cost" and "premium"; a test's delayed rule for the first must come before
        // the document's rule for the second.
        QJsonArray rules = embedding;
        // `std::cmp_less` compares the signed index with the unsigned size by value, without a
        // sign conversion.
        for (int i = 0; std::cmp_less(i, std::size(documents)); ++i)
            rules.append(QJsonObject{{"contains", documents[i].word}, {"vector", oneHot(i)}});
        // The file is written anew each time, so a special rule lasts until the next call of
        // setFixture.
        QFile file(fixture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"embedding", QJsonObject{{"rules", rules}}},
                                             {"chat", QJsonObject{{"rules", chat}}}})
                       .toJson());
    }

    // A model whose servers run and whose knowledge base holds the pricing document.
    void makeReadyModel()
    {
        app = makeModel();
        // The timeout and the manifest address are set before startServersIfNeeded, so they
        // already hold when the servers start.
        AppModelParts::answerModel(*app).setStartTimeout(20);
        app->modelDownloader().setManifestUrl(QUrl(files.url("/manifest.json")));
        app->startServersIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return app->serversReady(); }, 30000))
            << app->serverError().value_or("").toStdString();
        // Must come before the ingest calls, because the documents get their vectors from these
        // rules. It also overwrites the fixture, so a test sets its own rules after
        // makeReadyModel, not before.
        setFixture({});
        // Each ingest is awaited, so the passages are in the knowledge base when the helper
        // returns.
        for (const auto& document : documents)
            test::await(
                app->knowledgeBase()->ingest(document.text, document.name, QUuid::createUuid()));
    }

    void startCall()
    {
        app->startRecording();
        // Utterances that arrive outside a call are dropped, so a test must not speak before
        // capturing has begun.
        ASSERT_TRUE(waitUntil([&] { return app->isCapturing(); }))
            << app->captureError().value_or("").toStdString();
    }

    void themSaid(const QString& text)
    {
        // Emits the transcriber's own signal, so the text takes the path of recognised speech
        // without audio or timing playing a part.
        Q_EMIT AppModelParts::liveTranscriber(*app).utteranceComplete(text);
    }
    void youSaid(const QString& text)
    {
        // The user's side has a transcriber of its own; which of the two emits decides whether a
        // text is handled as a question or as an announced lookup.
        Q_EMIT AppModelParts::liveTranscriberYou(*app).utteranceComplete(text);
    }

    bool allAnswered() const
    {
        const auto& cards = app->liveLookups().liveAutoAnswers();
        // `std::all_of` is true for an empty range, so without this test a wait would end before
        // the first card exists.
        return !cards.isEmpty() &&
               std::all_of(cards.begin(), cards.end(), [](const LiveAutoAnswer& card) {
                   // An answer can be present while its check is still running, and the check can
                   // still change `mayNotAnswer`; such a card does not count as finished.
                   return card.result && !card.result->checkPending;
               });
    }

    // The embedding requests whose text holds `text`.
    int embeddingsOf(const QString& text) const
    {
        int count = 0;
        for (const QString& line : test::readLogLines(log)) {
            const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
            // Ingested documents are embedded too, so `text` should be a phrase that no document
            // contains. "How many seats are included" qualifies, as Seats.txt says "Every plan
            // includes ten seats."
            if (event.value("path") == "/embedding" &&
                event.value("body").toString().contains(text))
                ++count;
        }
        return count;
    }

    std::unique_ptr<AppModel> app;
    QString log;
    QString fixture;
    test::ModelFileServer files;
    static inline std::unique_ptr<test::PulseTestServer> server;
};

TEST_F(AppModelLiveLookupsTest, QuestionsOfTheOtherSideAreCardsAtOnceAnsweredOneAtATime)
{
    makeReadyModel();
    // The first question takes its time: were the lookups run side by side, the later cards
    // would be answered first.
    setFixture(
        {QJsonObject{{"contains", "premium plan cost"}, {"delayMs", 700}, {"vector", oneHot(0)}}});
    startCall();
    const QString utterance = "What does the premium plan cost? How many seats are included? "
                              "When does the contract renew?";
    // The expected texts come from the same splitter the app uses, so this test is about cards and
    // their order, not about the wording split() produces.
    QStringList shown;
    for (const auto& question : LiveQuestions::split(utterance))
        shown << question.shown;
    ASSERT_EQ(shown.size(), 3);

    QList<int> answeredPerChange;
    // Passed as the context object of the connection. Its destruction disconnects the lambda,
    // which captures locals of this test and must not run when TearDown discards the recording.
    QObject watching; // the watch ends with this test's body
    QObject::connect(&app->liveLookups(), &LiveLookups::liveAutoAnswersChanged, &watching, [&] {
        QString pattern;
        for (const LiveAutoAnswer& card : app->liveLookups().liveAutoAnswers())
            pattern += card.result ? 'x' : '-';
        // Counts the answered cards at the front. "xx-" gives 2, the position of the first dash;
        // "xxx" has no dash, so the size, 3, is used.
        answeredPerChange << int(pattern.indexOf('-') < 0 ? pattern.size() : pattern.indexOf('-'));
        // A dash directly before an x means that a card was answered while the one above it was
        // still waiting.
        EXPECT_FALSE(pattern.contains("-x")) << "answered out of order: " << pattern.toStdString();
    });
    themSaid(utterance);
    settle();
    EXPECT_EQ(questions(app->liveLookups().liveAutoAnswers()), shown) << "all cards at once";
    for (const LiveAutoAnswer& card : app->liveLookups().liveAutoAnswers()) {
        EXPECT_EQ(card.origin, Origin::them);
        EXPECT_FALSE(card.result);
    }
    ASSERT_TRUE(waitUntil([&] { return allAnswered(); }, 30000));
    // The first change adds the cards with no answer yet, giving 0; the last one completes the
    // third card, giving 3.
    EXPECT_EQ(answeredPerChange.first(), 0);
    EXPECT_EQ(answeredPerChange.last(), 3);
    for (const LiveAutoAnswer& card : app->liveLookups().liveAutoAnswers())
        EXPECT_NE(card.result->path, QueryPath::noMatch)
            << card.question.toStdString() << " -> " << card.result->answer.toStdString() << " / "
            << card.result->candidateScores.size();
}

TEST_F(AppModelLiveLookupsTest, AFragmentJoinsTheNextUtteranceOnlyWithinFourSeconds)
{
    makeReadyModel();
    startCall();
    const QDateTime start = QDateTime::currentDateTime();
    // No question yet, but remembered for the next utterance.
    setNow(start);
    // The clock is set by hand, so the gap between utterances is exact and does not depend on how
    // fast the test runs.
    themSaid("We talked about pricing and");
    settle();
    EXPECT_TRUE(app->liveLookups().liveAutoAnswers().isEmpty());
    setNow(start.addMSecs(3900));
    themSaid("how long does it take");
    settle();
    // 3900 ms is inside the limit. The fragment's closing "and" opens the joined question, which
    // appears as "And how long does it take".
    EXPECT_EQ(questions(app->liveLookups().liveAutoAnswers()),
              QStringList{"And how long does it take"})
        << "the joined question replaces what the fragment alone holds";

    // Four seconds: the fragment stands alone.
    setNow(start.addMSecs(5000));
    themSaid("Pricing and support and.");
    settle();
    // 9000 - 5000 is exactly 4000 ms, so the limit itself is already too late: "Onboarding?" gets
    // a card without the "and" before it.
    setNow(start.addMSecs(9000));
    themSaid("Onboarding?");
    settle();
    EXPECT_EQ(questions(app->liveLookups().liveAutoAnswers()),
              (QStringList{"And how long does it take", "Onboarding?"}));
    ASSERT_TRUE(waitUntil([&] { return allAnswered(); }, 30000));
}

TEST_F(AppModelLiveLookupsTest, ASpokenQuestionGetsOneCardATypedOneAlwaysItsOwn)
{
    makeReadyModel();
    startCall();
    themSaid("How many seats are included?");
    themSaid("Sorry. How many seats are included?");
    // Lets the spoken question become a card before the typed ones are added, which the expected
    // order relies on.
    settle();
    // Typed text is trimmed, so this and the next line give two cards with equal text. The
    // question of white space alone that follows gives none.
    app->liveLookups().askInLivePanel("  What does onboarding take?\n");
    app->liveLookups().askInLivePanel("What does onboarding take?");
    app->liveLookups().askInLivePanel(" \n\t ");
    themSaid("What does onboarding take?"); // the same as a typed card
    settle();
    app->liveLookups().askInLivePanel("How many seats are included?"); // the same as a spoken card
    const QList<LiveAutoAnswer>& cards = app->liveLookups().liveAutoAnswers();
    // Seven inputs make four cards. The repeated spoken question, the blank one and the spoken
    // copy of a typed card add nothing, while a typed question gets a card even if its text is
    // already there. The last one is visible without settling, so typed cards are added within the
    // call.
    ASSERT_EQ(questions(cards),
              (QStringList{"How many seats are included?", "What does onboarding take?",
                           "What does onboarding take?", "How many seats are included?"}));
    EXPECT_EQ(cards[0].origin, Origin::them);
    EXPECT_EQ(cards[1].origin, Origin::typed);
    EXPECT_EQ(cards[3].origin, Origin::typed);
    ASSERT_TRUE(waitUntil([&] { return allAnswered(); }, 30000));
    // One lookup per card: the repeated spoken question was not looked up again.
    EXPECT_EQ(embeddingsOf("How many seats are included"), 2);
}

TEST_F(AppModelLiveLookupsTest, ADismissedCardStaysGoneAndTypedQuestionsDoNotWait)
{
    makeReadyModel();
    // The reply is held back until this file appears, so the test chooses the moment itself and
    // does not have to guess a delay.
    const QString release = test::testRoot() + "/release-slow-lookup";
    setFixture({QJsonObject{
        {"contains", "premium plan cost"}, {"releasedBy", release}, {"vector", oneHot(0)}}});
    startCall();
    themSaid("What does the premium plan cost? How many seats are included?");
    settle();
    ASSERT_EQ(app->liveLookups().liveAutoAnswers().size(), 2);
    // Cards are remembered by id because dismissing the first one moves the others to new
    // positions.
    const QUuid slow = app->liveLookups().liveAutoAnswers()[0].id;
    const QUuid next = app->liveLookups().liveAutoAnswers()[1].id;

    // Typed while the spoken lookup runs: answered beside it, first.
    app->liveLookups().askInLivePanel("When does the contract renew?");
    ASSERT_TRUE(waitUntil(
        [&] { return app->liveLookups().liveAutoAnswers().last().result.has_value(); }, 30000));
    EXPECT_FALSE(app->liveLookups().liveAutoAnswers()[0].result)
        << "the spoken lookup is still running";

    // The card is dismissed before the file is written, so its lookup finishes for a card that no
    // longer exists. The result must neither bring the card back nor block the queue behind it.
    app->liveLookups().dismissLiveAutoAnswer(slow);
    test::writeFile(release, "");
    // The next spoken card is answered once the dismissed card's lookup has finished.
    const auto card = [&](const QUuid& id) -> const LiveAutoAnswer* {
        // Searches the current list on each call, since a pointer kept from an earlier call may
        // not survive a change of the list.
        for (const LiveAutoAnswer& c : app->liveLookups().liveAutoAnswers())
            if (c.id == id)
                return &c;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return card(next) && card(next)->result; }, 30000));
    EXPECT_EQ(card(slow), nullptr);
    // What remains is the second spoken card and the typed one.
    EXPECT_EQ(app->liveLookups().liveAutoAnswers().size(), 2);
}

TEST_F(AppModelLiveLookupsTest, FailuresBecomeTheCardsAnswer)
{
    makeReadyModel();
    startCall();
    // The embedding server answers nonsense: any failure but the server's own.
    setFixture(
        {QJsonObject{{"contains", "garbled"}, {"status", 200}, {"body", "not an embedding"}}});
    // The question avoids the words "premium", "seats" and "renew", so no document's vector can
    // answer it.
    app->liveLookups().askInLivePanel("What is the garbled price?");
    ASSERT_TRUE(waitUntil([&] { return allAnswered(); }, 30000));
    // Taken as a copy, because another card is added further down.
    const QueryResult garbled = *app->liveLookups().liveAutoAnswers().last().result;
    EXPECT_TRUE(garbled.answer.startsWith("Query failed: ")) << garbled.answer.toStdString();
    // Some description of the error has to follow the prefix.
    EXPECT_GT(garbled.answer.size(), int(strlen("Query failed: ")));
    EXPECT_EQ(garbled.path, QueryPath::noMatch);
    EXPECT_FALSE(garbled.source);

    // The embedding server cannot start any more: its own sentence is the answer.
    AppModelParts::embedServer(*app)->stop();
    QFile::remove(AppPaths::path("models/nomic-embed-v2.gguf"));
    app->liveLookups().askInLivePanel("How many seats are included?");
    ASSERT_TRUE(waitUntil([&] { return allAnswered(); }, 30000));
    // Compared as a whole: a server's own error appears without the "Query failed: " prefix used
    // above.
    EXPECT_EQ(app->liveLookups().liveAutoAnswers().last().result->answer,
              ModelServer::RuntimeError(ModelServer::RuntimeError::Kind::modelMissing).message());
}

TEST_F(AppModelLiveLookupsTest, TheAnswerCheckCanMarkAnAnswerAsPossiblyOffTheQuestion)
{
    makeReadyModel();
    // This text is matched against the prompt of the answer check, and the reply says that the
    // answer is not about the same thing as the question.
    setFixture({}, {QJsonObject{{"contains", "Decide whether the answer actually"},
                                {"content", R"({"asked": "the price", "same": false})"}}});
    startCall();
    themSaid("What does the premium plan cost?");
    ASSERT_TRUE(waitUntil([&] { return allAnswered(); }, 30000));
    const QueryResult result = *app->liveLookups().liveAutoAnswers().first().result;
    // A doubtful verdict adds a mark but takes nothing away: the answer keeps its path and is
    // still shown.
    EXPECT_NE(result.path, QueryPath::noMatch);
    EXPECT_TRUE(result.mayNotAnswer);
    EXPECT_FALSE(result.checkPending);
}

TEST_F(AppModelLiveLookupsTest, TheUsersOwnLookupsWithAndWithoutTheMatcher)
{
    // Before the servers run there is no matcher: the phrases alone decide, as substrings.
    app = makeModel();
    startCall();
    const struct
    {
        // "checkout" counts because it contains "check", and the capitals in the third line show
        // that case is ignored, also for "Å".
        const char* said;
        bool lookup;
    } cases[] = {
        {"Let me check the price list for enterprise", true},
        {"So let me checkout the numbers", true},
        {"JAG MÅSTE KOLLA priset", true},
        {"Sounds good to me", false},
    };
    QStringList expected;
    for (const auto& c : cases) {
        youSaid(c.said);
        if (c.lookup)
            expected << c.said;
    }
    settle();
    EXPECT_EQ(questions(app->liveLookups().liveAutoAnswers()), expected);
    ASSERT_TRUE(waitUntil([&] { return allAnswered(); }));
    for (const LiveAutoAnswer& card : app->liveLookups().liveAutoAnswers()) {
        EXPECT_EQ(card.origin, Origin::youSaid);
        EXPECT_EQ(*card.result, QueryResult()) << "no knowledge base yet: the empty result";
    }
    // Ending the call clears its cards.
    app->processRecording();
    EXPECT_TRUE(app->liveLookups().liveAutoAnswers().isEmpty());
    // The first model is shut down completely before makeReadyModel creates the next one in the
    // same member.
    test::quit(*app);
    app.reset();

    // With the matcher, a sentence like its examples counts too.
    makeReadyModel();
    startCall();
    youSaid("Give me a second to look that up.");
    // A counterexample: the final comparison expects a single card, so this sentence must not pass
    // the matcher.
    youSaid("The weather is nice today.");
    ASSERT_TRUE(waitUntil([&] { return !app->liveLookups().liveAutoAnswers().isEmpty(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return allAnswered(); }, 30000));
    EXPECT_EQ(questions(app->liveLookups().liveAutoAnswers()),
              QStringList{"Give me a second to look that up."});
}

TEST_F(AppModelLiveLookupsTest, SpeechOutsideACallIsDropped)
{
    makeReadyModel();
    themSaid("How many seats are included?");
    youSaid("Let me check the seats");
    settle();
    EXPECT_TRUE(app->liveLookups().liveAutoAnswers().isEmpty());
    // The ask box's question outside calls.
    const QueryResult answer =
        test::await(app->query("How many seats are included?", {}, false, {}));
    EXPECT_NE(answer.path, QueryPath::noMatch);
    // A blank question yields the default result.
    EXPECT_EQ(test::await(app->query("  \n", {}, false, {})), QueryResult());
}

TEST_F(AppModelLiveLookupsTest, ARerankModelArrivingDuringACallIsHeldForIt)
{
    makeReadyModel();
    startCall();
    // The file is written before the signal, which announces a model that is already in place.
    writeFile(AppPaths::path("models/qwen3-reranker-0.6b-q8_0.gguf"), "model\n");
    Q_EMIT app->modelDownloader().installed("qwen3-reranker-0.6b-q8_0.gguf");
    ASSERT_NE(AppModelParts::rerankModel(*app), nullptr);
    // The call began before this model object existed, so it has to be told about the running call
    // when it is created.
    EXPECT_TRUE(AppModelParts::rerankModel(*app)->meetingActive());
    EXPECT_TRUE(
        waitUntil([&] { return AppModelParts::rerankModel(*app)->server()->isRunning(); }, 20000))
        << "preloaded for the call";
    // The knowledge base may receive the rerank server only after some turns of the event loop, so
    // this waits instead of checking once.
    EXPECT_TRUE(waitUntil(
        [&] { return app->knowledgeBase()->rerankServer() == AppModelParts::rerankModel(*app); }));
}

TEST_F(AppModelLiveLookupsTest, TheAnswerServerIsPreloadedDuringACallOnlyWhenHeld)
{
    // The variable has to be set while the model is made. It is removed straight afterwards so
    // that models made by later tests are not affected.
    qputenv("QUILLMERE_TEST_LOW_MEMORY", "1");
    app = makeModel();
    qunsetenv("QUILLMERE_TEST_LOW_MEMORY");
    // The rest of the test depends on this: with the answer model held during meetings, a preload
    // in a call would be allowed.
    ASSERT_FALSE(AppModelParts::answerModel(*app).holdDuringMeetings());
    startCall();
    app->preloadAnswerModel();
    settle();
    // Both states are checked, because a server that is still starting is not yet running.
    EXPECT_FALSE(AppModelParts::answerModel(*app).isStarting());
    EXPECT_FALSE(AppModelParts::answerModel(*app).server()->isRunning());
    // Ends the call, so the same preload request is now expected to take effect.
    app->processRecording();
    app->preloadAnswerModel();
    settle();
    // Either state will do, as the time the start takes is not fixed.
    EXPECT_TRUE(AppModelParts::answerModel(*app).isStarting() ||
                AppModelParts::answerModel(*app).server()->isRunning());
}
