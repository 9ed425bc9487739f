// Records one minute of both sides of a call from a private sound server, faster than real
// time, and compares the CPU it takes with parec writing the same streams to files. Run by hand;
// prints its figures.
#include "audio/AudioCapture.h"
#include "audio/SystemAudioCapture.h"

#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchSoundServer.h"

#include "support/Await.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Two measured runs share one server, one pair of FIFOs and one raw file of samples. In each, the
// recorders are started first, then a pacat player fills the output while a forked pacer feeds the
// microphone and drains the output, and the main thread polls until enough has arrived. Our
// captures run inside this process and are measured by its own CPU clock, while player, pacer and
// parec are children whose usage comes back only when they are reaped. The ratio of the two CPU
// figures is the result.
extern char** environ;

using namespace quillmere;
using namespace quillmere::bench;
using namespace std::chrono_literals;

namespace {

constexpr int seconds = 60;
constexpr int rate = 48000;

double cpuSeconds(const rusage& usage)
{
    // User and system time are added, since recording spends much of its work in reads and writes.
    // The microsecond fields are scaled to seconds, so 1 s and 250000 us gives 1.25.
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

std::vector<float> speech()
{
    // 60 s at 48000 frames gives 2,880,000 mono samples, or 11.52 MB as floats.
    std::vector<float> samples(static_cast<size_t>(seconds) * rate);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(i * 0.0575) * std::sin(i * 0.00013));
    return samples;
}

// At 10, the minute of audio takes about six seconds to feed.
constexpr int speedup = 10;

// A child process that feeds the microphone's FIFO and empties the output's FIFO, both at ten
// times real time, so the server delivers both streams faster than real time but no faster
// than a client can take them. Being a child, its work is not counted as ours.
pid_t pace(const QString& micFifo, const QString& speakersFifo, const std::vector<float>& audio)
{
    const QByteArray micPath = QFile::encodeName(micFifo);
    const QByteArray speakersPath = QFile::encodeName(speakersFifo);
    // The child reads the samples and both path arrays from its own copy of the parent's memory,
    // so nothing has to be handed over.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    ::signal(SIGPIPE, SIG_IGN);
    // Opening a FIFO for writing blocks until some process has it open for reading, so feeding
    // can't begin before the server holds its end.
    const int mic = ::open(micPath.constData(), O_WRONLY);
    // Non-blocking, so an output with nothing to give ends the drain loop at once and doesn't hold
    // up the microphone feed.
    const int speakers = ::open(speakersPath.constData(), O_RDONLY | O_NONBLOCK);
    // 48000 * 10 / 100 is 4800 frames, so each 10 ms tick moves 100 ms of audio, 19200 bytes in
    // each direction.
    constexpr size_t step = rate * speedup / 100; // frames per 10 ms
    std::vector<char> sink(step * sizeof(float));
    size_t fed = 0;
    auto next = std::chrono::steady_clock::now();
    // Keeps draining a while after the feed ends, until the parent stops it.
    for (;;) {
        if (fed < audio.size()) {
            const size_t n = std::min(step, audio.size() - fed);
            // With SIGPIPE ignored, a reader that has gone shows up here as an error and ends the
            // loop, not as a signal that kills the child.
            if (::write(mic, audio.data() + fed, n * sizeof(float)) < 0)
                break;
            fed += n;
        }
        size_t drained = 0;
        // At most one tick's worth is taken, which caps the output's pace even when more is
        // waiting. The bytes are thrown away, so each read may overwrite the last.
        while (drained < sink.size()) {
            const ssize_t r = ::read(speakers, sink.data(), sink.size() - drained);
            if (r <= 0)
                break;
            drained += static_cast<size_t>(r);
        }
        // The deadline advances from the previous deadline, not from the current time, so a late
        // tick is made up and the average pace holds.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    // Leaves without running the exit handlers or destructors copied from the parent, which would
    // otherwise act on the parent's server and application.
    _exit(0);
}

// Plays the samples into a sink with pacat, as another program would.
pid_t play(const QString& sink, const QString& rawFile)
{
    const QByteArray device = "--device=" + sink.toUtf8();
    const QByteArray file = QFile::encodeName(rawFile);
    // The argument list wants non-const pointers. The strings belong to the two byte arrays above,
    // which must outlive the spawn call.
    std::vector<char*> args = {const_cast<char*>("pacat"),
                               const_cast<char*>("--playback"),
                               const_cast<char*>("--raw"),
                               const_cast<char*>(device.constData()),
                               const_cast<char*>("--format=float32le"),
                               const_cast<char*>("--rate=48000"),
                               const_cast<char*>("--channels=1"),
                               const_cast<char*>(file.constData()),
                               nullptr};
    pid_t pid = 0;
    posix_spawnp(&pid, "pacat", nullptr, nullptr, args.data(), environ);
    return pid;
}

// Starts parec as a child and returns at once. The caller must pass the pid to reap(), which ends
// the recording and yields its CPU time.
pid_t record(const QString& source, const QString& wavFile)
{
    const QByteArray device = "--device=" + source.toUtf8();
    const QByteArray file = QFile::encodeName(wavFile);
    std::vector<char*> args = {const_cast<char*>("parec"),
                               const_cast<char*>(device.constData()),
                               const_cast<char*>("--format=float32le"),
                               const_cast<char*>("--rate=48000"),
                               const_cast<char*>("--channels=1"),
                               const_cast<char*>("--file-format=wav"),
                               const_cast<char*>(file.constData()),
                               nullptr};
    pid_t pid = 0;
    posix_spawnp(&pid, "parec", nullptr, nullptr, args.data(), environ);
    return pid;
}

// Waits for one child and returns the CPU it used, taken from wait4 because that reports this
// child alone. A child that has already exited keeps its pid until this wait, so the signal does
// no harm then.
double reap(pid_t pid, bool interrupt)
{
    if (interrupt)
        ::kill(pid, SIGINT);
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    return cpuSeconds(usage);
}

// Waits without running the event loop, so the waiting itself costs next to no CPU.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds whatever the
    // timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.quillmere.app.AudioCaptureDebug=false"));
    const auto server = startSoundServer(pacedDevices(rate));
    if (!server)
        return 1;
    const QString micFifo = server->path(QStringLiteral("mic.fifo"));
    const QString speakersFifo = server->path(QStringLiteral("speakers.fifo"));

    const auto audio = speech();
    const QString raw = QDir::tempPath() + QStringLiteral("/them.raw");
    {
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(audio.data()),
                   static_cast<qint64>(audio.size()) * qint64(sizeof(float)));
    }
    const double frames = static_cast<double>(audio.size());

