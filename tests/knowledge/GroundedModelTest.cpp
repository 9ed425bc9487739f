// The grounded mode of the llama-server stand-in, through the prompts the app builds and the
// parsers that read the replies: answers from the material, an answer check, and a call's
// summary, action items, facts and deal notes from its transcript.

#include "knowledge/answers/AnswerCheckText.h"
#include "knowledge/answers/AnswerText.h"
#include "postcall/DealNotesExtractor.h"
#include "postcall/MeetingSummarizer.h"
#include "runtime/ModelServerClient.h"

#include "support/Await.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <httplib.h>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Known to this test alone, yet AnswerText::material takes it, so the prompt's material can be
// built without a knowledge base.
struct Passage
{
    QUuid documentID;
    QString source;
    QString text;
};

// Made afresh in each run. They must stay above passages, which copies them: globals in one source
// file are initialized in the order they are written.
const QUuid pricingID = QUuid::createUuid();
const QUuid securityID = QUuid::createUuid();

// Each passage comes with a score, the higher first. Both hold a tempting wrong choice: the first
// gives the Basic price beside the Premium one, and the second mentions the Premium plan without a
// price.
const QList<std::pair<double, Passage>> passages = {
    {0.9,
     {pricingID, "Pricing.pdf",
      "The Basic plan costs $19 per seat per month. The Premium plan costs $49 per seat per "
      "month. All plans include email support."}},
    {0.7,
     {securityID, "Security.pdf",
      "Customer data is encrypted at rest. The Premium plan includes single sign-on."}},
};

// A short call with a part for each thing to extract: greetings to leave out, a customer's
// question, the user's price and promise, and the customer's facts and need. The tests compare
// whole sentences from it, so a changed word here must be changed there too.
QList<TranscriptTurn> call()
{
    const auto turn = [](const char* speaker, const char* text) {
        TranscriptTurn t;
        t.speaker = QString::fromUtf8(speaker);
        t.text = QString::fromUtf8(text);
        return t;
    };
    return {
        turn("Them", "Hello, thanks for joining the call today."),
        turn("You", "Thanks for having me."),
        turn("Them", "What is the price of the premium plan?"),
        turn("You", "The premium plan costs forty nine dollars per seat. We will send the "
                    "contract on Friday."),
        turn("Them", "Our team has twelve people in Berlin. We need single sign-on for the "
                     "team."),
    };
}

class GroundedModel : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString model = test::testRoot() + "/gemma4-e2b-q4.gguf";
        QFile file(model);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The process is started with only a model path, a host and a port, so the text in this
        // file is what selects the grounded mode.
        file.write("demo model\nstandin: grounded\n");
        // Closing writes out what is still buffered; the server started next must find the whole
        // text.
        file.close();
        port = test::freePort();
        server = new QProcess;
        server->start(test::standinPath("llama-server"),
                      {"-m", model, "--host", "127.0.0.1", "--port", QString::number(port)});
        httplib::Client health("127.0.0.1", port);
        // start() returns before the server listens. Until then a request yields no reply at all,
        // so reply is tested before its status is read.
        ASSERT_TRUE(test::waitUntil([&] {
            const auto reply = health.Get("/health");
            return reply && reply->status == 200;
        }));
    }
    static void TearDownTestSuite()
    {
        server->kill();
        // kill() only asks for the end of the process; waiting for it keeps the QProcess from
        // being deleted while its process still runs.
        server->waitForFinished();
        delete server;
    }

    // Sends one prompt and waits for the reply's text. A schema is passed where the reply is to be
    // parsed as structured data, and left out for free text. The client is new each time, so no
    // request depends on an earlier one.
    static QString chat(const QString& prompt, std::optional<ChatSchema> schema = std::nullopt)
    {
        ModelServerClient client;
        return test::await(client.chat(port, prompt, 800, std::move(schema)));
    }

    static inline QProcess* server = nullptr;
    static inline int port = 0;
};

} // namespace

