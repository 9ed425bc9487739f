/*
 * Runs whole questions through the knowledge base: embedding, search, reranking, the floor and
 * gate that decide whether there is a match, and the generated answer. The model servers answer by
 * fixture rules, and the tests look at the requests they received as well as at the QueryResult,
 * so work that should not have happened is noticed too. Passages named Alpha01 and so on have
 * chosen vectors and rerank scores, so expected results can be worked out by hand. Tests that need
 * a second knowledge base call TearDown before the next make.
 */
#include "knowledge/KnowledgeTestSupport.h"

#include <QProcess>
#include <QTimer>

using namespace quillmere;
using namespace quillmere::test;

namespace {

using KnowledgeBaseQueryTest = KnowledgeBaseHarness;

// The pricing and security texts have no topic in common, so a question about one of them has a
// clear best document.
const QString pricing = QStringLiteral(
    "Pricing\n\nThe Pro plan costs 20 dollars per seat per month. The Basic plan is free for up "
    "to three users.");
const QString security = QStringLiteral(
    "Security\n\nAll customer data is stored in Frankfurt and encrypted at rest. Backups run "
    "every night.");

} // namespace

TEST_F(KnowledgeBaseQueryTest, AnswersFromTheDocumentThatHoldsTheAnswer)
{
    make({});
    ingest(pricing, "Pricing.md");
    ingest(security, "Security.md");

    const QueryResult result = ask("What does the Pro plan cost per seat?");
    EXPECT_NE(result.path, QueryPath::noMatch);
    EXPECT_TRUE(result.answer.contains("20 dollars per seat")) << qPrintable(result.answer);
    EXPECT_EQ(result.source, "Pricing.md");
    EXPECT_EQ(result.usedSources, QStringList{"Pricing.md"});
    ASSERT_FALSE(result.candidateSources.isEmpty());
    EXPECT_EQ(result.candidateSources.first(), "Pricing.md");
    // The two lists run in parallel: the score at an index belongs to the source at the same
    // index.
    EXPECT_EQ(result.candidateSources.size(), result.candidateScores.size());
    EXPECT_FALSE(result.checkPending);
    // Renderings and the own-language score belong to questions in another language, as in the
    // Swedish tests below; this question leaves both empty.
    EXPECT_TRUE(result.searchRenderings.isEmpty());
    EXPECT_FALSE(result.ownLanguageTopScore);

    const QStringList answerPrompts = prompts("A user asked: \"");
    // One match means that the answer was generated once, and it also ensures that there is a chat
    // request for first() to return.
    ASSERT_EQ(answerPrompts.size(), 1);
    EXPECT_TRUE(answerPrompts.first().contains("[Document 1: Pricing.md]\n- "));
    const auto chat = requests("/v1/chat/completions").first();
    // The answer is limited to 170 tokens by the request itself.
    EXPECT_EQ(chat.value("max_tokens").toInt(), 170);
}

// Covers two ways of finding nothing: no passages at all, and passages that are about something
// else. Neither is an error; both give the fixed answer and no candidates.
TEST_F(KnowledgeBaseQueryTest, QuestionsOutsideTheDocumentsFindNothing)
{
    make({});
    // An empty knowledge base: the question is embedded, then nothing passes the floor.
    QueryResult result = ask("What does the Pro plan cost?");
    // Compares the whole result with a fresh one that has just the fixed answer set, so a field
    // filled by accident is noticed as well.
    EXPECT_EQ(result, [] {
        QueryResult empty;
        empty.answer = fixedNoMatch;
        return empty;
    }());

    ingest(pricing, "Pricing.md");
    result = ask("Who won the football match in Liverpool yesterday evening?");
    EXPECT_EQ(result.path, QueryPath::noMatch);
    EXPECT_EQ(result.answer, fixedNoMatch);
    EXPECT_TRUE(result.candidateSources.isEmpty());
    // A miss costs no generation: the fixed answer is returned without an answer prompt being
    // sent.
    EXPECT_TRUE(prompts("A user asked").isEmpty());
}

