#include "transcription/LiveWhisperServer.h"

#include "platform/ProcessInfo.h"
#include "platform/ProcessWait.h"
#include "runtime/BundledRuntime.h"
#include "runtime/ModelServer.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include <unistd.h>

namespace quillmere {

namespace {

using namespace std::chrono_literals;

constexpr auto healthDeadline = 20s;
// How long the program may take to be launched, before its start-up time counts.
constexpr auto launchTimeLimit = 30s;
constexpr auto healthRetry = 200ms;
// A health request that hangs must not outlive the deadline and stall the requests behind it.
constexpr int healthTimeoutMs = 3000;

// Polls GET /health until a 200 comes from the launched process itself: another program that
// holds the port must never be taken for our server, or it would receive the call's audio.
// Ends early once the readiness is settled elsewhere (a stop, the server's end).
QCoro::Task<> pollHealth(QPointer<QNetworkAccessManager> network, QPointer<QProcess> process,
                         int port, std::shared_ptr<QPromise<bool>> promise)
{
    bool ready = false;
    const QFuture<bool> settled = promise->future();
    const QDeadlineTimer deadline(healthDeadline);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    while (network && !settled.isFinished() && !deadline.hasExpired() && process &&
           process->state() == QProcess::Running) {
        // No check outlasts the deadline.
        request.setTransferTimeout(
            int(std::clamp<qint64>(deadline.remainingTime(), 1, healthTimeoutMs)));
        QPointer<QNetworkReply> reply = network->get(request);
        co_await reply.get();
        if (!reply)
            break;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200 && process) {
            // Reading the system's socket tables takes milliseconds, and the server starts
            // as a call begins: the check runs on the pool, not the main thread.
            const qint64 pid = process->processId();
            QFuture<bool> checking =
                QtConcurrent::run([pid, port] { return ProcessInfo::listensAloneOn(pid, port); });
            const bool alone = co_await checking;
            // The server may have been stopped or destroyed while the check ran: only the
            // process object, kept alive until its program exits, is looked at again.
            if (alone && process && process->processId() == pid) {
                ready = true;
                break;
            }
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
    if (process_ || launching_)
        return;
    const QString model = modelPathProvider_ ? modelPathProvider_() : QString();
    multilingual_ = !model.endsWith(QLatin1String(".en.bin"));
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    ready_ = promise->future();
    readiness_ = promise;
    launching_ = true;
    launch(model, ++attempt_, promise);
}

QCoro::Task<> LiveWhisperServer::launch(QString model, quint64 attempt,
                                        std::shared_ptr<QPromise<bool>> promise)
{
    QPointer<LiveWhisperServer> self(this);
    const auto calledOff = [&] { return !self || self->attempt_ != attempt; };
    const auto resolve = [&](bool ready) {
        promise->addResult(ready);
        promise->finish();
    };

    const int port = port_;
    QCoro::Task<void> freeing = ModelServer::killAnyProcessListening(port);
    co_await std::move(freeing);
    if (calledOff()) {
        resolve(false);
        co_return;
    }

    auto* process = new QProcess(this);
    process->setProgram(BundledRuntime::programPath(QStringLiteral("whisper-server")));
    process->setArguments({"-m", model, "--host", "127.0.0.1", "--port", QString::number(port),
                           "-nt", "-bo", "5", "-bs", "5", "-mc", "0"});
    // Unread pipes would fill up and stall the server in the middle of a call.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    QPointer<QProcess> child(process);
    QCoro::Task<bool> starting = ProcessWait::started(process, launchTimeLimit);
    const bool running = co_await std::move(starting);
    if (calledOff()) {
        // A stop() during the launch: this server is not wanted any more.
        if (child) {
            child->setParent(nullptr);
            child->terminate();
            ProcessWait::deleteWhenStopped(child);
        }
        resolve(false);
        co_return;
    }
    launching_ = false;
    if (!running) {
        if (child) {
            child->setParent(nullptr);
            child->terminate();
            ProcessWait::deleteWhenStopped(child);
        }
        resolve(false);
        co_return;
    }
    process_ = process;
    pollHealth(&network_, process_, port, promise);
}

void LiveWhisperServer::stop()
{
    ++attempt_;
    launching_ = false;
    if (QProcess* process = process_) {
        process_ = nullptr;
        // Deleting a running QProcess would kill it and block: it goes once it has exited,
        // also when this object is gone by then.
        process->setParent(nullptr);
        process->terminate();
        ProcessWait::deleteWhenStopped(process);
    }
    // Whoever still waits for this start's readiness learns now that it will not come; a
    // health check in flight when this object goes would otherwise never settle it.
    if (const auto promise = std::exchange(readiness_, nullptr)) {
        promise->addResult(false);
        promise->finish();
    }
    ready_.reset();
}

} // namespace quillmere
