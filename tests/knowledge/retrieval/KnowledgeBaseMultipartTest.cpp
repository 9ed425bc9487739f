/*
 * Checks how a question with several parts gets its passages: each part is reranked separately,
 * its best passages lead the result, and the fill follows without repeats. When there is a single
 * part, or the rerank server cannot start, the base list has to come back unchanged. The tests
 * drive a knowledge base from the harness against fixture scores, so setFixture() comes before
 * make() and ingestion before the query.
 */
#include "knowledge/KnowledgeTestSupport.h"

using namespace quillmere;
using namespace quillmere::test;

namespace {

using KnowledgeBaseMultipartTest = KnowledgeBaseHarness;

// Gives the chunks one equal score of 0.5, so their order in the result comes from the list and
// not from the score.
QList<Candidate> fillOf(const QList<GroundingChunk>& chunks)
{
    QList<Candidate> fill;
    for (const GroundingChunk& chunk : chunks)
        fill.append({0.5, chunk});
    return fill;
}

QStringList sourcesOf(const QList<Candidate>& candidates)
{
    QStringList sources;
    for (const auto& [score, chunk] : candidates)
        sources.append(chunk.source);
    return sources;
}

} // namespace

// The second part's query also contains "cost", so the "-- where" entry is listed ahead of the
// "cost" entry and gives that part 0.29.
TEST_F(KnowledgeBaseMultipartTest, EachPartBringsItsBestPassagesThenTheFill)
{
    // Part one finds the price (0.9), part two finds nothing of 0.3 or more (0.29).
    setFixture(
        {{"rerank",
          QJsonObject{
              {"scores",
               QJsonArray{
                   QJsonObject{{"query", "-- where"}, {"document", ""}, {"score", 0.29}},
                   QJsonObject{{"query", "cost"}, {"document", "Pro plan costs"}, {"score", 0.9}},
                   QJsonObject{{"query", ""}, {"document", ""}, {"score", 0.1}}}}}}});
    make({});
    ingest("The Pro plan costs 20 dollars per seat per month.", "Pricing.md");
    ingest("All customer data is stored in Frankfurt.", "Security.md");
    ingest("Support answers within one business day.", "Support.md");

    // The base holds just the last chunk, Support.md. A result that starts with Pricing.md
    // therefore cannot be the base handed back.
    const QList<Candidate> base{{0.7, knowledgeBase->chunks().last()}};
    const QList<Candidate> fill = fillOf(knowledgeBase->chunks());
    const auto result = await(knowledgeBase->multipartCandidates(
        "What does the Pro plan cost and where is the data stored?", base, fill));
    // ASSERT stops the test here, because first() on an empty list is undefined.
    ASSERT_GE(result.size(), 3);
    EXPECT_EQ(result.first().chunk.source, "Pricing.md");
    EXPECT_EQ(result.first().score, 0.9);
    // Then the fill, without the passage already taken.
    EXPECT_EQ(sourcesOf(result), (QStringList{"Pricing.md", "Security.md", "Support.md"}));

    QStringList queries;
    for (const QJsonObject& body : requests("/v1/rerank")) {
        queries.append(body.value("query").toString());
        EXPECT_LE(body.value("documents").toArray().size(), 12);
    }
    // The second query repeats the first part before "--", so a later part keeps its subject. The
    // final "?" is dropped.
    EXPECT_EQ(queries, (QStringList{"What does the Pro plan cost",
                                    "What does the Pro plan cost -- where is the data stored"}));
}

TEST_F(KnowledgeBaseMultipartTest, FallsBackToTheBase)
{
    make({});
    ingest("The Pro plan costs 20 dollars per seat per month.", "Pricing.md");
    const QList<Candidate> base{{0.7, knowledgeBase->chunks().first()}};
    const QList<Candidate> fill = fillOf(knowledgeBase->chunks());

    // A question of one part.
    EXPECT_EQ(await(knowledgeBase->multipartCandidates("What does it cost?", base, fill)), base);
    // Ends the first setup by hand so that make() can start a second one in the same test.
    // GoogleTest calls TearDown() again at the end.
    TearDown();

    // The rerank server cannot start.
    make({});
    ingest("The Pro plan costs 20 dollars per seat per month.", "Pricing.md");
    rerank = server(ModelServer::rerankArgs(), true, testRoot() + "/missing.gguf");
    knowledgeBase->setRerankServer(rerank.get());
    const QList<Candidate> sameBase{{0.7, knowledgeBase->chunks().first()}};
    EXPECT_EQ(await(knowledgeBase->multipartCandidates(
                  "What does the Pro plan cost and where is the data stored?", sameBase, fill)),
              sameBase);
    // The failed start must not leave a use of the embedding server open.
    EXPECT_EQ(embed->activeUses(), 0);
}
