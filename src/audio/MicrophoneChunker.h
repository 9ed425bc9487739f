#pragma once

#include "audio/PcmBuffer.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quillmere {

class RecordingFile;

// What the application model hangs on the microphone capture.
struct MicrophoneCallbacks
{
    // Per chunk, on the capture thread: level after gain, 0.1 s, and the speech verdict.
    std::function<void(float rms, double duration, bool isRealSpeech)> onLevel;
    // Per chunk, after onLevel: a fresh 4,800-frame buffer the capture never touches again.
    std::function<void(const PcmBuffer& buffer, bool isRealSpeech)> onBuffer;
    // Once per calibration, on the capture thread.
    std::function<void(float gain, float meanPeak)> onGainCalibrated;
    // The other side's current level, asked once per chunk on the capture thread.
    std::function<float()> systemLevelProvider;
};

// The microphone capture's per-chunk work, apart from the sound server: cuts what arrives into
// 100 ms chunks, applies and calibrates the software gain, decides whether a chunk is the
// user's own speech, reports it and writes it. Everything runs on one thread (the capture's
// queue), except the two atomic flags.
class MicrophoneChunker
{
public:
    static constexpr size_t chunkFrames = 4800;
    static constexpr double sampleRate = 48000.0;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    MicrophoneChunker(const MicrophoneCallbacks& callbacks, const std::atomic<bool>& isPaused,
                      std::atomic<bool>& pendingPausePadding, Clock clock);

    // A recording begins into `file` (which the caller keeps open) / ends; a partial chunk is
    // dropped.
    void begin(RecordingFile* file);
    void end();
    bool isActive() const { return file_ != nullptr; }

    // Samples as the server delivered them; anything but 48 kHz mono is logged and dropped.
    void receive(const float* samples, size_t frames, double rate, unsigned channels);
    void writeSilence(double seconds);
    // The input went away: what it delivered of the chunk being filled goes into the file now,
    // after gain, ahead of whatever is written next; it is not reported. Dropped while paused,
    // as a whole paused chunk would be.
    void flushPartialChunk();
    void resetCalibration();
    // One chunk's contribution to the current speech burst and the gain calibration.
    void trackActivity(bool isRealSpeech, double duration, const std::function<float()>& peak);

    std::optional<std::chrono::steady_clock::time_point> lastBufferAt() const
    {
        return lastBufferAt_;
    }
    float gain() const { return gain_; }
    bool gainCalibrated() const { return gainCalibrated_; }

private:
    void handle(QList<float> chunk);

    const MicrophoneCallbacks& callbacks_;
    const std::atomic<bool>& isPaused_;
    std::atomic<bool>& pendingPausePadding_;
    Clock clock_;
    RecordingFile* file_ = nullptr;
    QList<float> pendingChunk_;
    float pendingPeak_ = 0.0f;
    double pendingDuration_ = 0.0;
    bool burstConfirmed_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastBufferAt_;
    bool debugLoggedFirstBuffer_ = false;
    std::vector<float> calibrationPeaks_;
    float gain_ = 1.0f;
    bool gainCalibrated_ = false;
};

} // namespace quillmere
