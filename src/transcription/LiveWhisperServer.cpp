#include "transcription/LiveWhisperServer.h"

#include "platform/ProcessInfo.h"
#include "platform/ProcessWait.h"
#include "runtime/BundledRuntime.h"
#include "runtime/ModelServer.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <coroutine>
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

// Where the health checks wait: for a reply, for the check on the pool, before the next try.
// A stop resumes the wait at once, so that the checks end even when no event loop is left to
// end the wait (at exit): a coroutine left waiting is never freed.
class HealthWait : public std::enable_shared_from_this<HealthWait>
{
public:
    bool stopped() const { return stopped_; }

    void stop()
    {
        stopped_ = true;
        if (const auto waiting = std::exchange(waiting_, nullptr))
            waiting.resume();
    }

    // Ends the wait that is current now (also when it has not begun yet), and no later one.
    std::function<void()> waker()
    {
        return [weak = weak_from_this(), turn = turn_] {
            const auto self = weak.lock();
            if (!self || self->turn_ != turn)
                return;
            if (const auto waiting = std::exchange(self->waiting_, nullptr))
                waiting.resume();
            else
                self->woken_ = true;
        };
    }

    auto operator co_await()
    {
        struct Awaiter
        {
            HealthWait& wait;
            bool await_ready() const noexcept { return wait.stopped_ || wait.woken_; }
            void await_suspend(std::coroutine_handle<> waiting) noexcept
            {
                wait.waiting_ = waiting;
            }
            void await_resume() const noexcept
            {
                wait.woken_ = false;
                ++wait.turn_;
            }
        };
        return Awaiter{*this};
    }

private:
    std::coroutine_handle<> waiting_;
    quint64 turn_ = 0;
    bool woken_ = false;
    bool stopped_ = false;
};

// Polls GET /health until a 200 comes from the launched process itself: another program that
// holds the port must never be taken for our server, or it would receive the call's audio.
// Ends early once the readiness is settled elsewhere (a stop, the server's end).
QCoro::Task<> pollHealth(QPointer<QNetworkAccessManager> network, QPointer<QProcess> process,
                         int port, std::shared_ptr<QPromise<bool>> promise, std::stop_token stop)
{
    const auto wait = std::make_shared<HealthWait>();
    const std::stop_callback onStop(stop, [wait] { wait->stop(); });
    bool ready = false;
    const QFuture<bool> settled = promise->future();
    const QDeadlineTimer deadline(healthDeadline);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    const auto goOn = [&] {
        return !wait->stopped() && network && !settled.isFinished() && !deadline.hasExpired() &&
               process && process->state() == QProcess::Running;
    };
    while (goOn()) {
        // No check outlasts the deadline.
        request.setTransferTimeout(
            int(std::clamp<qint64>(deadline.remainingTime(), 1, healthTimeoutMs)));
        QPointer<QNetworkReply> reply = network->get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, wait->waker());
        co_await *wait;
        if (!reply)
            break;
        reply->deleteLater();
        if (wait->stopped()) {
            reply->abort();
            break;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200 && process) {
            // Reading the system's socket tables takes milliseconds, and the server starts
            // as a call begins: the check runs on the pool, not the main thread.
            const qint64 pid = process->processId();
            QFutureWatcher<bool> checking;
            QObject::connect(&checking, &QFutureWatcherBase::finished, wait->waker());
            checking.setFuture(
                QtConcurrent::run([pid, port] { return ProcessInfo::listensAloneOn(pid, port); }));
            co_await *wait;
            if (wait->stopped())
                break;
            // The server may have been stopped or destroyed while the check ran: only the
            // process object, kept alive until its program exits, is looked at again.
            if (checking.result() && process && process->processId() == pid) {
                ready = true;
                break;
            }
        }
        if (!goOn())
            break;
        QTimer retry;
        retry.setSingleShot(true);
        QObject::connect(&retry, &QTimer::timeout, wait->waker());
        retry.start(healthRetry);
        co_await *wait;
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
    stopStart_ = std::stop_source();
    launch(model, ++attempt_, promise, stopStart_.get_token());
}

QCoro::Task<> LiveWhisperServer::launch(QString model, quint64 attempt,
                                        std::shared_ptr<QPromise<bool>> promise,
                                        std::stop_token stop)
{
    QPointer<LiveWhisperServer> self(this);
    const auto calledOff = [&] { return !self || self->attempt_ != attempt; };
    const auto resolve = [&](bool ready) {
        promise->addResult(ready);
        promise->finish();
    };

    const int port = port_;
    QCoro::Task<void> freeing = ModelServer::killAnyProcessListening(port, stop);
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
    QCoro::Task<bool> starting = ProcessWait::started(process, launchTimeLimit, stop);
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
    pollHealth(&network_, process_, port, promise, stop);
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
    // The start's waits end now, not at a next turn of the event loop that may never come.
    stopStart_.request_stop();
}

} // namespace quillmere
