// The demo's models on the compiled stand-ins: a prospect's plain questions, typed or spoken in
// two espeak-ng voices and heard by the demo's speech model, reach the fact in a price list and
// FAQ through the knowledge base's own retrieval and thresholds.

#include "knowledge/KnowledgeBase.h"
#include "knowledge/live/LiveQuestions.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/LiveWhisperClient.h"
#include "transcription/LiveWhisperServer.h"

#include "support/Await.h"
#include "support/DemoDocuments.h"
#include "support/QtPrinters.h"
#include "support/SpokenAudio.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace quillmere;

namespace {

// The expected facts in the tests are case-sensitive pieces of this text, so rewording a sentence
// here can break a case that quotes it. Several facts share one paragraph, which means that
// finding the right section is not enough: the answer has to carry the right sentence.
const QString priceList = QStringLiteral(R"(# Price list

## Plans
The Basic plan costs $19 per seat per month and includes email support. The Premium plan costs $49 per seat per month and adds single sign-on, phone support and a dedicated account manager. The Enterprise plan is priced on request for teams of more than 200 seats.

## Discounts
Yearly contracts get two months free. Nonprofits and schools get 30% off any plan.

## Frequently asked questions
Every plan comes with a free trial of 14 days. No credit card is needed to start the trial. You can cancel at any time, and months you paid for but did not use are refunded. You can pay by credit card, bank transfer or invoice. Setup takes about one day, and our onboarding team imports your contacts for you.
)");

// Plain text without heading marks, in contrast to the Markdown price list, so both kinds of
// document go through ingestion.
const QString securityAndSupport = QStringLiteral(R"(Security and support

Customer data is stored in Frankfurt, Germany, and encrypted at rest and in transit. Backups are kept for 30 days. We are ISO 27001 certified.

Support answers email within four hours on working days. Premium customers can call our support line around the clock.
)");

// These names are given to ingest and compared with the sources a result reports. The case tables
// hold pointers to them, so they have to be objects that outlive the tests' tables.
const QString prices = QStringLiteral("Price list.md");
const QString security = QStringLiteral("Security and support.txt");

QString demoModel(const char* name)
{
    // The source directory macro has to expand to a string literal, since it is joined with the
    // path beside it at compile time.
    return QStringLiteral(QUILLMERE_SOURCE_DIR "/tests/standins/demo-models/") +
           QLatin1String(name);
}

// One question with what its answer has to show. When fact is null, source is null as well and
// must not be read.
struct Asked
{
    const char* question;
    const char* fact; // nothing: the documents do not answer it
    const QString* source;
};

// Holds three model servers and one filled knowledge base for the whole suite, as starting servers
// and ingesting documents for each test would repeat the same slow work. The tests only query the
// shared knowledge base; one that needs other documents builds its own on the same servers.
class DemoAnswers : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        test::installStandins({"llama-server", "whisper-server"});
        // Each server gets a port of its own but the same model file; the arguments alone set the
        // embedding, answering and reranking roles apart.
        const auto server = [](const QStringList& args, bool verdictFirst) {
            auto result = std::make_unique<OnDemandModelServer>(
                std::make_shared<ModelServer>(test::freePort(), demoModel("answers.txt"), args),
                verdictFirst, false);
            result->setStartTimeout(20);
            return result;
        };
        // release() hands ownership to the static raw pointers, so nothing frees these servers
        // until TearDownTestSuite deletes them.
        embed = server(ModelServer::embeddingArgs(), false).release();
        answer = server({}, true).release();
        rerank = server(ModelServer::rerankArgs(), true).release();
        knowledgeBase = new KnowledgeBase(embed, answer, rerank);
        // Each ingest is awaited, so both documents are in place before the first test asks
        // anything.
        test::await(knowledgeBase->ingest(priceList, prices, QUuid::createUuid()));
        test::await(knowledgeBase->ingest(securityAndSupport, security, QUuid::createUuid()));
    }
    static void TearDownTestSuite()
    {
        // The knowledge base was built on pointers to the servers, so it goes first; each server
        // is then stopped before it is deleted.
        delete knowledgeBase;
        for (OnDemandModelServer* server : {embed, answer, rerank}) {
            server->stop();
            delete server;
        }
    }

    // What the card shows: empty when there is no answer or the answer check doubts it.
    static QueryResult ask(const QString& question, QuestionSource source)
    {
        QueryResult result =
            test::await(knowledgeBase->query({question, std::nullopt, source, "en", "en"}));
        // A pending check means the answer came back before it was judged. The verdict is fetched
        // here, with the question the result names for it rather than the one passed in, so that
        // callers see a settled mayNotAnswer. Without a pending check the value from the query
        // stands.
        if (result.checkPending)
            result.mayNotAnswer =
                test::await(knowledgeBase->doubtsAnswer(result.checkQuestion, result.answer));
        return result;
    }

    // Whether the answer states `fact` and names `source`; a question the documents do not
    // answer must get no answer.
    static bool answeredWith(const QueryResult& result, const Asked& asked)
    {
        // Questions without a fact must leave here, since the lines below dereference
        // asked.source, which is null for them.
        if (!asked.fact)
            return result.path == QueryPath::noMatch;
        // A right fact is not enough: an answer the check doubts, or one credited to the other
        // document, fails. The document may be named either among the used sources or as the
        // result's own source.
        return result.path != QueryPath::noMatch && !result.mayNotAnswer &&
               result.answer.contains(QString::fromUtf8(asked.fact)) &&
               (result.usedSources.contains(*asked.source) || result.source == *asked.source);
    }

    static inline OnDemandModelServer* embed = nullptr;
    static inline OnDemandModelServer* answer = nullptr;
    static inline OnDemandModelServer* rerank = nullptr;
    static inline KnowledgeBase* knowledgeBase = nullptr;
};

} // namespace

