/*
 * Checks the path from embeddings to a short list of candidate passages. A PassageMatrix holds the
 * passage vectors, and ranked scores them against the question vectors, giving one ranking of
 * score and passage position per vector. The best, pooled and partHead steps read those rankings,
 * while merged and floored work on the candidates that result. Helpers build rankings straight
 * from hand-written scores, so the later steps are tested without embeddings, and a plain
 * one-by-one scan serves as the reference for the fast one.
 */
#include "knowledge/retrieval/Retrieval.h"

#include "knowledge/retrieval/Similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

using namespace quillmere;

namespace {

// The id is derived from the document name, so passages given the same name belong to the same
// document. The vector may stay empty where a test supplies its scores directly.
GroundingChunk passage(const QString& text, const QString& document = QStringLiteral("A"),
                       Embedding vec = {})
{
    return {QUuid::createUuidV5(QUuid(), document), document, text, std::move(vec)};
}

QStringList textsOf(const QList<Candidate>& candidates)
{
    QStringList texts;
    for (const auto& [score, chunk] : candidates)
        texts.append(chunk.text);
    return texts;
}

// Every passage in order of score, ties in passage order, NaN left out; at most `depth`.
Retrieval::Ranking rankingOf(const std::vector<double>& scores, qsizetype depth = -1)
{
    Retrieval::Ranking ranking;
    for (size_t i = 0; i < scores.size(); ++i) {
        // NaN has to go before the sort: it compares false with everything, which breaks the
        // ordering std::stable_sort relies on.
        if (!std::isnan(scores[i]))
            ranking.push_back({scores[i], qsizetype(i)});
    }
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // A negative depth means no limit. std::cmp_greater compares the unsigned size with the signed
    // depth without converting either.
    if (depth >= 0 && std::cmp_greater(ranking.size(), depth))
        ranking.resize(size_t(depth));
    return ranking;
}

// The outer list has one entry per question vector; the inner position is the passage.
QList<Retrieval::Ranking> rankingsOf(const QList<std::vector<double>>& scores)
{
    QList<Retrieval::Ranking> rankings;
    for (const auto& vectorScores : scores)
        rankings.append(rankingOf(vectorScores));
    return rankings;
}

QList<double> scoresOf(const QList<Candidate>& candidates)
{
    QList<double> scores;
    for (const auto& candidate : candidates)
        scores.append(candidate.score);
    return scores;
}

// A passage's cosine with each vector, one at a time, then every passage in order of score,
// ties in passage order: what the one-pass scan must reproduce exactly.
Retrieval::Ranking naiveRanking(const Embedding& vector, const QList<GroundingChunk>& chunks,
                                qsizetype depth)
{
    std::vector<double> scores;
    for (const GroundingChunk& chunk : chunks)
        scores.push_back(Similarity::cosine(vector, chunk.vec));
    return rankingOf(scores, depth);
}

} // namespace