namespace {

// One passage per document, each with its exact vector and rerank score: "Alpha01" ... .
struct Passage
{
    // Part of the ingested text, and the text both fixture rules look for.
    QString word;
    // Similarity of the passage to the question, produced through the passage's vector.
    double cosine;
    // Score given by the rerank server; it has no effect where the knowledge base is made without
    // reranking.
    double rerankScore;
};

// Builds the embedding and rerank rules that give each passage its numbers. Rules look for a word
// inside a text, so no passage's word may occur in the text of another passage.
QJsonObject fixtureFor(const QList<Passage>& passages)
{
    // Questions are embedded behind the prefix "search_query: " and passages behind another one,
    // so this rule gives questions, and not passages, the first unit vector.
    QJsonArray vectorRules{
        QJsonObject{{"contains", "search_query: "}, {"vector", QJsonArray{1, 0, 0, 0}}}};
    QJsonArray scores;
    for (const Passage& passage : passages) {
        vectorRules.append(QJsonObject{{"contains", passage.word}, {"vector", at(passage.cosine)}});
        scores.append(
            QJsonObject{{"query", ""}, {"document", passage.word}, {"score", passage.rerankScore}});
    }
    return {{"embedding", QJsonObject{{"rules", vectorRules}}},
            {"rerank", QJsonObject{{"scores", scores}}}};
}

} // namespace

