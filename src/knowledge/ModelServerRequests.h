#pragma once

#include "knowledge/Embedding.h"
#include "knowledge/KBError.h"
#include "platform/UserFacingError.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;
class QObject;

namespace quillmere {

// The request and reply bodies of a local llama-server's "/embedding", "/v1/rerank" and
// "/v1/chat/completions", one POST each to 127.0.0.1. The HTTP status is never examined: a reply
// of the wrong shape is a KBError whatever its status, and only a failure to get any HTTP reply
// (refused, timed out, cancelled) is a TransportError. None of them retries.
namespace ModelServerRequests {

// No HTTP reply at all; carries the client's own description.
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

struct RerankPair
{
    int index = 0;
    double score = 0;
    friend bool operator==(const RerankPair&, const RerankPair&) = default;
};

inline constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds schemaTimeout = std::chrono::seconds(300);

// A client for loopback requests: it ignores any proxy set in the environment.
QNetworkAccessManager* createNetworkAccess(QObject* parent);

// {"content": prefix + text}; the prefix is "search_query: " when kind is exactly "query",
// else "search_document: ". Bad shapes fail with context "embed".
QCoro::Task<Embedding> embedding(QNetworkAccessManager* network, int port, QString text,
                                 QString kind, std::stop_token stop = {});

// Pairs in the server's order, with invalid indices and scores dropped; context "rerank".
QCoro::Task<QList<RerankPair>> rerank(QNetworkAccessManager* network, int port, QString query,
                                      QStringList documents, std::stop_token stop = {});

// A plain chat completion at temperature 0; the reply content trimmed; context "generate".
QCoro::Task<QString> chatCompletion(QNetworkAccessManager* network, int port, QString prompt,
                                    int maxTokens, std::stop_token stop = {});

// A chat completion constrained by a JSON schema under `schemaName`; the content exactly as
// received. Bad shapes fail with `context`.
QCoro::Task<QString> chatCompletionJSON(QNetworkAccessManager* network, int port, QString prompt,
                                        QJsonObject schema, QString schemaName, int maxTokens,
                                        QString context,
                                        std::chrono::milliseconds timeout = schemaTimeout,
                                        std::stop_token stop = {});

// A chat completion held to `schema` under `schemaName` when a schema is given, otherwise free
// text; the content exactly as received. Bad shapes fail with `context`.
QCoro::Task<QString> chatCompletionContent(QNetworkAccessManager* network, int port, QString prompt,
                                           std::optional<QJsonObject> schema, QString schemaName,
                                           int maxTokens, QString context,
                                           std::chrono::milliseconds timeout,
                                           std::stop_token stop = {});

} // namespace ModelServerRequests
} // namespace quillmere
