#pragma once

#include "audio/MicrophoneChunker.h"
#include "audio/ReconnectAttempts.h"
#include "audio/RecordingGap.h"
#include "platform/UserFacingError.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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

    // `clock` times the gaps a loss leaves and the checks after a switch; tests set their own.
    using Clock = MicrophoneChunker::Clock;
    explicit AudioCapture(QObject* parent = nullptr, Clock clock = &std::chrono::steady_clock::now);
    ~AudioCapture() override;

    // Starts recording `inputDeviceUID` (a source name; the system default when missing or
    // unknown) into a new file at `recordingPath`. Does nothing while running. Throws
    // CaptureError, PulseError when the server refuses the stream, AudioFileError when the
    // file cannot be created; nothing is left running then.
    void start(const QString& recordingPath, const std::optional<QString>& inputDeviceUID);
    void stop();
    // Swaps the microphone of the running recording; never fails (see deviceFallback() and
    // switchFailed()). While a lost input is being replaced, it names the microphone that the
    // next try opens.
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
        reconnectTiming_.interval = interval;
        reconnectTiming_.window = window;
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
    // A recording stream of this capture on `loop`, numbered `id`: its audio is taken only
    // while it is the live stream, and its end is told to inputEnded().
    std::unique_ptr<PulseRecordStream> makeStream(PulseLoop& loop, quint64 id);
    // Opens the recording stream on `device` and makes it the live one; the stream it replaces
    // goes. Waits for the server; throws PulseError and then leaves the old stream live.
    void openStream(const QString& device);
    // From the loop's thread: stream `id` ended; inputEnded() runs on the main thread.
    void tellEnded(quint64 id, bool serverGone);
    void inputEnded(quint64 id, bool serverGone);
    // One reconnect try, set up on the loop's thread; `done` comes on the main thread.
    void tryReopen(std::function<void(bool)> done);
    void reopenOn(PulseLoop* loop, quint64 attempt, quint64 id,
                  const std::optional<QString>& requested, const std::function<void(bool)>& done);
    // From the loop's thread: the try's outcome, and whether a server answered it.
    void tellTry(quint64 attempt, bool opened, bool serverAnswered,
                 const std::function<void(bool)>& done);
    void finishTry(quint64 attempt, bool opened, bool serverAnswered,
                   const std::function<void(bool)>& done);
    void abandonTry();
    // Silence for a gap that audio has just ended, written ahead of that audio.
    void closeGap();

    Clock clock_;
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
    // The stream whose audio is recorded (0: none); a loss notice of any other is stale.
    std::atomic<quint64> liveStream_{0};
    quint64 lastStreamId_ = 0;
    // Voids the reconnect tries of an earlier loss.
    qint64 lossGeneration_ = 0;
    // The reconnect try under way: its number (a newer one or a stop voids its answers), the
    // connection it makes when the old one is gone, and the stream it opens. The stream
    // belongs to the try's loop thread until the main thread takes it, with that loop locked.
    std::atomic<quint64> tryNumber_{0};
    std::unique_ptr<PulseLoop> tryLoop_;
    std::unique_ptr<PulseRecordStream> tryStream_;
    quint64 tryStreamId_ = 0;
    // Whether the last try reached a server: at the end of the tries, the microphone was lost
    // rather than the server.
    bool serverAnswered_ = false;
    // While a lost input is being replaced: how much silence the file owes when audio returns.
    std::mutex gapMutex_;
    RecordingGap gap_;
    ReconnectTiming reconnectTiming_;
};

} // namespace quillmere
