#pragma once

#include "platform/PulseError.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_time_event;

namespace quillmere {

struct PulseServerInfo
{
    QString defaultSinkName;   // empty when the server has none
    QString defaultSourceName; // empty when the server has none
};

struct PulseSourceInfo
{
    uint32_t index = 0;
    QString name;
    QString description;
    bool isMonitor = false;
    uint8_t channels = 0;
    uint32_t rate = 0;
};

struct PulseSinkInfo
{
    uint32_t index = 0;
    QString name;
    QString description;
    QString driver;
    QString monitorSourceName;
    uint8_t channels = 0;
    uint32_t rate = 0;
};

struct PulseSinkInputInfo
{
    uint32_t index = 0;
    uint32_t sink = 0;
    uint32_t rate = 0;
    std::optional<qint64> processId; // application.process.id, when the client told it
};

// One connection to the sound server with its own event thread (a threaded main loop). That
// thread runs every stream and subscription callback of this connection, so it serves as the
// serial queue of whatever owns the loop.
//
// The blocking helpers take the loop's lock themselves and must not be called from inside a
// callback of this loop (they would wait on the thread that has to answer them).
class PulseLoop
{
public:
    explicit PulseLoop(const char* clientName = "Quillmere");
    ~PulseLoop();
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    // Connects to $PULSE_SERVER or libpulse's default server, never spawning one. Throws
    // PulseError (code -1 when no server answered in time).
    void connect(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The same without waiting, for use on the loop's thread or with the lock held: `done` runs
    // once on the loop's thread, with nothing when the connection is ready, or the error
    // connect() would throw.
    using ConnectDone = std::function<void(std::optional<PulseError>)>;
    void connectAsync(std::chrono::milliseconds timeout, ConnectDone done);
    bool isConnected() const;

    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }
    bool inLoopThread() const;

    // The loop's lock, for work on this connection from outside its thread.
    void lock();
    void unlock();
    // With the lock held: sleeps until a callback calls signal().
    void wait();
    void signal();
    // With the lock held: waits until the operation ends and releases it; false when it was
    // cancelled (the connection went away, or no answer came within the reply limit).
    bool waitFor(pa_operation* operation);
    // With the lock held: sleeps until `done()` holds, or `limit` has passed; false then.
    bool waitWithin(std::chrono::milliseconds limit, const std::function<bool()>& done);
    // How long the blocking helpers wait for an answer; 0 (the default) leaves it to libpulse's
    // own time-out of 30 s.
    void setReplyLimit(std::chrono::milliseconds limit) { replyLimit_ = limit; }
    // Runs `job` once on the loop's thread, soon. Lock held or in the loop thread.
    void post(std::function<void()> job);

    PulseServerInfo serverInfo();
    std::vector<PulseSourceInfo> sources();
    std::vector<PulseSinkInfo> sinks();
    std::optional<uint32_t> sinkIndex(const QString& name);
    std::vector<PulseSinkInputInfo> sinkInputs();
    void setDefaultSink(const QString& name);

    // The same questions without waiting, for use on the loop's thread (or with the lock held):
    // the answer, or nothing when the server had none, arrives on the loop's thread.
    void serverInfoAsync(std::function<void(std::optional<PulseServerInfo>)> done);
    void sinkInfoAsync(const QString& name, std::function<void(std::optional<PulseSinkInfo>)> done);
    void sinkInputInfoAsync(uint32_t index,
                            std::function<void(std::optional<PulseSinkInputInfo>)> done);
    void sinkInputsAsync(std::function<void(std::vector<PulseSinkInputInfo>)> done);
    // Nothing when the server could not list them.
    void sourcesAsync(std::function<void(std::optional<std::vector<PulseSourceInfo>>)> done);

    // Server events: `handler(facility, type, index)` runs on the loop's thread.
    using EventHandler = std::function<void(int facility, int type, uint32_t index)>;
    void subscribe(uint32_t mask, EventHandler handler);
    // The same without waiting (loop thread or lock held); `done(succeeded)` on the loop's thread.
    void subscribeAsync(uint32_t mask, EventHandler handler, std::function<void(bool)> done);

    // Runs once on the loop's thread when a ready connection fails or is ended by the server,
    // before the streams on it are told. Set with the lock held or before connecting.
    void setLostHandler(std::function<void()> handler) { lostHandler_ = std::move(handler); }

    // Holds the lock from outside the loop's thread; on that thread (inside a callback) the
    // lock is already held and taking it again is not allowed, so it does nothing there.
    class Locker
    {
    public:
        explicit Locker(PulseLoop& loop) : loop_(loop), locked_(!loop.inLoopThread())
        {
            if (locked_)
                loop_.lock();
        }
        ~Locker()
        {
            if (locked_)
                loop_.unlock();
        }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        PulseLoop& loop_;
        bool locked_;
    };

private:
    void requireConnected() const;
    void finishConnecting(std::optional<PulseError> error);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    EventHandler eventHandler_;
    std::function<void()> lostHandler_;
    bool wasReady_ = false;
    // While connecting: who hears the outcome, and the timer that gives up on a silent server.
    ConnectDone connectDone_;
    pa_time_event* connectTimer_ = nullptr;
    std::chrono::milliseconds replyLimit_{0};
};

// Ends a stream of `loop` and lets go of it, with the loop's lock held or on its thread, its
// callbacks cleared: at once, or, while the server is still making it, as soon as it is made. A
// stream cannot be ended before it is made, and one merely let go of then would record or play
// on unseen for as long as the connection lasts.
void releaseStream(pa_stream* stream);

} // namespace quillmere
