#include "audio/AudioCapture.h"

#include "audio/AudioCaptureLog.h"
#include "audio/RecordingFile.h"
#include "platform/GenericErrorDescription.h"
#include "platform/PulseLoop.h"
#include "platform/PulseRecordStream.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace quillmere {

namespace {

size_t framesIn(double seconds)
{
    return static_cast<size_t>(
        std::llround(std::max(seconds, 0.0) * MicrophoneChunker::sampleRate));
}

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
{
    connect(&stallCheck_, &QTimer::timeout, this, &AudioCapture::checkStall);
}

AudioCapture::~AudioCapture()
{
    stop();
}

QCoro::Task<void> AudioCapture::start(QString recordingPath, std::optional<QString> inputDeviceUID)
{
    // Taken out of the parameters at once (see RunBlocking.h on g++ 12 and coroutine copies).
    const QString path = std::move(recordingPath);
    const std::optional<QString> uid = std::move(inputDeviceUID);
    if (isRunning_ || starting_)
        co_return;
    starting_ = true;
    const quint64 attempt = ++startNumber_;
    requestedDevice_ = uid;
    switchSilence_ = 0.0;
    {
        std::lock_guard lock(gapMutex_);
        gap_ = RecordingGap();
    }
    QPointer<AudioCapture> self(this);
    auto promise = std::make_shared<QPromise<Opening>>();
    promise->start();
    QFuture<Opening> opening = promise->future();
    openInput(uid, serverLimit_, [promise](Opening outcome) {
        promise->addResult(outcome);
        promise->finish();
    });
    const Opening outcome = co_await opening;
    // A stop (or the owner's end) took the start back and has cleaned up, also when it came
    // after the answer: what the answer brought is gone, and a start since then is its own.
    if (!self || attempt != startNumber_ || outcome.result == Opening::Result::abandoned)
        co_return;
    starting_ = false;
    switch (outcome.result) {
    case Opening::Result::opened:
        break;
    case Opening::Result::refused:
    case Opening::Result::failed:
        tearDown();
        throw PulseError(outcome.code, QString::fromUtf8(pa_strerror(outcome.code)));
    default:
        // No server answered in time, or it had no microphone.
        tearDown();
        throw CaptureError(CaptureError::Kind::noInputDevice);
    }

    auto file = std::make_unique<RecordingFile>();
    try {
        file->open(path, static_cast<int>(MicrophoneChunker::sampleRate));
    } catch (...) {
        tearDown();
        throw;
    }
    recordingStartedAt_ = QDateTime::currentDateTime();
    const bool wasPaused = paused_.exchange(false);
    if (wasPaused) {
        std::lock_guard lock(gapMutex_);
        gap_.resume(clock_());
    }
    pendingPausePadding_ = false;
    {
        PulseLoop::Locker locker(*loop_);
        sessionFile_ = std::move(file);
        chunker_.begin(sessionFile_.get());
    }
    isRunning_ = true;
    lastDeliveryAt_ = clock_().time_since_epoch().count();
    stallCheck_.start(
        std::clamp(stallLimit_ / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(250)));
    if (wasPaused)
        Q_EMIT isPausedChanged();
}

std::unique_ptr<PulseRecordStream> AudioCapture::makeStream(PulseLoop& loop, quint64 id)
{
    // Where the stream's first audio began, as its server tells it, and what it delivered before
    // it took over, which is never heard: its first audio heard began that much later. Both
    // callbacks run on the loop's thread.
    struct Start
    {
        std::optional<std::chrono::steady_clock::time_point> began;
        size_t unheard = 0;
        bool heard = false;
    };
    auto start = std::make_shared<Start>();
    constexpr double rate = MicrophoneChunker::sampleRate;
    return std::make_unique<PulseRecordStream>(
        loop, "Quillmere microphone", static_cast<uint32_t>(rate),
        [this, id, start](const float* samples, size_t frames) {
            // A stream being opened in place of another stays unheard until it takes over.
            if (liveStream_.load() != id) {
                start->unheard += frames;
                return;
            }
            if (!std::exchange(start->heard, true) && start->began) {
                std::lock_guard lock(gapMutex_);
                gap_.streamBegan(*start->began +
                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(double(start->unheard) / rate)));
            }
            lastDeliveryAt_ = clock_().time_since_epoch().count();
            ++deliveries_;
            const size_t dropped = closeGap(frames, stream_->rate());
            if (dropped < frames)
                chunker_.receive(samples + dropped * stream_->channels(), frames - dropped,
                                 stream_->rate(), stream_->channels());
            deliveredFrames_ += frames;
        },
        [this, start](std::optional<std::chrono::steady_clock::duration> ago) {
            if (ago)
                start->began = clock_() - *ago;
        });
}

