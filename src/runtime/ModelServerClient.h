#pragma once

#include "platform/UserFacingError.h"
#include "runtime/KBError.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;

namespace quillmere {

struct OutstandingRequests;

// Which side of a search an embedded text stands on; each gets its own prefix.
enum class EmbeddingKind { query, document };

// One scored document of a rerank reply; `index` counts from 0 into the documents sent.
struct RerankPair
{
    int index = 0;
    double score = 0;
    friend bool operator==(const RerankPair&, const RerankPair&) = default;
};

// A JSON schema a chat reply is held to, under its name.
struct ChatSchema
{
    QString name;
    QJsonObject schema;
};

// What every request may set besides its content.
struct ModelRequestOptions
{
    // How long the exchange may stay without progress.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // The word a bad reply's error starts with; empty means the request's own ("embed",
    // "rerank", "generate").
    QString context;
    // Aborts the exchange; the request then fails with a cancelled TransportError.
    std::stop_token stop;
};

// The requests sent to a local llama-server on 127.0.0.1: "/embedding", "/v1/rerank" and
// "/v1/chat/completions", one POST each. The HTTP status is never examined: a reply of the wrong
// shape is a KBError whatever its status, and only a failure to get any HTTP reply (refused,
// timed out, cancelled) is a TransportError. Nothing is retried. Lives on the thread that made it;
// any proxy set in the environment is ignored. A request still out when its client is destroyed
// ends with a cancelled TransportError, though not before control is back in the event loop that
// ran the destruction (or the application ends): whatever awaits it can tell by then that its
// own objects went with the client.
class ModelServerClient
{
public:
    // No HTTP reply at all; carries the network layer's own description.
    class TransportError : public UserFacingError
    {
    public:
        TransportError(QNetworkReply::NetworkError code, const QString& description)
            : UserFacingError(description), code_(code)
        {}
        QNetworkReply::NetworkError code() const { return code_; }
        bool cancelled() const { return code_ == QNetworkReply::OperationCanceledError; }

    private:
        QNetworkReply::NetworkError code_;
    };

    ModelServerClient();
    ~ModelServerClient();
    ModelServerClient(const ModelServerClient&) = delete;
    ModelServerClient& operator=(const ModelServerClient&) = delete;

    // The text's vector, as 64-bit numbers. Both the nested form (one row per input) and the flat
    // form of the reply are read; entries that are not numbers are skipped.
    QCoro::Task<QList<double>> embedding(int port, QString text, EmbeddingKind kind,
                                         ModelRequestOptions options = {});

    // Pairs in the server's order, with invalid indices and scores dropped.
    QCoro::Task<QList<RerankPair>> rerank(int port, QString query, QStringList documents,
                                          ModelRequestOptions options = {});

    // One user message at temperature 0, held to `schema` when one is given; the first choice's
    // content exactly as received.
    QCoro::Task<QString> chat(int port, QString prompt, int maxTokens,
                              std::optional<ChatSchema> schema = std::nullopt,
                              ModelRequestOptions options = {});

private:
    struct Deleter
    {
        void operator()(QNetworkAccessManager* network) const;
    };
    std::unique_ptr<QNetworkAccessManager, Deleter> network_;
    // The requests still out; expires with the client, which hands them over to be cancelled.
    std::shared_ptr<OutstandingRequests> outstanding_;
};

} // namespace quillmere
