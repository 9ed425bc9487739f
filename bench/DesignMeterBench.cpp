// Paints 10,000 microphone-meter frames and reports the time and heap allocations per frame:
// once through the bar's paint routine alone, once through the whole widget as the window would
// repaint it. Run by hand: QT_QPA_PLATFORM=offscreen bench/bench_DesignMeterBench

#include "ui/design/QMColor.h"
#include "ui/design/QMLiveMicMeter.h"
#include "ui/design/QMMeterBar.h"
#include "ui/design/QMTheme.h"

#include "BenchResult.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {
// Counts heap allocations by replacing the program's global operator new, so the difference
// between two readings gives the allocations of the code between them. main reads the counter and
// a clock around two loops of `frames` paints and passes both differences to report, which divides
// them by the frame count. Memory taken straight from malloc is not counted, and allocations on
// other threads are.
std::atomic<long long> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    // The count needs no ordering with other memory, so relaxed is enough.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both forms are replaced along with operator new, because its memory comes from malloc and must
// go back through free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace quillmere;

namespace {

constexpr int frames = 10000;

float levelAt(int i)
{
    // 37 and 100 share no factor, so the levels run 0, 0.37, 0.74, 0.11 and pass through all
    // hundredths before repeating: neighbouring frames always differ.
    return float((i * 37) % 100) / 100.0f;
}

// A repaint of the bar must fit many times over into one 16 ms screen frame.
void report(const char* what, const char* measure, qint64 nanoseconds, long long allocs)
{
    // 50,000,000 ns over 10,000 frames gives 5 us per frame.
    const double us = double(nanoseconds) / frames / 1000.0;
    std::printf("%-34s %8.2f us/frame  %6.2f allocations/frame\n", what, us,
                double(allocs) / frames);
    bench::result(std::string(measure) + "_time", us, bench::Goal::below, 1000, "us");
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since that is when Qt picks its platform; a value
    // from the caller is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QMTheme::install();

    {
        QImage image(320, 8, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor track = QMColor::resolve(QMColor::Token::neutralFill, Appearance::light);
        track.setAlphaF(0.35f);
        const QColor fill = QMColor::resolve(QMColor::Token::accent, Appearance::light);
        const QRectF rect(0, 0, 320, 8);
        QElapsedTimer clock;
        const long long before = allocations.load();
        clock.start();
        for (int i = 0; i < frames; ++i) {
            // Without clearing, the translucent track would build up over earlier frames; the
            // clearing counts towards the frame's time.
            image.fill(Qt::transparent);
            QMMeterBar::paint(painter, rect, levelAt(i), 4, track, fill);
        }
        // Both figures are taken as arguments, before report prints or allocates anything.
        report("bar paint (320 x 8)", "bar_paint", clock.nsecsElapsed(),
               allocations.load() - before);
    }

    {
        QMLiveMicMeter meter;
        meter.resize(320, 30);
        meter.show();
        auto* bar = meter.findChild<QMMeterBar*>(QStringLiteral("micMeter.bar"));
        QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer clock;
        const long long before = allocations.load();
        clock.start();
        for (int i = 0; i < frames; ++i) {
            bar->setLevel(levelAt(i));
            // render paints synchronously into the image, so no event loop has to run between
            // frames.
            bar->render(&image);
        }
        report("meter bar widget render", "widget_render", clock.nsecsElapsed(),
               allocations.load() - before);
    }
    return 0;
}
