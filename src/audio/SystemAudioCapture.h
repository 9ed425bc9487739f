#pragma once

#include "audio/ReconnectAttempts.h"
#include "audio/ServerProbe.h"
#include "audio/SystemAudioRecorder.h"
#include "platform/UserFacingError.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace quillmere {

class PulseLoop;
class PulseRecordStream;
class StreamResampler;

// Records what the machine plays, the other side of a call ("them"), from the monitor of the
// default output, as 16 kHz mono float into a WAVE file, and follows the default output when it
// changes mid-call. For the audio test it records only this application's own playback.
//
// The per-buffer callbacks it inherits stay plain functions: they run on the capture thread for
// every buffer, where a queued signal would allocate.
class SystemAudioCapture : public QObject, public SystemAudioCallbacks
{
    Q_OBJECT

public:
    class SystemCaptureError : public UserFacingError
    {
    public:
        enum class Kind { tapFailed, permissionDenied, noOutputDevice, appNotFound };
        explicit SystemCaptureError(Kind kind, int status = 0);
        // The error for a sound-server failure: refused access, or a failed call (-1 when no
        // server could be reached).
        static SystemCaptureError fromPulseError(int code);
        Kind kind() const { return kind_; }
        int status() const { return status_; }

    private:
        Kind kind_;
        int status_;
    };

    explicit SystemAudioCapture(QObject* parent = nullptr);
    ~SystemAudioCapture() override;

    // Starts recording into `recordingPath`, created at the first audio. Does nothing while
    // running. Throws SystemCaptureError; nothing is left running then.
    QCoro::Task<void> start(QString recordingPath, bool onlyThisApp);
    void stop();
    void pause();
    void resume();

    bool isRunning() const { return isRunning_; }
    std::optional<QDateTime> recordingStartedAt() const;

    // After the connection to the sound server is lost mid-recording, a new one is tried every
    // `interval` until `window` has passed; 0.5 s and 5 s unless a test changes them.
    void setReconnectTiming(std::chrono::milliseconds interval, std::chrono::milliseconds window)
    {
        reconnectTiming_.interval = interval;
        reconnectTiming_.window = window;
    }
    // How long a start may wait on the sound server; 5 s unless a test shortens it.
    void setServerLimit(std::chrono::milliseconds limit) { serverLimit_ = limit; }
    // A running, unpaused recording whose output's stream delivers nothing for this long, on a
    // server that then does not answer within the tries' limit, has lost its server (one that
    // stopped answering keeps its connection open; an output that plays nothing still delivers
    // silence); 3 s unless a test changes it.
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }

Q_SIGNALS:
    // The connection to the sound server was lost and could not be made again in time, or the
    // output's stream could not be built again after a change; the recording stays open,
    // without audio, until stopped or until a later output change brings a stream back.
    void serverLost();
    // The sound server came back after a loss, but without an output to record from, or the
    // output went away; the recording stays open, without audio, as above.
    void outputMissing();

private:
    struct Tap;
    enum class BuildResult { ok, tapFailed, permissionDenied, noOutputDevice };

    void startBlocking(const QString& recordingPath, bool onlyThisApp);
    // With a connected loop_: builds the tap and listens for device changes and for the loss
    // of the connection. On failure the tap is gone and the outcome says why.
    std::pair<BuildResult, int> tapAndListen();
    // The gap the loss leaves began at `since`, or now; `stalled`: the server stopped answering
    // (see RecordingGap::begin).
    void connectionLost(quint64 connection,
                        std::optional<std::chrono::steady_clock::time_point> since = std::nullopt,
                        bool stalled = false);
    void checkStall();
    // One reconnect try, set up on the new loop's thread; `done` comes on the main thread.
    void tryReconnect(std::function<void(bool)> done);
    void tellTry(quint64 attempt, BuildResult result, const std::function<void(bool)>& done);
    void finishTry(quint64 attempt, BuildResult result, const std::function<void(bool)>& done);
    // With lifecycle_ held: the connection of a try is given up.
    void abandonTry();
    // With lifecycle_ held: the tap and the loop go, the loop emptied under its own lock, so
    // that a callback it still runs as it goes finds no loop rather than half of one.
    void letGoOfLoop();
    // On the loop's thread or with its lock held. `done` runs once, on the loop's thread.
    void buildTap(std::function<void(BuildResult, int status)> done);
    void attachToOwnPlayback(uint32_t sinkInput, uint32_t rate);
    void tearDownTap();
    // On the loop's thread: a new tap on the default output in place of the one there is.
    void rebuildTap();
    // On the loop's thread: the tap there is goes; the file's gap begins with its last audio.
    void markTapGap();
    // On the loop's thread, after a stall the server answered.
    void rebuildUnfedTap();
    // On the loop's thread: nothing records until an output change brings a tap back.
    void tellRebuildFailed(BuildResult result);
    // The recording goes on without audio for the reason a build found: no output, or else a
    // server it could not record from.
    void tellLoss(BuildResult result);
    // What a stream that could not be made says of its build, from the server's error.
    static BuildResult streamFailure(int code, bool connected);
    void outputDeviceChanged();
    void streamDied(quint64 generation);
    void onServerEvent(int facility, int type, uint32_t index);

    SystemAudioRecorder recorder_;
    std::mutex lifecycle_; // the control queue: start and stop run one at a time
    // Starts running off the main thread, which the capture's end waits for, and whether it
    // ends: a start that has not yet begun then does nothing.
    std::mutex starts_;
    std::condition_variable startsDone_;
    int startsRunning_ = 0;
    bool ending_ = false;
    std::unique_ptr<PulseLoop> loop_;
    // Owned by the loop's thread from here on.
    std::unique_ptr<Tap> tap_;
    std::map<uint32_t, std::unique_ptr<Tap>> appTaps_;
    bool tapped_ = false;
    bool building_ = false;
    // Rebuilds of a stream that got nothing since the last one that did (see rebuildUnfedTap).
    int unfedRebuilds_ = 0;
    QString tappedSink_;
    QString attemptedSink_;
    quint64 buildGeneration_ = 0;
    std::atomic<bool> isRunning_{false};
    bool onlyThisApp_ = false;
    // Which connection a loss notice is about (under lifecycle_), and which loss the reconnect
    // attempts on the main thread belong to (a stop voids them).
    std::atomic<quint64> connection_{0};
    quint64 lossGeneration_ = 0;
    // The reconnect try under way (a newer one or a stop voids the answers of an older one),
    // and what the last one to answer found.
    std::atomic<quint64> tryNumber_{0};
    BuildResult lastTry_ = BuildResult::tapFailed;
    ReconnectTiming reconnectTiming_;
    std::chrono::milliseconds stallLimit_{3000};
    std::chrono::milliseconds serverLimit_{5000};
    // When the output's stream last delivered, or became live, in steady-clock ticks, moved on
    // by the length of every pause that came after it; kept through a rebuild, and 0 while
    // nothing is watched (no connection, a failed build, the audio test).
    std::atomic<std::chrono::steady_clock::rep> lastDeliveryAt_{0};
    // How many deliveries the output's stream made: one after a question to the server answers
    // it.
    std::atomic<quint64> deliveries_{0};
    std::atomic<bool> paused_{false};
    // When the pause under way began, in steady-clock ticks.
    std::chrono::steady_clock::rep pausedAt_ = 0;
    QTimer stallCheck_;
    // The question put to the server after a stall (see AudioCapture).
    ServerProbe stallProbe_{this};
};

} // namespace quillmere
