#include "runtime/ModelServerClient.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace quillmere {

using namespace Qt::StringLiterals;

// The coroutine awaiting a request's reply, until it goes on.
struct WaitingRequest
{
    std::coroutine_handle<> awaiting;
    bool cancelled = false;
};

struct OutstandingRequests
{
    QList<std::shared_ptr<WaitingRequest>> waiting;
};

namespace {

// The requests that destroyed clients left out on this thread. Deleting it resumes each with a
// cancellation. It goes by deleteLater(): not before control is back in the event loop that ran
// the destruction (a loop nested inside it does not count), when everything that went with the
// client is gone and each guard on it reads null. If no loop turns again, the application's
// end deletes it, so that no awaiting coroutine is left suspended for good.
class OrphanedRequests final : public QObject
{
public:
    ~OrphanedRequests() override;
    QList<std::shared_ptr<WaitingRequest>> waiting;
};

// This thread's, until it is deleted: requests orphaned meanwhile join it.
thread_local OrphanedRequests* orphaned = nullptr;

void deleteOrphaned()
{
    delete orphaned;
}

OrphanedRequests::~OrphanedRequests()
{
    if (orphaned == this) {
        orphaned = nullptr;
        qRemovePostRoutine(deleteOrphaned);
    }
    for (const auto& request : std::as_const(waiting)) {
        request->cancelled = true;
        request->awaiting.resume();
    }
}

void cancelLater(const QList<std::shared_ptr<WaitingRequest>>& waiting)
{
    if (waiting.isEmpty())
        return;
    if (!orphaned) {
        orphaned = new OrphanedRequests();
        orphaned->deleteLater();
        // Post routines run on the application's thread, with its own pointer.
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread())
            qAddPostRoutine(deleteOrphaned);
    }
    orphaned->waiting += waiting;
}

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
// signals: the caller may delete its client as soon as the request returns to it). A request
// whose client goes first is not resumed by its reply: the client hands it over to be cancelled.
class ReplyFinished
{
public:
    ReplyFinished(QNetworkReply* reply, std::weak_ptr<OutstandingRequests> outstanding)
        : reply_(reply), outstanding_(std::move(outstanding))
    {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        waiting_->awaiting = awaiting;
        // Alive: the request is being sent by its client.
        outstanding_.lock()->waiting.append(waiting_);
        const auto resume = [waiting = waiting_, outstanding = outstanding_] {
            const auto requests = outstanding.lock();
            if (!requests)
                return;
            requests->waiting.removeOne(waiting);
            waiting->awaiting.resume();
        };
        if (reply_->isFinished())
            QMetaObject::invokeMethod(reply_, resume, Qt::QueuedConnection);
        else
            QObject::connect(reply_, &QNetworkReply::finished, reply_, resume,
                             Qt::QueuedConnection);
    }
    void await_resume() const
    {
        if (waiting_->cancelled) {
            throw ModelServerClient::TransportError(QNetworkReply::OperationCanceledError,
                                                    u"Operation canceled"_s);
        }
    }

private:
    QNetworkReply* reply_;
    std::weak_ptr<OutstandingRequests> outstanding_;
    std::shared_ptr<WaitingRequest> waiting_ = std::make_shared<WaitingRequest>();
};

// Every call of a coroutine below is made before its await, never inside the await expression:
// GCC 12 can destroy the temporaries of an await expression twice.

// One POST with a JSON body; returns status and body whatever the status, or throws
// TransportError when no HTTP reply came.
QCoro::Task<Reply> post(QNetworkAccessManager* network,
                        std::weak_ptr<OutstandingRequests> outstanding, int port, QString path,
                        QJsonObject body, std::chrono::milliseconds timeout, std::stop_token stop)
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
    ReplyFinished finishing(sent, std::move(outstanding));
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

ModelServerClient::ModelServerClient()
    : network_(new QNetworkAccessManager()), outstanding_(std::make_shared<OutstandingRequests>())
{
    network_->setProxy(QNetworkProxy::NoProxy);
}

ModelServerClient::~ModelServerClient()
{
    // What awaits these belongs to the client's owner, which is going too.
    cancelLater(std::exchange(outstanding_, nullptr)->waiting);
}

QCoro::Task<QList<double>> ModelServerClient::embedding(int port, QString text, EmbeddingKind kind,
                                                        ModelRequestOptions options)
{
    const QString prefix =
        kind == EmbeddingKind::query ? u"search_query: "_s : u"search_document: "_s;
    // Built before the await: GCC cannot keep an initializer list alive across it.
    QJsonObject body;
    body.insert(u"content"_s, prefix + text);
    auto sending = post(network_.get(), outstanding_, port, u"/embedding"_s, body, options.timeout,
                        options.stop);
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
    auto sending = post(network_.get(), outstanding_, port, u"/v1/rerank"_s, body, options.timeout,
                        options.stop);
    const Reply reply = co_await std::move(sending);
    co_return readRerank(reply, documents.size(), contextOr(options, u"rerank"_s));
}

QCoro::Task<QString> ModelServerClient::chat(int port, QString prompt, int maxTokens,
                                             std::optional<ChatSchema> schema,
                                             ModelRequestOptions options)
{
    const QJsonObject body = chatBody(prompt, maxTokens, schema);
    auto sending = post(network_.get(), outstanding_, port, u"/v1/chat/completions"_s, body,
                        options.timeout, options.stop);
    const Reply reply = co_await std::move(sending);
    co_return readContent(reply, contextOr(options, u"generate"_s));
}

} // namespace quillmere
