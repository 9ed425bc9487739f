#include "knowledge/KnowledgeBase.h"

#include "knowledge/retrieval/RenderingText.h"
#include "records/CallLanguages.h"
#include "runtime/OnDemandModelServer.h"

#include <vector>

namespace quillmere {

// After a cancellation these coroutines touch nothing of the knowledge base: the query that
// started them may be gone. The servers may outlive the knowledge base: once it is gone, they
// give what a failure gives.

QCoro::Task<QStringList> KnowledgeBase::rendered(QString question, QString into, int count,
                                                 std::stop_token stop)
{
    const auto language = CallLanguages::language(into);
    const QString name = language ? language->englishName : QStringLiteral("English");
    const QString prompt = RenderingText::prompt(question, name, count);

    QPointer<KnowledgeBase> self(this);
    OnDemandModelServer* const server = genServer_;
    ModelServerLease lease;
    try {
        auto acquiring = server->acquire();
        lease = co_await std::move(acquiring);
    } catch (const std::exception&) {
        co_return QStringList();
    }
    if (!self)
        co_return QStringList();
    QString reply;
    bool failed = false;
    try {
        auto generating = generateLoaded(prompt, renderingMaxTokens, stop);
        reply = co_await std::move(generating);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed)
        co_return QStringList();
    co_return RenderingText::phrasings(reply, question, count);
}

QCoro::Task<QList<KnowledgeBase::Rendering>>
KnowledgeBase::renderedVectors(QString question, QStringList into, std::stop_token stop)
{
    QPointer<KnowledgeBase> self(this);
    const int perLanguage = into.size() < 2 ? 3 : 2;
    OnDemandModelServer* const embedServer = embedServer_;

    // All languages are asked at once; the results keep the languages' order.
    std::vector<QCoro::Task<QStringList>> requests;
    for (const QString& language : std::as_const(into))
        requests.push_back(rendered(question, language, perLanguage, stop));
    QStringList phrasings;
    for (auto& request : requests) {
        const QStringList received = co_await std::move(request);
        phrasings += received;
    }

    QList<Rendering> renderings;
    for (const QString& phrasing : std::as_const(phrasings)) {
        // The embedding server may have gone with the knowledge base.
        if (!self || stop.stop_requested())
            co_return QList<Rendering>();
        ModelServerLease lease;
        try {
            auto acquiring = embedServer->acquire();
            lease = co_await std::move(acquiring);
        } catch (const std::exception&) {
            continue;
        }
        if (!self || stop.stop_requested())
            co_return QList<Rendering>();
        std::optional<Embedding> vector;
        try {
            auto embedding = embedLoaded(phrasing, EmbeddingKind::query, stop);
            vector = co_await std::move(embedding);
        } catch (const std::exception&) {
        }
        if (vector)
            renderings.append({phrasing, std::move(*vector)});
    }
    if (stop.stop_requested())
        co_return QList<Rendering>();
    co_return renderings;
}

} // namespace quillmere
