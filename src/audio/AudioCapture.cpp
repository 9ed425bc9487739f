#include "audio/AudioCapture.h"

#include "audio/AudioCaptureLog.h"
#include "platform/GenericErrorDescription.h"
#include "platform/PulseLoop.h"
#include "platform/PulseRecordStream.h"
#include "platform/SoundFileWriter.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace quillmere {

namespace {

// The source to record for the microphone asked for (the default when none or unknown):
// microphones only, as a monitor would record the speakers as the user.
std::optional<QString> pickMicrophone(const std::optional<QString>& uid,
                                      const QString& defaultSource,
                                      const std::vector<PulseSourceInfo>& sources)
{
    auto isMicrophone = [&](const QString& name) {
        return std::any_of(sources.begin(), sources.end(), [&](const PulseSourceInfo& s) {
            return s.name == name && !s.isMonitor && s.channels > 0;
        });
    };
    if (uid) {
        if (isMicrophone(*uid)) {
            qCInfo(audioCaptureDebug, "input device: set to %s", qUtf8Printable(*uid));
            return uid;
        }
        qCInfo(audioCaptureDebug, "input device: couldn't find %s, using system default",
               qUtf8Printable(*uid));
    }
    if (!defaultSource.isEmpty() && isMicrophone(defaultSource))
        return defaultSource;
    return std::nullopt;
}

} // namespace

AudioCapture::CaptureError::CaptureError(Kind kind)
    : UserFacingError(genericErrorDescription(QStringLiteral("AudioCapture.CaptureError"),
                                              static_cast<int>(kind))),
      kind_(kind)
{}

AudioCapture::AudioCapture(QObject* parent, Clock clock)
    : QObject(parent), clock_(std::move(clock)),
      chunker_(*this, paused_, pendingPausePadding_, clock_)
{}

AudioCapture::~AudioCapture()
{
    stop();
}

std::optional<QString> AudioCapture::chooseDevice(const std::optional<QString>& uid)
{
    try {
        return pickMicrophone(uid, loop_->serverInfo().defaultSourceName, loop_->sources());
    } catch (const PulseError&) {
        return std::nullopt;
    }
}

void AudioCapture::start(const QString& recordingPath, const std::optional<QString>& inputDeviceUID)
{
    if (isRunning_)
        return;
    auto cleanup = qScopeGuard([this] { tearDown(); });

    loop_ = std::make_unique<PulseLoop>("Quillmere");
    try {
        loop_->connect();
    } catch (const PulseError& error) {
        if (error.code() != -1)
            throw; // the server answered and refused
        throw CaptureError(CaptureError::Kind::noInputDevice);
    }
    const std::optional<QString> device = chooseDevice(inputDeviceUID);
    if (!device)
        throw CaptureError(CaptureError::Kind::noInputDevice);

    requestedDevice_ = inputDeviceUID;
    {
        std::lock_guard lock(gapMutex_);
        gap_ = RecordingGap();
    }
    openStream(*device);

    auto file = std::make_unique<SoundFileWriter>();
    file->open(recordingPath, static_cast<int>(MicrophoneChunker::sampleRate));
    recordingStartedAt_ = QDateTime::currentDateTime();
    const bool wasPaused = paused_.exchange(false);
    pendingPausePadding_ = false;
    {
        PulseLoop::Locker locker(*loop_);
        sessionFile_ = std::move(file);
        chunker_.begin(sessionFile_.get());
    }
    isRunning_ = true;
    cleanup.dismiss();
    if (wasPaused)
        Q_EMIT isPausedChanged();
}

std::unique_ptr<PulseRecordStream> AudioCapture::makeStream(PulseLoop& loop, quint64 id)
{
    return std::make_unique<PulseRecordStream>(
        loop, "Quillmere microphone", static_cast<uint32_t>(MicrophoneChunker::sampleRate),
        [this, id](const float* samples, size_t frames) {
            // A stream being opened in place of another stays unheard until it takes over.
            if (liveStream_.load() != id)
                return;
            closeGap();
            chunker_.receive(samples, frames, stream_->rate(), stream_->channels());
        });
}

void AudioCapture::openStream(const QString& device)
{
    const quint64 id = ++lastStreamId_;
    auto stream = makeStream(*loop_, id);
    PulseLoop* loop = loop_.get();
    // Kept on this device: a server left to itself moves the stream of an unplugged microphone
    // to its default source, which may be the speakers' monitor.
    stream->connect({device, std::nullopt, true},
                    [this, id, loop] { tellEnded(id, !loop->isConnected()); });
    // The stream it replaces goes under the loop's lock, so none of its callbacks runs midway.
    PulseLoop::Locker locker(*loop_);
    stream_ = std::move(stream);
    liveStream_ = id;
}