TEST(Retrieval, OnePassRankingsEqualANaiveScanBitForBit)
{
    std::mt19937 random(11); // NOLINT(bugprone-random-generator-seed): the same data every run
    std::normal_distribution<float> normal;
    const auto randomVector = [&](size_t length) {
        Embedding vector(length);
        for (float& x : vector)
            x = normal(random);
        return vector;
    };
    // Five vectors (more than one scan batch), one of another length and an empty one. Rows of
    // the wrong length, empty or zero rows score 0; repeated rows tie with each other; a row
    // holding NaN is never ranked. Over 8,192 rows the scan is split among threads.
    QList<Embedding> vectors;
    // Together with the two added below this makes seven vectors: five of length 13, one of length
    // 7 and one empty.
    for (int v = 0; v < 5; ++v)
        vectors.append(randomVector(13));
    vectors.append(randomVector(7));
    vectors.append(Embedding{});
    // 40 rows stay below the point where the scan is split, 9,000 go past it, so both ways are
    // compared with the naive scan.
    for (qsizetype rows : {qsizetype(40), qsizetype(9000)}) {
        SCOPED_TRACE(rows);
        QList<GroundingChunk> chunks;
        for (qsizetype i = 0; i < rows; ++i) {
            Embedding vec;
            switch (i % 11) {
            case 3:
                // These rows score 0 against the vectors of length 13 but have a real cosine with
                // the one of length 7.
                vec = randomVector(7);
                break;
            case 5:
                vec = {};
                break;
            case 6:
                vec = Embedding(13, 0.0f);
                break;
            case 8:
                // Row 8 repeats row 4, which gives an exact tie. Row 19 repeats row 9, so a NaN
                // row is repeated too.
                vec = chunks[i / 2].vec;
                break;
            case 9:
                vec = randomVector(13);
                // One NaN is enough to make the dot product, and so the cosine, NaN.
                vec[2] = std::numeric_limits<float>::quiet_NaN();
                break;
            default:
                vec = randomVector(13);
                break;
            }
            chunks.append(passage(QString::number(i), "A", std::move(vec)));
        }
        const PassageMatrix passages(chunks);
        // A depth of 1 keeps only the winner, while a depth of all rows also compares the long
        // tail of zero scores, where only passage order decides.
        for (qsizetype depth : {qsizetype(1), Retrieval::rankingDepth, rows}) {
            SCOPED_TRACE(depth);
            const auto together = Retrieval::ranked(vectors, passages, depth);
            ASSERT_EQ(together.size(), vectors.size());
            for (qsizetype v = 0; v < vectors.size(); ++v) {
                SCOPED_TRACE(v);
                EXPECT_EQ(together[v], naiveRanking(vectors[v], chunks, depth));
                // Scanning a vector alone must give the same bits as scanning it with others, so
                // the batch it falls in cannot change its ranking.
                EXPECT_EQ(Retrieval::ranked({vectors[v]}, passages, depth).first(), together[v]);
            }
        }
    }
    // No vectors give no rankings, but one vector over no passages still gives one ranking, an
    // empty one. Callers can thus index the result by vector.
    EXPECT_TRUE(Retrieval::ranked({}, PassageMatrix()).isEmpty());
    EXPECT_TRUE(Retrieval::ranked({{1, 0}}, PassageMatrix()).first().empty());
}

TEST(Retrieval, RankedScoresAreCosines)
{
    const QList<GroundingChunk> chunks{
        passage("a", "A", {1, 1, 1, 1}), passage("b", "A", {1, 0, 0, 0}),
        passage("other model", "A", {1, 0}), passage("zero", "A", {0, 0, 0, 0})};
    // Passage a scores 1 / (2 x 1) = 0.5, since its norm is 2. The passage of another length and
    // the zero one both score 0 and stay in passage order.
    const auto ranking = Retrieval::ranked({{1, 0, 0, 0}}, PassageMatrix(chunks)).first();
    EXPECT_EQ(ranking, (Retrieval::Ranking{{1.0, 1}, {0.5, 0}, {0.0, 2}, {0.0, 3}}));
}

TEST(Retrieval, BestPrefersEarliestPassageThenEarliestVector)
{
    EXPECT_FALSE(Retrieval::best({}));
    // Vectors that ranked nothing leave no best, just as having no vectors does.
    EXPECT_FALSE(Retrieval::best(rankingsOf({{}, {}})));
    const auto best =
        Retrieval::best(rankingsOf({{0.4, 0.7, 0.7}, {0.7, 0.1, 0.2}, {0.69, 0.9, 0.1}}));
    ASSERT_TRUE(best);
    EXPECT_EQ(best->first, 0.9);
    EXPECT_EQ(best->second, 1);
    // Vector 0 reaches 0.7 at passages 1 and 2, vector 1 at passage 0. The earlier vector wins the
    // tie, and within it the earlier passage, so the answer is 1 and not 0.
    const auto tie = Retrieval::best(rankingsOf({{0.4, 0.7, 0.7}, {0.7, 0.1, 0.2}}));
    EXPECT_EQ(tie->second, 1); // the first vector's first 0.7
}

