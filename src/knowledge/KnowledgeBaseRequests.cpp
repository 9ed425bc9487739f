/*
 * Sends single embedding, rerank and chat requests through the shared client. The plain operations
 * hold a lease on their server for one request; the loaded ones and the rerank request read or
 * receive a port at once and need a server that is already held. Client failures pass through as
 * exceptions.
 */
#include "knowledge/KnowledgeBase.h"

#include "platform/PlainText.h"
#include "runtime/OnDemandModelServer.h"

namespace quillmere {

using namespace Qt::StringLiterals;

namespace {

// A schema-held check may take longer than a plain request.
constexpr std::chrono::milliseconds checkTimeout = std::chrono::seconds(300);

} // namespace

// As everywhere in the knowledge base, each coroutine is called before it is awaited, so no
// temporary lives inside an await expression (GCC 12 can destroy those twice).

QCoro::Task<Embedding> KnowledgeBase::embed(QString text, EmbeddingKind kind, std::stop_token stop)
{
    QPointer<KnowledgeBase> self(this);
    auto acquiring = embedServer_->acquire();
    // The lease lives in this coroutine's frame, so awaiting the inner task here, rather than
    // handing it on, keeps the server held until the reply or an exception arrives.
    const ModelServerLease lease = co_await std::move(acquiring);
    throwIfGone(self);
    auto embedding = embedLoaded(text, kind, stop);
    co_return co_await std::move(embedding);
}

QCoro::Task<Embedding> KnowledgeBase::embedLoaded(QString text, EmbeddingKind kind,
                                                  std::stop_token stop)
{
    ModelRequestOptions options;
    options.stop = stop;
    auto request = client_.embedding(embedServer_->port(), text, kind, options);
    const QList<double> numbers = co_await std::move(request);
    // The index keeps 32-bit floats.
    co_return Embedding(numbers.begin(), numbers.end());
}

QCoro::Task<QList<RerankPair>>
KnowledgeBase::rerankRequest(int port, QString query, QStringList documents, std::stop_token stop)
{
    ModelRequestOptions options;
    options.stop = stop;
    auto request = client_.rerank(port, query, documents, options);
    co_return co_await std::move(request);
}

QCoro::Task<QString> KnowledgeBase::generate(QString prompt, int maxTokens, std::stop_token stop)
{
    QPointer<KnowledgeBase> self(this);
    auto acquiring = genServer_->acquire();
    const ModelServerLease lease = co_await std::move(acquiring);
    throwIfGone(self);
    auto generating = generateLoaded(prompt, maxTokens, stop);
    co_return co_await std::move(generating);
}

QCoro::Task<QString> KnowledgeBase::generateLoaded(QString prompt, int maxTokens,
                                                   std::stop_token stop)
{
    ModelRequestOptions options;
    options.stop = stop;
    auto request = client_.chat(genServer_->port(), prompt, maxTokens, std::nullopt, options);
    const QString reply = co_await std::move(request);
    // Trimmed here, so callers of both generate operations get text without outer whitespace;
    // generateJSON returns its reply unedited.
    co_return PlainText::trimmedWhitespaceAndLineBreaks(reply);
}

// Takes no stop token, so a caller cannot abandon the request that way; the longer timeout bounds
// it instead.
QCoro::Task<QString> KnowledgeBase::generateJSON(QString prompt, QJsonObject schema, int maxTokens)
{
    QPointer<KnowledgeBase> self(this);
    // Acquire and port go through the same local pointer, so the lease covers the server that is
    // asked.
    OnDemandModelServer* server = genServer_;
    auto acquiring = server->acquire();
    const ModelServerLease lease = co_await std::move(acquiring);
    throwIfGone(self);
    ModelRequestOptions options;
    options.timeout = checkTimeout;
    options.context = u"check"_s;
    auto request =
        client_.chat(server->port(), prompt, maxTokens, ChatSchema{u"check"_s, schema}, options);
    co_return co_await std::move(request);
}

} // namespace quillmere
