/*
 * Runs a libpulse context on its own event thread and offers its callback interface both as
 * blocking calls and as asynchronous ones. A blocking call keeps its request on the stack and
 * sleeps in waitFor() until a callback has filled it in and signalled. An asynchronous call puts
 * its request on the heap and hands it to track(), which deletes it when the operation ends.
 * Context state changes end a connection attempt through finishConnecting(), or report a lost
 * connection to the lost handler. Callbacks run with the loop's lock held, so they can share
 * members with a caller that holds it.
 */
#include "platform/PulseLoop.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <memory>
#include <optional>

namespace quillmere {

PulseError PulseError::fromContext(pa_context* context)
{
    // A null context has no error to read and counts as a refused connection. Otherwise this is
    // the context's latest error, so read it before another call on the context can replace it.
    const int code = context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED;
    return PulseError(code, QString::fromUtf8(pa_strerror(code)));
}

namespace {

// Makes a copy, because the strings in libpulse's info structures are valid only during the
// callback that receives them. Null becomes an empty string.
QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Wakes whoever waits on the loop once `limit` has passed, so that a wait can give up on a
// server that never answers. Made and dropped with the loop locked.
class Deadline
{
public:
    // The time-out is an absolute point on libpulse's monotonic clock, in microseconds: a limit of
    // 250 ms becomes now + 250000.
    Deadline(PulseLoop& loop, pa_context* context, pa_threaded_mainloop* mainloop,
             std::chrono::milliseconds limit)
        : loop_(loop), api_(pa_threaded_mainloop_get_api(mainloop))
    {
        const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(limit);
        timer_ =
            pa_context_rttime_new(context, pa_rtclock_now() + static_cast<pa_usec_t>(usec.count()),
                                  &Deadline::expire, this);
    }
    ~Deadline()
    {
        // Freeing the timer before the object goes keeps expire() from running on a dead `this`.
        if (timer_)
            api_->time_free(timer_);
    }
    // The timer holds this object's address, and a copy would free the same timer a second time.
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool passed() const { return passed_; }

private:
    static void expire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
    {
        // Runs on the event thread with the lock held, so the waiter, which checks passed() under
        // the same lock after waking, sees the flag.
        auto* self = static_cast<Deadline*>(data);
        self->passed_ = true;
        self->loop_.signal();
    }