void AudioCapture::openInput(const std::optional<QString>& uid, std::chrono::milliseconds limit,
                             OpeningDone done)
{
    abandonOpening(); // one at a time: the newest asks for what is wanted now
    const quint64 number = ++openingNumber_;
    const quint64 id = ++lastStreamId_;
    openingDone_ = std::move(done);
    openingStreamId_ = id;
    // A server that never answers must not keep anyone waiting.
    QTimer::singleShot(limit, this,
                       [this, number] { finishOpening(number, {Opening::Result::noServer}); });
    if (loop_ && loop_->isConnected()) {
        PulseLoop::Locker locker(*loop_);
        openOn(loop_.get(), number, id, uid);
        return;
    }
    openingLoop_ = std::make_unique<PulseLoop>("Quillmere");
    PulseLoop* loop = openingLoop_.get();
    PulseLoop::Locker locker(*loop);
    loop->connectAsync(limit, [this, loop, number, id, uid](std::optional<PulseError> error) {
        if (number != openingNumber_)
            return;
        if (!error) {
            qCInfo(audioCaptureDebug, "connected to the sound server");
            openOn(loop, number, id, uid);
        } else if (error->code() == -1) {
            tellOpening(number, {Opening::Result::noServer});
        } else {
            tellOpening(number, {Opening::Result::refused, error->code()});
        }
    });
}

void AudioCapture::openOn(PulseLoop* loop, quint64 number, quint64 id,
                          const std::optional<QString>& uid)
{
    // Without an answer the server is gone, or has nothing to list.
    const auto unanswered = [loop] {
        return Opening{loop->isConnected() ? Opening::Result::noDevice : Opening::Result::noServer};
    };
    loop->serverInfoAsync(
        [this, loop, number, id, uid, unanswered](std::optional<PulseServerInfo> server) {
            if (number != openingNumber_)
                return;
            if (!server) {
                tellOpening(number, unanswered());
                return;
            }
            loop->sourcesAsync([this, loop, number, id, uid, unanswered,
                                defaultSource = server->defaultSourceName](
                                   std::optional<std::vector<PulseSourceInfo>> sources) {
                if (number != openingNumber_)
                    return;
                if (!sources) {
                    tellOpening(number, unanswered());
                    return;
                }
                const std::optional<QString> device = pickMicrophone(uid, defaultSource, *sources);
                if (!device) {
                    tellOpening(number, unanswered());
                    return;
                }
                const auto failure = [loop] {
                    const int code = pa_context_errno(loop->context());
                    return loop->isConnected() ? Opening{Opening::Result::failed, code}
                                               : Opening{Opening::Result::noServer};
                };
                openingStream_ = makeStream(*loop, id);
                {
                    // A gap it ends ends where its first audio began, however late its first
                    // delivery comes.
                    std::lock_guard lock(gapMutex_);
                    if (gap_.isOpen())
                        gap_.newStream(clock_());
                }
                // Kept on this device: a server left to itself moves the stream of an unplugged
                // microphone to its default source, which may be the speakers' monitor.
                const bool started = openingStream_->connectAsync(
                    {*device, std::nullopt, true}, [this, loop, number, id, failure](bool ready) {
                        if (ready) {
                            tellOpening(number, {Opening::Result::opened});
                            return;
                        }
                        qCInfo(audioCaptureDebug, "input stream ended");
                        // Once live, its end is a loss; before, the opening failed.
                        if (liveStream_.load() == id)
                            tellEnded(id, !loop->isConnected());
                        else
                            tellOpening(number, failure());
                    });
                if (!started)
                    tellOpening(number, failure());
            });
        });
}

