#include "knowledge/live/LiveIntentMatcher.h"

#include "runtime/ModelServerClient.h"
#include "runtime/OnDemandModelServer.h"

#include <QPointer>

#include <cmath>
#include <limits>

namespace quillmere {

LiveIntentMatcher::LiveIntentMatcher(std::shared_ptr<OnDemandModelServer> embedServer,
                                     QStringList exemplars, double threshold, QObject* parent)
    : QObject(parent), embedServer_(std::move(embedServer)), exemplars_(std::move(exemplars)),
      threshold_(threshold)
{}

QCoro::Task<bool> LiveIntentMatcher::matches(QString text, QStringList substringPhrases)
{
    // Common phrasings cost no model work at all.
    const QString lowered = text.toLower();
    for (const QString& phrase : substringPhrases) {
        if (lowered.contains(phrase))
            co_return true;
    }

    QPointer<LiveIntentMatcher> self(this);
    const auto server = embedServer_;
    try {
        // Awaited tasks are named: g++ 12 mishandles temporaries of a co_await inside try.
        auto exemplarsTask = cachedExemplarVecs();
        const QList<Vector> exemplarVecs = co_await std::move(exemplarsTask);
        const QString kind = QStringLiteral("query");
        auto textTask = embed(server, text, kind);
        const Vector vector = co_await std::move(textTask);
        if (!self || exemplarVecs.isEmpty())
            co_return false;
        double best = -std::numeric_limits<double>::infinity();
        for (const Vector& exemplar : exemplarVecs)
            best = std::max(best, cosineSimilarity(vector, exemplar));
        co_return best >= threshold_;
    } catch (...) {
        // A live utterance without a verdict is simply not a lookup; nothing is shown or logged.
        co_return false;
    }
}

QCoro::Task<QList<LiveIntentMatcher::Vector>> LiveIntentMatcher::cachedExemplarVecs()
{
    // QCoro moves from an lvalue given to co_return, so the kept list is handed out as a copy.
    if (exemplarVecs_) {
        QList<Vector> kept = *exemplarVecs_;
        co_return kept;
    }
    if (exemplars_.isEmpty()) {
        exemplarVecs_.emplace();
        co_return QList<Vector>{};
    }

    QPointer<LiveIntentMatcher> self(this);
    const auto server = embedServer_;
    const QStringList exemplars = exemplars_;
    QList<Vector> vectors;
    vectors.reserve(exemplars.size());
    // One after the other; a failure stores nothing, so the next call starts from the first.
    const QString kind = QStringLiteral("document");
    for (const QString& exemplar : exemplars) {
        auto task = embed(server, exemplar, kind);
        vectors.append(co_await std::move(task));
    }
    if (self)
        self->exemplarVecs_ = vectors;
    co_return vectors;
}

QCoro::Task<LiveIntentMatcher::Vector>
LiveIntentMatcher::embed(std::shared_ptr<OnDemandModelServer> server, QString text, QString kind)
{
    auto acquiring = server->acquire();
    const ModelServerLease lease = co_await std::move(acquiring);
    auto request = embedRequest(server->port(), text, kind);
    Vector vector = co_await std::move(request);
    co_return vector;
}

QCoro::Task<LiveIntentMatcher::Vector> LiveIntentMatcher::embedRequest(int port, QString text,
                                                                       QString kind)
{
    ModelServerClient client;
    auto request = client.embedding(port, text,
                                    kind == QLatin1String("query") ? EmbeddingKind::query
                                                                   : EmbeddingKind::document);
    std::optional<Vector> vector;
    try {
        vector = co_await std::move(request);
    } catch (const KBError&) {
        vector.reset(); // the matcher's own error, below; transport errors pass through
    }
    if (!vector)
        throw IntentMatchError(IntentMatchError::Kind::badEmbedResponse);
    co_return std::move(*vector);
}

double LiveIntentMatcher::cosineSimilarity(const Vector& a, const Vector& b)
{
    const qsizetype shared = std::min(a.size(), b.size());
    double dot = 0;
    for (qsizetype i = 0; i < shared; ++i)
        dot += a.at(i) * b.at(i);
    double sumA = 0;
    for (double x : a)
        sumA += x * x;
    double sumB = 0;
    for (double x : b)
        sumB += x * x;
    const double normA = std::sqrt(sumA);
    const double normB = std::sqrt(sumB);
    if (normA > 0 && normB > 0)
        return dot / (normA * normB);
    return 0;
}

} // namespace quillmere
