#include "knowledge/retrieval/Retrieval.h"

#include "knowledge/retrieval/Similarity.h"

#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <utility>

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

using Scored = std::pair<double, qsizetype>;

// Higher score first, then the earlier passage. A strict order: the best k are the same passages
// in the same order however the rows were split among threads.
bool better(const Scored& a, const Scored& b)
{
    return a.first > b.first || (a.first == b.first && a.second < b.second);
}

// The best scores offered so far, at most `depth` of them, the worst kept one on top of the heap.
struct BestScores
{
    qsizetype depth = 0;
    std::vector<Scored> heap;

    void offer(double score, qsizetype position)
    {
        if (std::isnan(score) || depth <= 0)
            return;
        const Scored entry{score, position};
        if (std::cmp_less(heap.size(), depth)) {
            heap.push_back(entry);
            std::push_heap(heap.begin(), heap.end(), better);
        } else if (better(entry, heap.front())) {
            std::pop_heap(heap.begin(), heap.end(), better);
            heap.back() = entry;
            std::push_heap(heap.begin(), heap.end(), better);
        }
    }
};

// Up to four question vectors of one length, scored together against each row.
struct VectorBatch
{
    int count = 0;
    const float* data[4] = {};
    float norm[4] = {};
    qsizetype index[4] = {};
};

struct VectorsOfLength
{
    size_t length = 0;
    std::vector<VectorBatch> batches;
};

// A run of rows scanned by one thread, with the best scores it saw per vector.
struct ScanBlock
{
    qsizetype begin = 0;
    qsizetype end = 0;
    std::vector<BestScores> best;
};

void scanRows(ScanBlock& block, const PassageMatrix& passages,
              const std::vector<VectorsOfLength>& groups, qsizetype vectorCount)
{
    std::vector<double> score(size_t(vectorCount), 0.0);
    for (qsizetype i = block.begin; i < block.end; ++i) {
        const std::span<const float> row = passages.row(i);
        const float rowNorm = passages.norm(i);
        // A vector of another length scores 0, as Similarity::cosine has it.
        std::fill(score.begin(), score.end(), 0.0);
        for (const VectorsOfLength& group : groups) {
            if (group.length != row.size())
                continue;
            for (const VectorBatch& batch : group.batches) {
                float products[4];
                const qsizetype n = qsizetype(row.size());
                switch (batch.count) {
                case 4:
                    Similarity::dots<4>(row.data(), batch.data, n, products);
                    break;
                case 3:
                    Similarity::dots<3>(row.data(), batch.data, n, products);
                    break;
                case 2:
                    Similarity::dots<2>(row.data(), batch.data, n, products);
                    break;
                default:
                    Similarity::dots<1>(row.data(), batch.data, n, products);
                    break;
                }
                for (int k = 0; k < batch.count; ++k) {
                    score[size_t(batch.index[k])] =
                        double(products[k] / (batch.norm[k] * rowNorm + 1e-9f));
                }
            }
        }
        for (qsizetype v = 0; v < vectorCount; ++v)
            block.best[size_t(v)].offer(score[size_t(v)], i);
    }
}

} // namespace

QList<Ranking> ranked(const QList<Embedding>& vectors, const PassageMatrix& passages,
                      qsizetype depth)
{
    const qsizetype rows = passages.rows();
    std::vector<VectorsOfLength> groups;
    for (qsizetype v = 0; v < vectors.size(); ++v) {
        const Embedding& vector = vectors[v];
        if (vector.empty())
            continue;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const VectorsOfLength& g) {
            return g.length == vector.size();
        });
        if (group == groups.end())
            group = groups.insert(groups.end(), VectorsOfLength{vector.size(), {}});
        if (group->batches.empty() || group->batches.back().count == 4)
            group->batches.emplace_back();
        VectorBatch& batch = group->batches.back();
        batch.data[batch.count] = vector.data();
        batch.norm[batch.count] = Similarity::norm(vector);
        batch.index[batch.count] = v;
        ++batch.count;
    }

    const auto blockFor = [&](qsizetype begin, qsizetype end) {
        ScanBlock block{begin, end, {}};
        block.best.assign(size_t(vectors.size()), BestScores{depth, {}});
        return block;
    };
    QList<ScanBlock> blocks;
    if (rows < 2 * scanBlockRows) {
        blocks.append(blockFor(0, rows));
        scanRows(blocks.first(), passages, groups, vectors.size());
    } else {
        // A large knowledge base is scanned by the pool's threads together; the calling thread
        // works too, so a busy pool only makes the scan as slow as a single thread.
        for (qsizetype begin = 0; begin < rows; begin += scanBlockRows)
            blocks.append(blockFor(begin, std::min(rows, begin + scanBlockRows)));
        QtConcurrent::blockingMap(
            blocks, [&](ScanBlock& block) { scanRows(block, passages, groups, vectors.size()); });
    }

    QList<Ranking> result(vectors.size());
    for (qsizetype v = 0; v < vectors.size(); ++v) {
        Ranking& ranking = result[v];
        for (const ScanBlock& block : std::as_const(blocks)) {
            const std::vector<Scored>& kept = block.best[size_t(v)].heap;
            ranking.insert(ranking.end(), kept.begin(), kept.end());
        }
        const auto count = std::min<qsizetype>(depth, qsizetype(ranking.size()));
        std::partial_sort(ranking.begin(), ranking.begin() + count, ranking.end(), better);
        ranking.resize(size_t(count));
    }
    return result;
}

std::optional<std::pair<double, qsizetype>> best(const QList<Ranking>& rankings)
{
    std::optional<std::pair<double, qsizetype>> winner;
    for (const Ranking& ranking : rankings) {
        if (ranking.empty())
            continue;
        if (!winner || ranking.front().first > winner->first)
            winner = ranking.front();
    }
    return winner;
}

QList<Candidate> pooled(const QList<Ranking>& rankings, const QList<GroundingChunk>& chunks)
{
    QList<Candidate> all;
    for (const Ranking& ranking : rankings) {
        for (qsizetype k = 0; k < std::min(poolDepth, qsizetype(ranking.size())); ++k) {
            const auto& [score, position] = ranking[size_t(k)];
            if (score < poolMinimum)
                break;
            all.append({score, chunks[position]});
        }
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

QList<Candidate> partHead(const Ranking& ranking, const QList<GroundingChunk>& chunks)
{
    QList<Candidate> head;
    QSet<QString> bodies;
    for (qsizetype k = 0; k < std::min(partDepth, qsizetype(ranking.size())); ++k) {
        const auto& [score, position] = ranking[size_t(k)];
        if (score < 0.0 || head.size() >= partHeadSize)
            break;
        const QString body = Similarity::passageBody(chunks[position].text);
        if (bodies.contains(body))
            continue;
        bodies.insert(body);
        head.append({score, chunks[position]});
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