void AudioCapture::tellOpening(quint64 number, Opening outcome)
{
    QMetaObject::invokeMethod(
        this, [this, number, outcome] { finishOpening(number, outcome); }, Qt::QueuedConnection);
}

void AudioCapture::finishOpening(quint64 number, Opening outcome)
{
    if (number != openingNumber_ || !openingDone_)
        return;
    OpeningDone done = std::move(openingDone_);
    openingDone_ = nullptr;
    if (outcome.result != Opening::Result::opened) {
        abandonOpening();
        done(outcome);
        return;
    }
    ++openingNumber_; // over: nothing more of it is heard
    if (openingLoop_) {
        // The stream came on a new connection: the old one goes, with any stream on it.
        if (loop_) {
            PulseLoop::Locker locker(*loop_);
            writeSwitchSilence();
            liveStream_ = 0;
            stream_.reset();
        }
        loop_ = std::move(openingLoop_);
    }
    {
        // The stream it replaces goes under the loop's lock, so none of its callbacks runs
        // midway.
        PulseLoop::Locker locker(*loop_);
        writeSwitchSilence();
        stream_ = std::move(openingStream_);
        liveStream_ = openingStreamId_;
        lastDeliveryAt_ = clock_().time_since_epoch().count();
    }
    const quint64 live = liveStream_.load();
    done(outcome);
    // The microphone may have gone after the stream was ready and before it was live: its end
    // then went to an opening already answered, or came while the start had not yet resumed,
    // and was heard by no one. The stream keeps its state, looked at once its opener (a start
    // included) has taken it over.
    QMetaObject::invokeMethod(
        this, [this, live] { checkTakenOver(live); }, Qt::QueuedConnection);
}

void AudioCapture::checkTakenOver(quint64 id)
{
    if (!isRunning_ || !stream_ || !loop_ || liveStream_.load() != id)
        return;
    bool ended = false;
    bool serverGone = false;
    {
        PulseLoop::Locker locker(*loop_);
        ended = !stream_->isReady();
        serverGone = !loop_->isConnected();
    }
    if (ended)
        inputEnded(id, serverGone);
}

void AudioCapture::abandonOpening()
{
    ++openingNumber_;
    if (PulseLoop* loop = openingLoop_ ? openingLoop_.get() : loop_.get()) {
        PulseLoop::Locker locker(*loop);
        openingStream_.reset();
    }
    openingStream_.reset();
    openingLoop_.reset();
    if (OpeningDone done = std::exchange(openingDone_, nullptr))
        done({Opening::Result::abandoned});
}

void AudioCapture::tellEnded(quint64 id, bool serverGone)
{
    QMetaObject::invokeMethod(
        this, [this, id, serverGone] { inputEnded(id, serverGone); }, Qt::QueuedConnection);
}

void AudioCapture::loseInput(bool serverGone, const char* why,
                             std::optional<std::chrono::steady_clock::time_point> since)
{
    if (stream_)
        inputEnded(liveStream_.load(), serverGone, why, since, true);
}