    PulseLoop& loop_;
    pa_mainloop_api* api_;
    pa_time_event* timer_ = nullptr;
    bool passed_ = false;
};

// Collects a list that libpulse delivers one item per callback. It lives on the stack of the
// blocking call, so the operation must have ended or been cancelled before that call returns.
template <typename Item> struct ListRequest
{
    PulseLoop* loop;
    std::vector<Item> items;
};

PulseSinkInfo sinkInfo(const pa_sink_info* info)
{
    // The values are matched by position, so their order must follow the fields of PulseSinkInfo.
    return {info->index,
            text(info->name),
            text(info->description),
            text(info->driver),
            text(info->monitor_source_name),
            info->sample_spec.channels,
            info->sample_spec.rate};
}

PulseSourceInfo sourceInfo(const pa_source_info* info)
{
    // Positional as well. A source that monitors no sink carries PA_INVALID_INDEX, which makes
    // isMonitor false.
    return {info->index,
            text(info->name),
            text(info->description),
            info->monitor_of_sink != PA_INVALID_INDEX,
            info->sample_spec.channels,
            info->sample_spec.rate};
}

PulseSinkInputInfo sinkInputInfo(const pa_sink_input_info* info)
{
    PulseSinkInputInfo item{info->index, info->sink, info->sample_spec.rate, {}};
    // The process id is a text property set by the client, so it can be absent or malformed.
    // "4211" gives 4211, while "12ab" fails to parse and leaves processId empty instead of 0.
    if (const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
        bool ok = false;
        const qint64 value = QByteArray(pid).toLongLong(&ok);
        if (ok)
            item.processId = value;
    }
    return item;
}

// Hands an operation's answer to a callback, once, whatever way the operation ends.
template <typename Answer> struct AsyncRequest
{
    std::function<void(Answer)> done;
    Answer answer{};
    bool answered = false;

    // Called from the answer callback and again when the operation ends; `answered` lets only the
    // first call through. A cancelled operation never ran its answer callback, so `done` then gets
    // the default answer: nothing, false or an empty list.
    void finish()
    {
        if (!answered) {
            answered = true;
            done(std::move(answer));
        }
    }
};

// Takes ownership of `request` and deletes it once the operation is over. The caller must hold the
// lock or be on the loop's thread, otherwise the reply could arrive before the state callback is
// set.
template <typename Answer> void track(pa_operation* operation, AsyncRequest<Answer>* request)
{
    // libpulse returns null when it could not send the request. No callback will follow, so the
    // default answer is given here, before the caller's function returns.
    if (!operation) {
        request->finish();
        delete request;
        return;
    }
    pa_operation_set_state_callback(
        operation,
        [](pa_operation* op, void* data) {
            if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                return;
            auto* r = static_cast<AsyncRequest<Answer>*>(data);
            // Cleared first, so that no later state change can reach the request deleted below.
            pa_operation_set_state_callback(op, nullptr, nullptr);
            r->finish();
            delete r;
        },
        request);
    // Drops only this function's reference; the context keeps the operation alive until it ends.
    pa_operation_unref(operation);
}

} // namespace

PulseLoop::PulseLoop(const char* clientName)
{
    // The callbacks are set before the thread starts, so nothing can run concurrently yet and no
    // lock is needed.
    mainloop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), clientName);
    pa_context_set_state_callback(
        context_,
        [](pa_context* context, void* self) {
            auto* loop = static_cast<PulseLoop*>(self);
            // Wakes waiters on every state change, so that waitFor() and a stream's connect loop
            // notice a lost connection instead of sleeping on.
            loop->signal();
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                loop->wasReady_ = true;
                loop->finishConnecting(std::nullopt);
            } else if (!PA_CONTEXT_IS_GOOD(state) && loop->connectDone_) {
                const int code = pa_context_errno(context);
                // Access refused is a real answer of the server; everything else means no server.
                loop->finishConnecting(code == PA_ERR_ACCESS
                                           ? PulseError(code, QString::fromUtf8(pa_strerror(code)))
                                           : PulseError(-1, QString::fromUtf8(pa_strerror(code))));
            } else if (!PA_CONTEXT_IS_GOOD(state) && loop->wasReady_) {
                // Reset before the handler runs, so that one loss is reported once. Moving the
                // handler into a local keeps the callable alive even if it installs a new one
                // while running.
                loop->wasReady_ = false;
                // The handler may let go of whatever owns this loop's streams.
                if (auto handler = std::move(loop->lostHandler_))
                    handler();
            }
        },
        this);
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t event, uint32_t index, void* self) {
            // One number carries both parts of the event: a removed sink input arrives as 0x22 and
            // is split into facility 0x02 and type 0x20.
            auto* loop = static_cast<PulseLoop*>(self);
            if (loop->eventHandler_)
                loop->eventHandler_(event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK,
                                    event & PA_SUBSCRIPTION_EVENT_TYPE_MASK, index);
        },
        this);
    pa_threaded_mainloop_start(mainloop_);
}

PulseLoop::~PulseLoop()
{
    // Pending outcomes and callbacks are dropped before the disconnect, so that it reports nothing
    // to an object being destroyed. The lock must be released before the stop, which joins the
    // event thread; for the same reason the destructor must not run on that thread. After the stop
    // no lock is needed.
    pa_threaded_mainloop_lock(mainloop_);
    connectDone_ = nullptr;
    if (connectTimer_)
        pa_threaded_mainloop_get_api(mainloop_)->time_free(connectTimer_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(mainloop_);
}

void PulseLoop::connect(std::chrono::milliseconds timeout)
{
    Locker locker(*this);
    // The outer optional tells whether an outcome has arrived, the inner one whether it is an
    // error. The callback refers to this local, which is sound because the function does not leave
    // before the callback has run.
    std::optional<std::optional<PulseError>> outcome;
    connectAsync(timeout, [this, &outcome](std::optional<PulseError> error) {
        outcome = std::move(error);
        signal();
    });
    while (!outcome)
        wait();
    if (outcome->has_value())
        throw **outcome;
}

void PulseLoop::connectAsync(std::chrono::milliseconds timeout, ConnectDone done)
{
    // Stored before the connect call, since the state callback may already fire during it.
    connectDone_ = std::move(done);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        const PulseError error(-1, QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
        // Posted so that the error is delivered from the loop's thread. If the state callback has
        // reported the failure by then, finishConnecting() finds no receiver and does nothing.
        post([this, error] { finishConnecting(error); });
        return;
    }
    // A server that accepts the socket but never answers must not keep anyone waiting.
    const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    connectTimer_ = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(usec),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* loop = static_cast<PulseLoop*>(self);
            loop->finishConnecting(PulseError(-1, QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT))));
        },
        this);
}

