#include "runtime/ModelServerClient.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace quillmere {

using namespace Qt::StringLiterals;

namespace {

struct Reply
{
    int status = -1;
    QByteArray body;
};

// The reply goes with the request, unless its network access (and the reply with it) went first.
struct ReplyDeleter
{
    void operator()(QPointer<QNetworkReply>* reply) const
    {
        if (*reply)
            (*reply)->deleteLater();
        delete reply;
    }
};

// Goes on once the reply has finished, from the event loop (never from inside the reply's own
// signals: the caller may delete its client as soon as the request returns). A request whose
// client is gone is never resumed: what awaits it belongs to the client's owner, which is gone
// too, and a reply that is deleted first drops the call with it.
class ReplyFinished
{
public:
    ReplyFinished(QNetworkReply* reply, std::weak_ptr<void> client)
        : reply_(reply), client_(std::move(client))
    {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        const auto resume = [awaiting, client = client_] {
            if (!client.expired())
                awaiting.resume();
        };
        if (reply_->isFinished())
            QMetaObject::invokeMethod(reply_, resume, Qt::QueuedConnection);
        else
            QObject::connect(reply_, &QNetworkReply::finished, reply_, resume,
                             Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply* reply_;
    std::weak_ptr<void> client_;
};

// Every call of a coroutine below is made before its await, never inside the await expression:
// GCC 12 can destroy the temporaries of an await expression twice.

// One POST with a JSON body; returns status and body whatever the status, or throws
// TransportError when no HTTP reply came.
QCoro::Task<Reply> post(QNetworkAccessManager* network, std::weak_ptr<void> client, int port,
                        QString path, QJsonObject body, std::chrono::milliseconds timeout,
                        std::stop_token stop)
{
    QNetworkRequest request(QUrl(u"http://127.0.0.1:%1%2"_s.arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply* sent =
        network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    const std::unique_ptr<QPointer<QNetworkReply>, ReplyDeleter> reply(
        new QPointer<QNetworkReply>(sent));
    std::stop_callback abortOnStop(stop, [guard = *reply] {
        if (guard)
            guard->abort();
    });
    ReplyFinished finishing(sent, std::move(client));
    co_await finishing;
    QNetworkReply* finished = *reply; // alive: its client is, and the client owns it
    const QVariant status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const auto code = finished->error() == QNetworkReply::NoError
                              ? QNetworkReply::UnknownNetworkError
                              : finished->error();
        throw ModelServerClient::TransportError(code, finished->errorString());
    }
    co_return Reply{status.toInt(), finished->readAll()};
}

std::optional<QJsonDocument> parse(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

QString contextOr(const ModelRequestOptions& options, const QString& own)
{
    return options.context.isEmpty() ? own : options.context;
}

bool allNumbers(const QJsonArray& array)
{
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValue& value) { return value.isDouble(); });
}

QList<double> readEmbedding(const Reply& reply, const QString& context)
{
    const auto bad = [&] { return KBError::badResponse(context, reply.status, reply.body); };
    const auto document = parse(reply.body);
    if (!document || !document->isArray() || document->array().isEmpty())
        throw bad();
    const QJsonValue first = document->array().first();
    if (!first.isObject() || !first.toObject().value(u"embedding"_s).isArray())
        throw bad();
    QJsonArray values = first.toObject().value(u"embedding"_s).toArray();
    // The nested form holds one row per input.
    if (!values.isEmpty() && values.first().isArray() && allNumbers(values.first().toArray()))
        values = values.first().toArray();
    QList<double> vector;
    vector.reserve(values.size());
    for (const QJsonValue& value : values) {
        if (value.isDouble())
            vector.append(value.toDouble());
    }
    return vector;
}

QList<RerankPair> readRerank(const Reply& reply, qsizetype documentCount, const QString& context)
{
    const auto document = parse(reply.body);
    if (!document || !document->isObject() || !document->object().value(u"results"_s).isArray())
        throw KBError::badResponse(context, reply.status, reply.body);
    QList<RerankPair> pairs;
    for (const QJsonValue& value : document->object().value(u"results"_s).toArray()) {
        const QJsonObject result = value.toObject();
        const QJsonValue index = result.value(u"index"_s);
        const QJsonValue score = result.value(u"relevance_score"_s);
        if (!index.isDouble() || !score.isDouble())
            continue;
        const double i = index.toDouble();
        if (i != std::floor(i) || i < 0 || i >= double(documentCount))
            continue;
        pairs.append({int(i), score.toDouble()});
    }
    return pairs;
}

QString readContent(const Reply& reply, const QString& context)
{
    const auto bad = [&] { return KBError::badResponse(context, reply.status, reply.body); };
    const auto document = parse(reply.body);
    if (!document || !document->isObject())
        throw bad();
    const QJsonValue choices = document->object().value(u"choices"_s);
    if (!choices.isArray() || choices.toArray().isEmpty())
        throw bad();
    // A list of choice objects, not merely a list that starts with one.
    const QJsonArray list = choices.toArray();
    if (!std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isObject(); }))
        throw bad();
    const QJsonValue message = list.first().toObject().value(u"message"_s);
    if (!message.isObject() || !message.toObject().value(u"content"_s).isString())
        throw bad();
    return message.toObject().value(u"content"_s).toString();
}

QJsonObject chatBody(const QString& prompt, int maxTokens, const std::optional<ChatSchema>& schema)
{
    QJsonObject body{
        {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, prompt}}}},
        {u"max_tokens"_s, maxTokens},
        {u"temperature"_s, 0.0}};
    if (schema) {
        body.insert(u"response_format"_s,
                    QJsonObject{{u"type"_s, u"json_schema"_s},
                                {u"json_schema"_s, QJsonObject{{u"name"_s, schema->name},
                                                               {u"schema"_s, schema->schema}}}});
    }
    return body;
}

} // namespace