// The table keeps two limits apart. The floor is compared with the cosine and decides what becomes
// a candidate; the gate is compared with the rerank score and decides whether the candidates are
// answered. A question stopped by the floor has 0 candidates, while one stopped by the gate still
// reports what it found.
TEST_F(KnowledgeBaseQueryTest, FloorsAndGate)
{
    const struct
    {
        const char* why;
        bool rerank;
        bool live;
        // Floor handed over with the question. Live questions without reranking ignore it: in the
        // first case 0.4 is above the given 0.2 but fails the fixed 0.45.
        std::optional<double> minConfidence;
        QList<Passage> passages;
        // Whether the path is anything other than noMatch.
        bool answered;
        // Can be 1 without an answer: in the last case the cosine 0.5 passes the floor, but the
        // rerank score 0.29 misses the gate of 0.3.
        qsizetype candidates;
    } cases[] = {
        {"live without rerank ignores the given floor",
         false,
         true,
         0.2,
         {{"Alpha01", 0.4, 0}},
         false,
         0},
        {"live without rerank: 0.5 passes 0.45, no gate",
         false,
         true,
         0.2,
         {{"Alpha01", 0.5, 0}},
         true,
         1},
        {"live with rerank uses the given floor; the gate's own value passes",
         true,
         true,
         0.2,
         {{"Alpha01", 0.4, 0.5}},
         true,
         1},
        {"a cosine equal to the floor passes", false, false, 0.5, {{"Alpha01", 0.5, 0}}, true, 1},
        {"below the floor", false, false, 0.5, {{"Alpha01", 0.45, 0}}, false, 0},
        {"asked: gate 0.3", true, false, std::nullopt, {{"Alpha01", 0.5, 0.29}}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        setFixture(fixtureFor(c.passages));
        make({.rerank = c.rerank});
        for (const Passage& passage : c.passages)
            ingest(passage.word + " is a product of ours.", passage.word);
        const QueryResult result = test::await(knowledgeBase->query(
            {.question = "Tell me about it",
             .minConfidence = c.minConfidence,
             .source = c.live ? QuestionSource::live : QuestionSource::asked}));
        EXPECT_EQ(result.path != QueryPath::noMatch, c.answered);
        EXPECT_EQ(result.candidateSources.size(), c.candidates);
        // Ends this case's knowledge base, so its passages are not searched in the next case.
        // GoogleTest calls TearDown again after the test body, so it has to cope with two calls in
        // a row.
        TearDown();
    }
}

TEST_F(KnowledgeBaseQueryTest, AGateMissCarriesTheFirstEightOfTheRanking)
{
    QList<Passage> passages;
    // The number is padded to two digits because the rules look for the word inside the text:
    // "Alpha1" would also be found in "Alpha12".
    for (int i = 1; i <= 12; ++i)
        passages.append(
            {QStringLiteral("Alpha%1").arg(i, 2, 10, QChar(u'0')), 0.5, 0.49 - i * 0.01});
    setFixture(fixtureFor(passages));
    make({});
    for (const Passage& passage : passages)
        ingest(passage.word + " is a product of ours.", passage.word);

    const QueryResult result = ask("Tell me about it", "en", true);
    EXPECT_EQ(result.path, QueryPath::noMatch);
    EXPECT_EQ(result.answer, fixedNoMatch);
    EXPECT_EQ(result.candidateSources, (QStringList{"Alpha01", "Alpha02", "Alpha03", "Alpha04",
                                                    "Alpha05", "Alpha06", "Alpha07", "Alpha08"}));
    ASSERT_EQ(result.candidateScores.size(), 8);
    EXPECT_DOUBLE_EQ(result.candidateScores.first(), 0.48);
    EXPECT_TRUE(prompts("A user asked").isEmpty());
}

TEST_F(KnowledgeBaseQueryTest, SwedishQuestionAnsweredThroughEnglishRenderings)
{
    // The reply is a numbered list whose third entry is in quotes; the renderings expected below
    // have neither the numbers nor the quotes.
    setFixture({{"chat",
                 QJsonObject{{"rules", QJsonArray{QJsonObject{
                                           {"contains", "Translate this question into English"},
                                           {"content",
                                            "1. What does the Pro plan cost per seat?\n2. How much "
                                            "is the Pro plan per seat?\n3. \"Pro plan seat "
                                            "price?\""}}}}}}});
    make({});
    ingest(pricing, "Pricing.md");
    ingest(security, "Security.md");

    const QString question = QString::fromUtf8("Vad kostar Pro-planen per användare?");
    const QueryResult result = ask(question, "sv");
    const QStringList renderings{"What does the Pro plan cost per seat?",
                                 "How much is the Pro plan per seat?", "Pro plan seat price?"};
    EXPECT_EQ(result.searchRenderings, renderings);
    // Four searches in a fixed order: the question in its own language first, then the renderings
    // in the order of the reply.
    EXPECT_EQ(embeddedQueries(), QStringList{question} + renderings);
    EXPECT_NE(result.path, QueryPath::noMatch);
    EXPECT_EQ(result.source, "Pricing.md");
    const QStringList answerPrompts = prompts("A user asked: \"");
    ASSERT_EQ(answerPrompts.size(), 1);
    // The answer prompt opens with the user's own words, and just the first rendering stands
    // beside them before the blank line.
    EXPECT_TRUE(answerPrompts.first().startsWith(
        "A user asked: \"" + question + "\"\n(In English: \"" + renderings.first() + "\")\n\n"));
    // One translation request yields all three renderings.
    EXPECT_EQ(prompts("Translate this question into English. Give up to 3 ").size(), 1);
}

TEST_F(KnowledgeBaseQueryTest, AClearOwnLanguageAnswerDoesNotWaitForRenderings)
{
    const QString swedish = QString::fromUtf8(
        "Priser\n\nPro-planen kostar tvåhundra kronor per användare och månad. Den ingår i alla "
        "avtal som tecknas under året och faktureras kvartalsvis i förskott.");
    // The translation takes 3000 ms, while the Swedish passage reranks at 0.95 against the
    // question itself. Had the query waited, the rendering would appear in searchRenderings and
    // among the embedded queries.
    setFixture(
        {{"chat", QJsonObject{{"rules", QJsonArray{QJsonObject{
                                            {"contains", "Translate this question into"},
                                            {"delayMs", 3000},
                                            {"content", "1. What does the Pro plan cost?"}}}}}},
         {"rerank", QJsonObject{{"scores", QJsonArray{QJsonObject{{"query", "Vad kostar"},
                                                                  {"document", "Pro-planen kostar"},
                                                                  {"score", 0.95}}}}}}});
    make({});
    ingest(swedish, "Priser.md");

    const QString question = QString::fromUtf8("Vad kostar Pro-planen per användare och månad?");
    const QueryResult result = ask(question, "sv");
    EXPECT_NE(result.path, QueryPath::noMatch);
    EXPECT_EQ(result.ownLanguageTopScore, 0.95);
    EXPECT_TRUE(result.searchRenderings.isEmpty());
    EXPECT_EQ(embeddedQueries(), QStringList{question});
}

TEST_F(KnowledgeBaseQueryTest, MultiPartQuestionGetsPassagesForEachPart)
{
    make({});
    ingest(pricing, "Pricing.md");
    ingest(security, "Security.md");

    const QueryResult result =
        ask("What does the Pro plan cost and where is the customer data stored?");
    QStringList rerankQueries;
    for (const QJsonObject& body : requests("/v1/rerank"))
        rerankQueries.append(body.value("query").toString());
    // The first part is searched as it stands. The second is sent behind the first, joined by " --
    // ", which carries the subject of the question along.
    EXPECT_TRUE(rerankQueries.contains("What does the Pro plan cost"));
    EXPECT_TRUE(
        rerankQueries.contains("What does the Pro plan cost -- where is the customer data stored"));
    EXPECT_TRUE(embeddedQueries().contains(
        "What does the Pro plan cost -- where is the customer data stored"));
    EXPECT_TRUE(result.candidateSources.contains("Pricing.md"));
    EXPECT_TRUE(result.candidateSources.contains("Security.md"));
    // value(0) gives an empty string when no prompt was sent, so the check below fails instead of
    // reading past the end of the list.
    const QString prompt = prompts("A user asked: \"").value(0);
    // The number before each colon is left out, so either document may come first.
    EXPECT_TRUE(prompt.contains(": Pricing.md]\n- ") && prompt.contains(": Security.md]\n- "));
}

// The spelling "Kvantify" comes from the ingested document alone. The embedding server must
// receive the corrected question and not the words as they were asked, because the search works on
// what is embedded.
TEST_F(KnowledgeBaseQueryTest, MisheardNamesAreCorrectedBeforeTheSearch)
{
    make({});
    ingest("Kvantify\n\nKvantify helps sales teams plan their quarter. Ask Kvantify support for "
           "a trial.",
           "Kvantify.md");
    ask("What does Quantify cost?");
    EXPECT_EQ(embeddedQueries(), QStringList{"What does Kvantify cost?"});
}

TEST_F(KnowledgeBaseQueryTest, VerdictFirstModelsGetTheVerdictSentenceAndACheck)
{
    make({.verdictFirst = true});
    ingest(pricing, "Pricing.md");
    const QueryResult result = ask("Is the Basic plan free for three users?");
    EXPECT_NE(result.path, QueryPath::noMatch);
    // The answer is returned before it has been checked: checkPending marks that, and
    // checkQuestion holds the question the check is about.
    EXPECT_TRUE(result.checkPending);
    EXPECT_EQ(result.checkQuestion, "Is the Basic plan free for three users?");
    EXPECT_TRUE(prompts("A user asked").value(0).contains(" This is a yes/no question: begin"));
}

// Separates failures that end a query from one that does not. A server that cannot start and an
// error status for the answer both throw, whereas an unusable rerank reply just costs the ranking.
TEST_F(KnowledgeBaseQueryTest, ServerFailures)
{
    // The embedding server cannot start: the query fails with the start error.
    make({.embedMissing = true});
    EXPECT_THROW(ask("What does the Pro plan cost?"), ModelServer::RuntimeError);
    TearDown();

    // A rerank reply with too few scores: no ranking, so the cosine scores stand.
    setFixture(fixtureFor({{"Alpha01", 0.5, 0.9}, {"Alpha02", 0.6, 0.8}}));
    make({});
    ingest("Alpha01 is a product of ours.", "Alpha01");
    ingest("Alpha02 is a product of ours.", "Alpha02");
    QJsonObject fixture = fixtureFor({{"Alpha01", 0.5, 0.9}, {"Alpha02", 0.6, 0.8}});
    // Replaces the rerank part alone, so the vectors stay as they were. The reply scores index 0
    // and leaves out the second candidate.
    fixture["rerank"] = QJsonObject{
        {"rules",
         QJsonArray{QJsonObject{{"body", R"({"results":[{"index":0,"relevance_score":0.9}]})"}}}}};
    setFixture(fixture);
    QueryResult result = ask("Tell me about it");
    EXPECT_NE(result.path, QueryPath::noMatch);
    ASSERT_EQ(result.candidateScores.size(), 2);
    // Had the partial ranking been used, a score of 0.9 would show up. Instead the order follows
    // the cosines, 0.6 for Alpha02 and then 0.5 for Alpha01, with a tolerance because they are
    // computed from vectors.
    EXPECT_NEAR(result.candidateScores[0], 0.6, 1e-6);
    EXPECT_NEAR(result.candidateScores[1], 0.5, 1e-6);

    // An error page instead of an answer fails the query; the next question works again.
    fixture["rerank"] = fixtureFor({{"Alpha01", 0.5, 0.9}, {"Alpha02", 0.6, 0.8}})["rerank"];
    fixture["chat"] = QJsonObject{
        {"rules", QJsonArray{QJsonObject{{"contains", "A user asked"},
                                         {"status", 500},
                                         {"body", "<html><body>Internal error</body></html>"}}}}};
    setFixture(fixture);
    // Caught by hand, because the context and the status of the error are checked too.
    try {
        ask("Tell me about it");
        ADD_FAILURE() << "no error";
    } catch (const KBError& error) {
        EXPECT_EQ(error.context(), "generate");
        EXPECT_EQ(error.status(), 500);
    }
    // Removing the chat rule lets the answer through again; the knowledge base is the same one
    // that has just failed.
    fixture.remove("chat");
    setFixture(fixture);
    result = ask("Tell me about it");
    EXPECT_NE(result.path, QueryPath::noMatch);
}

namespace {

// Makes candidates without an ingest. Each has a random document id and a numbered text, by which
// the tests tell them apart; the last field of the chunk stays empty.
QList<Candidate> candidates(int count, double score = 0.5)
{
    QList<Candidate> list;
    for (int i = 0; i < count; ++i) {
        list.append(
            {score, GroundingChunk{QUuid::createUuid(),
                                   QStringLiteral("Doc"),
                                   QStringLiteral("[Doc] passage number %1 about pricing").arg(i),
                                   {}}});
    }
    return list;
}

} // namespace

TEST_F(KnowledgeBaseQueryTest, RerankingSendsOnlyTheHeadAndOnlyWhatIsUnknown)
{
    make({.rerank = false});
    // Without reranking the result is empty, not an unsorted list, so a caller can tell that no
    // ranking was made.
    EXPECT_FALSE(test::await(knowledgeBase->rerankedIfAvailable("pricing", candidates(3), {})));
    TearDown();

    make({});
    // No candidates give the same empty result, and no request is sent for them.
    EXPECT_FALSE(test::await(knowledgeBase->rerankedIfAvailable("pricing", {}, {})));
    EXPECT_TRUE(requests("/v1/rerank").isEmpty());

    // Known scores for the whole head: sorted by them, and the server is never started.
    QList<Candidate> known = candidates(3);
    known[0].score = 0.2;
    known[1].score = 0.9;
    known[2].score = 0.5;
    // The two lists are built separately and have different random ids, so a known score finds its
    // candidate by the text. The candidates come in with 0.0 and must leave with the known 0.2,
    // 0.9 and 0.5, which puts number 1 first.
    const auto fromKnown =
        test::await(knowledgeBase->rerankedIfAvailable("pricing", candidates(3, 0.0), known));
    ASSERT_TRUE(fromKnown);
    EXPECT_EQ(fromKnown->first().chunk.text, known[1].chunk.text);
    EXPECT_EQ(fromKnown->first().score, 0.9);
    EXPECT_EQ(rerank->server()->process(), nullptr);

    // 55 candidates: the first 40 are scored, the known one is not sent again.
    QList<Candidate> many = candidates(55);
    // Of the 40 candidates in the head one is known, so 39 documents are sent. Its score of 1.5
    // puts it first, which shows that known and new scores are sorted together.
    const auto ranked = test::await(knowledgeBase->rerankedIfAvailable(
        "passage number 7", many, QList<Candidate>{{1.5, many[3].chunk}}));
    ASSERT_TRUE(ranked);
    EXPECT_EQ(ranked->size(), 40);
    EXPECT_EQ(ranked->first().chunk.text, many[3].chunk.text);
    const auto sent = requests("/v1/rerank");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value("documents").toArray().size(), 39);
    EXPECT_EQ(sent.first().value("query").toString(), "passage number 7");

    // Too few, repeated and malformed results: no ranking at all.
    for (const char* body :
         {R"({"results":[{"index":0,"relevance_score":0.9}]})",
          R"({"results":[{"index":0,"relevance_score":0.9},{"index":0,"relevance_score":0.8}]})",
          R"({"error":"busy"})", "<html>502</html>"}) {
        // For two candidates each body leaves index 1 without a score: the first omits it, the
        // second gives index 0 twice, the third has no results and the fourth is not JSON.
        SCOPED_TRACE(body);
        setFixture({{"rerank", QJsonObject{{"rules", QJsonArray{QJsonObject{{"body", body}}}}}}});
        EXPECT_FALSE(test::await(knowledgeBase->rerankedIfAvailable("pricing", candidates(2), {})));
    }
}