// Ends a connection attempt, whichever comes first: ready, failed or timed out. Later calls find
// connectDone_ empty and return.
void PulseLoop::finishConnecting(std::optional<PulseError> error)
{
    // May run inside this timer's own callback, where freeing it is allowed. The null keeps the
    // destructor from freeing it again.
    if (connectTimer_) {
        pa_threaded_mainloop_get_api(mainloop_)->time_free(connectTimer_);
        connectTimer_ = nullptr;
    }
    // Taken out before the disconnect below, whose state callback would otherwise see a pending
    // attempt and report a second outcome. The explicit null is needed because a moved-from
    // std::function is not guaranteed to be empty.
    ConnectDone done = std::move(connectDone_);
    connectDone_ = nullptr;
    if (!done)
        return;
    // A connection given up on ends here, so it can neither become ready nor be lost later.
    if (error && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        pa_context_disconnect(context_);
    done(std::move(error));
}

bool PulseLoop::isConnected() const
{
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseLoop::inLoopThread() const
{
    return pa_threaded_mainloop_in_thread(mainloop_);
}

void PulseLoop::lock()
{
    pa_threaded_mainloop_lock(mainloop_);
}

void PulseLoop::unlock()
{
    pa_threaded_mainloop_unlock(mainloop_);
}

void PulseLoop::wait()
{
    // Gives up the lock while asleep and takes it again before returning. Any signal wakes every
    // waiter, so callers must test their own condition in a loop.
    pa_threaded_mainloop_wait(mainloop_);
}

void PulseLoop::signal()
{
    // The 0 means not to wait until a waiter has accepted the signal, so the event thread is never
    // held up here.
    pa_threaded_mainloop_signal(mainloop_, 0);
}

bool PulseLoop::waitFor(pa_operation* operation)
{
    if (!operation)
        return false;
    // A server that never answers keeps no one waiting past the limit.
    std::optional<Deadline> deadline;
    // A limit of 0 creates no timer, and the loop below then ends only with the operation or the
    // connection.
    if (replyLimit_.count() > 0)
        deadline.emplace(*this, context_, mainloop_, replyLimit_);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!isConnected() || (deadline && deadline->passed())) {
            // Cancelling guarantees that the answer callback will not run any more. Without it, a
            // late reply would write into the caller's stack frame after that has gone.
            pa_operation_cancel(operation);
            break;
        }
        wait();
    }
    deadline.reset();
    // DONE means that an answer came, not that the server agreed; calls with a success flag must
    // check that too.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

bool PulseLoop::waitWithin(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    const Deadline deadline(*this, context_, mainloop_, limit);
    while (!done() && !deadline.passed())
        wait();
    // Asked once more, so that a condition met just as the time ran out still counts.
    return done();
}

void PulseLoop::post(std::function<void()> job)
{
    using Job = std::function<void()>;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    pa_defer_event* event = api->defer_new(
        api,
        [](pa_mainloop_api* loopApi, pa_defer_event* self, void* data) {
            (*static_cast<Job*>(data))();
            // A deferred event would fire again on each pass of the loop, so freeing it is what
            // makes the job run once. Its destroy callback then deletes the job.
            loopApi->defer_free(self);
        },
        new Job(std::move(job)));
    // The job goes with its event, so one the loop never ran is freed when the loop is.
    api->defer_set_destroy(event, [](pa_mainloop_api*, pa_defer_event*, void* data) {
        delete static_cast<Job*>(data);
    });
}

void PulseLoop::requireConnected() const
{
    // Reports a missing connection with code -1, whereas a request that fails later carries the
    // context's own error number.
    if (!isConnected())
        throw PulseError(-1, QString::fromUtf8(pa_strerror(PA_ERR_CONNECTIONREFUSED)));
}

PulseServerInfo PulseLoop::serverInfo()
{
    Locker locker(*this);
    requireConnected();
    struct Request
    {
        PulseLoop* loop;
        PulseServerInfo info;
    } request{this, {}};
    auto* op = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* r = static_cast<Request*>(data);
            if (info) {
                r->info.defaultSinkName = text(info->default_sink_name);
                r->info.defaultSourceName = text(info->default_source_name);
            }
            r->loop->signal();
        },
        &request);
    if (!waitFor(op))
        throw PulseError::fromContext(context_);
    return request.info;
}

