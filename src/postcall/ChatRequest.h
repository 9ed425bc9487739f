#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>
#include <stop_token>

namespace quillmere {

// The one request form post-call work sends to the local answer server: POST
// "/v1/chat/completions" on 127.0.0.1, one user message, temperature 0, optionally held to a JSON
// schema. Generation of a long call can take many minutes, hence the long inactivity limit.
namespace ChatRequest {

inline constexpr std::chrono::milliseconds timeout = std::chrono::seconds(900);

struct Schema
{
    QString name;
    QJsonObject schema;
};

// The first choice's message content exactly as received, or nothing when the reply (of any HTTP
// status) lacks that shape. Throws ModelServerRequests::TransportError when no HTTP reply came,
// including when `stop` aborts the request.
QCoro::Task<std::optional<QString>> send(int port, QString prompt, std::optional<Schema> schema,
                                         int maxTokens, std::stop_token stop);

} // namespace ChatRequest
} // namespace quillmere