void AudioCapture::inputEnded(quint64 id, bool serverGone, const char* why,
                              std::optional<std::chrono::steady_clock::time_point> since,
                              bool stalled)
{
    if (!isRunning_ || id == 0 || id != liveStream_.load() || !loop_)
        return;
    qCInfo(audioCaptureDebug, "input lost: %s",
           why          ? why
           : serverGone ? "the sound server went away"
                        : "the microphone went away");
    const qint64 loss = ++lossGeneration_;
    stallProbe_.cancel();
    ++switchGeneration_; // a pending switch check has no stream left to judge
    abandonOpening();    // a switch under way: the tries open the microphone it asked for
    {
        std::lock_guard lock(gapMutex_);
        gap_.begin(since.value_or(clock_()), paused_, stalled);
    }
    {
        PulseLoop::Locker locker(*loop_);
        liveStream_ = 0;
        stream_.reset();
        chunker_.flushPartialChunk();
        writeSwitchSilence();
        std::lock_guard lock(gapMutex_);
        beginFileGap();
    }
    if (serverGone)
        loop_.reset();
    serverAnswered_ = !serverGone;
    reconnecting_ = true;
    retryReconnect(
        this, reconnectTiming_, [this, loss] { return isRunning_ && loss == lossGeneration_; },
        [this](std::function<void(bool)> done) { tryReopen(std::move(done)); },
        [this] { abandonOpening(); },
        [this] {
            reconnecting_ = false;
            if (serverAnswered_)
                Q_EMIT microphoneLost();
            else
                Q_EMIT serverLost();
        });
}

void AudioCapture::tryReopen(std::function<void(bool)> done)
{
    // The device asked for now: a microphone chosen while the tries run is the one they open.
    const std::optional<QString> requested = requestedDevice_;
    openInput(requested, reconnectTiming_.attemptLimit,
              [this, requested, done = std::move(done)](Opening outcome) {
                  if (outcome.result == Opening::Result::abandoned || !isRunning_)
                      return;
                  serverAnswered_ = outcome.result != Opening::Result::noServer;
                  if (outcome.result != Opening::Result::opened) {
                      done(false);
                      return;
                  }
                  if (requestedDevice_ != requested) {
                      // Another microphone was picked while this try ran: the next try opens
                      // it, and this stream, on the earlier one, goes. The gap goes on, or
                      // begins again if audio of that stream came meanwhile.
                      {
                          std::lock_guard lock(gapMutex_);
                          gap_.begin(clock_(), paused_);
                      }
                      PulseLoop::Locker locker(*loop_);
                      liveStream_ = 0;
                      stream_.reset();
                      chunker_.flushPartialChunk();
                      {
                          std::lock_guard lock(gapMutex_);
                          beginFileGap();
                      }
                      done(false);
                      return;
                  }
                  reconnecting_ = false;
                  qCInfo(audioCaptureDebug, "input reopened after a loss");
                  done(true);
              });
}

void AudioCapture::openPicked()
{
    openInput(requestedDevice_, serverLimit_, [this](Opening outcome) {
        if (outcome.result == Opening::Result::abandoned || !isRunning_)
            return;
        if (outcome.result == Opening::Result::opened) {
            qCInfo(audioCaptureDebug, "input reopened after a loss");
            return;
        }
        // The gap goes on: a later pick may still bring the input back.
        Q_EMIT switchFailed();
    });
}

size_t AudioCapture::closeGap(size_t frames, uint32_t rate)
{
    double seconds = 0.0;
    bool ended = false;
    bool watched = false;
    std::optional<RecordingGap::Fill> fill;
    {
        std::lock_guard lock(gapMutex_);
        const auto now = clock_();
        if (gap_.isOpen()) {
            seconds = gap_.end(now);
            ended = true;
            watched = gap_.isWatching();
        }
        // Paused audio is not written, so it is not counted.
        if (!paused_ && rate > 0)
            fill = gap_.arrive(double(frames) / rate, now);
    }
    // Audio of a time the file already holds, which a new stream brought ahead of the rest.
    const size_t dropped =
        fill ? std::min(frames, static_cast<size_t>(std::llround(fill->drop * rate))) : 0;
    if (!sessionFile_ || !chunker_.isActive())
        return dropped;
    // The time without audio, less any paused time, is silence, so this side stays in step
    // with the call's clock and with the other side; what came of the chunk under way before
    // the gap goes ahead of it. Audio the server held back fills the oldest silence still owed
    // as it comes.
    if (ended) {
        chunker_.flushPartialChunk();
        sessionFile_->endGap(framesIn(seconds), watched);
    }
    if (fill)
        sessionFile_->fill(framesIn(fill->late), framesIn(fill->ahead), fill->over);
    else
        sessionFile_->endFill();
    return dropped;
}

