// Drives a long call through the application model (both captures, levels, talk time, both live
// transcribers posting to the stand-in whisper-server) faster than real time, and reports the
// longest time the main thread did not get to run its event loop. Run by hand; prints its
// figures. Usage: bench_app_model_call [minutes of call audio, default 30] [speed-up, default 10]
#include "app/AppModel.h"
#include "audio/AudioCapture.h"
#include "audio/TalkRatioTracker.h"
#include "transcription/LiveTranscriber.h"

#include "support/PulseTestServer.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <atomic>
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

// A child that feeds the microphone's FIFO and drains the output's FIFO at `speedup` times real
// time, so the server delivers both streams that fast. Its work is not the app's.
pid_t pace(const QString& micFifo, const QString& speakersFifo, double seconds, int speedup)
{
    const QByteArray micPath = QFile::encodeName(micFifo);
    const QByteArray speakersPath = QFile::encodeName(speakersFifo);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    ::signal(SIGPIPE, SIG_IGN);
    const int mic = ::open(micPath.constData(), O_WRONLY);
    const int speakers = ::open(speakersPath.constData(), O_RDONLY | O_NONBLOCK);
    const size_t step = size_t(micRate) * speedup / 100; // frames per 10 ms
    const size_t total = size_t(seconds * micRate);
    std::vector<float> chunk(step);
    std::vector<char> sink(size_t(themRate) * speedup / 100 * sizeof(float) * 2);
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
        while (::read(speakers, sink.data(), sink.size()) > 0) {
        }
        next += 10ms;
        std::this_thread::sleep_until(next);
    }
    _exit(0);
}

// The other side: pacat playing generated audio into the speakers sink, fed through a pipe.
pid_t playOtherSide(double seconds)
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

// CPU time of the calling thread, in nanoseconds.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.quillmere.app.AudioCaptureDebug=false"));
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30.0;
    const int speedup = argc > 2 ? std::atoi(argv[2]) : 10;
    const double seconds = minutes * 60.0;

    test::PulseTestServer server({
        QStringLiteral("load-module module-pipe-source source_name=mic file=%DIR%/mic.fifo "
                       "format=float32le rate=48000 channels=1"),
        QStringLiteral("load-module module-pipe-sink sink_name=speakers file=%DIR%/speakers.fifo "
                       "format=float32le rate=16000 channels=1"),
        QStringLiteral("set-default-sink speakers"),
        QStringLiteral("set-default-source mic"),
    });
    if (!server.isRunning())
        return 1;
    server.makeCurrent();
    test::installStandins({QStringLiteral("whisper-server")});
    QDir().mkpath(QDir::tempPath());
    {
        QFile model(test::appDataRoot() + QStringLiteral("/models/whisper-base.en.bin"));
        QDir().mkpath(test::appDataRoot() + QStringLiteral("/models"));
        model.open(QIODevice::WriteOnly);
        model.write("model\n");
    }

    AppServices services = AppServices::production();
    const int whisperPort = test::freePort();
    services.port = [whisperPort](int base) {
        return base == 8192 ? whisperPort : int(test::freePort());
    };
    services.handleTerminationSignals = false;
    AppModel model(services);

    // The stall meter: a 1 ms timer on the main thread; a late tick is a stall.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    // The main thread's own work between two ticks: a stall that no other program caused.
    qint64 lastCpu = 0;
    qint64 longestBusy = 0;
    qint64 longestBusyAt = 0;
    std::vector<qint64> gaps;
    bool measuring = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring && lastTick > 0) {
            longest = std::max(longest, now - lastTick);
            gaps.push_back(now - lastTick);
        }
        lastTick = now;
        const qint64 cpu = threadCpuNs();
        if (measuring && lastCpu > 0 && cpu - lastCpu > longestBusy) {
            longestBusy = cpu - lastCpu;
            longestBusyAt = now;
        }
        lastCpu = cpu;
    });
    ticker.start();

    long levels = 0;
    model.audioCapture().onLevel = [&model, previous = model.audioCapture().onLevel,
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
        return 1;
    }
    // The live transcribers cut 3.5 s chunks by their clock: run it at the audio's pace.
    const auto audioStart = std::chrono::steady_clock::now();
    const auto audioClock = [audioStart, speedup] {
        return audioStart + (std::chrono::steady_clock::now() - audioStart) * speedup;
    };
    model.liveTranscriber().setClock(audioClock);
    model.liveTranscriberYou().setClock(audioClock);
    const pid_t player = playOtherSide(seconds);
    const pid_t pacer = pace(server.path(QStringLiteral("mic.fifo")),
                             server.path(QStringLiteral("speakers.fifo")), seconds, speedup);
    measuring = true;
    const qint64 callStartNs = clock.nsecsElapsed();
    const auto start = std::chrono::steady_clock::now();
    const long target = long(seconds * 10);
    const auto deadline = start + std::chrono::duration<double>(seconds / speedup * 3 + 60);
    while (levels < target && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measuring = false;

    model.processRecording();
    stop(pacer);
    stop(player);
    QMetaObject::invokeMethod(&model, "applicationWillTerminate", Qt::DirectConnection);

    std::sort(gaps.begin(), gaps.end());
    const auto percentile = [&](double p) {
        return gaps.empty() ? 0.0 : gaps[size_t(p * double(gaps.size() - 1))] / 1e6;
    };
    std::printf("call audio: %.1f of %.1f minutes of microphone audio in %.1f s (%.1fx real "
                "time); talk share %.2f (%.0f s you, %.0f s them)\n",
                levels / 600.0, minutes, wall, levels / 10.0 / wall, model.micTalkFraction(),
                model.talkRatioTracker().micSeconds(), model.talkRatioTracker().systemSeconds());
    std::printf("main thread: longest stall %.2f ms of its own work between two 1 ms ticks "
                "(target under 20 ms), %.1f s into the call\n",
                longestBusy / 1e6, (longestBusyAt - callStartNs) / 1e9);
    std::printf("main thread, wall clock (includes time the system gave to other programs): "
                "longest gap %.2f ms, 99.9th percentile %.2f ms, median %.2f ms\n",
                longest / 1e6, percentile(0.999), percentile(0.5));
    test::removeEnvironment();
    return levels >= target ? 0 : 1;
}