TEST(Retrieval, PoolMergesVectorsByPassageBody)
{
    const QList<GroundingChunk> chunks{passage("[Pricing] Pro costs $20."),
                                       passage("[Limits] Exactly at the minimum."),
                                       passage("[Limits] Just below the minimum."),
                                       passage("[One] Same  words"),
                                       passage("[Two] SAME words", "B"),
                                       passage("Not found at all.")};
    const QList<std::vector<double>> scores{{0.62, 0.35, 0.3499, 0.5, 0.4, 0.1},
                                            {0.71, 0.2, 0.2, 0.1, 0.45, 0.3}};
    // Each passage takes its best score over the vectors: the first gets 0.71 from the second
    // vector. The minimum of 0.35 is itself accepted, 0.3499 is not. "Same  words" and "SAME
    // words" have one body once label, case and spacing are ignored, so only the better, 0.5
    // against 0.45, stays.
    const auto pool = Retrieval::pooled(rankingsOf(scores), chunks);
    EXPECT_EQ(textsOf(pool), (QStringList{"[Pricing] Pro costs $20.", "[One] Same  words",
                                          "[Limits] Exactly at the minimum."}));
    EXPECT_EQ(scoresOf(pool), (QList<double>{0.71, 0.5, 0.35}));

    // 96 per vector and 96 in all.
    QList<GroundingChunk> many;
    std::vector<double> first, second;
    for (int i = 0; i < 150; ++i) {
        many.append(passage(QStringLiteral("passage %1").arg(i)));
        first.push_back(0.9 - i * 0.001);
        // The second vector lifts passages 100 to 149 to 0.95, above anything the first vector
        // gives.
        second.push_back(i >= 100 ? 0.95 : 0.0);
    }
    EXPECT_EQ(Retrieval::pooled(rankingsOf({first}), many).size(), 96);
    // The 50 passages at 0.95 come first, so position 50 holds passage 0 with its 0.9 from the
    // first vector. That leaves 46 of the 96 places for the first vector's best.
    const auto both = Retrieval::pooled(rankingsOf({first, second}), many);
    EXPECT_EQ(both.size(), 96);
    EXPECT_EQ(both.first().chunk.text, "passage 100");
    EXPECT_EQ(both[50].chunk.text, "passage 0");
}

TEST(Retrieval, PartHeadTakesTwelveDistinctPassages)
{
    QList<GroundingChunk> chunks;
    std::vector<double> scores;
    for (int i = 0; i < 40; ++i) {
        // Halving i gives neighbours the same body under different labels: L0 and L1 are both
        // "passage 0".
        chunks.append(passage(QStringLiteral("[L%1] passage %2").arg(i).arg(i / 2)));
        scores.push_back(i == 39 ? -0.5 : 1.0 - i * 0.01);
    }
    // The better of each pair comes first and is kept, so twelve bodies are found within the best
    // 24 passages and the last one is L22, passage 11.
    const auto head = Retrieval::partHead(rankingOf(scores), chunks);
    ASSERT_EQ(head.size(), 12);
    EXPECT_EQ(head[0].chunk.text, "[L0] passage 0");
    EXPECT_EQ(head[1].chunk.text, "[L2] passage 1");
    EXPECT_EQ(head[11].chunk.text, "[L22] passage 11");
    // Only the best 36 are looked at, and nothing below 0.
    EXPECT_EQ(Retrieval::partHead(rankingOf({-0.1, 0.2}), chunks.mid(0, 2)).size(), 1);
}

TEST(Retrieval, MergedKeepsTheBetterScoreOfEachBody)
{
    const QList<Candidate> question{
        {0.9, passage("[A] alpha")}, {0.6, passage("[A] beta")}, {0.5, passage("[A] gamma")}};
    const QList<Candidate> rendering{
        {0.95, passage("[B] BETA")}, {0.5, passage("[B] gamma")}, {0.7, passage("[B] delta")}};
    // Beta takes the rendering's 0.95 along with its text. Gamma ties at 0.5, and there the
    // passage from the first list stays.
    const auto merged = Retrieval::merged(question, rendering);
    EXPECT_EQ(textsOf(merged), (QStringList{"[B] BETA", "[A] alpha", "[B] delta", "[A] gamma"}));
    EXPECT_EQ(scoresOf(merged), (QList<double>{0.95, 0.9, 0.7, 0.5}));

    QList<Candidate> long1, long2;
    for (int i = 0; i < 50; ++i) {
        long1.append({0.5, passage(QStringLiteral("q%1").arg(i))});
        long2.append({0.4, passage(QStringLiteral("r%1").arg(i))});
    }
    // 100 different bodies go in; the merged list stops at 80.
    EXPECT_EQ(Retrieval::merged(long1, long2).size(), 80);
}

