#include "audio/SystemAudioRecorder.h"

#include "audio/AudioLevel.h"
#include "audio/StreamResampler.h"
#include "platform/AudioFileError.h"

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

size_t framesIn(double seconds)
{
    return static_cast<size_t>(
        std::llround(std::max(seconds, 0.0) * SystemAudioRecorder::outputRate));
}

} // namespace

SystemAudioRecorder::SystemAudioRecorder(const SystemAudioCallbacks& callbacks, Clock clock)
    : callbacks_(callbacks), clock_(std::move(clock))
{}

void SystemAudioRecorder::prepare(const QString& path)
{
    std::lock_guard lock(mutex_);
    pendingRecordingPath_ = path;
    isPaused_ = false;
    pausedAt_.reset();
    audioEnd_.reset();
    firstAudioAt_.reset();
    watchingStart_ = false;
    gap_ = RecordingGap();
    sessionFile_.close();
}

void SystemAudioRecorder::finish()
{
    std::lock_guard lock(mutex_);
    cutFill();
    // The time away was written as it passed (keepUp()): only the rest of it is left.
    const bool inGap = gap_.isOpen();
    const double owed = gap_.end(clock_());
    if (inGap && sessionFile_.isOpen())
        sessionFile_.endGap(framesIn(owed), false);
    sessionFile_.close();
    pendingRecordingPath_.reset();
}

void SystemAudioRecorder::handle(const float* samples, size_t frames, StreamResampler& converter)
{
    std::lock_guard lock(mutex_);
    if (!samples || frames == 0)
        return;
    const auto now = clock_();
    const bool endsGap = gap_.isOpen();
    if (endsGap) {
        // Before a file exists there is no timeline to keep. Paused time is dropped, as in any
        // pause, but the gap's time before and after a pause is kept as silence: what the
        // server hands over late for it fills the oldest silence still owed.
        const double seconds = gap_.end(now);
        sessionFile_.endGap(framesIn(seconds), gap_.isWatching());
        gapEnd_ = now;
        audioEnd_ = now;
    }
    if (isPaused_) {
        sessionFile_.endFill();
        return;
    }
    if (!sessionFile_.isOpen() && pendingRecordingPath_) {
        // The timeline starts with the first audio, whether or not the file could be made (the
        // next buffer tries again), and before that audio is converted: a converter gives
        // nothing for its first few milliseconds, and a stall among them would leave the file
        // without the time it lasted and the time it began.
        const bool first = !firstAudioAt_;
        try {
            sessionFile_.open(*pendingRecordingPath_, static_cast<int>(outputRate));
        } catch (const AudioFileError&) {
        }
        recordingStartedAt_ = QDateTime::currentDateTime();
        if (first) {
            firstAudioAt_ = recordingStartedAt_;
            if (!endsGap)
                gapEnd_ = now;
        }
        watchingStart_ = first && sessionFile_.isOpen();
    }
    const double rate = converter.inputRate();
    const double seconds = double(frames) / rate;
    const auto fill = gap_.arrive(seconds, now);
    if (fill) {
        sessionFile_.fill(framesIn(fill->late), framesIn(fill->ahead), fill->over);
        audioEnd_ = gapEnd_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(fill->end));
        // The first audio began as far before it came as its server said (the file holds no gap
        // before it to take that from): the recording began then.
        if (watchingStart_)
            recordingStartedAt_ =
                firstAudioAt_->addMSecs(-static_cast<qint64>(std::llround(fill->ahead * 1000)));
        watchingStart_ = watchingStart_ && !fill->over;
    } else {
        watchingStart_ = false;
        sessionFile_.endFill();
        if (!audioEnd_)
            audioEnd_ = now;
        else if (!endsGap)
            *audioEnd_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds));
    }
    if (fill && fill->drop > 0.0) {
        // Audio of a time the file already holds, which a new stream brought ahead of the rest.
        const size_t dropped =
            std::min(frames, static_cast<size_t>(std::llround(fill->drop * rate)));
        samples += dropped;
        frames -= dropped;
        if (frames == 0)
            return;
    }
    const auto capacity =
        static_cast<size_t>(std::trunc(outputRate / converter.inputRate() * frames)) + 32;
    QList<float> output(static_cast<qsizetype>(capacity));
    size_t produced = 0;
    try {
        produced = converter.process(samples, frames, output.data(), capacity);
    } catch (const AudioFileError&) {
        return; // a buffer that cannot be converted is dropped
    }
    if (produced == 0)
        return;
    output.resize(static_cast<qsizetype>(produced));

    if (sessionFile_.isOpen())
        sessionFile_.write(output.constData(), produced);

    const float rms = AudioLevel::rms(output.constData(), produced);
    if (callbacks_.onLevel)
        callbacks_.onLevel(rms, static_cast<double>(produced) / outputRate);
    if (callbacks_.onBuffer)
        callbacks_.onBuffer(PcmBuffer{std::move(output), outputRate}, rms);
}