TEST_F(GroundedModel, AnswersWithTheBestMatchingSentenceAndItsDocument)
{
    const AnswerText::Material material = AnswerText::material(passages);
    const struct
    {
        const char* question;
        bool yesNo;
        const char* contains; // nothing: the material does not answer it
        const char* source;
    } cases[] = {
        {"What is the price of the premium plan?", false, "$49", "Pricing.pdf"},
        // As live speech comes in: no capitals, no mark.
        {"how much does the premium plan cost", false, "$49", "Pricing.pdf"},
        {"Is customer data encrypted at rest?", true, "Yes. Customer data is encrypted",
         "Security.pdf"},
        {"Who founded the company?", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        AnswerText::PromptInput input;
        input.question = QString::fromUtf8(c.question);
        input.material = material.text;
        input.verdictFirstYesNo = c.yesNo;
        const QString reply = chat(AnswerText::prompt(input));
        // The reply refers to its passages by label, and the material's document names are needed
        // to turn these into sources and to take them out of the answer. The same material must
        // therefore serve both the prompt and this step.
        const AnswerText::SplitReply split =
            AnswerText::splitSources(reply, material.documentNames);
        // Such a case has no expected text or source. The checks below would be meaningless for
        // it, as every string contains an empty one.
        if (!c.contains) {
            EXPECT_TRUE(AnswerText::declaresNoMatch(reply, split, false)) << qPrintable(reply);
            continue;
        }
        EXPECT_FALSE(AnswerText::declaresNoMatch(reply, split, c.yesNo)) << qPrintable(reply);
        EXPECT_TRUE(split.answer.contains(QString::fromUtf8(c.contains)))
            << qPrintable(split.answer);
        // The whole list is compared, so naming Security.pdf as well fails, although it also
        // mentions the Premium plan.
        EXPECT_EQ(split.usedSources, QStringList{QString::fromUtf8(c.source)});
        EXPECT_FALSE(split.answer.contains("Basic")) << "another plan's price stays out";
        EXPECT_FALSE(split.answer.contains(u'[')) << "nor the passage's label";
    }
}

TEST_F(GroundedModel, TheAnswerCheckComparesTheQuestionWithTheAnswer)
{
    // The second answer is true and about the right plan but does not give the cost, so it must be
    // doubted: sharing the plan's name with the question is not enough. The third only says that
    // the material is silent.
    const struct
    {
        const char* answer;
        bool doubted;
    } cases[] = {
        {"The Premium plan costs $49 per seat per month.", false},
        {"The Premium plan includes single sign-on.", true},
        {"The material doesn't mention the premium plan's price.", true},
    };
    const QString question = "What does the premium plan cost?";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const QString reply = chat(AnswerCheckText::prompt(question, QString::fromUtf8(c.answer)),
                                   ChatSchema{"check", AnswerCheckText::schema()});
        EXPECT_EQ(AnswerCheckText::doubtsFromReply(reply), c.doubted) << qPrintable(reply);
    }
}

