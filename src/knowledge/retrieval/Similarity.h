#pragma once

#include <QList>
#include <QString>

#include <span>
#include <utility>
#include <vector>

namespace quillmere::Similarity {

// The dot products of `row` with each of `V` vectors of the same length `n`, reading the row once;
// built for V from 1 to 4. Each product is summed in eight interleaved partial sums added in one
// fixed order at the end: independent sums keep the SIMD units busy instead of waiting on one
// running total, and as dot() sums the same way, a passage scores the same bit for bit whether
// it is scored against one question vector or several.
template <int V>
void dots(const float* row, const float* const* vectors, qsizetype n, float* out) noexcept;

// Vectorised reductions over contiguous floats; the hot loop of every passage scan.
float dot(const float* a, const float* b, qsizetype n) noexcept;
float sumOfSquares(const float* a, qsizetype n) noexcept;
float norm(std::span<const float> vector) noexcept;

// Cosine similarity in 32-bit floats, widened: 0 when the lengths differ or both are empty.
double cosine(std::span<const float> a, std::span<const float> b) noexcept;
// The same value with both norms already known (as norm() gives them), so a scan over many
// passages reads each passage vector once.
double cosine(std::span<const float> a, float normA, std::span<const float> b,
              float normB) noexcept;

// Positions of at most k scores of at least minScore, best first; equal scores keep list order
// (what a stable sort would give), found with a partial sort.
QList<qsizetype> bestPositions(std::span<const double> scores, qsizetype k, double minScore);

// The best matches of one vector among items, best first, as (score, item).
template <typename Item, typename VectorOf>
QList<std::pair<double, Item>> topMatches(std::span<const float> vector, const QList<Item>& items,
                                          qsizetype k, double minScore, VectorOf vectorOf)
{
    std::vector<double> scores;
    scores.reserve(items.size());
    for (const Item& item : items)
        scores.push_back(cosine(vector, vectorOf(item)));
    QList<std::pair<double, Item>> matches;
    for (qsizetype position : bestPositions(scores, k, minScore))
        matches.append({scores[position], items[position]});
    return matches;
}

// The key under which two passages count as the same: label dropped, lower-cased, white space
// collapsed to single blanks.
QString passageBody(const QString& text);

// The passage text after its "[...]" label, untrimmed; the whole text when it has none.
QString withoutLabel(const QString& text);

} // namespace quillmere::Similarity
