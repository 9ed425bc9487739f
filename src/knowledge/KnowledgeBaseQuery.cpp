/*
 * Answers a question from the indexed passages: names in it are corrected, it is embedded and
 * compared with the passage vectors, the best passages are reranked where possible, and the
 * survivors go into one prompt whose reply becomes the result. Two thresholds can end a query
 * before that prompt, the cosine floor and then the rerank gate. The passages, their matrix and
 * the revision are shared with ingests and removals, which may run while a query waits. So
 * positions from an earlier scan are used again only while the revision is unchanged, and members
 * are read after a wait only once the object is known to exist.
 */
#include "knowledge/KnowledgeBase.h"

#include "knowledge/EvalSettings.h"
#include "knowledge/answers/AnswerText.h"
#include "knowledge/answers/YesNoQuestion.h"
#include "knowledge/retrieval/PassageSelection.h"
#include "knowledge/retrieval/Retrieval.h"
#include "knowledge/retrieval/Similarity.h"
#include "platform/RunBlocking.h"
#include "records/CallLanguages.h"
#include "runtime/OnDemandModelServer.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillmere {
namespace {

// Cosine floor for live questions while no rerank server is set. It takes the place of the
// request's own minimum, because without rerank scores the gate of step 11 cannot filter.
constexpr double liveFloorWithoutRerank = 0.45;
// The gates are compared with the top rerank score, not with a cosine: a top score of 0.4 ends a
// live query but lets an asked one go on.
constexpr double liveGate = 0.5;
constexpr double askedGate = 0.3;
// Also caps the length of a reranked list: candidates past the first 40 are dropped, not appended
// unscored.
constexpr qsizetype rerankDepth = 40;
constexpr qsizetype gateMissCandidates = 8;
constexpr int answerMaxTokens = 170;

// Carries no candidates; the rerank gate adds them afterwards, while the cosine floor returns the
// result as it is.
QueryResult noMatch()
{
    QueryResult result;
    result.path = QueryPath::noMatch;
    result.answer =
        QStringLiteral("I don't have a confident answer for that in the knowledge base.");
    return result;
}

// Sources and scores are parallel lists, so entry i of one belongs to entry i of the other.
void fillCandidates(QueryResult& result, const QList<Candidate>& candidates)
{
    for (const auto& [score, chunk] : candidates) {
        result.candidateSources.append(chunk.source);
        result.candidateScores.append(score);
    }
}

// An abandoned query ends as its aborted request would have.
void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw ModelServerClient::TransportError(QNetworkReply::OperationCanceledError,
                                                QStringLiteral("Operation canceled"));
}

// Highest score first. The sort is stable, so passages with equal scores keep the order retrieval
// gave them.
void sortByScore(QList<Candidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
}

} // namespace

QCoro::Task<QString> KnowledgeBase::correctingNames(QString question)
{
    QPointer<KnowledgeBase> self(this);
    if (nameIndex_.chunkCount() != chunks_.size()) {
        QStringList texts;
        texts.reserve(chunks_.size());
        for (const GroundingChunk& chunk : std::as_const(chunks_))
            texts.append(chunk.text);
        // Shared, so that handing the index back copies nothing on this thread. Passages that
        // change meanwhile leave the count behind, and the next question rebuilds again.
        auto building = runBlocking([texts = std::move(texts)] {
            auto index = std::make_shared<NameIndex>();
            index->rebuild(texts);
            return index;
        });
        const std::shared_ptr<NameIndex> built = co_await std::move(building);
        // Until this check only the local index has been touched; the member may be replaced only
        // if the object still exists.
        throwIfGone(self);
        std::swap(nameIndex_, *built);
    }
    co_return nameIndex_.correcting(question);
}

// Expects new passages at the end of the list: with 10 rows and 13 chunks it adds rows 10, 11 and
// 12 and leaves the others alone.
void KnowledgeBase::passagesAppended()
{
    ++passagesRevision_;
    for (qsizetype i = passageMatrix_.rows(); i < chunks_.size(); ++i)
        passageMatrix_.append(chunks_[i].vec);
}

// A removal moves later passages to lower positions, so the whole matrix is built anew.
void KnowledgeBase::passagesRemoved()
{
    ++passagesRevision_;
    passageMatrix_ = PassageMatrix(chunks_);
}