TEST_F(DemoAnswers, AProspectsTypedQuestionsReachTheirFact)
{
    // Many questions avoid the documents' wording, so matching words alone would not do: "SSO" has
    // to reach "single sign-on", and "annual discount" has to reach "Yearly contracts get two
    // months free".
    const Asked cases[] = {
        {"Is there a free trial?", "14 days", &prices},
        {"How long is the trial?", "14 days", &prices},
        {"How much is Premium?", "$49", &prices},
        {"What does the basic plan cost?", "$19", &prices},
        {"Do I need a credit card to try it?", "No credit card", &prices},
        {"Can we cancel anytime?", "cancel at any time", &prices},
        {"Do you give refunds?", "refunded", &prices},
        {"Any discount for nonprofits?", "30%", &prices},
        {"Is there an annual discount?", "two months free", &prices},
        {"Is SSO included?", "single sign-on", &prices},
        {"Can I pay by invoice?", "invoice", &prices},
        {"How long does onboarding take?", "one day", &prices},
        {"Where do you host our data?", "Frankfurt", &security},
        {"Is our data encrypted?", "encrypted at rest", &security},
        {"How quickly does support reply?", "four hours", &security},
        // Not in the documents: no answer rather than the nearest line.
        {"Do you integrate with Salesforce?", nullptr, nullptr},
        {"Who is your CEO?", nullptr, nullptr},
    };
    for (const Asked& asked : cases) {
        SCOPED_TRACE(asked.question);
        const QueryResult result = ask(QString::fromUtf8(asked.question), QuestionSource::asked);
        // A failure prints the answer, its sources and the doubt flag, which tells a wrong passage
        // from a right answer that the check turned down.
        EXPECT_TRUE(answeredWith(result, asked))
            << qPrintable(result.answer) << " [" << qPrintable(result.usedSources.join(", "))
            << "] doubted " << result.mayNotAnswer;
    }
}

