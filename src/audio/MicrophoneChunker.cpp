/*
 * Gathers delivered samples into fixed chunks and takes each full one through gain, the pause
 * check, the speech verdict, the callbacks, the file and burst tracking. receive() fills
 * pendingChunk_ and hands it to handle(), which ends in trackActivity(); there, runs of speech
 * chunks become bursts whose peaks set the gain for later chunks. A non-null file_ marks a
 * recording as active, so begin() must come before receive() has any effect.
 */
#include "audio/MicrophoneChunker.h"

#include "audio/AudioCaptureLog.h"
#include "audio/AudioLevel.h"
#include "audio/RecordingFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace quillmere {

Q_LOGGING_CATEGORY(audioCaptureDebug, "com.quillmere.app.AudioCaptureDebug", QtInfoMsg)

namespace {

constexpr double chunkDuration = MicrophoneChunker::chunkFrames / MicrophoneChunker::sampleRate;
// Two speech chunks in a row reach this: 0.1 s + 0.1 s is not below 0.2 s.
constexpr double minimumBurst = 0.2;
constexpr size_t calibrationBursts = 4;

QList<float> newChunk()
{
    QList<float> chunk;
    chunk.reserve(MicrophoneChunker::chunkFrames);
    return chunk;
}

// The calibrated gain, clipped to full scale.
void applyGain(QList<float>& samples, float gain)
{
    // At unity gain the samples pass untouched, so values beyond full scale are not clipped
    // either.
    if (gain == 1.0f)
        return;
    for (float& s : samples)
        s = std::clamp(s * gain, -1.0f, 1.0f);
}

float peakOf(const QList<float>& samples)
{
    float peak = 0.0f;
    for (const float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

} // namespace

MicrophoneChunker::MicrophoneChunker(const MicrophoneCallbacks& callbacks,
                                     const std::atomic<bool>& isPaused,
                                     std::atomic<bool>& pendingPausePadding, Clock clock)
    : callbacks_(callbacks), isPaused_(isPaused), pendingPausePadding_(pendingPausePadding),
      clock_(std::move(clock))
{}

void MicrophoneChunker::begin(RecordingFile* file)
{
    file_ = file;
    pendingPeak_ = 0.0f;
    pendingDuration_ = 0.0;
    burstConfirmed_ = false;
    debugLoggedFirstBuffer_ = false;
    calibrationPeaks_.clear();
    gain_ = 1.0f;
    gainCalibrated_ = false;
    pendingChunk_ = newChunk();
}

// The gain and its calibrated flag stay readable after the end; begin() resets them.
void MicrophoneChunker::end()
{
    pendingPeak_ = 0.0f;
    pendingDuration_ = 0.0;
    file_ = nullptr;
    pendingChunk_.clear();
}

void MicrophoneChunker::receive(const float* samples, size_t frames, double rate, unsigned channels)
{
    if (!file_ || frames == 0)
        return;
    // Nothing is resampled here: another rate or channel count would break the rule that 4,800
    // frames last 0.1 s.
    if (rate != sampleRate || channels != 1) {
        qCCritical(audioCaptureDebug, "capture delivered %f Hz x %u ch; expected 48 kHz mono", rate,
                   channels);
        return;
    }
    // One delivery may finish several chunks or none. With 2,000 frames pending and 7,000
    // arriving, 2,800 complete a chunk and 4,200 stay pending.
    while (frames > 0) {
        const size_t take =
            std::min(frames, chunkFrames - static_cast<size_t>(pendingChunk_.size()));
        const qsizetype filled = pendingChunk_.size();
        pendingChunk_.resize(filled + static_cast<qsizetype>(take));
        std::memcpy(pendingChunk_.data() + filled, samples, take * sizeof(float));
        samples += take;
        frames -= take;
        if (std::cmp_equal(pendingChunk_.size(), chunkFrames)) {
            QList<float> chunk = std::exchange(pendingChunk_, newChunk());
            handle(std::move(chunk));
            if (!file_)
                return; // a callback ended the recording
        }
    }
}

void MicrophoneChunker::handle(QList<float> chunk)
{
    // Stamped ahead of the pause check, so chunks that arrive during a pause count as well.
    lastBufferAt_ = clock_();

    applyGain(chunk, gain_);

    // The exchange takes the request and clears it in one step, so one request gives one second of
    // silence, placed ahead of this chunk's audio.
    if (pendingPausePadding_.exchange(false))
        writeSilence(1.0);
    if (isPaused_.load())
        return;

    if (!debugLoggedFirstBuffer_) {
        debugLoggedFirstBuffer_ = true;
        qCInfo(audioCaptureDebug, "first buffer: %u frames, %.1fms",
               static_cast<unsigned>(chunk.size()), chunk.size() / sampleRate * 1000.0);
    }

    const float rms = AudioLevel::rms(chunk.constData(), static_cast<size_t>(chunk.size()));
    // Without a provider only the 0.02 floor decides. At rms 0.05, a system level of 0.01 passes
    // (0.03 < 0.05) and 0.02 fails (0.06).
    const float system = callbacks_.systemLevelProvider ? callbacks_.systemLevelProvider() : 0.0f;
    // The other side leaking from the speakers is louder on its own channel than in the mic.
    const bool isRealSpeech = rms > 0.02f && 3.0f * system < rms;

    if (callbacks_.onLevel)
        callbacks_.onLevel(rms, chunkDuration, isRealSpeech);
    if (callbacks_.onBuffer)
        callbacks_.onBuffer(PcmBuffer{chunk, sampleRate}, isRealSpeech);

    // A failed write loses this chunk from the file only; it was reported all the same.
    file_->write(chunk.constData(), static_cast<size_t>(chunk.size()));

    // Comes last, so a gain found here applies from the next chunk on. The peak is passed as a
    // function because only speech chunks of an unconfirmed burst need the scan.
    trackActivity(isRealSpeech, chunkDuration, [&chunk] { return peakOf(chunk); });
}

void MicrophoneChunker::writeSilence(double seconds)
{
    // A fraction of a frame is cut off; 1.0 s gives 48,000 frames.
    const auto frames = static_cast<size_t>(sampleRate * seconds);
    if (file_ && frames > 0)
        file_->writeSilence(frames);
}

void MicrophoneChunker::flushPartialChunk()
{
    // Taken out before the checks, so the partial chunk is gone even when it is not written.
    QList<float> partial = std::exchange(pendingChunk_, newChunk());
    if (!file_ || partial.isEmpty() || isPaused_.load())
        return;
    applyGain(partial, gain_);
    file_->write(partial.constData(), static_cast<size_t>(partial.size()));
}

// Leaves the file and the pending chunk alone; chunks handled after this go out at unity gain
// until four more bursts are confirmed.
void MicrophoneChunker::resetCalibration()
{
    pendingPeak_ = 0.0f;
    pendingDuration_ = 0.0;
    burstConfirmed_ = false;
    calibrationPeaks_.clear();
    gain_ = 1.0f;
    gainCalibrated_ = false;
}

void MicrophoneChunker::trackActivity(bool isRealSpeech, double duration,
                                      const std::function<float()>& peak)
{
    if (!isRealSpeech) {
        // Zero after a confirmed burst, so only runs that ended too short are logged.
        if (pendingDuration_ > 0)
            qCInfo(audioCaptureDebug, "MUTED burst: %.*fms accumulated, needed %.*fms", 0,
                   pendingDuration_ * 1000.0, 0, minimumBurst * 1000.0);
        pendingDuration_ = 0.0;
        pendingPeak_ = 0.0f;
        burstConfirmed_ = false;
        return;
    }
    // One burst per run of speech chunks.
    if (burstConfirmed_)
        return;
    pendingDuration_ += duration;
    pendingPeak_ = std::max(pendingPeak_, peak());
    if (pendingDuration_ < minimumBurst)
        return;

    burstConfirmed_ = true;
    qCInfo(audioCaptureDebug, "CONFIRMED burst: %.*fms", 0, pendingDuration_ * 1000.0);
    // Until calibration gain_ is 1.0, so these peaks are those of the unamplified input.
    if (!gainCalibrated_) {
        calibrationPeaks_.push_back(pendingPeak_);
        if (calibrationPeaks_.size() >= calibrationBursts) {
            float sum = 0.0f;
            for (const float p : calibrationPeaks_)
                sum += p;
            const float mean = sum / static_cast<float>(calibrationPeaks_.size());
            // Aims the mean peak at 0.4: a mean of 0.1 gives 4x, 0.05 would give 8x but is held to
            // 5x, and 0.8 gives 0.5x. A mean near zero keeps unity gain, yet calibration still
            // counts as done.
            if (mean > 0.001f)
                gain_ = std::min(0.4f / mean, 5.0f);
            gainCalibrated_ = true;
            qCInfo(audioCaptureDebug, "GAIN calibrated: %.*fx from avg confirmed peak %.*f", 2,
                   static_cast<double>(gain_), 3, static_cast<double>(mean));
            if (callbacks_.onGainCalibrated)
                callbacks_.onGainCalibrated(gain_, mean);
        }
    }
    // burstConfirmed_ stays set, so the rest of this run adds nothing until a non-speech chunk
    // clears it.
    pendingDuration_ = 0.0;
    pendingPeak_ = 0.0f;
}

} // namespace quillmere
