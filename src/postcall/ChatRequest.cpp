#include "postcall/ChatRequest.h"

#include "knowledge/KBError.h"
#include "knowledge/ModelServerRequests.h"

#include <QNetworkAccessManager>

#include <memory>

namespace quillmere::ChatRequest {

namespace {

struct LaterDeleter
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<std::optional<QString>> send(int port, QString prompt, std::optional<Schema> schema,
                                         int maxTokens, std::stop_token stop)
{
    // A client of its own: the request may run on any thread's event loop and never shares a
    // proxy setting with the rest of the app. It is deleted later, never here: an abort on stop
    // resumes this coroutine from inside the reply's own abort(), and the client owns the reply.
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> network(
        ModelServerRequests::createNetworkAccess(nullptr));
    std::optional<QJsonObject> schemaObject;
    QString schemaName;
    if (schema) {
        schemaObject = schema->schema;
        schemaName = schema->name;
    }
    std::optional<QString> content;
    try {
        auto sending = ModelServerRequests::chatCompletionContent(
            network.get(), port, prompt, schemaObject, schemaName, maxTokens,
            QStringLiteral("generate"), timeout, stop);
        content = co_await std::move(sending);
    } catch (const KBError&) {
        content.reset();
    }
    co_return content;
}

} // namespace quillmere::ChatRequest
