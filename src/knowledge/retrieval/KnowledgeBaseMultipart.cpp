/*
 * Gives each part of a question that holds several questions passages of its own. The parts are
 * embedded one by one and ranked together, then the reranker scores the head of each ranking, and
 * the picks are merged in part order without repeating a passage body. Passages of `fill` follow
 * until the configured total is reached. `base` comes back unchanged when there are fewer than two
 * parts, when no reranker is set or can be acquired, or when a stop is noticed at one of the
 * checks.
 */
#include "knowledge/KnowledgeBase.h"

#include "knowledge/EvalSettings.h"
#include "knowledge/retrieval/Retrieval.h"
#include "knowledge/retrieval/Similarity.h"
#include "knowledge/retrieval/SubQuestions.h"
#include "runtime/OnDemandModelServer.h"

#include <QSet>

#include <algorithm>

namespace quillmere {
namespace {

// At most this many top passages of a part are considered, so one part cannot crowd out the
// others.
constexpr qsizetype picksPerPart = 3;
constexpr double partMinimum = 0.3;

} // namespace

QCoro::Task<QList<Candidate>> KnowledgeBase::multipartCandidates(QString question,
                                                                 QList<Candidate> base,
                                                                 QList<Candidate> fill,
                                                                 std::stop_token stop)
{
    const QStringList parts = subQuestions(question);
    if (parts.size() < 2 || !rerankServer_)
        co_return base;
    QPointer<KnowledgeBase> self(this);

    // Every part is embedded first, so that one pass over the passages ranks them all.
    QStringList embeddedParts;
    // Runs parallel to embeddedParts: a part whose embedding fails is left out of both, because
    // heads is later indexed with a part's position in embeddedParts.
    QList<Embedding> vectors;
    for (const QString& part : parts) {
        throwIfGone(self);
        if (stop.stop_requested())
            co_return base; // the query that asked ends anyway
        std::optional<Embedding> vector;
        {
            // Declared in the inner block so that the lease ends before the next part acquires the
            // server.
            ModelServerLease embedUse;
            try {
                auto acquiring = embedServer_->acquire();
                embedUse = co_await std::move(acquiring);
            } catch (const std::exception&) {
                continue;
            }
            throwIfGone(self);
            try {
                auto embedding = embedLoaded(part, EmbeddingKind::query, stop);
                vector = co_await std::move(embedding);
            } catch (const std::exception&) {
            }
        }
        if (!vector)
            continue;
        embeddedParts.append(part);
        vectors.append(std::move(*vector));
    }
    throwIfGone(self);
    const QList<Retrieval::Ranking> rankings = Retrieval::ranked(vectors, passageMatrix());
    // Heads are taken now: the passages may change while the reranker is awaited.
    QList<QList<Candidate>> heads;
    for (const Retrieval::Ranking& ranking : rankings)
        heads.append(Retrieval::partHead(ranking, chunks_));

    QList<Candidate> result;
    QSet<QString> taken;
    for (qsizetype p = 0; p < embeddedParts.size(); ++p) {
        const QString& part = embeddedParts[p];
        const QList<Candidate>& head = heads[p];

        OnDemandModelServer* const rerank = rerankServer_;
        if (!rerank || stop.stop_requested())
            co_return base;
        ModelServerLease rerankUse;
        try {
            auto acquiring = rerank->acquire();
            rerankUse = co_await std::move(acquiring);
        } catch (const std::exception&) {
            // Picks already gathered are dropped here, whereas a failed scoring request further
            // down skips only its own part.
            co_return base;
        }
        throwIfGone(self);
        QStringList documents;
        for (const Candidate& candidate : std::as_const(head))
            documents.append(candidate.chunk.text);
        std::optional<QList<RerankPair>> results;
        try {
            auto scoring = rerankRequest(rerank->port(), part, documents, stop);
            results = co_await std::move(scoring);
        } catch (const std::exception&) {
        }
        throwIfGone(self);
        if (!results)
            continue;

        std::stable_sort(results->begin(), results->end(),
                         [](const auto& a, const auto& b) { return a.score > b.score; });
        // Rejected entries are not replaced by the fourth: scores 0.8, 0.5 and 0.2 give two picks,
        // and a passage already taken by an earlier part lowers the count further.
        for (qsizetype i = 0; i < std::min(picksPerPart, results->size()); ++i) {
            const auto& picked = (*results)[i];
            if (picked.score < partMinimum || picked.index < 0 || picked.index >= head.size())
                continue;
            const QString body = Similarity::passageBody(head[picked.index].chunk.text);
            if (taken.contains(body))
                continue;
            taken.insert(body);
            result.append({picked.score, head[picked.index].chunk});
        }
    }

    // The total limits only the filling: with a total of 5 and 6 picks the loop ends at once and
    // all 6 are returned.
    const qint64 total = EvalSettings::selection().total;
    for (const Candidate& candidate : std::as_const(fill)) {
        if (qint64(result.size()) >= total)
            break;
        const QString body = Similarity::passageBody(candidate.chunk.text);
        if (taken.contains(body))
            continue;
        taken.insert(body);
        result.append(candidate);
    }
    co_return result;
}

} // namespace quillmere
