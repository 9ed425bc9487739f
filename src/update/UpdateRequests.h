#pragma once

#include <QCoroTask>
#include <QUrl>

#include <optional>
#include <stop_token>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillmere {

// The plain GETs of the self-update: the policy, the package and its signature.
namespace UpdateRequests {

// Starts a GET with a 60-second inactivity timeout (without one a stalled server would hang the
// daily check forever); requests to this machine bypass any proxy from the environment.
QNetworkReply* get(QNetworkAccessManager& network, const QUrl& url);

// Until the reply has finished, or at once when `stop` is requested (even with no event loop
// left to turn): the owner then checks its stop before it reads the reply.
QCoro::Task<> finished(QNetworkReply* reply, std::stop_token stop);

// The HTTP status of a finished reply, or none when the reply is not an HTTP response.
std::optional<int> httpStatus(const QNetworkReply& reply);

} // namespace UpdateRequests
} // namespace quillmere