TEST_F(GroundedModel, SummaryItemsAndFactsComeFromTheTranscript)
{
    // The same path for every summary here: the turns become one text, the text goes into a
    // prompt, and the reply made to the schema is parsed. Parsing is part of what is tested, so a
    // reply in the wrong form shows up as missing fields.
    const QString transcript = MeetingSummarizer::format(call());
    const QString prompt = MeetingSummarizer::buildPrompt(transcript, "en");
    const QString reply =
        chat(prompt, ChatSchema{"meeting_summary", MeetingSummarizer::responseSchema()});
    const MeetingSummary summary = MeetingSummarizer::parse(reply);

    EXPECT_FALSE(summary.summary.isEmpty());
    EXPECT_TRUE(summary.summary.contains("premium plan")) << qPrintable(summary.summary);
    EXPECT_FALSE(summary.summary.contains("Thanks for having me")) << "pleasantries stay out";
    // Asserted rather than expected, because the lines below index the first item, which an empty
    // list does not have.
    ASSERT_EQ(summary.actionItems.size(), 1) << qPrintable(reply);
    EXPECT_EQ(summary.actionItems[0].text, "We will send the contract on Friday.");
    EXPECT_EQ(summary.actionItems[0].due, "Friday");
    // The promise was made as "We", and no owner may be made up for it.
    EXPECT_FALSE(summary.actionItems[0].owner);
    QStringList facts;
    for (const ExtractedFact& fact : summary.extractedFacts)
        facts << fact.text;
    EXPECT_TRUE(facts.contains("Our team has twelve people in Berlin."))
        << qPrintable(facts.join('|')) << " / " << qPrintable(summary.summary);
    // Facts must be word for word in the transcript, so even a correct paraphrase counts as
    // invented.
    for (const QString& fact : facts)
        EXPECT_TRUE(transcript.contains(fact)) << "invented: " << qPrintable(fact);

    // Deal notes come from a second request with a prompt and schema of their own, on the same
    // transcript.
    const DealNotes notes =
        DealNotesExtractor::parse(chat(DealNotesExtractor::prompt(transcript, "en"),
                                       ChatSchema{"deal_notes", DealNotesExtractor::schema()}));
    EXPECT_EQ(notes.need, "We need single sign-on for the team.");
    EXPECT_EQ(notes.nextStep, "We will send the contract on Friday.");
    // The forty nine dollars in this call are the user's price, not money the customer said they
    // have.
    EXPECT_FALSE(notes.budget) << "no amount the customer stated";
    EXPECT_TRUE(notes.competitors.isEmpty());
}

TEST_F(GroundedModel, ASpokenDemoCallBecomesATrueSummaryItemsAndDealNotes)
{
    // As the demo hears a call: a misheard greeting, the prospect's questions and statements,
    // the prospect's own promise and the user's.
    const auto turn = [](const char* speaker, const char* text) {
        TranscriptTurn t;
        t.speaker = QString::fromUtf8(speaker);
        t.text = QString::fromUtf8(text);
        return t;
    };
    const QList<TranscriptTurn> spoken = {
        turn("Them", "The low thanks for joining up all today."),
        turn("Them", "How many seats do we need? We have about forty people on the sales team."),
        turn("You", "The premium plan costs forty nine dollars per seat."),
        turn("Them", "Do you support single sign-on? Is our data encrypted?"),
        turn("You", "Yes, data is encrypted at rest and single sign-on comes with premium."),
        turn("Them", "Our finance director has to approve the purchase."),
        turn("Them", "Our budget is ten thousand dollars this year."),
        turn("Them", "We would like to start the pilot next month."),
        turn("Them", "I will follow up by email next week."),
        turn("You", "I will send the proposal on Friday."),
    };
    const QString transcript = MeetingSummarizer::format(spoken);
    const QString reply = chat(MeetingSummarizer::buildPrompt(transcript, "en"),
                               ChatSchema{"meeting_summary", MeetingSummarizer::responseSchema()});
    const MeetingSummary summary = MeetingSummarizer::parse(reply);
    EXPECT_FALSE(summary.summary.isEmpty());
    EXPECT_FALSE(summary.summary.contains("joining")) << qPrintable(summary.summary);
    // section() with 0, 0 takes the text before the first full stop, so the summary's opening
    // sentence has to be quoted from the call. "A b. C d." would give "A b". With no full stop,
    // the whole summary is compared.
    EXPECT_TRUE(transcript.contains(summary.summary.section(u'.', 0, 0)))
        << qPrintable(summary.summary);
    // Only the user's own promise is the user's next step.
    ASSERT_EQ(summary.actionItems.size(), 1) << qPrintable(reply);
    EXPECT_EQ(summary.actionItems[0].text, "I will send the proposal on Friday.");
    EXPECT_EQ(summary.actionItems[0].due, "Friday");

    const DealNotes notes =
        DealNotesExtractor::parse(chat(DealNotesExtractor::prompt(transcript, "en"),
                                       ChatSchema{"deal_notes", DealNotesExtractor::schema()}));
    ASSERT_FALSE(notes.isEmpty());
    // With no need found, the empty text makes each check below fail with its own message, where
    // reading an empty optional would be undefined.
    const QString need = notes.need.value_or("");
    // The three words come from different questions in two turns, so need has to gather them all
    // and not stop at the first.
    for (const char* said : {"seats", "single sign-on", "encrypted"})
        EXPECT_TRUE(need.contains(QLatin1String(said))) << said << ": " << qPrintable(need);
    // Here the customer does name an amount, and it is taken over as the full sentence, not
    // reduced to a number.
    EXPECT_EQ(notes.budget, "Our budget is ten thousand dollars this year.");
    EXPECT_EQ(notes.timeline, "We would like to start the pilot next month.");
    EXPECT_EQ(notes.decisionMakers,
              QStringList{"Our finance director has to approve the purchase."});
    EXPECT_EQ(notes.nextStep, "I will send the proposal on Friday.");
}