void AudioCapture::tellEnded(quint64 id, bool serverGone)
{
    QMetaObject::invokeMethod(
        this, [this, id, serverGone] { inputEnded(id, serverGone); }, Qt::QueuedConnection);
}

void AudioCapture::inputEnded(quint64 id, bool serverGone)
{
    if (!isRunning_ || id != liveStream_.load() || !loop_)
        return;
    qCInfo(audioCaptureDebug, "input lost: %s",
           serverGone ? "the sound server went away" : "the microphone went away");
    const qint64 loss = ++lossGeneration_;
    ++switchGeneration_; // a pending switch check has no stream left to judge
    {
        std::lock_guard lock(gapMutex_);
        gap_.begin(clock_(), paused_);
    }
    {
        PulseLoop::Locker locker(*loop_);
        liveStream_ = 0;
        stream_.reset();
        chunker_.flushPartialChunk();
    }
    if (serverGone)
        loop_.reset();
    serverAnswered_ = !serverGone;
    retryReconnect(
        this, reconnectTiming_, [this, loss] { return isRunning_ && loss == lossGeneration_; },
        [this](std::function<void(bool)> done) { tryReopen(std::move(done)); },
        [this] { abandonTry(); },
        [this] {
            if (serverAnswered_)
                Q_EMIT microphoneLost();
            else
                Q_EMIT serverLost();
        });
}

void AudioCapture::tryReopen(std::function<void(bool)> done)
{
    const quint64 attempt = ++tryNumber_;
    const quint64 id = ++lastStreamId_;
    tryStreamId_ = id;
    // The device asked for now: a microphone chosen while the tries run is the one they open.
    const std::optional<QString> requested = requestedDevice_;
    if (loop_ && loop_->isConnected()) {
        PulseLoop::Locker locker(*loop_);
        reopenOn(loop_.get(), attempt, id, requested, done);
        return;
    }
    loop_.reset();
    tryLoop_ = std::make_unique<PulseLoop>("Quillmere");
    PulseLoop* loop = tryLoop_.get();
    PulseLoop::Locker locker(*loop);
    loop->connectAsync(reconnectTiming_.attemptLimit,
                       [this, loop, attempt, id, requested, done](std::optional<PulseError> error) {
                           if (attempt != tryNumber_)
                               return;
                           if (error)
                               tellTry(attempt, false, error->code() != -1, done);
                           else
                               reopenOn(loop, attempt, id, requested, done);
                       });
}

void AudioCapture::reopenOn(PulseLoop* loop, quint64 attempt, quint64 id,
                            const std::optional<QString>& requested,
                            const std::function<void(bool)>& done)
{
    loop->serverInfoAsync(
        [this, loop, attempt, id, requested, done](std::optional<PulseServerInfo> server) {
            if (attempt != tryNumber_)
                return;
            if (!server) {
                tellTry(attempt, false, loop->isConnected(), done);
                return;
            }
            loop->sourcesAsync([this, loop, attempt, id, requested, done,
                                defaultSource = server->defaultSourceName](
                                   std::optional<std::vector<PulseSourceInfo>> sources) {
                if (attempt != tryNumber_)
                    return;
                const std::optional<QString> device =
                    sources ? pickMicrophone(requested, defaultSource, *sources) : std::nullopt;
                if (!device) {
                    tellTry(attempt, false, loop->isConnected(), done);
                    return;
                }
                tryStream_ = makeStream(*loop, id);
                const bool started = tryStream_->connectAsync(
                    {*device, std::nullopt, true}, [this, loop, attempt, id, done](bool ready) {
                        if (ready) {
                            tellTry(attempt, true, true, done);
                            return;
                        }
                        const bool serverGone = !loop->isConnected();
                        QMetaObject::invokeMethod(
                            this,
                            [this, attempt, id, serverGone, done] {
                                if (liveStream_.load() == id)
                                    inputEnded(id, serverGone);
                                else
                                    finishTry(attempt, false, !serverGone, done);
                            },
                            Qt::QueuedConnection);
                    });
                if (!started)
                    tellTry(attempt, false, loop->isConnected(), done);
            });
        });
}

void AudioCapture::tellTry(quint64 attempt, bool opened, bool serverAnswered,
                           const std::function<void(bool)>& done)
{
    QMetaObject::invokeMethod(
        this,
        [this, attempt, opened, serverAnswered, done] {
            finishTry(attempt, opened, serverAnswered, done);
        },
        Qt::QueuedConnection);
}

void AudioCapture::finishTry(quint64 attempt, bool opened, bool serverAnswered,
                             const std::function<void(bool)>& done)
{
    if (!isRunning_ || attempt != tryNumber_)
        return;
    serverAnswered_ = serverAnswered;
    if (!opened || (!tryLoop_ && !loop_)) {
        abandonTry();
        done(false);
        return;
    }
    {
        // The connection the try made, or the one it opened the stream on.
        PulseLoop& loop = tryLoop_ ? *tryLoop_ : *loop_;
        PulseLoop::Locker locker(loop);
        if (tryLoop_)
            loop_ = std::move(tryLoop_);
        stream_ = std::move(tryStream_);
        liveStream_ = tryStreamId_;
    }
    qCInfo(audioCaptureDebug, "input reopened after a loss");
    done(true);
}

