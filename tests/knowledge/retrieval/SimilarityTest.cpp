/*
 * Checks the scoring that retrieval rests on. Cosine compares two vectors, with norms computed on
 * the spot or passed in. The bestPositions and topMatches functions pick the highest scores at or
 * above a minimum, with ties in list order. The passageBody function reduces a passage to the text
 * by which repeats are recognised.
 */
#include "knowledge/retrieval/Similarity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace quillmere;

namespace {
using Vector = std::vector<float>;
}

TEST(Similarity, CosineOfVectors)
{
    const Vector a{1, 2, 3};
    EXPECT_NEAR(Similarity::cosine(a, a), 1.0, 1e-6);
    EXPECT_NEAR(Similarity::cosine(a, Vector{-1, -2, -3}), -1.0, 1e-6);
    EXPECT_NEAR(Similarity::cosine(Vector{1, 0}, Vector{0, 1}), 0.0, 1e-9);
    // A passage made by another embedding model, a zero vector and two empty ones score 0.
    EXPECT_EQ(Similarity::cosine(a, Vector{1, 2}), 0.0);
    EXPECT_EQ(Similarity::cosine(a, Vector{0, 0, 0}), 0.0);
    EXPECT_EQ(Similarity::cosine(Vector{}, Vector{}), 0.0);
    EXPECT_EQ(Similarity::cosine(Vector{}, a), 0.0);
}

TEST(Similarity, KnownNormsGiveTheSameScoreBitForBit)
{
    std::mt19937 random(7); // NOLINT(bugprone-random-generator-seed): the same data every run
    std::normal_distribution<float> normal;
    Vector a(768), b(768);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = normal(random);
        b[i] = normal(random);
    }
    // Equality must be exact: a difference in the last bit could reorder near ties between code
    // that stores norms and code that computes them.
    EXPECT_EQ(Similarity::cosine(a, b),
              Similarity::cosine(a, Similarity::norm(a), b, Similarity::norm(b)));
}

TEST(Similarity, TopMatchesKeepsTiesInListOrderAndTheMinimumItself)
{
    // Unit vectors whose cosine with the question is exactly the wanted score.
    const auto at = [](float score) { return Vector{score, std::sqrt(1 - score * score)}; };
    const Vector question{1, 0};
    const QList<std::pair<QString, Vector>> items{
        {"first", at(0.5f)}, {"best", at(0.7f)}, {"second", at(0.5f)}};
    const auto vectorOf = [](const auto& item) { return std::span<const float>(item.second); };

    // Both 0.5 items reach the minimum, but only one place is left after "best", and the earlier
    // item gets it.
    const auto two = Similarity::topMatches(question, items, 2, 0.5f, vectorOf);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].second.first, "best");
    EXPECT_EQ(two[1].second.first, "first");
    EXPECT_NEAR(two[1].first, 0.5, 1e-6);

    // Two are asked for, but only 0.7 reaches 0.6, so the result is shorter than the limit.
    const auto strict = Similarity::topMatches(question, items, 2, 0.6, vectorOf);
    ASSERT_EQ(strict.size(), 1);
    EXPECT_EQ(strict[0].second.first, "best");
}

TEST(Similarity, BestPositionsEqualAStableSort)
{
    std::mt19937 random(3); // NOLINT(bugprone-random-generator-seed): the same data every run
    std::uniform_int_distribution<int> level(0, 20);
    for (int round = 0; round < 50; ++round) {
        std::vector<double> scores(300);
        for (double& s : scores)
            s = level(random) / 20.0; // many ties
        const double minimum = level(random) / 20.0;
        // The limit runs from 0 to 200 in tens, so asking for nothing is covered as well.
        const qsizetype k = level(random) * 10;

        std::vector<qsizetype> expected(scores.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](qsizetype a, qsizetype b) { return scores[a] > scores[b]; });
        // Removing low scores after the sort keeps the order of the rest; a score equal to the
        // minimum stays.
        std::erase_if(expected, [&](qsizetype i) { return scores[i] < minimum; });
        // Fewer than k may remain, and a plain resize to k would then pad the list with position
        // 0.
        expected.resize(std::min<size_t>(expected.size(), size_t(k)));

        const auto got = Similarity::bestPositions(scores, k, minimum);
        EXPECT_EQ(std::vector<qsizetype>(got.begin(), got.end()), expected);
    }
}

TEST(Similarity, PassageBody)
{
    // A label is removed only if it opens the text and is closed, and it ends at the first "]", so
    // "[A] x ] y" keeps its second bracket. With spaces in front, the bracketed words count as
    // text.
    const struct
    {
        const char* text;
        const char* body;
    } cases[] = {
        {"[Pricing > Plans] The  PRO plan\n costs\t$20.", "the pro plan costs $20."},
        {"No label  Here", "no label here"},
        {"[unclosed label Text", "[unclosed label text"},
        {"  [Not at start] Text", "[not at start] text"},
        {"[Only label]", ""},
        {"[A] x ] y", "x ] y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Similarity::passageBody(QString::fromUtf8(c.text)), QString::fromUtf8(c.body));
    }
    // Non-breaking and ideographic spaces are white space too.
    EXPECT_EQ(Similarity::passageBody(QString::fromUtf8("[L] Ärlig\u00A0\u3000Kund")),
              "ärlig kund");
    // Label, case and spacing do not make two passages different.
    EXPECT_EQ(Similarity::passageBody("[One] Same words"),
              Similarity::passageBody("[Two] SAME  words"));
}
