#pragma once

#include "knowledge/Embedding.h"
#include "knowledge/documents/GroundingChunk.h"
#include "knowledge/retrieval/Candidate.h"
#include "knowledge/retrieval/PassageMatrix.h"

#include <QList>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quillmere {

// The local work of a question over the passages, kept apart from the server requests so that
// it can be measured and tested on its own. Candidate lists are best first.
namespace Retrieval {

// One question vector's best passages, best first, as (cosine, passage position). Equal scores
// keep passage order; a score that is not a number is never kept.
using Ranking = std::vector<std::pair<double, qsizetype>>;

// How many passages a ranking keeps: as many as the deepest use of it (the pool) looks at.
inline constexpr qsizetype rankingDepth = 96;

// The best `depth` passages of each vector, in the order of the vectors. Every vector is scored
// in the same pass over the passages, each passage vector read from memory once for all of them;
// only the best passages are kept, not a score per passage. Each score is Similarity::cosine of
// the vector and the passage, bit for bit.
QList<Ranking> ranked(const QList<Embedding>& vectors, const PassageMatrix& passages,
                      qsizetype depth = rankingDepth);

// The passage closest to any question vector: the earliest passage wins a tie within a vector,
// the earliest vector a tie between vectors. Absent only without passages.
std::optional<std::pair<double, qsizetype>> best(const QList<Ranking>& rankings);

// The passages of at least 0.35 for any vector, 96 per vector and 96 in all, each passage body
// once with its best score.
QList<Candidate> pooled(const QList<Ranking>& rankings, const QList<GroundingChunk>& chunks);

// The best 12 distinct passages of one part of a multi-part question, from its 36 best.
QList<Candidate> partHead(const Ranking& ranking, const QList<GroundingChunk>& chunks);

// Two rankings as one: each passage body once, a later entry replacing an earlier one only with
// a strictly higher score; at most 80.
QList<Candidate> merged(const QList<Candidate>& first, const QList<Candidate>& second);

// The first passage always stays; the others must reach the absolute floor, and then the
// fraction `relativeFloor` of the first passage's score. Order is kept.
QList<Candidate> floored(QList<Candidate> passages, std::optional<double> floor,
                         std::optional<double> relativeFloor);

} // namespace Retrieval
} // namespace quillmere
