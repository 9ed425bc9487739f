/*
 * Has the answer model rephrase a question in other languages and embeds each phrasing, so that a
 * query can search with several vectors. One rendering request per language is started at once,
 * while the phrasings are embedded one after another. A failure costs only that language or
 * phrasing; a stop yields an empty list. Servers are acquired and released by hand through local
 * pointers.
 */
#include "knowledge/KnowledgeBase.h"

#include "knowledge/RenderingText.h"
#include "records/CallLanguages.h"
#include "runtime/OnDemandModelServer.h"

#include <vector>

namespace quillmere {

// After a cancellation these coroutines touch nothing of the knowledge base: the query that
// started them may be gone. The servers outlive the knowledge base.

QCoro::Task<QStringList> KnowledgeBase::rendered(QString question, QString into, int count,
                                                 std::stop_token stop)
{
    // An unknown language code falls back to English.
    const auto language = CallLanguages::language(into);
    const QString name = language ? language->englishName : QStringLiteral("English");
    const QString prompt = RenderingText::prompt(question, name, count);

    OnDemandModelServer* const server = genServer_;
    try {
        co_await server->acquire();
    } catch (const std::exception&) {
        co_return QStringList();
    }
    QString reply;
    bool failed = false;
    try {
        reply = co_await generateLoaded(prompt, renderingMaxTokens, stop);
    } catch (const std::exception&) {
        failed = true;
    }
    // Reached after success and failure alike, so each successful acquire gets its release.
    server->release();
    if (failed)
        co_return QStringList();
    co_return RenderingText::phrasings(reply, question, count);
}

QCoro::Task<QList<KnowledgeBase::Rendering>>
KnowledgeBase::renderedVectors(QString question, QStringList into, std::stop_token stop)
{
    // One language gets three phrasings; three languages get two each, six in all.
    const int perLanguage = into.size() < 2 ? 3 : 2;
    OnDemandModelServer* const embedServer = embedServer_;

    // All languages are asked at once; the results keep the languages' order.
    std::vector<QCoro::Task<QStringList>> requests;
    for (const QString& language : std::as_const(into))
        requests.push_back(rendered(question, language, perLanguage, stop));
    QStringList phrasings;
    for (auto& request : requests)
        phrasings += co_await request;

    QList<Rendering> renderings;
    for (const QString& phrasing : std::as_const(phrasings)) {
        if (stop.stop_requested())
            co_return QList<Rendering>();
        try {
            co_await embedServer->acquire();
        } catch (const std::exception&) {
            continue;
        }
        // The stop may have come during the server start, and by now the server is held, so it
        // must be released first.
        if (stop.stop_requested()) {
            embedServer->release();
            co_return QList<Rendering>();
        }
        std::optional<Embedding> vector;
        try {
            vector = co_await embedLoaded(phrasing, QStringLiteral("query"), stop);
        } catch (const std::exception&) {
        }
        embedServer->release();
        if (vector)
            renderings.append({phrasing, std::move(*vector)});
    }
    // A stop during the last embedding would otherwise return a partial list.
    if (stop.stop_requested())
        co_return QList<Rendering>();
    co_return renderings;
}

} // namespace quillmere
