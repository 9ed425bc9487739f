#pragma once

#include "audio/MicrophoneChunker.h"
#include "audio/ReconnectAttempts.h"
#include "platform/UserFacingError.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

class PulseLoop;
class PulseRecordStream;
class SoundFileWriter;

// Records the user's microphone ("you") into a 48 kHz mono float WAVE file, in 100 ms chunks
// that it measures, reports and writes, and swaps the microphone mid-recording with a check
// that audio flows and a fall-back to the system default. One object lives as long as the
// application; start, stop and switchInputDevice are called on the main thread.
//
// The per-chunk callbacks it inherits stay plain functions: they run on the capture thread for
// every 100 ms chunk, where a queued signal would allocate. Everything else is a signal or a
// property.
class AudioCapture : public QObject, public MicrophoneCallbacks
{
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused WRITE setPaused NOTIFY isPausedChanged)

public:
    // Carries no sentence of its own: it shows the generic description with type and code.
    class CaptureError : public UserFacingError
    {
    public:
        enum class Kind { noInputDevice = 0, formatCreationFailed = 1 };
        explicit CaptureError(Kind kind);
        Kind kind() const { return kind_; }

    private:
        Kind kind_;
    };

    explicit AudioCapture(QObject* parent = nullptr);
    ~AudioCapture() override;

    // Starts recording `inputDeviceUID` (a source name; the system default when missing or
    // unknown) into a new file at `recordingPath`. Does nothing while running. Throws
    // CaptureError, PulseError when the server refuses the stream, AudioFileError when the
    // file cannot be created; nothing is left running then.
    void start(const QString& recordingPath, const std::optional<QString>& inputDeviceUID);
    void stop();
    // Swaps the microphone of the running recording; never fails (see deviceFallback() and
    // switchFailed()).
    void switchInputDevice(const std::optional<QString>& uid);

    bool isRunning() const { return isRunning_; }
    std::optional<QDateTime> recordingStartedAt() const { return recordingStartedAt_; }

    // While paused no microphone audio is written or reported. Pausing also arms one second of
    // silence, written with the next chunk so that the file marks the pause; resuming leaves a
    // padding that has not been written yet in place.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);

    // How long after a switch audio must have arrived; 2 s unless a test shortens it.
    void setSwitchCheckDelay(std::chrono::milliseconds delay) { switchCheckDelay_ = delay; }
    // After the sound server or the microphone is lost mid-recording, a new stream is tried
    // every `interval` until `window` has passed; 0.5 s and 5 s unless a test changes them.
    void setReconnectTiming(std::chrono::milliseconds interval, std::chrono::milliseconds window)
    {
        reconnectTiming_ = {interval, window};
    }

Q_SIGNALS:
    // A switch found no audio on the chosen microphone and is falling back to the default.
    void deviceFallback();
    // A switch ended without audio, also on the default.
    void switchFailed();
    // The connection to the sound server was lost and could not be made again in time; the
    // recording stays open, without audio, until stopped.
    void serverLost();
    // The microphone went away mid-recording and no microphone could take its place in time.
    void microphoneLost();
    void isPausedChanged();

private:
    std::optional<QString> chooseDevice(const std::optional<QString>& uid);
    bool replaceInput(const std::optional<QString>& uid);
    void fallBackToDefault(qint64 generation);
    void scheduleSwitchCheck(qint64 generation, std::chrono::steady_clock::time_point since,
                             bool fellBack);
    void resetCalibration();
    void tearDown();
    // Opens the recording stream on `device`, watched for its loss.
    void openStream(const QString& device);
    void inputEnded(qint64 generation, bool serverGone);
    bool reconnect();

    // Read by the chunker on the capture thread.
    std::atomic<bool> paused_{false};
    std::atomic<bool> pendingPausePadding_{false};
    std::unique_ptr<PulseLoop> loop_;
    std::unique_ptr<PulseRecordStream> stream_;
    std::unique_ptr<SoundFileWriter> sessionFile_;
    MicrophoneChunker chunker_;
    std::optional<QDateTime> recordingStartedAt_;
    bool isRunning_ = false;
    qint64 switchGeneration_ = 0;
    std::chrono::milliseconds switchCheckDelay_{2000};
    // The microphone asked for, kept to open it again after a loss.
    std::optional<QString> requestedDevice_;
    // Voids the loss notices and reconnect attempts of an earlier stream.
    qint64 streamGeneration_ = 0;
    // Since when no audio came, while a lost input is being replaced; read and cleared by the
    // first audio of the new stream, which writes that long a silence first.
    std::optional<std::chrono::steady_clock::time_point> gapSince_;
    ReconnectTiming reconnectTiming_;
};

} // namespace quillmere
