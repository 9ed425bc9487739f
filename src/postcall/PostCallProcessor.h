#pragma once

#include "postcall/IdleSleepInhibitor.h"
#include "records/CallSession.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillmere {

class OnDemandModelServer;

// The queue of finished calls: runs the post-call pipeline on one meeting at a time, in arrival
// order, never while a call is recorded, and reports every change of a meeting through one
// signal. A call start stops the running job at once and puts its meeting back at the head of
// the queue. Main thread only.
class PostCallProcessor final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool processing READ isProcessing NOTIFY processingChanged)
    Q_PROPERTY(bool callLive READ isCallLive WRITE setCallLive NOTIFY callLiveChanged)
public:
    using Pipeline = std::function<QCoro::Task<std::optional<CallSession>>(
        CallSession, QString, QString, OnDemandModelServer&, std::stop_token)>;
    using ActivityStarter = std::function<std::unique_ptr<ActivityToken>(const QString&)>;

    static constexpr std::chrono::milliseconds defaultModelWait{30'000};
    static constexpr char activityReason[] = "Transcribing and processing a call recording";

    PostCallProcessor(QString whisperModelPath, QString whisperFallbackModelPath,
                      OnDemandModelServer& genServer, QObject* parent = nullptr);
    ~PostCallProcessor() override;

    // The pipeline itself: nothing when `stop` was requested during the run.
    static QCoro::Task<std::optional<CallSession>>
    process(CallSession session, QString whisperModelPath, QString whisperFallbackModelPath,
            OnDemandModelServer& genServer, std::stop_token stop = {});

    void enqueue(const CallSession& session);

    // Read when a job starts, so a change applies from the next job.
    const QString& whisperModelPath() const { return whisperModelPath_; }
    void setWhisperModelPath(const QString& path) { whisperModelPath_ = path; }
    const QString& whisperFallbackModelPath() const { return whisperFallbackModelPath_; }

    // Asked once a job's result has been reported: the recording folder goes only when this says
    // the owner saved that result, since until then the recording is the call's only copy and
    // the next start processes it again. Without it the folder always goes.
    void setResultSaved(std::function<bool(const CallSession&)> resultSaved);

    // Asked before each job starts; while it says no, the queue looks again every 30 seconds.
    void setModelsAvailable(std::function<bool()> modelsAvailable);
    // After the caller updated the model test and path: stop waiting and try at once.
    void modelsDidChange();

    bool isCallLive() const { return isCallLive_; }
    // True halts the auxiliary programs and cancels a running job; false resumes the queue.
    void setCallLive(bool live);

    const QList<CallSession>& queue() const { return queue_; }
    bool isProcessing() const { return processing_; }
    bool isWaitingForModels() const { return waitingForModels_.isActive(); }
    std::optional<QUuid> currentSessionID() const { return currentSessionID_; }
    OnDemandModelServer& genServer() const { return genServer_; }

    // Seams for tests: the pipeline run per job, the system activity, the wait for models.
    void setPipeline(Pipeline pipeline) { pipeline_ = std::move(pipeline); }
    void setActivityStarter(ActivityStarter starter) { beginActivity_ = std::move(starter); }
    void setModelWaitInterval(std::chrono::milliseconds interval);

    // Deletes a meeting's recording folder, but only one directly inside the session-recordings
    // folder, judged by its path without following links: a hand-edited or damaged meeting file
    // must never make the app delete anything else.
    static void deleteRecordingFolder(const QUrl& sessionDirectory);

Q_SIGNALS:
    // The whole record each time a meeting becomes queued or processing, goes back to queued
    // after a cancelled job, or comes back from the pipeline; emitted on the main thread.
    void sessionUpdated(const quillmere::CallSession& session);
    void processingChanged(bool processing);
    void callLiveChanged(bool live);

private:
    void processNextIfIdle();
    void setProcessing(bool processing);
    QCoro::Task<void> runJob(CallSession session, QString whisperModelPath,
                             QString whisperFallbackModelPath,
                             std::shared_ptr<ActivityToken> activity,
                             std::shared_ptr<std::stop_source> job);

    QString whisperModelPath_;
    const QString whisperFallbackModelPath_;
    std::function<bool()> modelsAvailable_ = [] { return true; };
    std::function<bool(const CallSession&)> resultSaved_ = [](const CallSession&) { return true; };
    QTimer waitingForModels_;
    OnDemandModelServer& genServer_;
    QList<CallSession> queue_;
    bool processing_ = false;
    std::shared_ptr<std::stop_source> currentJob_;
    bool isCallLive_ = false;
    std::optional<QUuid> currentSessionID_;

    Pipeline pipeline_;
    ActivityStarter beginActivity_;
};

} // namespace quillmere