void AudioCapture::cutFill(const RecordingGap::Cut& cut)
{
    // What the server was still handing over stays where the fill puts it, and the file keeps
    // the call's time up to now; what the chunker holds of it goes in first.
    if (!sessionFile_ || !chunker_.isActive())
        return;
    chunker_.flushPartialChunk();
    sessionFile_->fill(framesIn(cut.fill.late), framesIn(cut.fill.ahead), true);
    chunker_.writeSilence(cut.silence);
}

void AudioCapture::beginFileGap()
{
    if (!gap_.isOpen() || !sessionFile_ || !chunker_.isActive())
        return;
    chunker_.flushPartialChunk();
    sessionFile_->beginGap(gap_.carriesEarlierFill());
}

void AudioCapture::keepUpGap()
{
    if (!isRunning_ || !sessionFile_)
        return;
    // Without the loop's lock, which a capture thread kept waiting in a listener holds: the
    // gap's lock is enough, as the capture thread touches the file only once it has ended the
    // gap under it, and the gap began under the loop's lock, after the thread's last write.
    std::lock_guard lock(gapMutex_);
    if (gap_.isOpen() && sessionFile_->isInGap())
        sessionFile_->growGap(framesIn(gap_.owed(clock_())));
}

void AudioCapture::setPaused(bool paused)
{
    if (paused_ == paused)
        return;
    const auto now = clock_();
    std::optional<RecordingGap::Cut> cut;
    {
        std::lock_guard lock(gapMutex_);
        if (paused) {
            cut = gap_.cut(now);
            gap_.pause(now);
        } else {
            gap_.resume(now);
        }
    }
    if (cut && loop_) {
        PulseLoop::Locker locker(*loop_);
        cutFill(*cut);
    }
    if (paused) {
        pendingPausePadding_ = true;
        pausedAt_ = now;
    } else {
        // The stall count goes on from where the pause found it, as if the last audio had come
        // that much later: a server that stopped answering before the pause is noticed as
        // soon as it would have been without it, and its gap still begins with that audio.
        // Audio that came during the pause counts from the resume.
        const auto pause = (now - pausedAt_).count();
        auto last = lastDeliveryAt_.load();
        while (!lastDeliveryAt_.compare_exchange_weak(
            last, std::min(last + pause, now.time_since_epoch().count()))) {
        }
    }
    paused_ = paused;
    Q_EMIT isPausedChanged();
}

void AudioCapture::checkStall()
{
    // The time away goes into the file as it passes, not all at once at the stop.
    keepUpGap();
    if (!isRunning_ || paused_ || !stream_ || !loop_ || stallProbe_.isOut())
        return;
    const std::chrono::steady_clock::time_point last(
        std::chrono::steady_clock::duration(lastDeliveryAt_.load()));
    if (clock_() - last < stallLimit_)
        return;
    // A server that stopped answering keeps its connection: only the silence of the stream
    // tells, and a question it leaves unanswered. A server that answers has a source that sends
    // nothing, which the silence warning covers; the count starts again.
    const quint64 live = liveStream_.load();
    qCInfo(audioCaptureDebug, "input stalled: asking the sound server");
    PulseLoop::Locker locker(*loop_);
    // Whatever the answer, the stall is a gap from its last audio, unless audio came after all
    // (the stream delivers under this lock): a server that goes on may deliver the stretch
    // late or never, and the file keeps the call's time either way.
    if (lastDeliveryAt_.load() != last.time_since_epoch().count())
        return;
    {
        std::lock_guard lock(gapMutex_);
        gap_.begin(last, paused_, true);
        beginFileGap();
    }
    stallProbe_.ask(
        *loop_, reconnectTiming_.attemptLimit,
        [this] { lastDeliveryAt_ = clock_().time_since_epoch().count(); },
        [this, live, asked = deliveries_.load()] {
            if (!isRunning_ || liveStream_.load() != live)
                return;
            // Audio that came since the question is an answer too, as from a server that went
            // on for a moment and stopped again before it got to the question: the stall count
            // goes on from that audio.
            if (deliveries_.load() != asked)
                return;
            // Its connection goes, and the tries make a new one. The gap began with the last
            // audio (as counted across a pause since the question), so its silence covers the
            // time it took to notice.
            const std::chrono::steady_clock::time_point lastAudio(
                std::chrono::steady_clock::duration(lastDeliveryAt_.load()));
            loseInput(true, "the sound server stopped answering", lastAudio);
        });
}