    // Ours: both captures, with the 48 kHz output resampled to 16 kHz and both files written.
    AudioCapture mic;
    SystemAudioCapture system;
    // Atomic because waitFor() blocks the main thread without an event loop, so the counts can
    // only advance from another thread while it polls them.
    std::atomic<long> micChunks{0};
    std::atomic<double> systemSeconds{0};
    mic.onLevel = [&](float, double, bool) { ++micChunks; };
    system.onLevel = [&](float, double duration) { systemSeconds = systemSeconds + duration; };
    const auto wallStart = std::chrono::steady_clock::now();
    const qint64 cpuStart = processCpuNs();
    quillmere::test::await(mic.start(QDir::tempPath() + QStringLiteral("/you.wav"), std::nullopt));
    quillmere::test::await(system.start(QDir::tempPath() + QStringLiteral("/them.wav"), false));
    const pid_t player = play(QStringLiteral("speakers"), raw);
    const pid_t pacer = pace(micFifo, speakersFifo, audio);
    // Complete means 600 microphone level reports, ten for each second, and at least 59.5 s of
    // output. The half second of slack allows for a tail that doesn't arrive.
    const bool complete =
        waitFor([&] { return micChunks >= seconds * 10 && systemSeconds >= seconds - 0.5; });
    // Read before the captures are stopped and before anything is printed, so neither counts
    // towards our figure.
    const double ourCpu = double(processCpuNs() - cpuStart) / 1e9;
    const double ourWall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    mic.stop();
    system.stop();
    // The returned CPU times are dropped: playing and pacing are not part of the recording cost.
    reap(player, true);
    reap(pacer, true);
    std::printf("ours: %s %.1f s of each stream in %.2f s wall (%.1fx real time), "
                "%.2f ms CPU per second of audio (both streams)\n",
                complete ? "recorded" : "INCOMPLETE, recorded", systemSeconds.load(), ourWall,
                seconds / ourWall, ourCpu * 1000 / seconds);

    // parec writing the same two streams to WAV files, in the same run.
    const QString micWav = QDir::tempPath() + QStringLiteral("/parec-mic.wav");
    const QString themWav = QDir::tempPath() + QStringLiteral("/parec-them.wav");
    const pid_t micRecorder = record(QStringLiteral("mic"), micWav);
    // The monitor source carries what is played into the sink, the same stream our system capture
    // recorded.
    const pid_t themRecorder = record(QStringLiteral("speakers.monitor"), themWav);
    QThread::msleep(300); // both connected before the audio comes
    const auto parecStart = std::chrono::steady_clock::now();
    const pid_t player2 = play(QStringLiteral("speakers"), raw);
    const pid_t pacer2 = pace(micFifo, speakersFifo, audio);
    // 11,520,000 bytes of samples less 48000, which is a quarter of a second at 192000 bytes a
    // second, so a last unwritten buffer doesn't keep the wait going.
    const qint64 target = static_cast<qint64>(frames * sizeof(float)) - 48000;
    const bool parecComplete = waitFor(
        [&] { return QFileInfo(micWav).size() >= target && QFileInfo(themWav).size() >= target; });
    const double parecWall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - parecStart).count();
    reap(player2, true);
    reap(pacer2, true);
    // parec has to exit before its usage can be read, so this covers each recorder's whole life,
    // including connecting and closing its file.
    const double parecCpu = reap(micRecorder, true) + reap(themRecorder, true);
    std::printf("parec: %s in %.2f s wall, %.2f ms CPU per second of audio (both streams)\n",
                parecComplete ? "recorded" : "INCOMPLETE", parecWall, parecCpu * 1000 / seconds);
    std::printf("ratio ours/parec: %.2f (target: at most 2)\n", ourCpu / parecCpu);
    bench::result("cpu_vs_parec", ourCpu / parecCpu, bench::Goal::atMost, 2, "ratio");
    // The exit code reflects only whether both runs recorded enough. A ratio above the target is
    // reported but doesn't change it.
    return complete && parecComplete ? 0 : 1;
}
