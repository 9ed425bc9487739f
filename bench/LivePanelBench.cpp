// The live panel during a recording: the microphone level arrives ten times a second from the
// capture's thread and the timer ticks every second. Prints how long the panel's level handler
// takes and the main thread's longest stall (the gap between 1 ms ticks, less the millisecond),
// meters and timer repainting as they would on screen.
// Run by hand: QT_QPA_PLATFORM=offscreen bench/bench_LivePanelBench [seconds]

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "audio/AudioCapture.h"
#include "records/CallLanguages.h"
#include "ui/design/QMTheme.h"
#include "ui/live/LivePanelView.h"

#include "BenchAppModel.h"
#include "BenchArguments.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchSoundServer.h"
#include "BenchStatistics.h"
#include "BenchTargets.h"
#include "MainThreadStalls.h"
#include "PacedThread.h"

#include "support/StandinRuntime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? positiveNumber(argv[1], "seconds") : 10.0;
    QMTheme::install();

    const auto server = startSoundServer(deskDevices(), QStringLiteral("speakers"), 16000);
    if (!server)
        return 1;
    test::installStandins({"whisper-server"});
    placeModelFiles({"gemma4-e2b-q4.gguf", "whisper-base.en.bin"});
    CallLanguages::setSelected({"en"});

    AppModel model(benchServices());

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
    PacedThread levels(std::chrono::milliseconds(100), [&](int i) {
        const float rms = 0.05f + 0.25f * float((std::sin(i * 0.7) + 1) / 2);
        AppModelParts::audioCapture(model).onLevel(rms, 0.1, true);
    });

    MainThreadStalls stalls;
    stalls.keepTicks(size_t(seconds * 1000) + 1000);
    stalls.start();
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    stalls.stop();
    levels.stop();

    // Each gap less the tick's own millisecond.
    std::vector<double> gaps;
    std::vector<double> gapTimes;
    std::vector<double> work;
    for (const MainThreadStalls::Tick& tick : stalls.ticks()) {
        gaps.push_back(std::max(0.0, double(tick.gapNs) / 1e6 - 1.0));
        gapTimes.push_back(double(tick.atNs) / 1e9);
        work.push_back(double(tick.busyNs) / 1e6);
    }

    std::printf("recording %.0f s with the panel shown: %zu level updates, %zu ticks\n", seconds,
                handler.size(), gaps.size());
    std::printf("level handler   max %7.3f ms  p99 %7.3f ms  median %7.3f ms\n", largest(handler),
                percentileByCount(handler, 0.99), percentileByCount(handler, 0.5));
    const double frame = targets::screenFrameMs;
    std::printf("main-thread stall  max %7.3f ms  p99.9 %7.3f ms  stalls over %.0f ms: %ld\n",
                largest(gaps), percentileByCount(gaps, 0.999), frame,
                long(std::count_if(gaps.begin(), gaps.end(), [&](double g) { return g > frame; })));
    std::printf("main-thread own work between ticks  max %7.3f ms  p99.9 %7.3f ms  over %.0f ms: "
                "%ld\n",
                largest(work), percentileByCount(work, 0.999), frame,
                long(std::count_if(work.begin(), work.end(), [&](double w) { return w > frame; })));
    for (size_t i = 0; i < gaps.size(); ++i) {
        if (gaps[i] > frame)
            std::printf("  wall-clock stall of %.1f ms at %.2f s (own work %.1f ms)\n", gaps[i],
                        gapTimes[i], work[i]);
    }
    result("main_thread_own_work_worst", largest(work), Goal::below, frame, "ms");
    delete panel.data(); // the quit has closed it already
    model.discardRecording();
    return 0;
}