void ModelServerClient::Deleter::operator()(QNetworkAccessManager* network) const
{
    // A request still in flight may be inside one of its reply's signals: that client goes
    // later. An idle one goes at once, closing its kept-alive connections with it.
    const auto replies = network->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    if (std::any_of(replies.begin(), replies.end(),
                    [](const QNetworkReply* reply) { return reply->isRunning(); }))
        network->deleteLater();
    else
        delete network;
}

ModelServerClient::ModelServerClient() : network_(new QNetworkAccessManager())
{
    network_->setProxy(QNetworkProxy::NoProxy);
}

ModelServerClient::~ModelServerClient() = default;

QCoro::Task<QList<double>> ModelServerClient::embedding(int port, QString text, EmbeddingKind kind,
                                                        ModelRequestOptions options)
{
    const QString prefix =
        kind == EmbeddingKind::query ? u"search_query: "_s : u"search_document: "_s;
    // Built before the await: GCC cannot keep an initializer list alive across it.
    QJsonObject body;
    body.insert(u"content"_s, prefix + text);
    auto sending =
        post(network_.get(), alive_, port, u"/embedding"_s, body, options.timeout, options.stop);
    const Reply reply = co_await std::move(sending);
    co_return readEmbedding(reply, contextOr(options, u"embed"_s));
}

QCoro::Task<QList<RerankPair>> ModelServerClient::rerank(int port, QString query,
                                                         QStringList documents,
                                                         ModelRequestOptions options)
{
    QJsonObject body;
    body.insert(u"query"_s, query);
    body.insert(u"documents"_s, QJsonArray::fromStringList(documents));
    auto sending =
        post(network_.get(), alive_, port, u"/v1/rerank"_s, body, options.timeout, options.stop);
    const Reply reply = co_await std::move(sending);
    co_return readRerank(reply, documents.size(), contextOr(options, u"rerank"_s));
}

QCoro::Task<QString> ModelServerClient::chat(int port, QString prompt, int maxTokens,
                                             std::optional<ChatSchema> schema,
                                             ModelRequestOptions options)
{
    const QJsonObject body = chatBody(prompt, maxTokens, schema);
    auto sending = post(network_.get(), alive_, port, u"/v1/chat/completions"_s, body,
                        options.timeout, options.stop);
    const Reply reply = co_await std::move(sending);
    co_return readContent(reply, contextOr(options, u"generate"_s));
}

} // namespace quillmere