const PassageMatrix& KnowledgeBase::passageMatrix()
{
    // A change of the passages that bypassed the two hooks above must not misalign the scan.
    if (passageMatrix_.rows() != chunks_.size()) {
        passageMatrix_ = PassageMatrix(chunks_);
        // Positions ranked against the old matrix are void too, so a waiting query must see a new
        // revision and scan again.
        ++passagesRevision_;
    }
    return passageMatrix_;
}

// Row numbers from the scan serve as positions in the passage list. Nothing waits between the two
// calls, so both see the same passages.
QList<Candidate> KnowledgeBase::pooled(const QList<Embedding>& vectors)
{
    return Retrieval::pooled(Retrieval::ranked(vectors, passageMatrix()), chunks_);
}

// Gives the first candidates in rerank order, or nullopt when there is no server, no candidate, a
// stop or an unusable reply; the query then goes on with the order it has. Scores are keyed by
// passage body, so passages with the same body share one. If 12 of 40 candidates have known
// scores, 28 are sent.
QCoro::Task<std::optional<QList<Candidate>>>
KnowledgeBase::rerankedIfAvailable(QString question, QList<Candidate> candidates,
                                   QList<Candidate> known, std::stop_token stop)
{
    // The member can be replaced during a wait; the local keeps the lease and the port on one
    // server.
    OnDemandModelServer* const server = rerankServer_;
    if (!server || candidates.isEmpty())
        co_return std::nullopt;
    QPointer<KnowledgeBase> self(this);

    QList<Candidate> head = candidates.mid(0, rerankDepth);
    QStringList bodies;
    for (const Candidate& candidate : std::as_const(head))
        bodies.append(Similarity::passageBody(candidate.chunk.text));
    QHash<QString, double> scoreOfBody;
    for (const Candidate& candidate : std::as_const(known))
        scoreOfBody.insert(Similarity::passageBody(candidate.chunk.text), candidate.score);

    QList<qsizetype> toScore;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (!scoreOfBody.contains(bodies[i]))
            toScore.append(i);
    }

    // When every body is already scored, the server is not even acquired.
    if (!toScore.isEmpty()) {
        // Declared outside the try block so that the server stays held until the scoring request
        // is done.
        ModelServerLease lease;
        try {
            auto acquiring = server->acquire();
            lease = co_await std::move(acquiring);
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
        throwIfGone(self);
        // The caller turns a stop into an exception itself, right after this returns.
        if (stop.stop_requested())
            co_return std::nullopt;
        QStringList documents;
        for (qsizetype i : std::as_const(toScore))
            documents.append(head[i].chunk.text);
        QList<RerankPair> results;
        bool failed = false;
        try {
            auto scoring = rerankRequest(server->port(), question, documents, stop);
            results = co_await std::move(scoring);
        } catch (const std::exception&) {
            failed = true;
        }
        // A partial reply is dropped whole, since unscored passages could not be placed among
        // scored ones. From here on only locals are used, so the object needs no further check.
        if (failed || results.size() != toScore.size())
            co_return std::nullopt;
        // A reply index counts within the documents sent, not within the head: if positions 2, 5
        // and 9 were sent, index 1 means head[5].
        for (const auto& result : std::as_const(results))
            scoreOfBody.insert(bodies[toScore[result.index]], result.score);
    }

    for (qsizetype i = 0; i < head.size(); ++i) {
        const auto score = scoreOfBody.constFind(bodies[i]);
        // A reply that repeats an index leaves a passage unscored: as unusable as a short one.
        if (score == scoreOfBody.cend())
            co_return std::nullopt;
        head[i].score = *score;
    }
    sortByScore(head);
    co_return head;
}

