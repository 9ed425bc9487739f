#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillmere::test {

// A private sound server for one test suite: its own folder, socket and state, reachable only
// through serverString(), and killed by its pid when the object goes away. Never the machine's
// own server.
class PulseTestServer
{
public:
    // `script` holds server commands ("load-module module-null-sink sink_name=spk ..."); every
    // "%DIR%" in them becomes the server's folder. The protocol module is loaded last, so the
    // server is complete once its socket exists.
    explicit PulseTestServer(const QStringList& script = {});
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    bool isRunning() const;
    QString serverString() const;
    QString path(const QString& name) const;
    // Points this process's clients (PULSE_SERVER) at this server.
    void makeCurrent() const;
    // Runs pactl against this server; its output, or nothing when it failed.
    std::optional<QString> pactl(const QStringList& arguments) const;
    // The recording streams named `name`: (index, name of the source each records).
    std::vector<std::pair<int, QString>> recordingStreams(const QString& name) const;
    // Plugs in a microphone while the server runs, as pipeSource() describes it: its module's
    // number as pactl prints it (for "unload-module"), or nothing when it failed.
    std::optional<QString> addPipeSource(const QString& name) const;
    // Plays mono float samples into a sink through pacat, another client of the server, and
    // returns once they have been played.
    bool play(const QString& sink, const std::vector<float>& samples, int rate) const;
    // Plays silence into a sink until the server ends, and keeps playing there when the default
    // output changes (see the .cpp). A null sink that plays nothing renders in two-second blocks,
    // so its monitor would deliver its first audio only after that long; a low-latency player
    // makes it run in small blocks, as a real output does.
    bool keepBusy(const QString& sink, int rate);
    // Ends the server at once, as a crash would.
    void kill();
    // Stops the server where it is (SIGSTOP), as a wedged one: its clients stay connected and
    // hear nothing, and new ones get no further than its socket. thaw() lets it go on.
    bool freeze();
    bool thaw();
    qint64 processId() const { return process_.processId(); }
    // Starts the ended server again from its script (or from `script`, which then replaces it),
    // at the same address and in the same folder, its FIFOs made afresh; false when it does not
    // come up.
    bool restart(const std::optional<QStringList>& script = std::nullopt);
    // Ends the server and leaves at its address a socket that listens but never accepts, as a
    // server that hangs does: a client gets in and then hears nothing. restart() or the end of
    // this object removes it.
    bool hang();
    QString log() const;

private:
    QProcessEnvironment clientEnvironment() const;
    void writeScript(const QStringList& script);
    void launch();
    void closeHungSocket();

    QTemporaryDir dir_;
    QProcess process_;
    std::vector<std::unique_ptr<QProcess>> players_;
    int hungSocket_ = -1;
};

// Script lines that add devices. A null sink is an output that plays into nothing, in mono float
// at `rate` (serverRate: in the server's own format); a pipe source is a microphone read from the
// FIFO `fifo` in the server's folder (by default "<name>.fifo"), in mono float at 48 kHz. An
// empty description leaves the server's own.
inline constexpr int serverRate = 0;
QString nullSink(const QString& name, const QString& description = {}, int rate = 16000);
QString pipeSource(const QString& name, const QString& fifo = {}, const QString& description = {});

// The devices of a desk for a suite's server: outputs are null sinks in mono float at `rate`,
// microphones pipe sources with their FIFO "<name>.fifo"; the first of each is the default. A
// busy output has a player on it (see keepBusy) so that its monitor delivers audio promptly.
struct SoundDevice
{
    QString name;
    QString description = {};
};
struct SoundDesk
{
    std::vector<SoundDevice> outputs = {{.name = QStringLiteral("speakers")}};
    std::vector<SoundDevice> microphones = {{.name = QStringLiteral("mic")}};
    int rate = 16000;
    bool busyOutput = true;
};

// Speakers and headphones, a desk microphone and a headset's: two of each for device menus.
SoundDesk twoOfEachDesk();

// Starts a server with the desk's devices. A server that does not come up or an output that
// cannot be kept busy fails the running test (or suite set-up).
std::unique_ptr<PulseTestServer> startSoundServer(const SoundDesk& desk = {});

// Opens a FIFO fed to a pipe source and writes samples into it; the server reads them as fast
// as they come. Closing the writer leaves the source silent (a dead microphone).
class FifoWriter
{
public:
    explicit FifoWriter(const QString& path);
    ~FifoWriter();
    bool write(const float* samples, size_t count);
    bool write(const std::vector<float>& samples) { return write(samples.data(), samples.size()); }
    // The reader has taken everything written so far.
    bool isDrained() const;

private:
    int fd_ = -1;
};

// A microphone that runs in real time, as a real one does: a thread keeps the FIFO of a pipe
// source fed at its rate, with silence between the utterances it is given. A FIFO written only
// when someone speaks gives a recording without pauses, whose timeline then depends on when the
// writes happened to run.
class LiveMicrophone
{
public:
    // `pipeBytes` is how much the FIFO holds for a source that does not read: a real microphone
    // on a stopped server keeps hardly anything.
    LiveMicrophone(const QString& fifoPath, int rate, int pipeBytes = 1 << 20);
    ~LiveMicrophone();
    LiveMicrophone(const LiveMicrophone&) = delete;
    LiveMicrophone& operator=(const LiveMicrophone&) = delete;

    bool isOpen() const { return fd_ >= 0 && !failed_; }
    // Plays the samples after whatever is still queued.
    void say(const std::vector<float>& samples);
    // Where each utterance given to say() began in what was played, in seconds on the steady
    // clock: the time that its block stood for, whenever the thread came to write it. A thread
    // that runs late writes the blocks it missed at once, and an utterance given meanwhile goes
    // into the first of them, earlier than it was given.
    std::vector<double> spokenAt();

private:
    void run();

    int fd_ = -1;
    const int rate_;
    std::mutex mutex_;
    std::deque<float> queued_;
    // The lengths of the utterances queued that have not begun, and when each one began.
    std::deque<size_t> waiting_;
    size_t untilNext_ = 0;
    std::vector<double> spokenAt_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> failed_ = false;
    std::thread thread_;
};

// The other side of a call as its application plays it: a player, another client of the
// server, that keeps playing into an output in real time, with silence between the utterances it
// is given, as a microphone does for this side. A player started for each utterance begins
// only once its process has started and connected, which a loaded machine makes a tenth of a
// second late or more.
class LiveSpeaker
{
public:
    // It plays what it is given `ahead` later. A call's application queues little (20 ms), and
    // what the server does not take while it is stopped is lost; one that queues seconds ahead
    // (a media player) has what plays during a stop queued on the server, and keeps what it is
    // given meanwhile.
    LiveSpeaker(const PulseTestServer& server, const QString& sink, int rate,
                std::chrono::milliseconds ahead = std::chrono::milliseconds(20));
    ~LiveSpeaker();
    LiveSpeaker(const LiveSpeaker&) = delete;
    LiveSpeaker& operator=(const LiveSpeaker&) = delete;

    bool isPlaying() const;
    // Plays the samples after whatever is still queued.
    void say(const std::vector<float>& samples);
    // See LiveMicrophone::spokenAt(); the player plays each `ahead` later.
    std::vector<double> spokenAt();

private:
    QString fifo_;
    // Holds the FIFO open at both ends, so that neither the player's open nor the feed's waits.
    int hold_ = -1;
    QProcess player_;
    std::unique_ptr<LiveMicrophone> feed_;
};

} // namespace quillmere::test
