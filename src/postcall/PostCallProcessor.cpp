/*
 * Runs queued meetings through the pipeline one at a time and starts none while a call is live or
 * the models are unavailable. New meetings, model changes, the end of a call, the wait timer and a
 * finished job all lead to processNextIfIdle(), which takes the head of the queue and launches
 * runJob(). A call that begins during a job stops it, and a stopped meeting returns to the head of
 * the queue. Listeners follow each meeting through sessionUpdated.
 */
#include "postcall/PostCallProcessor.h"

#include "platform/StoppableSleep.h"
#include "postcall/PostCallPipeline.h"
#include "runtime/BackgroundSubprocesses.h"
#include "runtime/SessionRecordingStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace quillmere {

PostCallProcessor::PostCallProcessor(QString whisperModelPath, QString whisperFallbackModelPath,
                                     OnDemandModelServer& genServer, QObject* parent)
    : QObject(parent), whisperModelPath_(std::move(whisperModelPath)),
      whisperFallbackModelPath_(std::move(whisperFallbackModelPath)), genServer_(genServer),
      pipeline_(&PostCallProcessor::process), beginActivity_(&IdleSleepInhibitor::begin)
{
    // Single shot, because processNextIfIdle() starts the timer again itself if the models are
    // still unavailable when it fires.
    waitingForModels_.setSingleShot(true);
    waitingForModels_.setInterval(defaultModelWait);
    connect(&waitingForModels_, &QTimer::timeout, this, &PostCallProcessor::processNextIfIdle);
}

// A job still running is stopped, so that its waits end now rather than outlive the processor;
// it keeps its own copies, and its result handling sees that the processor is gone.
PostCallProcessor::~PostCallProcessor()
{
    // currentJob_ is emptied before the stop is requested. QPointer is cleared only in the QObject
    // destructor, so a job resumed right now would still see the processor; the changed
    // currentJob_ is what makes it leave.
    if (const std::shared_ptr<std::stop_source> job = std::exchange(currentJob_, nullptr))
        job->request_stop();
}

QCoro::Task<std::optional<CallSession>> PostCallProcessor::process(CallSession session,
                                                                   QString whisperModelPath,
                                                                   QString whisperFallbackModelPath,
                                                                   OnDemandModelServer& genServer,
                                                                   std::stop_token stop)
{
    return PostCallPipeline::process(std::move(session), std::move(whisperModelPath),
                                     std::move(whisperFallbackModelPath), genServer,
                                     std::move(stop));
}

void PostCallProcessor::setResultSaved(std::function<bool(const CallSession&)> resultSaved)
{
    resultSaved_ = std::move(resultSaved);
}

void PostCallProcessor::setModelsAvailable(std::function<bool()> modelsAvailable)
{
    modelsAvailable_ = std::move(modelsAvailable);
}

void PostCallProcessor::setModelWaitInterval(std::chrono::milliseconds interval)
{
    waitingForModels_.setInterval(interval);
}

void PostCallProcessor::enqueue(const CallSession& session)
{
    // The meeting being processed is no longer in queue_, so it needs its own duplicate test
    // beside the loop.
    if (currentSessionID_ == session.id)
        return;
    for (const CallSession& queued : queue_) {
        if (queued.id == session.id)
            return;
    }
    CallSession copy = session;
    copy.status = CallSession::Status::queued();
    queue_.append(copy);
    Q_EMIT sessionUpdated(copy);
    processNextIfIdle();
}

void PostCallProcessor::modelsDidChange()
{
    // The models are checked now instead of at the next timeout; if they are still unavailable, a
    // full new wait begins.
    waitingForModels_.stop();
    processNextIfIdle();
}

void PostCallProcessor::setCallLive(bool live)
{
    if (live == isCallLive_)
        return;
    isCallLive_ = live;
    Q_EMIT callLiveChanged(live);
    if (!live) {
        processNextIfIdle();
        return;
    }
    if (processing_) {
        // Both steps are needed: halting ends the programs the job is waiting for, and the stop
        // token keeps the pipeline from taking that for a failure, so it skips the fallback model
        // and returns nothing.
        BackgroundSubprocesses::haltAll();
        if (currentJob_)
            currentJob_->request_stop();
    }
}