// A failed embedding or answer request leaves the query as an exception, while a failed reranking
// only costs the better order. After a wait the object is checked before the stop, as the next
// steps read members.
QCoro::Task<QueryResult> KnowledgeBase::query(QueryRequest request, std::stop_token stop)
{
    QPointer<KnowledgeBase> self(this);
    const bool live = request.source == QuestionSource::live;
    // 1. Thresholds.
    const double floor = live && !rerankServer_ ? liveFloorWithoutRerank
                                                : request.minConfidence.value_or(lowConfidence);
    const double gate = live ? liveGate : askedGate;

    // 2. Every later step works on the corrected question.
    auto correcting = correctingNames(request.question);
    const QString corrected = co_await std::move(correcting);
    throwIfGone(self);
    throwIfStopped(stop);

    // 3. Renderings into the other search languages run alongside the next steps. Whatever way
    // the query ends, they are cancelled; nothing waits for them then.
    QStringList otherLanguages;
    for (const QString& language : std::as_const(searchLanguages_)) {
        if (language != request.questionLanguage)
            otherLanguages.append(language);
    }
    // Separate from the caller's token, so that the renderings can be cancelled while the query
    // itself goes on.
    std::stop_source renderingsStop;
    std::optional<QCoro::Task<QList<Rendering>>> renderings;
    if (!otherLanguages.isEmpty())
        renderings.emplace(renderedVectors(corrected, otherLanguages, renderingsStop.get_token()));
    const auto cancelRenderings = qScopeGuard([&renderingsStop] { renderingsStop.request_stop(); });
    const std::stop_callback abandonRenderings(
        stop, [&renderingsStop] { renderingsStop.request_stop(); });

    // 4. The question's own vector.
    QList<Embedding> questionVectors;
    auto embedding = embed(corrected, EmbeddingKind::query, stop);
    // The question's own vector must stay at position 0: step 5 scans just that one, and step 7
    // scans those after it.
    questionVectors.append(co_await std::move(embedding));
    throwIfGone(self);
    throwIfStopped(stop);
    QStringList renderingTexts;
    std::optional<QList<Candidate>> ownLanguageRanking;
    // The best passages of each question vector so far, and the passages they were found in.
    QList<Retrieval::Ranking> rankings;
    quint64 rankedRevision = 0;

    // 5. A question answered clearly in its own language does not wait for its renderings.
    if (renderings) {
        rankings = Retrieval::ranked(questionVectors.mid(0, 1), passageMatrix());
        // Read after passageMatrix(), which may itself raise the revision.
        rankedRevision = passagesRevision_;
        const QList<Candidate> ownPool = Retrieval::pooled(rankings, chunks_);
        auto ranking = rerankedIfAvailable(corrected, ownPool, QList<Candidate>(), stop);
        ownLanguageRanking = co_await std::move(ranking);
        throwIfGone(self);
        throwIfStopped(stop);
        // A high score is not enough: the top passage must also be clearly in the question's
        // language.
        const bool sure =
            ownLanguageRanking && !ownLanguageRanking->isEmpty() &&
            ownLanguageRanking->first().score >= EvalSettings::ownLanguageSure() &&
            CallLanguages::isClearly(
                request.questionLanguage,
                Similarity::withoutLabel(ownLanguageRanking->first().chunk.text), searchLanguages_);
        if (sure) {
            // The rendering texts stay empty, which lets step 9 take over the ranking made here.
            renderingsStop.request_stop();
        } else {
            QList<Rendering> received = co_await std::move(*renderings);
            throwIfGone(self);
            throwIfStopped(stop);
            for (auto& [text, vector] : received) {
                renderingTexts.append(text);
                questionVectors.append(std::move(vector));
            }
        }
    }

    // 6.
    const std::optional<QString> firstRendering =
        renderingTexts.isEmpty() ? std::nullopt : std::optional<QString>(renderingTexts.first());
    const std::optional<QString> englishRendering =
        request.questionLanguage != u"en" && otherLanguages.contains(u"en"_s) ? firstRendering
                                                                              : std::nullopt;

    // 7. Cosine floor, over the same rankings that make the pool in step 8. The own vector is
    // not scanned again unless passages came or went while the query waited.
    const PassageMatrix& passages = passageMatrix();
    // With three vectors and one ranking, only vectors 1 and 2 are scanned; after a change of the
    // passages all three are.
    if (rankings.isEmpty() || rankedRevision != passagesRevision_)
        rankings = Retrieval::ranked(questionVectors, passages);
    else if (questionVectors.size() > rankings.size())
        rankings += Retrieval::ranked(questionVectors.mid(rankings.size()), passages);
    const auto best = Retrieval::best(rankings);
    // No best match at all ends the same way as a weak one. With the default floor of 0.35, a
    // cosine of 0.34 stops here and 0.35 goes on.
    if (!best || best->first < floor)
        co_return noMatch();
    const double bestCosine = best->first;
    // A copy, because the passages may change during the waits before it serves as the fallback
    // source.
    const GroundingChunk bestPassage = chunks_[best->second];

    // 8.
    const QList<Candidate> pool = Retrieval::pooled(rankings, chunks_);

    // 9. Scores already known from the own-language ranking are not asked for again.
    std::optional<QList<Candidate>> ranking;
    // Without renderings the question's own vector is the only one searched, so its ranking
    // stands.
    if (renderingTexts.isEmpty() && ownLanguageRanking) {
        ranking = ownLanguageRanking;
    } else {
        const QList<Candidate> known = ownLanguageRanking.value_or(QList<Candidate>());
        auto reranking = rerankedIfAvailable(corrected, pool, known, stop);
        ranking = co_await std::move(reranking);
        throwIfGone(self);
        throwIfStopped(stop);
    }

    // 10. A ranking against the rendering alone is not trusted.
    if (firstRendering) {
        auto reranking = rerankedIfAvailable(*firstRendering, pool, QList<Candidate>(), stop);
        const auto renderingRanking = co_await std::move(reranking);
        throwIfGone(self);
        throwIfStopped(stop);
        // If only the ranking against the question exists it stays as it is; if only the other one
        // exists, the pool order is used.
        if (ranking && renderingRanking)
            ranking = Retrieval::merged(*ranking, *renderingRanking);
    }

    // 11. Rerank gate.
    if (ranking && !ranking->isEmpty() && ranking->first().score < gate) {
        QueryResult result = noMatch();
        fillCandidates(result, ranking->mid(0, gateMissCandidates));
        co_return result;
    }

    // 12.
    const QList<Candidate>& ordered = ranking ? *ranking : pool;
    const PassageSelection selection = EvalSettings::selection();
    QList<Candidate> finalPassages =
        diverseThenFill(ordered, selection.documents, selection.total,
                        [](const Candidate& candidate) { return candidate.chunk.documentID; });

    // 13.
    if (EvalSettings::multipartEnabled() && ranking) {
        auto multipart = multipartCandidates(corrected, finalPassages, ordered, stop);
        finalPassages = co_await std::move(multipart);
        throwIfGone(self);
        throwIfStopped(stop);
    }

    // 14.
    if (ranking)
        finalPassages = Retrieval::floored(finalPassages, EvalSettings::rerankFloor(),
                                           EvalSettings::rerankRelativeFloor());

    // 15. The answer.
    const auto material = AnswerText::material(finalPassages);
    const bool yesNo = englishRendering
                           ? YesNoQuestion::isYesNoQuestion(*englishRendering)
                           : YesNoQuestion::isYesNoQuestion(corrected, request.questionLanguage);
    // Shapes the prompt for yes/no questions, and also decides below whether the result asks for
    // an answer check.
    const bool verdictFirst = genServer_->verdictFirst();
    const QString prompt =
        AnswerText::prompt({corrected, englishRendering, material.text, yesNo && verdictFirst,
                            CallLanguages::writeIn(request.answerLanguage)});
    auto generating = generate(prompt, answerMaxTokens, stop);
    const QString reply = co_await std::move(generating);
    throwIfGone(self);

    const auto split = AnswerText::splitSources(reply, material.documentNames);
    QueryResult result;
    // Filled in before the reply is judged, so that a declared no-match also reports the passages
    // it was based on.
    fillCandidates(result, finalPassages);
    if (AnswerText::declaresNoMatch(reply, split, yesNo)) {
        result.path = QueryPath::noMatch;
        result.answer = AnswerText::isBareVerdict(split.answer) ? QString() : split.answer;
        co_return result;
    }
    const bool hasRanking = ranking && !ranking->isEmpty();
    result.path = AnswerText::tier(bestCosine, hasRanking ? std::optional(ranking->first().score)
                                                          : std::nullopt);
    result.answer = split.answer;
    // When the reply names no source, the passage with the best cosine stands in, even if
    // reranking put another one first.
    result.source = split.usedSources.isEmpty() ? bestPassage.source : split.usedSources.first();
    result.usedSources = split.usedSources;
    result.checkPending = verdictFirst && EvalSettings::answerCheckEnabled();
    if (result.checkPending)
        result.checkQuestion = corrected;
    result.searchRenderings = renderingTexts;
    if (ownLanguageRanking && !ownLanguageRanking->isEmpty())
        result.ownLanguageTopScore = ownLanguageRanking->first().score;
    co_return result;
}

} // namespace quillmere