TEST_F(KnowledgeBaseQueryTest, PoolTakesEachPassageOnceWithItsBestScore)
{
    setFixture(
        {{"embedding",
          QJsonObject{{"rules", QJsonArray{QJsonObject{{"contains", "Alpha"},
                                                       {"vector", QJsonArray{1, 1, 1, 1}}},
                                           QJsonObject{{"contains", "Beta"},
                                                       {"vector", QJsonArray{1, 0, 0, 0}}}}}}}});
    make({});
    ingest("Alpha is here.", "One");
    ingest("Alpha is here.", "Two"); // the same body under another label
    ingest("Beta is there.", "Three");
    // The vector of four ones has length 2, so scaled to length 1 it scores 0.5 against both
    // queries. Beta scores 1 against the first query and 0 against the second, and the better one
    // counts.
    const auto pool = knowledgeBase->pooled({{1, 0, 0, 0}, {0, 1, 0, 0}});
    ASSERT_EQ(pool.size(), 2);
    EXPECT_EQ(pool[0].score, 1.0);
    EXPECT_TRUE(pool[0].chunk.text.contains("Beta"));
    EXPECT_EQ(pool[1].score, 0.5);
    // Of two equal bodies the one ingested first stays in the pool.
    EXPECT_EQ(pool[1].chunk.source, "One");
}