std::vector<PulseSourceInfo> PulseLoop::sources()
{
    Locker locker(*this);
    requireConnected();
    ListRequest<PulseSourceInfo> request{this, {}};
    auto* op = pa_context_get_source_info_list(
        context_,
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* r = static_cast<ListRequest<PulseSourceInfo>*>(data);
            // The callback runs once per source with eol 0, then a last time with eol set and no
            // info. Only that last call wakes the waiter.
            if (eol || !info) {
                r->loop->signal();
                return;
            }
            r->items.push_back(sourceInfo(info));
        },
        &request);
    if (!waitFor(op))
        throw PulseError::fromContext(context_);
    return request.items;
}

std::vector<PulseSinkInfo> PulseLoop::sinks()
{
    Locker locker(*this);
    requireConnected();
    ListRequest<PulseSinkInfo> request{this, {}};
    auto* op = pa_context_get_sink_info_list(
        context_,
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* r = static_cast<ListRequest<PulseSinkInfo>*>(data);
            if (eol || !info) {
                r->loop->signal();
                return;
            }
            r->items.push_back(sinkInfo(info));
        },
        &request);
    if (!waitFor(op))
        throw PulseError::fromContext(context_);
    return request.items;
}

std::optional<uint32_t> PulseLoop::sinkIndex(const QString& name)
{
    Locker locker(*this);
    requireConnected();
    struct Request
    {
        PulseLoop* loop;
        std::optional<uint32_t> index;
    } request{this, {}};
    auto* op = pa_context_get_sink_info_by_name(
        context_, name.toUtf8().constData(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* r = static_cast<Request*>(data);
            // A match arrives first with eol 0, and a closing call follows. An unknown name brings
            // the closing call alone, so the index stays empty.
            if (!eol && info)
                r->index = info->index;
            else
                r->loop->signal();
        },
        &request);
    waitFor(op); // an unknown name ends the operation with an error: no index
    return request.index;
}

std::vector<PulseSinkInputInfo> PulseLoop::sinkInputs()
{
    Locker locker(*this);
    requireConnected();
    ListRequest<PulseSinkInputInfo> request{this, {}};
    auto* op = pa_context_get_sink_input_info_list(
        context_,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
            auto* r = static_cast<ListRequest<PulseSinkInputInfo>*>(data);
            if (eol || !info) {
                r->loop->signal();
                return;
            }
            r->items.push_back(sinkInputInfo(info));
        },
        &request);
    if (!waitFor(op))
        throw PulseError::fromContext(context_);
    return request.items;
}

namespace {

// `success` starts as false, so an operation cancelled before its answer counts as failed.
struct SuccessRequest
{
    PulseLoop* loop;
    bool success = false;
};

void onSuccess(pa_context*, int success, void* data)
{
    auto* r = static_cast<SuccessRequest*>(data);
    r->success = success != 0;
    r->loop->signal();
}

} // namespace

void PulseLoop::setDefaultSink(const QString& name)
{
    Locker locker(*this);
    requireConnected();
    SuccessRequest request{this};
    auto* op =
        pa_context_set_default_sink(context_, name.toUtf8().constData(), onSuccess, &request);
    // Two different failures: no answer came, or the server answered and refused.
    if (!waitFor(op) || !request.success)
        throw PulseError::fromContext(context_);
}

void PulseLoop::serverInfoAsync(std::function<void(std::optional<PulseServerInfo>)> done)
{
    using Request = AsyncRequest<std::optional<PulseServerInfo>>;
    auto* request = new Request{std::move(done)};
    track(pa_context_get_server_info(
              context_,
              [](pa_context*, const pa_server_info* info, void* data) {
                  auto* r = static_cast<Request*>(data);
                  if (info)
                      r->answer = PulseServerInfo{text(info->default_sink_name),
                                                  text(info->default_source_name)};
                  r->finish();
              },
              request),
          request);
}