void SystemAudioRecorder::pause()
{
    std::lock_guard lock(mutex_);
    isPaused_ = true;
    if (!pausedAt_)
        pausedAt_ = clock_();
    cutFill();
    watchingStart_ = false;
    gap_.pause(clock_());
    if (sessionFile_.isOpen())
        sessionFile_.writeSilence(static_cast<size_t>(outputRate));
}

void SystemAudioRecorder::cutFill()
{
    // What a server was still handing over when the recording stops or pauses stays where the
    // fill puts it, and the file keeps the call's time up to now.
    const auto cut = gap_.cut(clock_());
    if (!cut || !sessionFile_.isOpen())
        return;
    sessionFile_.fill(framesIn(cut->fill.late), framesIn(cut->fill.ahead), true);
    if (cut->silence > 0.0)
        sessionFile_.writeSilence(framesIn(cut->silence));
    audioEnd_ = gapEnd_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(cut->fill.end));
}

void SystemAudioRecorder::markGap(std::optional<std::chrono::steady_clock::time_point> since,
                                  bool heldBack)
{
    std::lock_guard lock(mutex_);
    watchingStart_ = false;
    gap_.begin(since.value_or(clock_()), isPaused_, heldBack);
    if (sessionFile_.isOpen())
        sessionFile_.beginGap(gap_.carriesEarlierFill());
    keepUp();
}

void SystemAudioRecorder::newStream()
{
    std::lock_guard lock(mutex_);
    gap_.newStream(clock_());
}

void SystemAudioRecorder::streamBegan(std::chrono::steady_clock::duration ago)
{
    std::lock_guard lock(mutex_);
    gap_.streamBegan(clock_() - ago);
}

void SystemAudioRecorder::keepUp()
{
    // Not while the capture thread is busy here (a listener may keep it): the next time will do.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock || !gap_.isOpen() || !sessionFile_.isOpen())
        return;
    if (!sessionFile_.isInGap())
        sessionFile_.beginGap(gap_.carriesEarlierFill());
    sessionFile_.growGap(framesIn(gap_.owed(clock_())));
}

void SystemAudioRecorder::resume()
{
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    isPaused_ = false;
    if (audioEnd_ && pausedAt_)
        audioEnd_ = std::min(*audioEnd_ + (now - *pausedAt_), now);
    pausedAt_.reset();
    gap_.resume(now);
}

std::optional<QDateTime> SystemAudioRecorder::recordingStartedAt() const
{
    std::lock_guard lock(mutex_);
    return recordingStartedAt_;
}

std::optional<std::chrono::steady_clock::time_point> SystemAudioRecorder::audioEnd() const
{
    std::lock_guard lock(mutex_);
    return audioEnd_;
}

bool SystemAudioRecorder::hasFile() const
{
    std::lock_guard lock(mutex_);
    return sessionFile_.isOpen();
}

} // namespace quillmere