void AudioCapture::stop()
{
    if (!isRunning_ && !starting_)
        return;
    isRunning_ = false;
    starting_ = false;
    ++startNumber_;
    reconnecting_ = false;
    stallCheck_.stop();
    stallProbe_.cancel();
    ++switchGeneration_;
    ++lossGeneration_;
    abandonOpening(); // a start, a switch or a try ends at once
    tearDown();
}

void AudioCapture::tearDown()
{
    abandonOpening();
    // A recording stopped while its input is away keeps the time until the stop as silence, as
    // long as the call.
    double owed = 0.0;
    bool inGap = false;
    std::optional<RecordingGap::Cut> cut;
    {
        std::lock_guard lock(gapMutex_);
        cut = gap_.cut(clock_());
        inGap = gap_.isOpen();
        owed = gap_.end(clock_());
    }
    {
        // A chunk being handled on the capture thread finishes before the file closes. A
        // recording that lost its server has no loop left, and no thread to wait for.
        std::optional<PulseLoop::Locker> locker;
        if (loop_)
            locker.emplace(*loop_);
        liveStream_ = 0;
        stream_.reset();
        if (cut)
            cutFill(*cut);
        // The time away was written as it passed (keepUpGap()): only the rest of it is left.
        if (inGap && sessionFile_ && chunker_.isActive()) {
            chunker_.flushPartialChunk();
            sessionFile_->endGap(framesIn(owed), false);
        }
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
        // The input is down after a loss: the second a switch adds to the file comes with the
        // gap's silence. While the tries run they open this microphone; after them, it is
        // opened now.
        {
            std::lock_guard lock(gapMutex_);
            gap_.addSilence(1.0);
        }
        if (!reconnecting_)
            openPicked();
        return;
    }
    // Its second of silence comes where the old microphone's audio ends.
    switchSilence_ += 1.0;
    const qint64 generation = ++switchGeneration_;
    const auto since = clock_();
    // A new stream on the new device; until it is live the old one records on.
    openInput(uid, serverLimit_, [this, generation, since](Opening outcome) {
        switchOpened(generation, since, false, outcome);
    });
}

void AudioCapture::switchOpened(qint64 generation, std::chrono::steady_clock::time_point since,
                                bool fellBack, Opening outcome)
{
    if (outcome.result == Opening::Result::abandoned || !isRunning_ ||
        generation != switchGeneration_)
        return;
    switch (outcome.result) {
    case Opening::Result::opened:
        qCInfo(audioCaptureDebug, "device switch: input opened");
        resetCalibration();
        scheduleSwitchCheck(generation, since, fellBack);
        break;
    case Opening::Result::noServer:
        // The server no longer answers: a loss, mended as one, on the microphone asked for.
        loseInput(true, "the sound server did not answer");
        break;
    default:
        if (!fellBack) {
            fallBackToDefault(generation);
            break;
        }
        if (loop_) {
            // The old microphone records on; the second the switch owes goes in now.
            PulseLoop::Locker locker(*loop_);
            writeSwitchSilence();
        }
        Q_EMIT switchFailed();
    }
}

void AudioCapture::writeSwitchSilence()
{
    if (switchSilence_ <= 0.0)
        return;
    chunker_.flushPartialChunk();
    chunker_.writeSilence(std::exchange(switchSilence_, 0.0));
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
    openInput(std::nullopt, serverLimit_, [this, generation](Opening outcome) {
        switchOpened(generation, clock_(), true, outcome);
    });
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
