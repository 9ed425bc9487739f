#pragma once

#include "audio/MicrophoneChunker.h"
#include "audio/ReconnectAttempts.h"
#include "audio/RecordingGap.h"
#include "audio/ServerProbe.h"
#include "platform/UserFacingError.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillmere {

class PulseLoop;
class PulseRecordStream;
class RecordingFile;

// Records the user's microphone ("you") into a 48 kHz mono float WAVE file, in 100 ms chunks
// that it measures, reports and writes, and swaps the microphone mid-recording with a check
// that audio flows and a fall-back to the system default. One object lives as long as the
// application; start, stop and switchInputDevice are called on the main thread, and none of
// them waits on the sound server there: every request to it runs on the connection's own thread
// within a time limit, and only its outcome comes back.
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
    // unknown) into a new file at `recordingPath`. Does nothing while running or starting.
    // Throws CaptureError (also when no server answered within the start limit), PulseError
    // when the server refuses the stream, AudioFileError when the file cannot be created;
    // nothing is left running then. A stop() meanwhile ends the start without an error.
    QCoro::Task<void> start(QString recordingPath, std::optional<QString> inputDeviceUID);
    void stop();
    // Swaps the microphone of the running recording; never fails (see deviceFallback() and
    // switchFailed()). While a lost input is being replaced, it names the microphone that the
    // next try opens; after the tries have ended, that microphone is opened at once.
    void switchInputDevice(const std::optional<QString>& uid);

    bool isRunning() const { return isRunning_; }
    // The frames the live streams have delivered, paused or not, each counted once the capture
    // has taken it in: a test that feeds the microphone knows when its audio was handled.
    quint64 deliveredFrames() const { return deliveredFrames_.load(); }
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
    // How long a start, a switch or its fall-back may wait for the sound server; 5 s unless a
    // test shortens it.
    void setServerLimit(std::chrono::milliseconds limit) { serverLimit_ = limit; }
    // A running, unpaused recording whose stream delivers nothing for this long, on a server
    // that then does not answer within the tries' limit, has lost its input (a server that
    // stopped answering keeps its connection open); 3 s unless a test changes it. Timed on the
    // capture's clock.
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }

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
    // What became of opening the microphone's stream.
    struct Opening
    {
        enum class Result { opened, noDevice, refused, failed, noServer, abandoned };
        Result result = Result::abandoned;
        int code = 0; // the server's error, when it refused or failed
    };
    using OpeningDone = std::function<void(Opening)>;

    // Opens a stream on the microphone asked for (the default when none or unknown), on the
    // current connection or, without a working one, on a new one; everything that waits runs on
    // that connection's thread. Opened, the stream becomes the live one, replacing any other.
    // `done` runs once on the main thread, within `limit`; a newer opening, a loss or a stop
    // abandons this one.
    void openInput(const std::optional<QString>& uid, std::chrono::milliseconds limit,
                   OpeningDone done);
    void openOn(PulseLoop* loop, quint64 number, quint64 id, const std::optional<QString>& uid);
    void tellOpening(quint64 number, Opening outcome);
    void finishOpening(quint64 number, Opening outcome);
    // After stream `id` was taken over: an end it had before that is handled as a loss now.
    void checkTakenOver(quint64 id);
    // Lets go of the opening under way, if any; its `done` hears that it was abandoned.
    void abandonOpening();
    void switchOpened(qint64 generation, std::chrono::steady_clock::time_point since, bool fellBack,
                      Opening outcome);
    // A microphone picked after the tries ended: opened at once, or told that it could not be.
    void openPicked();
    // The server stopped answering: the live stream's input is lost as a loss notice would
    // say; its gap began at `since`.
    void loseInput(bool serverGone, const char* why,
                   std::optional<std::chrono::steady_clock::time_point> since = std::nullopt);
    void checkStall();
    void fallBackToDefault(qint64 generation);
    void scheduleSwitchCheck(qint64 generation, std::chrono::steady_clock::time_point since,
                             bool fellBack);
    void resetCalibration();
    // With the loop of the stream that records locked: the seconds the switches under way owe
    // go into the file after all that stream's audio so far, its unfinished chunk included.
    void writeSwitchSilence();
    void tearDown();
    // A recording stream of this capture on `loop`, numbered `id`: its audio is taken only
    // while it is the live stream, and its end is told to inputEnded().
    std::unique_ptr<PulseRecordStream> makeStream(PulseLoop& loop, quint64 id);
    // From the loop's thread: stream `id` ended; inputEnded() runs on the main thread.
    void tellEnded(quint64 id, bool serverGone);
    // `stalled`: the server stopped answering (see RecordingGap::begin).
    void inputEnded(quint64 id, bool serverGone, const char* why = nullptr,
                    std::optional<std::chrono::steady_clock::time_point> since = std::nullopt,
                    bool stalled = false);
    // One reconnect try; `done` comes on the main thread.
    void tryReopen(std::function<void(bool)> done);
    // On the capture thread, as `frames` come: the rest of the silence for a gap they end, and
    // where they go in the file after a gap whose server held audio back or that a new stream
    // ended (see RecordingGap::arrive); returns how many of the first of them are dropped.
    size_t closeGap(size_t frames, uint32_t rate);
    // The file's gap begins with the input's loss, after what came of the chunk under way, so that
    // keepUpGap() can write its silence as the time passes. Under the loop's lock and the gap's.
    void beginFileGap();
    // Ends a fill under way where its handover got to (see RecordingGap::cut()), under the
    // loop's lock.
    void cutFill(const RecordingGap::Cut& cut);
    // On the main thread, as time passes: the silence the gap under way owes so far goes into
    // the file, so that a stop long after the input went has little left to write. The file's
    // gap begins with the input's loss, under the loop's lock (see RecordingFile::beginGap()).
    void keepUpGap();

    Clock clock_;
    // Read by the chunker on the capture thread.
    std::atomic<bool> paused_{false};
    std::atomic<bool> pendingPausePadding_{false};
    std::unique_ptr<PulseLoop> loop_;
    std::unique_ptr<PulseRecordStream> stream_;
    std::unique_ptr<RecordingFile> sessionFile_;
    MicrophoneChunker chunker_;
    std::optional<QDateTime> recordingStartedAt_;
    bool isRunning_ = false;
    qint64 switchGeneration_ = 0;
    // Silence the switches under way owe the file, written where the old microphone's audio
    // ends: when the new stream takes over, the input is lost, or the switch fails.
    double switchSilence_ = 0.0;
    std::chrono::milliseconds switchCheckDelay_{2000};
    std::chrono::milliseconds serverLimit_{5000};
    std::chrono::milliseconds stallLimit_{3000};
    // When the live stream last delivered (or became live), on the capture's clock, in its ticks;
    // moved on by the length of every pause that came after it.
    std::atomic<std::chrono::steady_clock::rep> lastDeliveryAt_{0};
    // How many deliveries the live stream made: one after a question to the server answers it.
    std::atomic<quint64> deliveries_{0};
    std::atomic<quint64> deliveredFrames_{0};
    // When the pause under way began.
    std::chrono::steady_clock::time_point pausedAt_;
    QTimer stallCheck_;
    // A question put to the server after a stall, to tell a server that stopped answering from
    // a source that simply sends nothing.
    ServerProbe stallProbe_{this};
    bool starting_ = false;
    // Each start has its number; a stop voids it, so a start it took back ends quietly.
    quint64 startNumber_ = 0;
    // The reconnect tries after a loss are under way.
    bool reconnecting_ = false;
    // The microphone asked for, kept to open it again after a loss.
    std::optional<QString> requestedDevice_;
    // The stream whose audio is recorded (0: none); a loss notice of any other is stale.
    std::atomic<quint64> liveStream_{0};
    quint64 lastStreamId_ = 0;
    // Voids the reconnect tries of an earlier loss.
    qint64 lossGeneration_ = 0;
    // The opening under way: its number (a newer one or a stop voids its answers), who hears
    // its outcome, the connection it makes when there is no working one, and the stream it
    // opens. The stream belongs to the opening's loop thread until the main thread takes it,
    // with that loop locked.
    std::atomic<quint64> openingNumber_{0};
    OpeningDone openingDone_;
    std::unique_ptr<PulseLoop> openingLoop_;
    std::unique_ptr<PulseRecordStream> openingStream_;
    quint64 openingStreamId_ = 0;
    // Whether the last try reached a server: at the end of the tries, the microphone was lost
    // rather than the server.
    bool serverAnswered_ = false;
    // While a lost input is being replaced: how much silence the file owes when audio returns.
    std::mutex gapMutex_;
    RecordingGap gap_;
    ReconnectTiming reconnectTiming_;
};

} // namespace quillmere
