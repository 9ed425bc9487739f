#include "knowledge/retrieval/Retrieval.h"

#include "knowledge/retrieval/Similarity.h"

#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>

namespace quillmere::Retrieval {
namespace {

constexpr qsizetype poolDepth = 96;
constexpr double poolMinimum = 0.35;
constexpr qsizetype partDepth = 36;
constexpr qsizetype partHeadSize = 12;
constexpr qsizetype mergedDepth = 80;
// Rows scored by one thread at a time in a large scan.
constexpr qsizetype scanBlockRows = 4096;

void sortByScore(QList<Candidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
}

} // namespace

std::vector<double> scores(std::span<const float> vector, const PassageMatrix& passages)
{
    QList<std::vector<double>> result =
        scores(QList<Embedding>{Embedding(vector.begin(), vector.end())}, passages);
    return std::move(result.first());
}

QList<std::vector<double>> scores(const QList<Embedding>& vectors, const PassageMatrix& passages)
{
    const qsizetype rows = passages.rows();
    QList<std::vector<double>> result(vectors.size());
    std::vector<float> vectorNorms;
    for (qsizetype v = 0; v < vectors.size(); ++v) {
        result[v].resize(size_t(rows));
        vectorNorms.push_back(Similarity::norm(vectors[v]));
    }
    // Row by row: each passage vector is fetched once and stays in cache for every question
    // vector. Each block of rows writes its own part of the results.
    const auto scoreRows = [&](std::pair<qsizetype, qsizetype> range) {
        for (qsizetype i = range.first; i < range.second; ++i) {
            const std::span<const float> passage = passages.row(i);
            const float passageNorm = passages.norm(i);
            for (qsizetype v = 0; v < vectors.size(); ++v) {
                result[v][size_t(i)] =
                    Similarity::cosine(vectors[v], vectorNorms[size_t(v)], passage, passageNorm);
            }
        }
    };
    if (rows < 2 * scanBlockRows) {
        scoreRows({0, rows});
        return result;
    }
    // A large knowledge base is scanned by the pool's threads together; the calling thread works
    // too, so a busy pool only makes the scan as slow as a single thread.
    QList<std::pair<qsizetype, qsizetype>> blocks;
    for (qsizetype start = 0; start < rows; start += scanBlockRows)
        blocks.append({start, std::min(rows, start + scanBlockRows)});
    QtConcurrent::blockingMap(blocks, scoreRows);
    return result;
}

std::optional<std::pair<double, qsizetype>> best(const QList<std::vector<double>>& scores)
{
    std::optional<std::pair<double, qsizetype>> winner;
    for (const auto& vectorScores : scores) {
        const auto top =
            Similarity::bestPositions(vectorScores, 1, -std::numeric_limits<double>::infinity());
        if (top.isEmpty())
            continue;
        const double score = vectorScores[size_t(top.first())];
        if (!winner || score > winner->first)
            winner = std::pair{score, top.first()};
    }
    return winner;
}

QList<Candidate> pooled(const QList<std::vector<double>>& scores,
                        const QList<GroundingChunk>& chunks)
{
    QList<Candidate> all;
    for (const auto& vectorScores : scores) {
        for (qsizetype position : Similarity::bestPositions(vectorScores, poolDepth, poolMinimum))
            all.append({vectorScores[size_t(position)], chunks[position]});
    }
    sortByScore(all);
    QList<Candidate> pool;
    QSet<QString> bodies;
    for (const Candidate& candidate : std::as_const(all)) {
        if (pool.size() >= poolDepth)
            break;
        const QString body = Similarity::passageBody(candidate.chunk.text);
        if (bodies.contains(body))
            continue;
        bodies.insert(body);
        pool.append(candidate);
    }
    return pool;
}

QList<Candidate> partHead(const std::vector<double>& scores, const QList<GroundingChunk>& chunks)
{
    QList<Candidate> head;
    QSet<QString> bodies;
    for (qsizetype position : Similarity::bestPositions(scores, partDepth, 0.0)) {
        if (head.size() >= partHeadSize)
            break;
        const QString body = Similarity::passageBody(chunks[position].text);
        if (bodies.contains(body))
            continue;
        bodies.insert(body);
        head.append({scores[size_t(position)], chunks[position]});
    }
    return head;
}

QList<Candidate> merged(const QList<Candidate>& first, const QList<Candidate>& second)
{
    QList<Candidate> kept;
    QHash<QString, qsizetype> positionOfBody;
    for (const auto* ranking : {&first, &second}) {
        for (const Candidate& candidate : *ranking) {
            const QString body = Similarity::passageBody(candidate.chunk.text);
            const auto found = positionOfBody.constFind(body);
            if (found == positionOfBody.cend()) {
                positionOfBody.insert(body, kept.size());
                kept.append(candidate);
            } else if (candidate.score > kept[*found].score) {
                kept[*found] = candidate;
            }
        }
    }
    sortByScore(kept);
    if (kept.size() > mergedDepth)
        kept.resize(mergedDepth);
    return kept;
}

QList<Candidate> floored(QList<Candidate> passages, std::optional<double> floor,
                         std::optional<double> relativeFloor)
{
    const auto keepAtLeast = [&](double minimum) {
        QList<Candidate> kept;
        for (qsizetype i = 0; i < passages.size(); ++i) {
            if (i == 0 || passages[i].score >= minimum)
                kept.append(passages[i]);
        }
        passages = kept;
    };
    if (floor)
        keepAtLeast(*floor);
    if (relativeFloor && !passages.isEmpty())
        keepAtLeast(*relativeFloor * passages.first().score);
    return passages;
}

} // namespace quillmere::Retrieval
