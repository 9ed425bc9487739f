// Drives a long call through the application model (both captures, levels, talk time, both live
// transcribers posting to the stand-in whisper-server) faster than real time, and reports the
// longest time the main thread did not get to run its event loop. Run by hand; prints its
// figures. Usage: bench_app_model_call [minutes of call audio, default 30] [speed-up, default 10]
#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "audio/AudioCapture.h"
#include "audio/TalkRatioTracker.h"
#include "transcription/LiveTranscriber.h"

#include "BenchAppModel.h"
#include "BenchArguments.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchSoundServer.h"
#include "BenchStatistics.h"
#include "BenchTargets.h"
#include "MainThreadStalls.h"

#include "support/StandinRuntime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;
using namespace std::chrono_literals;

namespace {

constexpr int micRate = 48000;
constexpr int themRate = 16000;

// Speech-like: a carrier whose loudness swells and fades, so both sides have talk and pauses.
float voice(size_t i, int rate, double phase)
{
    const double t = double(i) / rate;
    const double envelope = std::max(0.0, std::sin(2 * M_PI * (t / 7.0 + phase)));
    return float(0.3 * envelope * std::sin(2 * M_PI * 180.0 * t));
}

// The helpers below are forked while the benchmark is still small, and wait on this gate until
// the call starts: a fork from the running app would make the app copy every page it writes
// afterwards, a cost of the benchmark that real calls do not have.
struct StartGate
{
    int read = -1;
    int write = -1;
};

// In a forked child: waits until the parent closes the gate (the read ends at end of file).
void waitAtGate(StartGate gate)
{
    ::close(gate.write);
    char byte = 0;
    while (::read(gate.read, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(gate.read);
}

// A child that feeds the microphone's FIFO and drains the output's FIFO at `speedup` times real
// time, so the server delivers both streams that fast. Its work is not the app's.
pid_t pace(const QString& micFifo, const QString& speakersFifo, double seconds, int speedup,
           StartGate gate)
{
    const QByteArray micPath = QFile::encodeName(micFifo);
    const QByteArray speakersPath = QFile::encodeName(speakersFifo);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    ::signal(SIGPIPE, SIG_IGN);
    const int mic = ::open(micPath.constData(), O_WRONLY);
    const int speakers = ::open(speakersPath.constData(), O_RDONLY | O_NONBLOCK);
    waitAtGate(gate);
    const size_t step = size_t(micRate) * speedup / 100; // frames per 10 ms
    const size_t total = size_t(seconds * micRate);
    std::vector<float> chunk(step);
    // The speakers sink delivers as fast as its FIFO is read: drained without a limit, the other
    // side reached the app many times faster than the call's clock, in chunks no real call has.
    const size_t drainStep = size_t(themRate) * speedup / 100 * sizeof(float); // bytes per 10 ms
    std::vector<char> sink(drainStep * 2);
    size_t drained = 0;
    size_t drainTarget = 0;
    size_t fed = 0;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        if (fed < total) {
            const size_t n = std::min(step, total - fed);
            for (size_t k = 0; k < n; ++k)
                chunk[k] = voice(fed + k, micRate, 0.0);
            if (::write(mic, chunk.data(), n * sizeof(float)) < 0)
                break;
            fed += n;
        }
        drainTarget += drainStep;
        // A late sink earns no burst: at most two steps' credit.
        drained = std::max(drained, drainTarget - std::min(drainTarget, 2 * drainStep));
        while (drained < drainTarget) {
            const ssize_t n =
                ::read(speakers, sink.data(), std::min(sink.size(), drainTarget - drained));
            if (n <= 0)
                break;
            drained += size_t(n);
        }
        next += 10ms;
        std::this_thread::sleep_until(next);
    }
    _exit(0);
}

// The other side: pacat playing generated audio into the speakers sink, fed through a pipe.
pid_t playOtherSide(double seconds, StartGate gate)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t player = fork();
    if (player == 0) {
        ::dup2(fds[0], 0);
        ::close(fds[1]);
        ::execlp("pacat", "pacat", "--playback", "--raw", "--device=speakers", "--format=float32le",
                 "--rate=16000", "--channels=1", nullptr);
        _exit(127);
    }
    ::close(fds[0]);
    const pid_t writer = fork();
    if (writer == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        waitAtGate(gate);
        std::vector<float> block(1600);
        for (size_t i = 0; i < size_t(seconds * themRate); i += block.size()) {
            for (size_t k = 0; k < block.size(); ++k)
                block[k] = voice(i + k, themRate, 0.5);
            if (::write(fds[1], block.data(), block.size() * sizeof(float)) < 0)
                break;
        }
        _exit(0);
    }
    ::close(fds[1]);
    return player;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.quillmere.app.AudioCaptureDebug=false"));
    const double minutes = argc > 1 ? positiveNumber(argv[1], "minutes") : 30.0;
    const int speedup = argc > 2 ? wholeNumber(argv[2], "speed-up") : 10;
    const double seconds = minutes * 60.0;

    const auto server = startSoundServer(pacedDevices(themRate));
    if (!server)
        return 1;
    int gateFds[2];
    if (::pipe2(gateFds, O_CLOEXEC) != 0)
        return 1;
    const StartGate gate{gateFds[0], gateFds[1]};
    const pid_t player = playOtherSide(seconds, gate);
    const pid_t pacer = pace(server->path(QStringLiteral("mic.fifo")),
                             server->path(QStringLiteral("speakers.fifo")), seconds, speedup, gate);
    ::close(gate.read);
    test::installStandins({QStringLiteral("whisper-server")});
    QDir().mkpath(QDir::tempPath());
    placeModelFiles({QStringLiteral("whisper-base.en.bin")});

    AppModel model(benchServices());

    // The stall meter ticks from here; its figures count from the start of the call.
    MainThreadStalls stalls;
    stalls.keepTicks(size_t((seconds / speedup * 3 + 60) * 1000));
    stalls.start();

    long levels = 0;
    AppModelParts::audioCapture(model).onLevel =
        [&model, previous = AppModelParts::audioCapture(model).onLevel,
         &levels](float rms, double duration, bool speech) {
            ++levels;
            previous(rms, duration, speech);
        };

    model.startRecording();
    QElapsedTimer wait;
    wait.start();
    while (!model.isCapturing() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!model.isCapturing()) {
        std::fprintf(stderr, "the call did not start: %s\n",
                     qPrintable(model.captureError().value_or(QString())));
        stop(pacer);
        stop(player);
        return 1;
    }
    // The live transcribers cut 3.5 s chunks by their clock: run it at the audio's pace.
    const auto audioStart = std::chrono::steady_clock::now();
    const auto audioClock = [audioStart, speedup] {
        return audioStart + (std::chrono::steady_clock::now() - audioStart) * speedup;
    };
    AppModelParts::liveTranscriber(model).setClock(audioClock);
    AppModelParts::liveTranscriberYou(model).setClock(audioClock);
    ::close(gate.write);
    // The first interval starts here.
    stalls.start();
    const auto start = std::chrono::steady_clock::now();
    const long target = long(seconds * 10);
    const auto deadline = start + std::chrono::duration<double>(seconds / speedup * 3 + 60);
    while (levels < target && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stalls.stop();

    model.processRecording();
    stop(pacer);
    stop(player);
    QMetaObject::invokeMethod(&model, "applicationWillTerminate", Qt::DirectConnection);

    std::vector<double> gaps;
    for (const MainThreadStalls::Tick& tick : stalls.ticks())
        gaps.push_back(double(tick.gapNs) / 1e6);
    std::printf("call audio: %.1f of %.1f minutes of microphone audio in %.1f s (%.1fx real "
                "time); talk share %.2f (%.0f s you, %.0f s them)\n",
                levels / 600.0, minutes, wall, levels / 10.0 / wall, model.micTalkFraction(),
                AppModelParts::talkRatioTracker(model).micSeconds(),
                AppModelParts::talkRatioTracker(model).systemSeconds());
    std::printf("main thread: longest stall %.2f ms of its own work between two 1 ms ticks "
                "(target under %.0f ms), %.1f s into the call\n",
                stalls.longestBusyNs() / 1e6, targets::mainThreadStallMs,
                stalls.longestBusyAtNs() / 1e9);
    std::printf("main thread, wall clock (includes time the system gave to other programs): "
                "longest gap %.2f ms, 99.9th percentile %.2f ms, median %.2f ms\n",
                stalls.longestGapNs() / 1e6, percentile(gaps, 0.999), percentile(gaps, 0.5));
    stalls.printStalls();
    result("main_thread_own_work", stalls.longestBusyNs() / 1e6, Goal::below,
           targets::mainThreadStallMs, "ms");
    return levels >= target ? 0 : 1;
}