TEST_F(KnowledgeBaseQueryTest, BadQuestionEmbeddingsAndADyingServerLeaveItUsable)
{
    QJsonObject fixture = fixtureFor({{"Alpha01", 0.5, 0.9}});
    make({});
    setFixture(fixture);
    ingest("Alpha01 is a product of ours.", "Alpha01");

    // An error page for the question's embedding fails the query with the server's answer.
    QJsonObject broken = fixture;
    // toObject and toArray give copies, so the changed rules have to be written back level by
    // level. The object called fixture keeps the working rules for later.
    QJsonObject embedding = broken["embedding"].toObject();
    QJsonArray rules = embedding["rules"].toArray();
    // Goes in front because the fixture already has a rule for the same prefix, which gives a
    // usable vector.
    rules.prepend(QJsonObject{{"contains", "search_query: "},
                              {"status", 500},
                              {"body", "<html><body>Internal error</body></html>"}});
    embedding["rules"] = rules;
    broken["embedding"] = embedding;
    setFixture(broken);
    try {
        ask("Tell me about it");
        ADD_FAILURE() << "no error";
    } catch (const KBError& error) {
        EXPECT_EQ(error.context(), "embed");
        EXPECT_EQ(error.status(), 500);
    }
    // The failed query has to give back its use of the server, or the server would go on counting
    // as busy.
    EXPECT_EQ(embed->activeUses(), 0);

    // The answer server dies while it writes the answer: the query fails, the next one restarts it.
    fixture["chat"] = QJsonObject{
        {"rules", QJsonArray{QJsonObject{{"contains", "A user asked"}, {"delayMs", 3000}}}}};
    setFixture(fixture);
    // Both servers run already, so the answer is being written when the kill comes.
    for (OnDemandModelServer* server : {gen.get(), rerank.get()})
        await(server->acquire());
    // The answer is delayed by 3000 ms and the kill comes after 1000 ms, so it falls into the wait
    // for the reply. The process pointer is null while no process exists, hence the test.
    QTimer::singleShot(1000, [&] {
        if (QProcess* process = gen->server()->process())
            process->kill();
    });
    // The type of the error is left open; what counts is that the query ends and gives back its
    // use of the server.
    EXPECT_ANY_THROW(ask("Tell me about it"));
    EXPECT_EQ(gen->activeUses(), 0);
    fixture.remove("chat");
    setFixture(fixture);
    EXPECT_NE(ask("Tell me about it").path, QueryPath::noMatch);
}
