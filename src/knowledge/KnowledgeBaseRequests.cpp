#include "knowledge/KnowledgeBase.h"

#include "runtime/OnDemandModelServer.h"

#include <QScopeGuard>

namespace quillmere {

using namespace Qt::StringLiterals;

// As everywhere in the knowledge base, each coroutine is called before it is awaited, so no
// temporary lives inside an await expression (GCC 12 can destroy those twice).

QCoro::Task<Embedding> KnowledgeBase::embed(QString text, QString kind)
{
    co_await embedServer_->acquire();
    try {
        auto embedding = embedLoaded(text, kind);
        Embedding vec = co_await std::move(embedding);
        embedServer_->release();
        co_return vec;
    } catch (...) {
        embedServer_->release();
        throw;
    }
}

QCoro::Task<Embedding> KnowledgeBase::embedLoaded(QString text, QString kind, std::stop_token stop)
{
    auto request = ModelServerRequests::embedding(network_, embedServer_->port(), text, kind, stop);
    co_return co_await std::move(request);
}

QCoro::Task<QList<ModelServerRequests::RerankPair>>
KnowledgeBase::rerankRequest(int port, QString query, QStringList documents, std::stop_token stop)
{
    auto request = ModelServerRequests::rerank(network_, port, query, documents, stop);
    co_return co_await std::move(request);
}

QCoro::Task<QString> KnowledgeBase::generate(QString prompt, int maxTokens)
{
    co_await genServer_->acquire();
    try {
        auto generating = generateLoaded(prompt, maxTokens);
        QString reply = co_await std::move(generating);
        genServer_->release();
        co_return reply;
    } catch (...) {
        genServer_->release();
        throw;
    }
}

QCoro::Task<QString> KnowledgeBase::generateLoaded(QString prompt, int maxTokens,
                                                   std::stop_token stop)
{
    auto request =
        ModelServerRequests::chatCompletion(network_, genServer_->port(), prompt, maxTokens, stop);
    co_return co_await std::move(request);
}

QCoro::Task<QString> KnowledgeBase::generateJSON(QString prompt, QJsonObject schema, int maxTokens)
{
    OnDemandModelServer* server = genServer_;
    co_await server->acquire();
    // The release is posted, not awaited: the answer may return before the count drops.
    const auto release = qScopeGuard([server] {
        QMetaObject::invokeMethod(
            server, [server] { server->release(); }, Qt::QueuedConnection);
    });
    auto request = ModelServerRequests::chatCompletionJSON(network_, server->port(), prompt, schema,
                                                           u"check"_s, maxTokens, u"check"_s);
    co_return co_await std::move(request);
}

} // namespace quillmere
