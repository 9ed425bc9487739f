#include "knowledge/KnowledgeBase.h"

#include "runtime/OnDemandModelServer.h"

namespace quillmere {

using namespace Qt::StringLiterals;

// As everywhere in the knowledge base, each coroutine is called before it is awaited, so no
// temporary lives inside an await expression (GCC 12 can destroy those twice).

QCoro::Task<Embedding> KnowledgeBase::embed(QString text, QString kind)
{
    auto acquiring = embedServer_->acquire();
    const ModelServerLease lease = co_await std::move(acquiring);
    auto embedding = embedLoaded(text, kind);
    co_return co_await std::move(embedding);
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
    auto acquiring = genServer_->acquire();
    const ModelServerLease lease = co_await std::move(acquiring);
    auto generating = generateLoaded(prompt, maxTokens);
    co_return co_await std::move(generating);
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
    auto acquiring = server->acquire();
    const ModelServerLease lease = co_await std::move(acquiring);
    auto request = ModelServerRequests::chatCompletionJSON(network_, server->port(), prompt, schema,
                                                           u"check"_s, maxTokens, u"check"_s);
    co_return co_await std::move(request);
}

} // namespace quillmere
