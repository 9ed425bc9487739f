#include "knowledge/live/LiveIntentMatcher.h"

#include "platform/HttpClient.h"
#include "runtime/OnDemandModelServer.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <cmath>
#include <limits>

namespace quillmere {

namespace {

constexpr int requestTimeoutMs = 60'000;

// A reply with no HTTP status never reached a server: connection refused, time-out, abort.
class TransportError : public std::exception
{
public:
    const char* what() const noexcept override { return "embedding request failed"; }
};

[[noreturn]] void badEmbedResponse()
{
    throw LiveIntentMatcher::IntentMatchError(
        LiveIntentMatcher::IntentMatchError::Kind::badEmbedResponse);
}

LiveIntentMatcher::Vector numbersOf(const QJsonArray& array)
{
    LiveIntentMatcher::Vector vector;
    vector.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (value.isDouble())
            vector.append(value.toDouble());
    }
    return vector;
}

bool allNumbers(const QJsonArray& array)
{
    for (const QJsonValue& value : array) {
        if (!value.isDouble())
            return false;
    }
    return true;
}

// The server answers either one row per input ([{"embedding": [[...]]}]) or the flat form
// ([{"embedding": [...]}]); both carry the same vector.
LiveIntentMatcher::Vector parseEmbedding(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        badEmbedResponse();
    const QJsonArray rows = document.array();
    if (rows.isEmpty() || !rows.first().isObject())
        badEmbedResponse();
    const QJsonValue embedding = rows.first().toObject().value(QStringLiteral("embedding"));
    if (!embedding.isArray())
        badEmbedResponse();
    const QJsonArray values = embedding.toArray();
    if (!values.isEmpty() && values.first().isArray() && allNumbers(values.first().toArray()))
        return numbersOf(values.first().toArray());
    return numbersOf(values);
}

} // namespace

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
    const QString prefix = kind == QLatin1String("query") ? QStringLiteral("search_query: ")
                                                          : QStringLiteral("search_document: ");
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("content"), prefix + text}})
                                .toJson(QJsonDocument::Compact);

    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/embedding").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(requestTimeoutMs);
    QNetworkReply* reply = HttpClient::shared().post(request, body);
    co_await reply;
    reply->deleteLater();

    // The status is never examined: an error page is judged by its body like any other reply.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw TransportError();
    co_return parseEmbedding(reply->readAll());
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