TEST_F(DemoAnswers, RewordedQuestionsGetTheSentenceThatAnswersFromItsDocument)
{
    // Documents as their files' text comes out: headings and FAQ questions on lines of their own.
    KnowledgeBase documents(embed, answer, rerank);
    // This knowledge base is local to the test, so the fixture's price list cannot supply an
    // answer here. It borrows the fixture's servers, which outlive it.
    for (const test::DemoDocument& document : test::demoDocuments)
        test::await(documents.ingest(document.text, document.name, QUuid::createUuid()));
    const struct
    {
        const char* question;
        const char* fact;
        const QString* source;
    } cases[] = {
        {"Can we try it out before we pay anything?", "free trial of 14 days", &test::demoFaq.name},
        {"How often do you back up our data?", "every six hours", &test::demoSecurity.name},
        {"How long do we have to commit for?", "twelve months", &test::demoAgreement.name},
        {"Do you support single sign-on?", "single sign-on with SAML", &test::demoSecurity.name},
        {"Can we pay by invoice?", "bank transfer or invoice", &test::demoFaq.name},
        {"How much does the premium plan cost?", "$49", &test::demoAgreement.name},
    };
    // Lines that stand over an answer and are none.
    const QStringList headings = {"Frequently asked questions",
                                  "Security overview",
                                  "Master subscription agreement",
                                  "Term",
                                  "Fees",
                                  "Onboarding plan",
                                  "Is there a free trial?",
                                  "Can we pay by invoice?"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        // The same two steps as ask(), written out because ask() is tied to the fixture's
        // knowledge base.
        QueryResult result = test::await(
            documents.query({c.question, std::nullopt, QuestionSource::asked, "en", "en"}));
        if (result.checkPending)
            result.mayNotAnswer =
                test::await(documents.doubtsAnswer(result.checkQuestion, result.answer));
        const QString shown = result.answer;
        EXPECT_NE(result.path, QueryPath::noMatch);
        EXPECT_FALSE(result.mayNotAnswer) << qPrintable(shown);
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.fact))) << qPrintable(shown);
        EXPECT_TRUE(result.usedSources.contains(*c.source) || result.source == *c.source)
            << qPrintable(result.usedSources.join(", "));
        // "Can we pay by invoice?" is both a question asked above and one of these headings: an
        // answer that repeats the FAQ's question along with its reply fails, even though the fact
        // is in it.
        for (const QString& heading : headings)
            EXPECT_FALSE(shown.contains(heading)) << qPrintable(shown);
    }
}

TEST_F(DemoAnswers, QuestionsSpokenInTwoVoicesAreHeardAndAnswered)
{
    const int port = test::freePort();
    // The speech server is used by this test alone, so it is started and stopped here and not in
    // the fixture. The client has to be given the same port.
    LiveWhisperServer server([] { return demoModel("speech.txt"); }, port);
    LiveWhisperClient client(port);
    server.start();

    const Asked cases[] = {
        {"Is there a free trial?", "14 days", &prices},
        {"How much is the premium plan?", "$49", &prices},
        {"Can we cancel at any time?", "cancel at any time", &prices},
        {"Is there a discount for nonprofits?", "30%", &prices},
        {"Do you support single sign-on?", "single sign-on", &prices},
        {"Where is our data stored?", "Frankfurt", &security},
    };
    for (const char* voice : {"en-us+f2", "en-us"}) {
        // Counted anew for each voice, so that a voice heard well cannot make up for one heard
        // badly.
        int answered = 0;
        QStringList heardTexts;
        for (const Asked& asked : cases) {
            const std::vector<float> samples =
                test::spokenAudio(QString::fromUtf8(asked.question), 16000, 0.5, voice);
            // Stops the test when there is no sound at all, as the cases would otherwise fail as
            // if the model had misheard.
            ASSERT_FALSE(samples.empty()) << "espeak-ng did not run";
            std::vector<int16_t> pcm(samples.size());
            // Clamping comes before scaling because a sample beyond full scale would not fit 16
            // bits: 1.2 becomes 1.0 and then 32767, where 1.2 * 32767 would be about 39320. Values
            // in between are rounded to the nearest step, not cut off.
            for (size_t i = 0; i < samples.size(); ++i)
                pcm[i] = int16_t(std::lrint(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
            const QString heard = test::await(client.transcribe(LiveTranscriber::wav(pcm), {}, "en",
                                                                false, server.ready()))
                                      .text;
            // The live path: the questions found in what was heard, each looked up as a live one.
            bool right = false;
            // What was heard may split into several questions, and one right answer among them is
            // enough. Once right is true the || skips further lookups; when no question is found
            // it stays false and the case counts as missed.
            for (const LiveQuestions::Question& question : LiveQuestions::split(heard))
                right = right || answeredWith(ask(question.query, QuestionSource::live), asked);
            answered += right ? 1 : 0;
            heardTexts << QStringLiteral("%1 \"%2\"").arg(right ? "+" : "-", heard);
        }
        // Printed on success too, with + or - before each text heard, so that a drop from six to
        // four right answers can be noticed while the test still passes.
        std::printf("%s: %d of %d answered\n  %s\n", voice, answered, int(std::size(cases)),
                    qPrintable(heardTexts.join("\n  ")));
        // Two of the six may be missed, which leaves room for mishearing a synthetic voice.
        EXPECT_GE(answered, 4) << voice;
    }
    server.stop();
}