TEST_F(GroundedModel, TheSameRequestGetsTheSameReply)
{
    AnswerText::PromptInput input;
    input.question = "What is the price of the premium plan?";
    input.material = AnswerText::material(passages).text;
    const QString summaryPrompt =
        MeetingSummarizer::buildPrompt(MeetingSummarizer::format(call()), "en");
    // Tests that compare whole sentences rely on this: if replies varied from run to run, they
    // would pass or fail by chance. Both kinds of prompt are sent three times, here without a
    // schema.
    for (const QString& prompt : {AnswerText::prompt(input), summaryPrompt}) {
        const QString first = chat(prompt);
        EXPECT_EQ(chat(prompt), first);
        EXPECT_EQ(chat(prompt), first);
    }
}

TEST_F(GroundedModel, LexicalScoresCountTheWordsThatCarryMeaning)
{
    // Spoken and typed questions share few function words with a price list's lines: counted,
    // those words would keep a live question below the knowledge base's floor.
    const QString question = "How much does the premium plan cost?";
    // The lines differ only in the plan and its price, so "premium" is the one word of the
    // question that can set them apart.
    const QStringList lines = {"[Price list] The Premium plan costs $49 per seat per month.",
                               "[Price list] The Basic plan costs $19 per seat per month."};
    ModelServerClient client;
    // The question is embedded as a query and the lines as documents, as the client keeps the two
    // kinds apart.
    const QList<double> asked = test::await(client.embedding(port, question, EmbeddingKind::query));
    QList<double> cosines;
    for (const QString& line : lines) {
        const QList<double> passage =
            test::await(client.embedding(port, line, EmbeddingKind::document));
        // The loop below runs over the question's length and indexes the passage with it, so a
        // shorter passage would be read past its end.
        ASSERT_EQ(passage.size(), asked.size());
        double dot = 0;
        // A dot product equals the cosine only for vectors of length one, so the bound below takes
        // the embeddings to be normalized.
        for (qsizetype i = 0; i < asked.size(); ++i)
            dot += asked[i] * passage[i];
        cosines << dot;
    }
    // Order alone would not do, since both scores could be right in order and still too low; the
    // first line has to clear a fixed bound as well.
    EXPECT_GE(cosines[0], 0.45);
    EXPECT_GT(cosines[0], cosines[1]);

    const QList<RerankPair> ranked = test::await(client.rerank(port, question, lines));
    ASSERT_EQ(ranked.size(), 2);
    // Each pair names the line it scores, so the scores are put back under the line's index and
    // the order of the reply does not matter.
    QMap<int, double> scores;
    for (const RerankPair& pair : ranked)
        scores[pair.index] = pair.score;
    // The line that matches best gets exactly 1, and the Basic line must stay below it although it
    // shares the other words.
    EXPECT_DOUBLE_EQ(scores[0], 1.0);
    EXPECT_LT(scores[1], 1.0);
}
