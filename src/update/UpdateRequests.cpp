/*
 * Starts GET requests, waits for their end in a coroutine and reads their status code. get()
 * returns while the request is still under way; the caller awaits finished() and then asks
 * httpStatus(). Neither of these two reports a network error, so the caller has to look at the
 * reply for that.
 */
#include "update/UpdateRequests.h"

#include "platform/StoppableSignal.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <optional>

namespace quillmere::UpdateRequests {

namespace {

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Parses literal addresses without a DNS lookup, so a name other than localhost gives a null
    // address and counts as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QNetworkReply* get(QNetworkAccessManager& network, const QUrl& url)
{
    // The proxy belongs to the whole manager, so it is set for each request; otherwise NoProxy
    // from a loopback request would stay for the next remote one.
    network.setProxy(isLoopback(url) ? QNetworkProxy(QNetworkProxy::NoProxy)
                                     : QNetworkProxy(QNetworkProxy::DefaultProxy));
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    return network.get(request);
}

QCoro::Task<> finished(QNetworkReply* reply, std::stop_token stop)
{
    // A reply that has finished already signals nothing more.
    if (reply->isFinished())
        co_return;
    StoppableSignal finishing(reply, &QNetworkReply::finished, std::move(stop));
    co_await finishing;
}

std::optional<int> httpStatus(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

} // namespace quillmere::UpdateRequests
