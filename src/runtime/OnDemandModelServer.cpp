#include "runtime/OnDemandModelServer.h"

#include <QPointer>
#include <QThread>

#include <coroutine>
#include <stop_token>
#include <vector>

namespace quillmere {

// The one start in progress; every acquire() that arrives meanwhile waits for its end. The
// waits are resumed from finish() itself, never from the event loop: a start ended as the
// application quits (or its owner goes) must still end them, or their coroutines are never freed.
class OnDemandModelServerStart
{
public:
    bool done = false;
    std::exception_ptr error;
    // Ends the start's own waits (freeing the port, launching, health checks) at once.
    std::stop_source stop;

    void finish(std::exception_ptr failure)
    {
        if (done)
            return;
        done = true;
        error = failure;
        for (const std::coroutine_handle<> waiting : std::exchange(waiting_, {}))
            waiting.resume();
    }

    // Cancels the start: its waiters and then the start itself end, before this returns.
    void cancel()
    {
        finish(std::make_exception_ptr(ModelServer::Cancelled()));
        stop.request_stop();
    }

    auto operator co_await()
    {
        struct Awaiter
        {
            OnDemandModelServerStart& start;
            bool await_ready() const noexcept { return start.done; }
            void await_suspend(std::coroutine_handle<> waiting)
            {
                start.waiting_.push_back(waiting);
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    std::vector<std::coroutine_handle<>> waiting_;
};

OnDemandModelServer::OnDemandModelServer(std::shared_ptr<ModelServer> server, bool verdictFirst,
                                         bool holdDuringMeetings, QObject* parent)
    : QObject(parent), port_(server->port()), server_(std::move(server)),
      currentVerdictFirst_(verdictFirst), holdDuringMeetings_(holdDuringMeetings)
{
    idleStopTimer_.setSingleShot(true);
    connect(&idleStopTimer_, &QTimer::timeout, this, &OnDemandModelServer::idleStopFired);
}

OnDemandModelServer::~OnDemandModelServer()
{
    if (const auto operation = std::exchange(startOperation_, nullptr))
        operation->cancel();
}

bool OnDemandModelServer::verdictFirst() const
{
    if (isServerRunning() || startOperation_ || !pending_)
        return currentVerdictFirst_;
    return pending_->verdictFirst;
}

QCoro::Task<ModelServerLease> OnDemandModelServer::acquire()
{
    ++activeUses_;
    idleStopTimer_.stop();
    QPointer<OnDemandModelServer> self(this);
    try {
        QCoro::Task<void> running = ensureRunning();
        co_await std::move(running);
    } catch (...) {
        if (self) {
            activeUses_ = std::max(activeUses_ - 1, 0);
            scheduleIdleStop();
        }
        throw;
    }
    // Destroyed while the start ran: there is no use left to hand out.
    if (!self)
        throw ModelServer::Cancelled();
    co_return ModelServerLease(this);
}

void OnDemandModelServer::release()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &OnDemandModelServer::release, Qt::QueuedConnection);
        return;
    }
    activeUses_ = std::max(activeUses_ - 1, 0);
    scheduleIdleStop();
}

void OnDemandModelServer::scheduleIdleStop()
{
    idleStopTimer_.stop();
    if (isHeld() || activeUses_ != 0)
        return;
    idleStopTimer_.start(idleDelay_);
}

void OnDemandModelServer::idleStopFired()
{
    if (isHeld() || activeUses_ != 0)
        return;
    server_->terminate();
    if (pending_)
        swapInPending();
}

QCoro::Task<void> OnDemandModelServer::ensureRunning()
{
    if (!isServerRunning() && !startOperation_ && pending_)
        swapInPending();
    if (isServerRunning() && !startOperation_)
        co_return;
    if (!startOperation_) {
        startOperation_ = std::make_shared<OnDemandModelServerStart>();
        runStart(startOperation_, server_);
    }
    const auto operation = startOperation_;
    QPointer<OnDemandModelServer> self(this);
    co_await *operation;
    if (self && startOperation_ == operation)
        startOperation_.reset();
    if (operation->error)
        std::rethrow_exception(operation->error);
}

QCoro::Task<void> OnDemandModelServer::runStart(std::shared_ptr<OnDemandModelServerStart> operation,
                                                std::shared_ptr<ModelServer> server)
{
    // This object may be gone by the time the port is free: nothing of it is read after a wait.
    const double timeout = startTimeoutSeconds_;
    const std::stop_token stop = operation->stop.get_token();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> freeing = ModelServer::killAnyProcessListening(server->port(), stop);
        co_await std::move(freeing);
        // A stop() (or the owner's end) while the port was freed ended this start.
        if (operation->done)
            co_return;
        QCoro::Task<void> starting = server->start(timeout, stop);
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stop() may already have ended the operation with a cancellation.
    operation->finish(failure);
}

void OnDemandModelServer::switchModel(std::shared_ptr<ModelServer> replacement, bool verdictFirst)
{
    pending_ = Pending{std::move(replacement), verdictFirst};
    if (startOperation_ || activeUses_ != 0 || isHeld())
        return;
    server_->terminate();
    swapInPending();
}

void OnDemandModelServer::preload()
{
    // Failures are swallowed; the lease's end arms the idle stop, as a failed start does.
    [](QPointer<OnDemandModelServer> self) -> QCoro::Task<void> {
        try {
            QCoro::Task<ModelServerLease> acquiring = self->acquire();
            ModelServerLease lease = co_await std::move(acquiring);
        } catch (...) {
        }
    }(QPointer<OnDemandModelServer>(this));
}

void OnDemandModelServer::stop()
{
    idleStopTimer_.stop();
    server_->terminate();
    // Last: the waiters it resumes may let go of this object.
    if (const auto operation = std::exchange(startOperation_, nullptr))
        operation->cancel();
}

void OnDemandModelServer::swapInPending()
{
    server_ = std::move(pending_->server);
    currentVerdictFirst_ = pending_->verdictFirst;
    pending_.reset();
}

} // namespace quillmere