void PostCallProcessor::setProcessing(bool processing)
{
    if (processing == processing_)
        return;
    processing_ = processing;
    Q_EMIT processingChanged(processing);
}

void PostCallProcessor::processNextIfIdle()
{
    if (processing_ || isCallLive_ || queue_.isEmpty())
        return;
    if (!modelsAvailable_()) {
        // A running wait is left alone, so that repeated calls do not keep pushing the next check
        // back.
        if (!waitingForModels_.isActive())
            waitingForModels_.start();
        return;
    }
    // Set before any signal about the meeting, so a slot that calls enqueue() cannot start a
    // second job.
    setProcessing(true);
    BackgroundSubprocesses::clearHalt();
    CallSession session = queue_.takeFirst();
    currentSessionID_ = session.id;
    session.status = CallSession::Status::processing();
    Q_EMIT sessionUpdated(session);
    std::shared_ptr<ActivityToken> activity =
        beginActivity_ ? beginActivity_(QString::fromLatin1(activityReason)) : nullptr;
    // The shared pointer also identifies the job: runJob() compares it with currentJob_ before it
    // touches the queue.
    currentJob_ = std::make_shared<std::stop_source>();
    // The returned task is dropped on purpose; a QCoro task keeps running without its handle.
    runJob(std::move(session), whisperModelPath_, whisperFallbackModelPath_, std::move(activity),
           currentJob_);
}

QCoro::Task<void> PostCallProcessor::runJob(CallSession session, QString whisperModelPath,
                                            QString whisperFallbackModelPath,
                                            std::shared_ptr<ActivityToken> activity,
                                            std::shared_ptr<std::stop_source> job)
{
    QPointer<PostCallProcessor> self(this);
    // The job runs after the caller's own step, as a task of its own, never inside enqueue().
    {
        StoppableSleep yielding(std::chrono::milliseconds(0), job->get_token());
        co_await yielding;
    }

    std::optional<CallSession> result;
    if (self && !job->stop_requested()) {
        try {
            auto running = pipeline_(session, whisperModelPath, whisperFallbackModelPath,
                                     genServer_, job->get_token());
            result = co_await std::move(running);
        } catch (const std::exception& error) {
            // The pipeline reports its failures in the record; anything else must still end the
            // meeting rather than leave it processing for ever.
            result = session;
            result->status = CallSession::Status::failed(QString::fromUtf8(error.what()));
        }
    }
    // Only the processor's end takes its job away while it runs.
    if (!self || currentJob_ != job)
        co_return;
    currentJob_.reset();

    // No result means the job was stopped. The meeting goes back in front of the others, and while
    // the call is live processNextIfIdle() below does nothing; the end of the call starts it
    // again.
    if (!result) {
        session.status = CallSession::Status::queued();
        queue_.prepend(session);
        Q_EMIT sessionUpdated(session);
    } else {
        Q_EMIT sessionUpdated(*result);
        // The recordings are deleted only once the result is reported as saved; otherwise they
        // stay on disk.
        if (resultSaved_(*result))
            deleteRecordingFolder(result->sessionDirectory);
    }
    // Cleared after the signals, so a slot cannot enqueue the same meeting again, but before
    // processNextIfIdle(), which stores the next meeting's ID here.
    currentSessionID_.reset();
    setProcessing(false);
    processNextIfIdle();
    // The activity ends only after the next job (if any) has begun its own.
    activity.reset();
}

void PostCallProcessor::deleteRecordingFolder(const QUrl& sessionDirectory)
{
    // The store removes only folders directly inside the recordings folder, never through a link.
    if (sessionDirectory.isLocalFile())
        SessionRecordingStore::deleteSessionDirectory(sessionDirectory);
}

} // namespace quillmere