TEST(Retrieval, Floors)
{
    const auto candidates = [](QList<double> scores) {
        QList<Candidate> list;
        for (double score : scores)
            list.append({score, passage(QString::number(score))});
        return list;
    };
    // The relative floor is a share of the top score: 0.5 x 0.9 = 0.45 keeps 0.5 and drops 0.4.
    // The first candidate stays even below the absolute floor, and a score equal to the floor is
    // kept. With both floors, 0.3 removes 0.1, then 0.5 x 0.8 = 0.4 removes 0.35.
    const struct
    {
        const char* why;
        QList<double> scores;
        std::optional<double> floor;
        std::optional<double> relative;
        QList<double> kept;
    } cases[] = {
        {"no floors", {0.9, 0.5, 0.4}, {}, {}, {0.9, 0.5, 0.4}},
        {"relative", {0.9, 0.5, 0.4}, {}, 0.5, {0.9, 0.5}},
        {"absolute", {0.9, 0.5, 0.4}, 0.95, {}, {0.9}},
        {"first always stays", {0.1, 0.3, 0.2}, 0.2, {}, {0.1, 0.3, 0.2}},
        {"absolute, then relative", {0.8, 0.1, 0.5, 0.35}, 0.3, 0.5, {0.8, 0.5}},
        {"order kept", {0.3, 0.9, 0.1, 0.8}, 0.5, {}, {0.3, 0.9, 0.8}},
        {"empty", {}, 0.5, 0.5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(scoresOf(Retrieval::floored(candidates(c.scores), c.floor, c.relative)), c.kept);
    }
}

// Rows of any length, appended one by one or built from the passages, hold the same values.
TEST(Retrieval, PassageMatrixKeepsEachRowAndItsNorm)
{
    const QList<GroundingChunk> chunks{passage("a", "A", {3, 4}), passage("b", "A", {}),
                                       passage("c", "A", {1, 2, 2})};
    PassageMatrix appended;
    for (const GroundingChunk& chunk : chunks)
        appended.append(chunk.vec);
    const PassageMatrix built(chunks);
    const PassageMatrix* const both[] = {&appended, &built};
    for (const PassageMatrix* matrix : both) {
        ASSERT_EQ(matrix->rows(), 3);
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const auto row = matrix->row(i);
            EXPECT_EQ(Embedding(row.begin(), row.end()), chunks[i].vec);
        }
        // Lengths 3, 4 and 1, 2, 2 have the whole norms 5 and 3, so exact comparison works. An
        // empty row has norm 0.
        EXPECT_EQ(matrix->norm(0), 5.0f);
        EXPECT_EQ(matrix->norm(1), 0.0f);
        EXPECT_EQ(matrix->norm(2), 3.0f);
    }
    appended.clear();
    EXPECT_EQ(appended.rows(), 0);
    // After clear the numbering starts at 0 again, and the old norm of 5 must not show through.
    appended.append(chunks[2].vec);
    EXPECT_EQ(appended.norm(0), 3.0f);
}

// A large matrix grows without moving what it holds: no append copies the rows stored before.
TEST(Retrieval, PassageMatrixNeverMovesStoredRows)
{
    const Embedding first{1, 2, 3};
    PassageMatrix matrix;
    matrix.append(first);
    // The address is kept to show later that growth left this row where it was.
    const float* const stored = matrix.row(0).data();
    const Embedding wide(768, 0.5f);
    // Enough rows of 768 floats to fill about three blocks, which forces new blocks to be added.
    const qsizetype count = qsizetype(3 * PassageMatrix::blockFloats / wide.size());
    for (qsizetype i = 0; i < count; ++i)
        matrix.append(wide);
    const Embedding longer(PassageMatrix::blockFloats + 5, 1.0f); // longer than a block
    matrix.append(longer);

    EXPECT_EQ(matrix.row(0).data(), stored);
    ASSERT_EQ(matrix.rows(), count + 2);
    const auto row0 = matrix.row(0);
    EXPECT_EQ(Embedding(row0.begin(), row0.end()), first);
    // The first, a middle and the last wide row; row 0 is the short one and row count + 1 the long
    // one.
    for (const qsizetype i : {qsizetype(1), count / 2, count}) {
        const auto row = matrix.row(i);
        EXPECT_EQ(Embedding(row.begin(), row.end()), wide) << i;
    }
    const auto last = matrix.row(count + 1);
    EXPECT_EQ(Embedding(last.begin(), last.end()), longer);
    // A row of n ones has norm sqrt(n); the comparison allows for float rounding over so many
    // terms.
    EXPECT_FLOAT_EQ(matrix.norm(count + 1), std::sqrt(float(longer.size())));
}
