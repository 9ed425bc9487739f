// The live panel during a recording: the microphone level arrives ten times a second from the
// capture's thread and the timer ticks every second. Prints how long the panel's level handler
// takes and the main thread's longest stall (the gap between 1 ms ticks, less the millisecond),
// meters and timer repainting as they would on screen.
// Run by hand: QT_QPA_PLATFORM=offscreen bench/bench_LivePanelBench [seconds]

#include "app/AppModel.h"
#include "audio/AudioCapture.h"
#include "platform/AppPaths.h"
#include "records/CallLanguages.h"
#include "ui/design/QMTheme.h"
#include "ui/live/LivePanelView.h"

#include "support/PulseTestServer.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <time.h>

using namespace quillmere;

namespace {

// The main thread's own processor time, which other programs on a busy machine do not inflate.
double threadMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QMTheme::install();

    test::PulseTestServer server({
        QStringLiteral("load-module module-null-sink sink_name=speakers format=float32le "
                       "rate=16000 channels=1"),
        QStringLiteral("load-module module-pipe-source source_name=mic1 file=%DIR%/mic1.fifo "
                       "format=float32le rate=48000 channels=1"),
        QStringLiteral("set-default-source mic1"),
        QStringLiteral("set-default-sink speakers"),
    });
    if (!server.isRunning() || !server.keepBusy("speakers", 16000)) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    server.makeCurrent();
    test::installStandins({"whisper-server"});
    for (const char* file : {"gemma4-e2b-q4.gguf", "whisper-base.en.bin"}) {
        QDir().mkpath(AppPaths::path(QStringLiteral("models")));
        QFile model(AppPaths::path(QStringLiteral("models/") + file));
        if (model.open(QIODevice::WriteOnly))
            model.write("model\n");
    }
    CallLanguages::setSelected({"en"});

    AppServices services = AppServices::production();
    services.port = [](int) { return int(test::freePort()); };
    services.handleTerminationSignals = false;
    services.quit = [] {};
    AppModel model(std::move(services));

    // Brackets the panel's own level handler: one slot before it, one after it.
    QElapsedTimer clock;
    clock.start();
    qint64 handlerStart = 0;
    std::vector<double> handler;
    QObject::connect(&model, &AppModel::currentMicLevelChanged, &model,
                     [&] { handlerStart = clock.nsecsElapsed(); });
    QPointer<LivePanelView> panel = new LivePanelView(model);
    QObject::connect(&model, &AppModel::currentMicLevelChanged, &model,
                     [&] { handler.push_back(double(clock.nsecsElapsed() - handlerStart) / 1e6); });
    panel->show();
    model.setConsentGiven(true);
    model.startRecording();
    if (!test::waitUntil([&] { return model.isCapturing(); }, 20000)) {
        std::fprintf(stderr, "the call did not start: %s\n",
                     qPrintable(model.captureError().value_or(QString())));
        return 1;
    }
    handler.clear();

    // Levels from the capture's side at 10 Hz.
    std::atomic<bool> running{true};
    std::thread levels([&] {
        int i = 0;
        while (running) {
            const float rms = 0.05f + 0.25f * float((std::sin(i * 0.7) + 1) / 2);
            model.audioCapture().onLevel(rms, 0.1, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++i;
        }
    });

    std::vector<double> gaps;
    std::vector<double> gapTimes;
    std::vector<double> work;
    double lastWork = threadMilliseconds();
    const qint64 begin = clock.nsecsElapsed();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(std::max(0.0, double(now - last) / 1e6 - 1.0));
        gapTimes.push_back(double(now - begin) / 1e9);
        const double cpu = threadMilliseconds();
        work.push_back(cpu - lastWork);
        lastWork = cpu;
        last = now;
    });
    tick.start();
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    running = false;
    levels.join();

    std::printf("recording %.0f s with the panel shown: %zu level updates, %zu ticks\n", seconds,
                handler.size(), gaps.size());
    std::printf("level handler   max %7.3f ms  p99 %7.3f ms  median %7.3f ms\n",
                handler.empty() ? 0 : *std::max_element(handler.begin(), handler.end()),
                percentile(handler, 0.99), percentile(handler, 0.5));
    std::printf("main-thread stall  max %7.3f ms  p99.9 %7.3f ms  stalls over 16 ms: %ld\n",
                gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()),
                percentile(gaps, 0.999),
                long(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 16; })));
    std::printf("main-thread own work between ticks  max %7.3f ms  p99.9 %7.3f ms  over 16 ms: "
                "%ld\n",
                work.empty() ? 0 : *std::max_element(work.begin(), work.end()),
                percentile(work, 0.999),
                long(std::count_if(work.begin(), work.end(), [](double w) { return w > 16; })));
    for (size_t i = 0; i < gaps.size(); ++i) {
        if (gaps[i] > 16)
            std::printf("  wall-clock stall of %.1f ms at %.2f s (own work %.1f ms)\n", gaps[i],
                        gapTimes[i], work[i]);
    }
    delete panel.data(); // the quit has closed it already
    model.discardRecording();
    test::removeEnvironment();
    return 0;
}