void PulseLoop::sinkInfoAsync(const QString& name,
                              std::function<void(std::optional<PulseSinkInfo>)> done)
{
    using Request = AsyncRequest<std::optional<PulseSinkInfo>>;
    auto* request = new Request{std::move(done)};
    // A named local, because the pointer passed below must stay valid during the call.
    const QByteArray utf8 = name.toUtf8();
    // An empty name is not sent. The null operation makes track() answer with nothing at once,
    // before this function returns.
    track(utf8.isEmpty() ? nullptr
                         : pa_context_get_sink_info_by_name(
                               context_, utf8.constData(),
                               [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                                   auto* r = static_cast<Request*>(data);
                                   // The sink is only stored here; the closing call hands it over,
                                   // so `done` runs once for the two callbacks.
                                   if (!eol && info)
                                       r->answer = sinkInfo(info);
                                   else
                                       r->finish();
                               },
                               request),
          request);
}

void PulseLoop::sinkInputInfoAsync(uint32_t index,
                                   std::function<void(std::optional<PulseSinkInputInfo>)> done)
{
    using Request = AsyncRequest<std::optional<PulseSinkInputInfo>>;
    auto* request = new Request{std::move(done)};
    track(pa_context_get_sink_input_info(
              context_, index,
              [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                  auto* r = static_cast<Request*>(data);
                  if (!eol && info)
                      r->answer = sinkInputInfo(info);
                  else
                      r->finish();
              },
              request),
          request);
}

// An error also ends the list, so an empty result can mean either no sink inputs or a failed
// request.
void PulseLoop::sinkInputsAsync(std::function<void(std::vector<PulseSinkInputInfo>)> done)
{
    using Request = AsyncRequest<std::vector<PulseSinkInputInfo>>;
    auto* request = new Request{std::move(done)};
    track(pa_context_get_sink_input_info_list(
              context_,
              [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                  auto* r = static_cast<Request*>(data);
                  if (!eol && info)
                      r->answer.push_back(sinkInputInfo(info));
                  else
                      r->finish();
              },
              request),
          request);
}

void PulseLoop::sourcesAsync(std::function<void(std::optional<std::vector<PulseSourceInfo>>)> done)
{
    using Request = AsyncRequest<std::optional<std::vector<PulseSourceInfo>>>;
    auto* request = new Request{std::move(done)};
    track(pa_context_get_source_info_list(
              context_,
              [](pa_context*, const pa_source_info* info, int eol, void* data) {
                  auto* r = static_cast<Request*>(data);
                  // A negative eol is an error: items gathered so far are dropped, so that a
                  // partial list never passes for a full one.
                  if (eol < 0) {
                      r->answer.reset();
                      r->finish();
                      return;
                  }
                  // Created even on the closing call, which tells an empty list from a failure:
                  // eol 1 alone gives an empty list, eol -1 gives nothing.
                  if (!r->answer)
                      r->answer.emplace();
                  if (!eol && info)
                      r->answer->push_back(sourceInfo(info));
                  else
                      r->finish();
              },
              request),
          request);
}

void PulseLoop::subscribeAsync(uint32_t mask, EventHandler handler, std::function<void(bool)> done)
{
    // Set before the request goes out, so that the first event already finds its handler. There is
    // one handler per loop, and a new one replaces the old.
    eventHandler_ = std::move(handler);
    using Request = AsyncRequest<bool>;
    auto* request = new Request{std::move(done)};
    track(pa_context_subscribe(
              context_, static_cast<pa_subscription_mask_t>(mask),
              [](pa_context*, int success, void* data) {
                  auto* r = static_cast<Request*>(data);
                  r->answer = success != 0;
                  r->finish();
              },
              request),
          request);
}

void PulseLoop::subscribe(uint32_t mask, EventHandler handler)
{
    Locker locker(*this);
    requireConnected();
    eventHandler_ = std::move(handler);
    SuccessRequest request{this};
    auto* op = pa_context_subscribe(context_, static_cast<pa_subscription_mask_t>(mask), onSuccess,
                                    &request);
    if (!waitFor(op) || !request.success)
        throw PulseError::fromContext(context_);
}

void releaseStream(pa_stream* stream)
{
    // The owner may be gone once this function returns, so its callbacks are cleared before
    // anything can trigger them.
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_CREATING) {
        // The context keeps the stream until it ends, which the callback sees to.
        pa_stream_set_state_callback(
            stream,
            [](pa_stream* made, void*) {
                // Uses no owner data, as the owner may be deleted by now. If making the stream
                // fails, there is nothing to disconnect.
                if (pa_stream_get_state(made) == PA_STREAM_READY)
                    pa_stream_disconnect(made);
            },
            nullptr);
    } else {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        // A stream that was never connected, has failed or has already ended is only released.
        if (PA_STREAM_IS_GOOD(state))
            pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
}

} // namespace quillmere
