#pragma once

#include "audio/PcmBuffer.h"
#include "audio/RecordingFile.h"
#include "audio/RecordingGap.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace quillmere {

class StreamResampler;

// What the application model hangs on the system-audio capture.
struct SystemAudioCallbacks
{
    // Per converted buffer, on the capture thread: its level and length in seconds.
    std::function<void(float rms, double duration)> onLevel;
    // After onLevel: a fresh 16 kHz buffer the capture never touches again.
    std::function<void(const PcmBuffer& buffer, float rms)> onBuffer;
};

// The system-audio capture's output side, apart from the sound server: converts what the server
// delivers to 16 kHz, creates the file at the first converted audio, writes, pauses and reports.
// Its methods may be called from any thread; they run one at a time.
class SystemAudioRecorder
{
public:
    static constexpr double outputRate = 16000.0;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SystemAudioRecorder(const SystemAudioCallbacks& callbacks,
                                 Clock clock = &std::chrono::steady_clock::now);

    // A recording into `path` is about to start: the file comes with the first audio.
    void prepare(const QString& path);
    // The recording ended: a gap still open becomes silence up to now, and the file closes.
    void finish();
    // Samples at the converter's input rate.
    void handle(const float* samples, size_t frames, StreamResampler& converter);
    void pause();
    void resume();
    // Audio stopped coming at `since`, or now (the server went away); the first audio that
    // comes again, paused or not, is preceded by as much silence as the gap lasted while not
    // paused; with `heldBack`, audio that the server delivers late for that stretch fills it
    // from its start, after the silence earlier gaps still owe (see RecordingFile).
    void markGap(std::optional<std::chrono::steady_clock::time_point> since = std::nullopt,
                 bool heldBack = false);

    // The audio from now on comes from a stream made now, in place of the one there was (a
    // rebuild, a reconnect) or as the recording's first: a gap it ends ends where its first
    // audio began, and so does the recording's start (see recordingStartedAt()), however late
    // its first delivery comes; nothing it brings fills an earlier gap (see
    // RecordingGap::newStream()).
    void newStream();
    // That stream's first audio began this long before now, as its server tells it before that
    // audio comes: where a gap it ends ends, and the recording it starts begins.
    void streamBegan(std::chrono::steady_clock::duration ago);

    // The silence a gap under way owes so far goes into the file now: the time away is written
    // as it passes, so that a stop long after the server went has little left to write.
    void keepUp();

    // Where the file's first audio began: when it came, less how long before that its stream's
    // server said it began (see streamBegan()). None before the first audio.
    std::optional<QDateTime> recordingStartedAt() const;
    bool hasFile() const;
    // Where the audio written so far ends on the clock: it is in step with the clock at the
    // first audio and at the end of every gap, and moves on with each piece written after that
    // and with the length of every pause since. None before the first audio.
    std::optional<std::chrono::steady_clock::time_point> audioEnd() const;

private:
    // Ends a fill under way where its handover got to (see RecordingGap::cut()).
    void cutFill();

    const SystemAudioCallbacks& callbacks_;
    Clock clock_;
    RecordingGap gap_;
    // Recursive: a listener may pause from inside a callback.
    mutable std::recursive_mutex mutex_;
    std::optional<QString> pendingRecordingPath_;
    RecordingFile sessionFile_;
    std::optional<QDateTime> recordingStartedAt_;
    bool isPaused_ = false;
    std::optional<std::chrono::steady_clock::time_point> pausedAt_;
    std::optional<std::chrono::steady_clock::time_point> audioEnd_;
    // When the last gap ended, or the first audio came: where a fill's audio is counted from.
    std::chrono::steady_clock::time_point gapEnd_;
    // When the first audio came, and whether the file made with it still waits to learn how far
    // before that the audio began (see RecordingGap::arrive()).
    std::optional<QDateTime> firstAudioAt_;
    bool watchingStart_ = false;
};

} // namespace quillmere