void AudioCapture::abandonTry()
{
    ++tryNumber_;
    if (PulseLoop* loop = tryLoop_ ? tryLoop_.get() : loop_.get()) {
        PulseLoop::Locker locker(*loop);
        tryStream_.reset();
    }
    tryLoop_.reset();
}

void AudioCapture::closeGap()
{
    double seconds = 0.0;
    {
        std::lock_guard lock(gapMutex_);
        if (!gap_.isOpen())
            return;
        seconds = gap_.end(clock_());
    }
    // The time without audio, less any paused time, becomes silence, so this side stays in
    // step with the call's clock and with the other side.
    chunker_.writeSilence(seconds);
}

void AudioCapture::setPaused(bool paused)
{
    if (paused_ == paused)
        return;
    {
        std::lock_guard lock(gapMutex_);
        if (paused)
            gap_.pause(clock_());
        else
            gap_.resume(clock_());
    }
    if (paused)
        pendingPausePadding_ = true;
    paused_ = paused;
    Q_EMIT isPausedChanged();
}

void AudioCapture::stop()
{
    if (!isRunning_)
        return;
    isRunning_ = false;
    ++switchGeneration_;
    ++lossGeneration_;
    abandonTry(); // the tries end at once
    tearDown();
}

void AudioCapture::tearDown()
{
    {
        // A chunk being handled on the capture thread finishes before the file closes. A
        // recording that lost its server has no loop left, and no thread to wait for.
        std::optional<PulseLoop::Locker> locker;
        if (loop_)
            locker.emplace(*loop_);
        liveStream_ = 0;
        stream_.reset();
        chunker_.end();
        sessionFile_.reset();
    }
    loop_.reset();
}

void AudioCapture::switchInputDevice(const std::optional<QString>& uid)
{
    if (!isRunning_)
        return;
    requestedDevice_ = uid;
    if (!stream_) {
        // The input is being replaced after a loss: the tries open this microphone, and the
        // second a switch adds to the file comes with the gap's silence.
        std::lock_guard lock(gapMutex_);
        gap_.addSilence(1.0);
        return;
    }
    {
        PulseLoop::Locker locker(*loop_);
        chunker_.writeSilence(1.0);
    }
    const qint64 generation = ++switchGeneration_;
    const auto since = clock_();
    if (replaceInput(uid)) {
        resetCalibration();
        scheduleSwitchCheck(generation, since, false);
    } else {
        fallBackToDefault(generation);
    }
}

bool AudioCapture::replaceInput(const std::optional<QString>& uid)
{
    const std::optional<QString> device = chooseDevice(uid);
    if (!device)
        return false;
    try {
        // A new stream on the new device; on failure the old one records on.
        openStream(*device);
        return true;
    } catch (const PulseError&) {
        return false;
    }
}

void AudioCapture::resetCalibration()
{
    if (!loop_)
        return;
    PulseLoop::Locker locker(*loop_);
    loop_->post([this] { chunker_.resetCalibration(); });
}

void AudioCapture::fallBackToDefault(qint64 generation)
{
    if (!isRunning_ || !stream_)
        return;
    Q_EMIT deviceFallback();
    if (!isRunning_ || !stream_)
        return; // a listener stopped the recording
    requestedDevice_.reset();
    if (replaceInput(std::nullopt)) {
        resetCalibration();
        scheduleSwitchCheck(generation, clock_(), true);
    } else {
        Q_EMIT switchFailed();
    }
}

void AudioCapture::scheduleSwitchCheck(qint64 generation,
                                       std::chrono::steady_clock::time_point since, bool fellBack)
{
    QTimer::singleShot(switchCheckDelay_, this, [this, generation, since, fellBack] {
        if (!isRunning_ || switchGeneration_ != generation || !loop_)
            return;
        std::optional<std::chrono::steady_clock::time_point> lastBufferAt;
        {
            PulseLoop::Locker locker(*loop_);
            lastBufferAt = chunker_.lastBufferAt();
        }
        if (!lastBufferAt || *lastBufferAt < since) {
            qCCritical(audioCaptureDebug, "device switch produced no audio within %fs%s",
                       std::chrono::duration<double>(switchCheckDelay_).count(),
                       fellBack ? " after falling back" : "");
            if (fellBack)
                Q_EMIT switchFailed();
            else
                fallBackToDefault(generation);
        } else {
            qCInfo(audioCaptureDebug, "device switch: audio flowing");
        }
    });
}

} // namespace quillmere
