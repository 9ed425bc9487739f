#include "audio/SystemAudioCapture.h"

#include "audio/AudioCaptureLog.h"
#include "audio/StreamResampler.h"
#include "platform/AudioFileError.h"
#include "platform/PulseLoop.h"
#include "platform/PulseRecordStream.h"
#include "platform/RunBlocking.h"

#include <QCoroFuture>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

#include <pulse/pulseaudio.h>

#include <unistd.h>

namespace quillmere {

namespace {

QString sentence(SystemAudioCapture::SystemCaptureError::Kind kind)
{
    using Kind = SystemAudioCapture::SystemCaptureError::Kind;
    switch (kind) {
    case Kind::tapFailed:
        return QStringLiteral("Couldn't start call-audio capture.");
    case Kind::permissionDenied:
        return QStringLiteral(
            "Quillmere needs permission to record system audio to hear the other side of the "
            "call. Allow it in your sound settings, then reopen Quillmere.");
    case Kind::noOutputDevice:
        return QStringLiteral("Couldn't find a sound output to capture call audio from.");
    case Kind::appNotFound:
        return QStringLiteral("Couldn't set up the audio test.");
    }
    return {};
}

constexpr const char* streamName = "Quillmere call audio";

} // namespace

SystemAudioCapture::BuildResult SystemAudioCapture::streamFailure(int code, bool connected)
{
    if (code == PA_ERR_ACCESS)
        return BuildResult::permissionDenied;
    // The output went between the question for it and its stream, while the server answers.
    if (connected && (code == PA_ERR_NOENTITY || code == PA_ERR_KILLED))
        return BuildResult::noOutputDevice;
    return BuildResult::tapFailed;
}

SystemAudioCapture::SystemCaptureError::SystemCaptureError(Kind kind, int status)
    : UserFacingError(sentence(kind)), kind_(kind), status_(status)
{}

SystemAudioCapture::SystemCaptureError
SystemAudioCapture::SystemCaptureError::fromPulseError(int code)
{
    if (code == PA_ERR_ACCESS)
        return SystemCaptureError(Kind::permissionDenied);
    return SystemCaptureError(Kind::tapFailed, code);
}

// One recording stream with the converter that belongs to it: a rebuild gets a fresh pair.
struct SystemAudioCapture::Tap
{
    std::unique_ptr<StreamResampler> converter;
    std::unique_ptr<PulseRecordStream> stream;
    // Audio came through it: a stream that dies after that is rebuilt at once (one that never
    // delivered waits for the next output change, so a stream that keeps dying cannot spin).
    bool delivered = false;
    // When it last delivered, in steady-clock ticks.
    std::chrono::steady_clock::rep lastAudio = 0;
};

namespace {

std::chrono::steady_clock::rep steadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace

SystemAudioCapture::SystemAudioCapture(QObject* parent) : QObject(parent), recorder_(*this)
{
    connect(&stallCheck_, &QTimer::timeout, this, &SystemAudioCapture::checkStall);
}

SystemAudioCapture::~SystemAudioCapture()
{
    // A start off the main thread uses this object: one that has not begun does nothing, and
    // one under way (waiting on the server, within its limit) is waited for, then stopped.
    std::unique_lock lock(starts_);
    ending_ = true;
    startsDone_.wait(lock, [this] { return startsRunning_ == 0; });
    lock.unlock();
    stop();
}

std::optional<QDateTime> SystemAudioCapture::recordingStartedAt() const
{
    return recorder_.recordingStartedAt();
}

QCoro::Task<void> SystemAudioCapture::start(QString recordingPath, bool onlyThisApp)
{
    // Connecting and building wait on the server, so they run off the main thread; the error
    // travels back as it was thrown.
    QPointer<SystemAudioCapture> self(this);
    {
        std::lock_guard lock(starts_);
        ++startsRunning_;
    }
    auto starting = runBlocking([this, path = recordingPath, onlyThisApp] {
        const auto done = qScopeGuard([this] {
            std::lock_guard lock(starts_);
            --startsRunning_;
            startsDone_.notify_all();
        });
        {
            std::lock_guard lock(starts_);
            if (ending_)
                return;
        }
        startBlocking(path, onlyThisApp);
    });
    co_await std::move(starting);
    // The owner may have ended meanwhile, and stopped what the start made.
    if (!self)
        co_return;
    // Only the call's recording of the output is watched: the audio test's own playback comes
    // and goes.
    if (isRunning_ && !onlyThisApp_)
        stallCheck_.start(std::clamp(stallLimit_ / 4, std::chrono::milliseconds(10),
                                     std::chrono::milliseconds(250)));
}

void SystemAudioCapture::startBlocking(const QString& recordingPath, bool onlyThisApp)
{
    std::lock_guard lifecycle(lifecycle_);
    if (isRunning_)
        return;
    recorder_.prepare(recordingPath);
    // A call stopped while paused is never resumed: the new recording starts unpaused, watched.
    paused_ = false;

    auto loop = std::make_unique<PulseLoop>("Quillmere");
    try {
        loop->connect(serverLimit_);
    } catch (const PulseError& error) {
        recorder_.finish();
        throw SystemCaptureError::fromPulseError(error.code());
    }
    qCInfo(audioCaptureDebug, "call audio: connected to the sound server");
    // A server that answers the handshake and then hangs fails the start as well.
    loop->setReplyLimit(serverLimit_);
    loop_ = std::move(loop);
    onlyThisApp_ = onlyThisApp;

    const auto [result, status] = tapAndListen();
    if (result == BuildResult::ok)
        return;
    letGoOfLoop();
    recorder_.finish();
    switch (result) {
    case BuildResult::noOutputDevice:
        throw SystemCaptureError(SystemCaptureError::Kind::noOutputDevice);
    case BuildResult::permissionDenied:
        throw SystemCaptureError(SystemCaptureError::Kind::permissionDenied);
    default:
        throw SystemCaptureError(SystemCaptureError::Kind::tapFailed, status);
    }
}

std::pair<SystemAudioCapture::BuildResult, int> SystemAudioCapture::tapAndListen()
{
    std::optional<std::pair<BuildResult, int>> outcome;
    {
        PulseLoop::Locker locker(*loop_);
        // The loop cannot be let go of on its own thread: the main thread deals with the loss.
        const quint64 connection = ++connection_;
        loop_->setLostHandler([this, connection] {
            QMetaObject::invokeMethod(
                this, [this, connection] { connectionLost(connection); }, Qt::QueuedConnection);
        });
        buildTap([this, &outcome](BuildResult result, int status) {
            outcome = {result, status};
            loop_->signal();
        });
        if (!loop_->waitWithin(serverLimit_, [&outcome] { return outcome.has_value(); })) {
            // No answer in time: the build is called off (its answer, if one comes, is void).
            tearDownTap();
            outcome = {BuildResult::tapFailed, -1};
        }
    }
    const bool wasRunning = isRunning_;
    if (outcome->first == BuildResult::ok) {
        isRunning_ = true;
        try {
            // Registered after a successful build, as the device listener.
            loop_->subscribe(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                 PA_SUBSCRIPTION_MASK_SINK_INPUT,
                             [this](int facility, int type, uint32_t index) {
                                 onServerEvent(facility, type, index);
                             });
            PulseLoop::Locker locker(*loop_);
            outputDeviceChanged(); // one that came before the subscription was not heard
            return *outcome;
        } catch (const PulseError& error) {
            isRunning_ = wasRunning;
            outcome = {BuildResult::tapFailed, error.code()};
        }
    }
    {
        PulseLoop::Locker locker(*loop_);
        tearDownTap();
    }
    return *outcome;
}

void SystemAudioCapture::stop()
{
    std::lock_guard lifecycle(lifecycle_);
    if (!isRunning_)
        return;
    isRunning_ = false;
    stallCheck_.stop();
    stallProbe_.cancel();
    ++lossGeneration_;
    ++tryNumber_; // a reconnect try under way ends with the loop below
    // The stream is gone before the file closes. A recording that lost its server has no loop.
    letGoOfLoop();
    recorder_.finish();
}

void SystemAudioCapture::checkStall()
{
    // The time away goes into the file as it passes, not all at once at the stop.
    if (isRunning_)
        recorder_.keepUp();
    const auto last = lastDeliveryAt_.load();
    if (!isRunning_ || paused_ || last == 0 || stallProbe_.isOut())
        return;
    const std::chrono::steady_clock::time_point lastAudio(
        std::chrono::steady_clock::duration{last});
    if (std::chrono::steady_clock::now() - lastAudio < stallLimit_)
        return;
    // A server that stopped answering keeps its connection: only the silence of the stream
    // tells, and a question it leaves unanswered. One that answers has lost nothing: the count
    // starts again.
    qCInfo(audioCaptureDebug, "call audio stalled: asking the sound server");
    std::lock_guard lifecycle(lifecycle_);
    if (!loop_)
        return;
    const quint64 connection = connection_;
    PulseLoop::Locker locker(*loop_);
    // Whatever the answer, the stall is a gap from its last audio, unless audio came after all
    // (the stream delivers under this lock): a server that goes on may deliver the stretch
    // late or never, and the file keeps the call's time either way.
    if (lastDeliveryAt_.load() != last)
        return;
    recorder_.markGap(lastAudio, true);
    stallProbe_.ask(
        *loop_, reconnectTiming_.attemptLimit,
        [this] {
            std::chrono::steady_clock::rep seen = lastDeliveryAt_.load();
            while (seen != 0 && !lastDeliveryAt_.compare_exchange_weak(seen, steadyNow())) {
            }
            std::lock_guard lifecycle(lifecycle_);
            if (!loop_)
                return;
            PulseLoop::Locker locker(*loop_);
            loop_->post([this] { rebuildUnfedTap(); });
        },
        [this, connection, lastAudio, asked = deliveries_.load()] {
            if (!isRunning_)
                return;
            // Audio that came since the question is an answer too, as from a server that went
            // on for a moment and stopped again before it got to the question: the stall count
            // goes on from that audio.
            if (deliveries_.load() != asked)
                return;
            qCInfo(audioCaptureDebug, "call audio lost: the sound server stopped answering");
            // The connection goes and the tries make a new one; the gap began with the last
            // audio (as counted across a pause since the question), so its silence covers the
            // time it took to notice.
            const auto last = lastDeliveryAt_.load();
            connectionLost(connection,
                           last == 0 ? lastAudio
                                     : std::chrono::steady_clock::time_point(
                                           std::chrono::steady_clock::duration{last}),
                           true);
        });
}

void SystemAudioCapture::connectionLost(quint64 connection,
                                        std::optional<std::chrono::steady_clock::time_point> since,
                                        bool stalled)
{
    std::lock_guard lifecycle(lifecycle_);
    if (!isRunning_ || !loop_ || connection != connection_)
        return;
    letGoOfLoop();
    recorder_.markGap(since, stalled);
    lastTry_ = BuildResult::tapFailed;
    const quint64 loss = ++lossGeneration_;
    retryReconnect(
        this, reconnectTiming_, [this, loss] { return isRunning_ && loss == lossGeneration_; },
        [this](std::function<void(bool)> done) { tryReconnect(std::move(done)); },
        [this] {
            std::lock_guard lifecycle(lifecycle_);
            abandonTry();
        },
        [this] { tellLoss(lastTry_); });
}

void SystemAudioCapture::tryReconnect(std::function<void(bool)> done)
{
    std::lock_guard lifecycle(lifecycle_);
    if (!isRunning_)
        return;
    const quint64 attempt = ++tryNumber_;
    loop_ = std::make_unique<PulseLoop>("Quillmere");
    PulseLoop::Locker locker(*loop_);
    const quint64 connection = ++connection_;
    loop_->setLostHandler([this, connection] {
        QMetaObject::invokeMethod(
            this, [this, connection] { connectionLost(connection); }, Qt::QueuedConnection);
    });
    // Everything from here on runs on the loop's thread; the main thread hears the outcome.
    loop_->connectAsync(reconnectTiming_.attemptLimit, [this, attempt,
                                                        done](std::optional<PulseError> error) {
        if (attempt != tryNumber_)
            return;
        if (error) {
            tellTry(attempt, BuildResult::tapFailed, done);
            return;
        }
        buildTap([this, attempt, done](BuildResult result, int) {
            if (attempt != tryNumber_)
                return;
            if (result != BuildResult::ok) {
                tellTry(attempt, result, done);
                return;
            }
            loop_->subscribeAsync(
                PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                    PA_SUBSCRIPTION_MASK_SINK_INPUT,
                [this](int facility, int type, uint32_t index) {
                    onServerEvent(facility, type, index);
                },
                [this, attempt, done](bool subscribed) {
                    // An output change that came while the tap was being built went unheard.
                    if (subscribed)
                        outputDeviceChanged();
                    tellTry(attempt, subscribed ? BuildResult::ok : BuildResult::tapFailed, done);
                });
        });
    });
}

void SystemAudioCapture::tellTry(quint64 attempt, BuildResult result,
                                 const std::function<void(bool)>& done)
{
    QMetaObject::invokeMethod(
        this, [this, attempt, result, done] { finishTry(attempt, result, done); },
        Qt::QueuedConnection);
}

void SystemAudioCapture::finishTry(quint64 attempt, BuildResult result,
                                   const std::function<void(bool)>& done)
{
    {
        std::lock_guard lifecycle(lifecycle_);
        if (!isRunning_ || attempt != tryNumber_)
            return;
        lastTry_ = result;
        if (result != BuildResult::ok)
            abandonTry();
        else
            qCInfo(audioCaptureDebug, "call audio reopened after a loss");
    }
    done(result == BuildResult::ok);
}

void SystemAudioCapture::abandonTry()
{
    ++tryNumber_;
    if (loop_)
        letGoOfLoop();
}

void SystemAudioCapture::letGoOfLoop()
{
    std::unique_ptr<PulseLoop> doomed;
    {
        std::optional<PulseLoop::Locker> locker;
        if (loop_) {
            locker.emplace(*loop_);
            loop_->setLostHandler({});
        }
        tearDownTap();
        lastDeliveryAt_ = 0;
        doomed = std::move(loop_);
    }
    // Gone once the lock is let go: the loop ends its thread and its callbacks with it.
}

void SystemAudioCapture::pause()
{
    if (!paused_)
        pausedAt_ = steadyNow();
    paused_ = true;
    recorder_.pause();
}

void SystemAudioCapture::resume()
{
    recorder_.resume();
    // The stall count goes on from where the pause found it (see AudioCapture::setPaused).
    const std::chrono::steady_clock::rep now = steadyNow();
    std::chrono::steady_clock::rep last = lastDeliveryAt_.load();
    while (last != 0 &&
           !lastDeliveryAt_.compare_exchange_weak(last, std::min(last + now - pausedAt_, now))) {
    }
    paused_ = false;
}

void SystemAudioCapture::buildTap(std::function<void(BuildResult, int)> done)
{
    const quint64 generation = ++buildGeneration_;
    tapped_ = false;
    building_ = true;
    auto finish = [this, generation, done](BuildResult result, int status) {
        if (generation != buildGeneration_)
            return; // a later build or a tear-down took over
        building_ = false;
        tapped_ = result == BuildResult::ok;
        if (!tapped_) {
            tearDownTap();
            lastDeliveryAt_ = 0; // nothing records: the failure is told instead
        } else if (tap_) {
            lastDeliveryAt_ = steadyNow(); // watched from now on
        } else {
            lastDeliveryAt_ = 0; // the audio test's playback comes and goes
        }
        done(result, status);
    };

    loop_->serverInfoAsync([this, generation, finish](std::optional<PulseServerInfo> server) {
        if (generation != buildGeneration_)
            return;
        if (!server) {
            finish(BuildResult::tapFailed, pa_context_errno(loop_->context()));
            return;
        }
        const QString sinkName = server->defaultSinkName;
        attemptedSink_ = sinkName;
        if (sinkName.isEmpty()) {
            finish(BuildResult::noOutputDevice, 0);
            return;
        }
        qCInfo(audioCaptureDebug, "call audio: building on the output \"%s\"",
               qUtf8Printable(sinkName));
        loop_->sinkInfoAsync(sinkName, [this, generation, finish,
                                        sinkName](std::optional<PulseSinkInfo> sink) {
            if (generation != buildGeneration_)
                return;
            if (!sink || sink->monitorSourceName.isEmpty() || sink->rate == 0) {
                finish(BuildResult::noOutputDevice, 0);
                return;
            }
            tappedSink_ = sinkName;
            if (onlyThisApp_) {
                // Attach to this process's playback now and whenever it starts later.
                loop_->sinkInputsAsync([this, generation](std::vector<PulseSinkInputInfo> inputs) {
                    if (generation != buildGeneration_)
                        return;
                    for (const auto& input : inputs)
                        if (input.processId == ::getpid())
                            attachToOwnPlayback(input.index, input.rate);
                });
                finish(BuildResult::ok, 0);
                return;
            }
            auto tap = std::make_unique<Tap>();
            try {
                tap->converter =
                    std::make_unique<StreamResampler>(sink->rate, SystemAudioRecorder::outputRate);
            } catch (const AudioFileError&) {
                finish(BuildResult::tapFailed, -1);
                return;
            }
            Tap* current = tap.get();
            tap->stream = std::make_unique<PulseRecordStream>(
                *loop_, streamName, sink->rate,
                [this, current](const float* samples, size_t n) {
                    if (!current->delivered)
                        unfedRebuilds_ = 0;
                    current->delivered = true;
                    current->lastAudio = lastDeliveryAt_ = steadyNow();
                    ++deliveries_;
                    recorder_.handle(samples, n, *current->converter);
                },
                [this](std::optional<std::chrono::steady_clock::duration> ago) {
                    if (ago)
                        recorder_.streamBegan(*ago);
                });
            PulseRecordStream* stream = tap->stream.get();
            tap_ = std::move(tap);
            // A gap it ends ends where its first audio began, as the recording it starts begins,
            // however late its first delivery comes.
            recorder_.newStream();
            // Connected by name and never moved by the server: a rebuild is the only mover.
            const bool started = stream->connectAsync(
                {sink->monitorSourceName, std::nullopt, true},
                [this, generation, finish](bool ready) {
                    if (ready) {
                        finish(BuildResult::ok, 0);
                        return;
                    }
                    const int code = pa_context_errno(loop_->context());
                    if (generation == buildGeneration_ && tapped_) {
                        if (!loop_->isConnected())
                            return; // the whole connection is lost: built again on a new one
                        // The running stream ended, its output gone or reloaded, or the stream
                        // killed. The default output may keep its name, and then no output
                        // change would ever come to rebuild it.
                        loop_->post([this, generation] { streamDied(generation); });
                        return;
                    }
                    finish(streamFailure(code, loop_->isConnected()), code);
                });
            if (!started) {
                const int code = pa_context_errno(loop_->context());
                finish(streamFailure(code, loop_->isConnected()), code);
            }
        });
    });
}

void SystemAudioCapture::attachToOwnPlayback(uint32_t sinkInput, uint32_t rate)
{
    if (appTaps_.count(sinkInput) || rate == 0)
        return;
    auto tap = std::make_unique<Tap>();
    try {
        tap->converter = std::make_unique<StreamResampler>(rate, SystemAudioRecorder::outputRate);
    } catch (const AudioFileError&) {
        return;
    }
    StreamResampler* converter = tap->converter.get();
    tap->stream = std::make_unique<PulseRecordStream>(
        *loop_, streamName, rate, [this, converter](const float* samples, size_t n) {
            recorder_.handle(samples, n, *converter);
        });
    PulseRecordStream* stream = tap->stream.get();
    appTaps_[sinkInput] = std::move(tap);
    const quint64 generation = buildGeneration_;
    const bool started = stream->connectAsync({QString(), sinkInput, false},
                                              [this, sinkInput, generation](bool ready) {
                                                  if (ready)
                                                      return;
                                                  // The playback ended, and its monitor with it.
                                                  loop_->post([this, sinkInput, generation] {
                                                      if (generation == buildGeneration_)
                                                          appTaps_.erase(sinkInput);
                                                  });
                                              });
    if (!started)
        appTaps_.erase(sinkInput);
}

void SystemAudioCapture::tearDownTap()
{
    ++buildGeneration_;
    tapped_ = false;
    building_ = false;
    tap_.reset();
    appTaps_.clear();
}

void SystemAudioCapture::streamDied(quint64 generation)
{
    if (generation != buildGeneration_ || !isRunning_)
        return;
    if (tap_ && tap_->delivered) {
        rebuildTap();
        return;
    }
    // A stream that never delivered is built again only at the next output change, so that
    // one that keeps dying cannot spin; until then nothing records, and that is told.
    markTapGap();
    tearDownTap();
    lastDeliveryAt_ = 0;
    tellRebuildFailed(BuildResult::noOutputDevice);
}

void SystemAudioCapture::rebuildTap()
{
    markTapGap();
    // The stall watch goes on through the rebuild, from the old stream's last audio: a server
    // that stops answering meanwhile is a loss like any other, not a recording left without a
    // tap.
    auto lastAudio = lastDeliveryAt_.load();
    if (lastAudio == 0)
        lastAudio = steadyNow();
    tearDownTap();
    lastDeliveryAt_ = lastAudio;
    buildTap([this](BuildResult result, int) {
        if (result != BuildResult::ok)
            tellRebuildFailed(result);
    });
}

void SystemAudioCapture::rebuildUnfedTap()
{
    // A stream that has never delivered while its server answers is not being fed (a server
    // can leave a stream made as it goes on, or as the output changes, without audio): it is
    // built again once, and one that is not fed either is told.
    if (!isRunning_ || !tap_ || tap_->delivered || building_)
        return;
    if (unfedRebuilds_ == 0) {
        ++unfedRebuilds_;
        qCInfo(audioCaptureDebug,
               "call audio: the output's stream gets nothing, building it again");
        rebuildTap();
    } else if (unfedRebuilds_ == 1) {
        ++unfedRebuilds_;
        tellRebuildFailed(BuildResult::noOutputDevice);
    }
}

void SystemAudioCapture::markTapGap()
{
    // The call's file keeps the time until a new stream records as silence, so that it stays in
    // step with the call's clock: what the server still held for the old stream goes with it.
    // The audio test's own playback comes and goes, and leaves no gaps.
    if (onlyThisApp_)
        return;
    // From where the file's audio ends, when that is before the stream's last delivery: audio
    // a server hands over late, as after a stall, may not all have come before the stream goes.
    std::optional<std::chrono::steady_clock::time_point> since = recorder_.audioEnd();
    if (tap_ && tap_->delivered) {
        const std::chrono::steady_clock::time_point lastAudio(
            std::chrono::steady_clock::duration{tap_->lastAudio});
        since = since ? std::min(*since, lastAudio) : lastAudio;
    }
    recorder_.markGap(since, true);
}

void SystemAudioCapture::tellRebuildFailed(BuildResult result)
{
    // A build cut short by the loss of its connection stopped nothing: that loss is told to the
    // main thread on its own, and the tries build anew and tell only if they run out.
    if (!loop_ || !loop_->isConnected())
        return;
    const quint64 connection = connection_;
    QMetaObject::invokeMethod(
        this,
        [this, connection, result] {
            if (!isRunning_ || !loop_ || connection != connection_)
                return;
            qCInfo(audioCaptureDebug, "call audio lost: the output could not be recorded");
            tellLoss(result);
        },
        Qt::QueuedConnection);
}

void SystemAudioCapture::tellLoss(BuildResult result)
{
    if (result == BuildResult::noOutputDevice)
        Q_EMIT outputMissing();
    else
        Q_EMIT serverLost();
}

void SystemAudioCapture::onServerEvent(int facility, int type, uint32_t index)
{
    if (!isRunning_ || !loop_)
        return;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE) {
        outputDeviceChanged();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && type == PA_SUBSCRIPTION_EVENT_NEW &&
               !tapped_ && !building_) {
        // An output (re)appeared while nothing is recorded: it may be the default output back
        // under its old name, which no change of the default announces.
        rebuildTap();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && type == PA_SUBSCRIPTION_EVENT_NEW &&
               onlyThisApp_ && tapped_) {
        const quint64 generation = buildGeneration_;
        loop_->sinkInputInfoAsync(
            index, [this, generation](std::optional<PulseSinkInputInfo> input) {
                if (input && generation == buildGeneration_ && input->processId == ::getpid())
                    attachToOwnPlayback(input->index, input->rate);
            });
    }
}

void SystemAudioCapture::outputDeviceChanged()
{
    loop_->serverInfoAsync([this](std::optional<PulseServerInfo> server) {
        // A loop let go of meanwhile is answered on one that builds its tap anew.
        if (!isRunning_ || !server || !loop_)
            return;
        // Server changes that leave the default output alone need nothing; a failed build is
        // tried again at the next real change of output.
        const QString& sink = server->defaultSinkName;
        if (tapped_ ? sink == tappedSink_ : sink == attemptedSink_)
            return;
        rebuildTap();
    });
}

} // namespace quillmere
