#include "transcription/LiveWhisperServer.h"

#include "platform/ProcessInfo.h"
#include "runtime/BundledRuntime.h"
#include "runtime/ModelServer.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPromise>

#include <chrono>
#include <memory>

#include <unistd.h>

namespace quillmere {

namespace {

using namespace std::chrono_literals;

constexpr auto healthDeadline = 20s;
constexpr auto healthRetry = 200ms;
// A health request that hangs must not outlive the deadline and stall the requests behind it.
constexpr int healthTimeoutMs = 3000;

QFuture<bool> resolvedFuture(bool value)
{
    QPromise<bool> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

// Polls GET /health until a 200 comes from the launched process itself: another program that
// holds the port must never be taken for our server, or it would receive the call's audio.
QCoro::Task<> pollHealth(QPointer<QNetworkAccessManager> network, QPointer<QProcess> process,
                         int port, std::shared_ptr<QPromise<bool>> promise)
{
    bool ready = false;
    const QDeadlineTimer deadline(healthDeadline);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    request.setTransferTimeout(healthTimeoutMs);
    while (network && !deadline.hasExpired() && process && process->state() == QProcess::Running) {
        QPointer<QNetworkReply> reply = network->get(request);
        co_await reply.get();
        if (!reply)
            break;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200 && process &&
            ProcessInfo::listensAloneOn(process->processId(), port)) {
            ready = true;
            break;
        }
        co_await QCoro::sleepFor(healthRetry);
    }
    promise->addResult(ready);
    promise->finish();
}

} // namespace

LiveWhisperServer::LiveWhisperServer(std::function<QString()> modelPathProvider, int port,
                                     QObject* parent)
    : QObject(parent), modelPathProvider_(std::move(modelPathProvider)), port_(port)
{
    network_.setProxy(QNetworkProxy::NoProxy);
}

LiveWhisperServer::~LiveWhisperServer()
{
    stop();
}

int LiveWhisperServer::port()
{
    static const int port = portFor(::getuid());
    return port;
}

int LiveWhisperServer::portFor(quint32 uid)
{
    return ModelServer::portFor(basePort, uid);
}

void LiveWhisperServer::start()
{
    if (process_)
        return;
    ModelServer::killAnyProcessListening(port_);
    const QString model = modelPathProvider_ ? modelPathProvider_() : QString();
    multilingual_ = !model.endsWith(QLatin1String(".en.bin"));

    auto* process = new QProcess(this);
    process->setProgram(BundledRuntime::programPath(QStringLiteral("whisper-server")));
    process->setArguments({"-m", model, "--host", "127.0.0.1", "--port", QString::number(port_),
                           "-nt", "-bo", "5", "-bs", "5", "-mc", "0"});
    // Unread pipes would fill up and stall the server in the middle of a call.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        ready_ = resolvedFuture(false);
        return;
    }
    process_ = process;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    ready_ = promise->future();
    pollHealth(&network_, process_, port_, promise);
}

void LiveWhisperServer::stop()
{
    if (QProcess* process = process_) {
        process_ = nullptr;
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
        } else {
            // Deleting a running QProcess would kill it and block: it goes once it has exited,
            // also when this object is gone by then.
            process->setParent(nullptr);
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->terminate();
        }
    }
    ready_.reset();
}

} // namespace quillmere
