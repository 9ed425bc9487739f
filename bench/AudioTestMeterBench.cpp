// The audio test window while the microphone test runs: the capture's thread reports a level
// every 10 ms (ten times the real rate, faster than a screen shows). Prints the share of one
// core the window's level handling takes on the main thread (its slots, timed around them, and
// the meter bar's paints) and how long a level waits before the bar shows it or a newer one.
// Targets: under 5 % of one core; the bar shows a level within two screen frames (33 ms).
// Run by hand: QT_QPA_PLATFORM=offscreen bench/bench_AudioTestMeterBench [seconds=10]

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/AudioTests.h"
#include "audio/AudioCapture.h"
#include "ui/design/QMTheme.h"
#include "ui/setup/AudioTestWindow.h"
#include "ui/setup/SetupServices.h"

#include "BenchAppModel.h"
#include "BenchArguments.h"
#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchSoundServer.h"
#include "BenchStatistics.h"
#include "BenchTargets.h"
#include "PacedThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

int barValueFor(float level)
{
    return int(std::lround(std::clamp(level, 0.0f, 1.0f) * 1000));
}

// Times every paint the bar receives by running it from the filter, and tells paints that
// happen inside the window's slots from later ones.
class PaintTimer : public QObject
{
public:
    using QObject::QObject;
    bool inSlots = false;
    std::vector<double> inside;
    std::vector<double> outside;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        const double start = threadMilliseconds();
        watched->event(event);
        (inSlots ? inside : outside).push_back(threadMilliseconds() - start);
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? positiveNumber(argv[1], "seconds") : 10.0;
    QMTheme::install();

    const auto server = startSoundServer(deskDevices(), QStringLiteral("speakers"), 16000);
    if (!server)
        return 1;

    AppModel model(benchServices());

    // Brackets the window's own slots on the level: one connection before them, one after.
    QElapsedTimer clock;
    clock.start();
    qint64 slotStart = 0;
    std::vector<double> slots;
    std::vector<double> slotCpu;
    double cpuStart = 0;
    // Since when the bar has not shown the newest level, and every such wait.
    std::optional<qint64> unshownSince;
    std::vector<double> waits;
    const auto shown = [&] {
        if (unshownSince)
            waits.push_back(double(clock.nsecsElapsed() - *unshownSince) / 1e6);
        unshownSince.reset();
    };
    PaintTimer paintTimer;
    QObject::connect(&model, &AppModel::currentMicLevelChanged, &model, [&] {
        cpuStart = threadMilliseconds();
        slotStart = clock.nsecsElapsed();
        paintTimer.inSlots = true;
    });
    QPointer<AudioTestWindow> window =
        new AudioTestWindow(model, SetupServices::production(model.services()));
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("audioTest.micLevel"));
    if (!bar) {
        std::fprintf(stderr, "no meter bar in the window\n");
        return 1;
    }
    QObject::connect(&model, &AppModel::currentMicLevelChanged, &model, [&] {
        slots.push_back(double(clock.nsecsElapsed() - slotStart) / 1e6);
        slotCpu.push_back(threadMilliseconds() - cpuStart);
        paintTimer.inSlots = false;
        if (bar->value() == barValueFor(model.currentMicLevel())) {
            shown();
            waits.push_back(0);
        } else if (!unshownSince) {
            unshownSince = clock.nsecsElapsed();
        }
    });
    window->resize(560, 620);
    window->show();
    bar->installEventFilter(&paintTimer);
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        if (value == barValueFor(model.currentMicLevel()))
            shown();
    });

    model.audioTests().startMicTest();
    if (!model.audioTests().micTestRunning()) {
        std::fprintf(stderr, "the microphone test did not start: %s\n",
                     qPrintable(model.captureError().value_or(QString())));
        return 1;
    }
    QCoreApplication::processEvents();
    slots.clear();
    slotCpu.clear();
    paintTimer.inside.clear();
    paintTimer.outside.clear();
    waits.clear();
    unshownSince.reset();

    // Levels from the capture's side every 10 ms, rising and falling like speech.
    std::atomic<long> published{0};
    PacedThread levels(std::chrono::milliseconds(10), [&](int i) {
        const float rms = 0.01f + 0.25f * float((std::sin(i * 0.31) + 1) / 2);
        AppModelParts::audioCapture(model).onLevel(rms, 0.01, i % 50 < 30);
        published.fetch_add(1);
    });

    const double cpuBefore = threadMilliseconds();
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    const double mainCpu = threadMilliseconds() - cpuBefore;
    levels.stop();

    const double wallMs = seconds * 1000;
    std::printf("microphone test %.0f s with the audio test window shown: %ld levels published, "
                "%zu reached the window; bar paints: %zu inside the slots, %zu later\n",
                seconds, published.load(), slots.size(), paintTimer.inside.size(),
                paintTimer.outside.size());
    std::printf("  window's level slots (their paints included): %.2f %% of one core "
                "(target < 5 %%); per level: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                100.0 * sum(slotCpu) / wallMs, percentileByCount(slotCpu, 0.5),
                percentileByCount(slotCpu, 0.99), largest(slotCpu));
    std::printf("  bar paints after the slots: %.2f %% of one core; per paint: median %.3f ms, "
                "max %.3f ms\n",
                100.0 * sum(paintTimer.outside) / wallMs,
                percentileByCount(paintTimer.outside, 0.5), largest(paintTimer.outside));
    std::printf("  window's level handling in all: %.2f %% of one core (target < 5 %%)\n",
                100.0 * (sum(slotCpu) + sum(paintTimer.outside)) / wallMs);
    std::printf("  main thread in all (model, window, paints, event loop): %.2f %% of one core\n",
                100.0 * mainCpu / wallMs);
    std::printf("  slot wall time per level: median %.3f ms, max %.3f ms\n",
                percentileByCount(slots, 0.5), largest(slots));
    std::printf("  a level's wait until the bar shows it or a newer one: median %.2f ms, p99 "
                "%.2f ms, max %.2f ms (target: two screen frames, %.1f ms)\n",
                percentileByCount(waits, 0.5), percentileByCount(waits, 0.99), largest(waits),
                2 * targets::screenFrameMs);
    result("level_slots_cpu", 100.0 * sum(slotCpu) / wallMs, Goal::below, 5, "percent");
    result("level_handling_cpu", 100.0 * (sum(slotCpu) + sum(paintTimer.outside)) / wallMs,
           Goal::below, 5, "percent");
    // The bar repaints on a 16 ms frame timer, so a level that arrives just after a frame waits
    // one whole interval plus the event loop's lateness: a target of one frame is met only by
    // luck. Within the following frame the eye still sees the bar move with the voice; a slower
    // bar (a missed tick, a stalled loop) fails.
    result("level_shown_wait_p99", percentileByCount(waits, 0.99), Goal::atMost,
           2 * targets::screenFrameMs, "ms");
    model.audioTests().stopMicTest();
    delete window.data();
    return 0;
}
