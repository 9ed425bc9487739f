#pragma once

#include "runtime/ModelServer.h"
#include "runtime/ModelServerLease.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace quillmere {

class OnDemandModelServerStart;

// One ModelServer shared by all its users: the first acquire() starts the llama-server,
// concurrent acquires share one start, and the process stops a while after the last release
// (unless it is held during a meeting). Main thread only; a lease may end on any thread.
//
// Users: keep the lease acquire() gives and send requests to its port(); the use ends with the
// lease, on every path.
class OnDemandModelServer final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultIdleDelay{180'000};
    static constexpr double defaultStartTimeoutSeconds = 30;

    OnDemandModelServer(std::shared_ptr<ModelServer> server, bool verdictFirst,
                        bool holdDuringMeetings, QObject* parent = nullptr);
    ~OnDemandModelServer() override;

    int port() const { return port_; }
    const std::shared_ptr<ModelServer>& server() const { return server_; }
    bool verdictFirst() const;
    int activeUses() const { return activeUses_; }
    bool isStarting() const { return startOperation_ != nullptr; }
    bool holdDuringMeetings() const { return holdDuringMeetings_; }
    bool meetingActive() const { return meetingActive_; }
    // Set by the application model's observer of its recording flag.
    void setMeetingActive(bool active) { meetingActive_ = active; }

    // Throws what the start threw (ModelServer::RuntimeError, ProcessLaunchError) or
    // ModelServer::Cancelled when stop() ends the start.
    QCoro::Task<ModelServerLease> acquire();
    void scheduleIdleStop();
    void switchModel(std::shared_ptr<ModelServer> replacement, bool verdictFirst);
    void preload();
    void stop();

    // Tests shorten these; the defaults are 180 s and 30 s.
    void setIdleDelay(std::chrono::milliseconds delay) { idleDelay_ = delay; }
    void setStartTimeout(double seconds) { startTimeoutSeconds_ = seconds; }

private:
    friend class ModelServerLease;

    struct Pending
    {
        std::shared_ptr<ModelServer> server;
        bool verdictFirst = false;
    };

    QCoro::Task<void> ensureRunning();
    QCoro::Task<void> runStart(std::shared_ptr<OnDemandModelServerStart> operation,
                               std::shared_ptr<ModelServer> server);
    bool isHeld() const { return meetingActive_ && holdDuringMeetings_; }
    bool isServerRunning() const { return server_->isRunning(); }
    void swapInPending();
    void idleStopFired();
    // Ends one use; hops to this object's thread when called from another.
    void release();

    int port_;
    std::shared_ptr<ModelServer> server_;
    std::optional<Pending> pending_;
    bool currentVerdictFirst_;
    std::shared_ptr<OnDemandModelServerStart> startOperation_;
    int activeUses_ = 0;
    QTimer idleStopTimer_;
    bool meetingActive_ = false;
    bool holdDuringMeetings_;
    std::chrono::milliseconds idleDelay_ = defaultIdleDelay;
    double startTimeoutSeconds_ = defaultStartTimeoutSeconds;
};

} // namespace quillmere
