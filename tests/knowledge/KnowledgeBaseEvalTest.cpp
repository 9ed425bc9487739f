/*
 * Checks that the evaluation settings taken from environment variables reach a query: the fixture
 * gives every passage a fixed vector and rerank score, and the sources left in the result show
 * which limits were applied.
 */
#include "knowledge/KnowledgeTestSupport.h"

#include "knowledge/EvalSettings.h"

using namespace quillmere;
using namespace quillmere::test;

namespace {
using KnowledgeBaseEvalTest = KnowledgeBaseHarness;
} // namespace

// The evaluation settings are read once per process, so this file's only test sets them first.
TEST_F(KnowledgeBaseEvalTest, SelectionAndFloorsComeFromTheEnvironment)
{
    qputenv("QUILLMERE_EVAL_SELECTION", "0,3");
    qputenv("QUILLMERE_EVAL_RERANK_FLOOR", "0.4");
    qputenv("QUILLMERE_EVAL_RERANK_RELATIVE_FLOOR", "0.8");
    qputenv("QUILLMERE_EVAL_MULTIPART", "0");
    qputenv("QUILLMERE_EVAL_ANSWER_CHECK", "0");
    // Asserted first, because if other settings had been read already, the numbers expected below
    // would not follow.
    ASSERT_EQ(EvalSettings::selection(), (PassageSelection{0, 3}));

    QJsonArray vectorRules{
        QJsonObject{{"contains", "search_query: "}, {"vector", QJsonArray{1, 0, 0, 0}}}};
    QJsonArray scores;
    const QList<std::pair<QString, double>> passages{
        {"Alpha01", 0.9}, {"Alpha02", 0.8}, {"Alpha03", 0.7}, {"Alpha04", 0.5}, {"Alpha05", 0.3}};
    for (const auto& [word, score] : passages) {
        // All passages get the same vector, so the order of the result can come only from the
        // rerank scores.
        vectorRules.append(QJsonObject{{"contains", word}, {"vector", at(0.5)}});
        scores.append(QJsonObject{{"query", ""}, {"document", word}, {"score", score}});
    }
    setFixture({{"embedding", QJsonObject{{"rules", vectorRules}}},
                {"rerank", QJsonObject{{"scores", scores}}}});
    // A verdict-first model can leave an answer check pending, which gives the switched-off check
    // at the end its meaning.
    make({.verdictFirst = true});
    for (const auto& [word, score] : passages)
        ingest(word + " is a product of ours.", word);

    // Three passages are selected (0.9, 0.8, 0.7); the relative floor 0.8 x 0.9 drops 0.7.
    const QueryResult result = await(knowledgeBase->query(
        {.question = "Tell me about it, which is good, and what does it cost?"}));
    // The absolute floor of 0.4 would drop just Alpha05, which the limit of three has cut already.
    EXPECT_EQ(result.candidateSources, (QStringList{"Alpha01", "Alpha02"}));
    EXPECT_EQ(result.candidateScores, (QList<double>{0.9, 0.8}));
    // Multi-part questions and the answer check are off.
    EXPECT_EQ(requests("/v1/rerank").size(), 1);
    EXPECT_FALSE(result.checkPending);
    EXPECT_TRUE(result.checkQuestion.isEmpty());
}
