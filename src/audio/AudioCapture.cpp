#include "audio/AudioCapture.h"

#include "audio/AudioCaptureLog.h"
#include "platform/GenericErrorDescription.h"
#include "platform/PulseLoop.h"
#include "platform/PulseRecordStream.h"
#include "platform/SoundFileWriter.h"

#include <QPointer>
#include <QTimer>

namespace quillmere {

namespace {

std::chrono::steady_clock::time_point now()
{
    return std::chrono::steady_clock::now();
}

} // namespace

AudioCapture::CaptureError::CaptureError(Kind kind)
    : UserFacingError(genericErrorDescription(QStringLiteral("AudioCapture.CaptureError"),
                                              static_cast<int>(kind))),
      kind_(kind)
{}

AudioCapture::AudioCapture(QObject* parent)
    : QObject(parent), chunker_(*this, paused_, pendingPausePadding_, &now)
{}

AudioCapture::~AudioCapture()
{
    stop();
}

std::optional<QString> AudioCapture::chooseDevice(const std::optional<QString>& uid)
{
    QString defaultSource;
    std::vector<PulseSourceInfo> sources;
    try {
        defaultSource = loop_->serverInfo().defaultSourceName;
        sources = loop_->sources();
    } catch (const PulseError&) {
        return std::nullopt;
    }
    // Microphones only: a monitor would record the speakers as the user.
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
    gapSince_.reset();
    ++streamGeneration_;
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

void AudioCapture::openStream(const QString& device)
{
    // The loss of the connection and the end of the stream are both told, the first one first;
    // the generation lets only one of them through.
    const qint64 generation = streamGeneration_;
    const auto notice = [this, generation](bool serverGone) {
        QMetaObject::invokeMethod(
            this, [this, generation, serverGone] { inputEnded(generation, serverGone); },
            Qt::QueuedConnection);
    };
    {
        PulseLoop::Locker locker(*loop_);
        loop_->setLostHandler([notice] { notice(true); });
    }
    stream_ = std::make_unique<PulseRecordStream>(
        *loop_, "Quillmere microphone", static_cast<uint32_t>(MicrophoneChunker::sampleRate),
        [this](const float* samples, size_t frames) {
            if (gapSince_) {
                // The time without audio becomes silence, so this side stays in time with the
                // other; a pause drops that time anyway.
                if (!paused_)
                    chunker_.writeSilence(
                        std::chrono::duration<double>(now() - *gapSince_).count());
                gapSince_.reset();
            }
            chunker_.receive(samples, frames, stream_->rate(), stream_->channels());
        });
    PulseLoop* loop = loop_.get();
    stream_->connect({device, std::nullopt, false},
                     [notice, loop] { notice(!loop->isConnected()); });
}

void AudioCapture::inputEnded(qint64 generation, bool serverGone)
{
    if (!isRunning_ || generation != streamGeneration_)
        return;
    const qint64 lost = ++streamGeneration_;
    ++switchGeneration_; // a pending switch check has no stream left to judge
    {
        PulseLoop::Locker locker(*loop_);
        stream_.reset();
        gapSince_ = now();
    }
    if (serverGone)
        loop_.reset();
    retryReconnect(
        this, reconnectTiming_, [this, lost] { return isRunning_ && lost == streamGeneration_; },
        [this] { return reconnect(); },
        [this] {
            if (loop_ && loop_->isConnected())
                Q_EMIT microphoneLost();
            else
                Q_EMIT serverLost();
        });
}

bool AudioCapture::reconnect()
{
    try {
        if (!loop_ || !loop_->isConnected()) {
            loop_.reset();
            auto loop = std::make_unique<PulseLoop>("Quillmere");
            // Short: this waits on the main thread, and the next attempt comes soon.
            loop->connect(std::chrono::seconds(1));
            loop_ = std::move(loop);
        }
        const std::optional<QString> device = chooseDevice(requestedDevice_);
        if (!device)
            return false;
        openStream(*device);
        return true;
    } catch (const PulseError&) {
        stream_.reset();
        return false;
    }
}

void AudioCapture::setPaused(bool paused)
{
    if (paused_ == paused)
        return;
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
    ++streamGeneration_;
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
        stream_.reset();
        chunker_.end();
        sessionFile_.reset();
    }
    loop_.reset();
}

void AudioCapture::switchInputDevice(const std::optional<QString>& uid)
{
    if (!isRunning_ || !stream_)
        return;
    requestedDevice_ = uid;
    {
        PulseLoop::Locker locker(*loop_);
        chunker_.writeSilence(1.0);
    }
    const qint64 generation = ++switchGeneration_;
    const auto since = now();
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
        uint32_t index = 0;
        {
            PulseLoop::Locker locker(*loop_);
            index = stream_->index();
        }
        // On failure the server leaves the stream on its old source.
        loop_->moveSourceOutput(index, *device);
        return true;
    } catch (const PulseError&) {
        return false;
    }
}

void AudioCapture::resetCalibration()
{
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
        scheduleSwitchCheck(generation, now(), true);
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
