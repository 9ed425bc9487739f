// Measures what the other side's recording costs after a long stall whose server may hand over
// late what it held back: a gap of ten minutes (or as many seconds as the first argument says)
// in which nothing comes, then ten minutes (the second argument) of 20 ms deliveries from a
// device whose clock runs 50 ppm fast, nothing of the gap handed over. The clock is moved by
// hand, so only the recorder's own work is timed: the processor time of the capture thread in
// handle(), the longest single handle(), and the memory the recording holds.
// The device delivers at 16 kHz, the file's rate, so the conversion costs next to nothing.
// Usage: bench_audio_fill [gap seconds=600] [seconds after=600]
#include "audio/StreamResampler.h"
#include "audio/SystemAudioRecorder.h"

#include "BenchArguments.h"
#include "BenchClocks.h"
#include "BenchMemory.h"
#include "BenchResult.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace quillmere;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.quillmere.app.AudioCaptureDebug=false"));
    const int gapSeconds = argc > 1 ? bench::wholeNumber(argv[1], "gap seconds") : 600;
    const int afterSeconds = argc > 2 ? bench::wholeNumber(argv[2], "seconds after") : 600;
    const QString path = QDir::tempPath() + QStringLiteral("/bench-fill-them.wav");
    constexpr double rate = SystemAudioRecorder::outputRate;
    constexpr double fast = 1.00005;
    constexpr auto piece = std::chrono::milliseconds(20);

    Clock::time_point now{};
    SystemAudioCallbacks callbacks;
    SystemAudioRecorder recorder(callbacks, [&] { return now; });
    StreamResampler converter(rate, rate);
    recorder.prepare(path);

    // Speech-like sound: bursts of a tone with pauses.
    size_t frame = 0;
    std::vector<float> samples;
    const auto next = [&](size_t count) {
        samples.resize(count);
        for (float& s : samples) {
            const bool talking = (frame / 8000) % 3 != 2;
            s = talking ? 0.2f * static_cast<float>(std::sin(double(frame) * 0.17)) : 0.001f;
            ++frame;
        }
        return samples.data();
    };
    // A second of the call before the stall, so the file exists.
    for (int i = 0; i < 50; ++i) {
        now += piece;
        recorder.handle(next(320), 320, converter);
    }
    recorder.markGap(now, true);
    // The capture's stall check writes the time away as it passes, four times a second.
    for (int tick = 0; tick < gapSeconds * 4; ++tick) {
        now += std::chrono::milliseconds(250);
        recorder.keepUp();
    }

    const qint64 idle = bench::processStatusBytes("VmRSS:");
    bench::resetPeakMemory();
    double owed = 0.0;
    qint64 handleNs = 0;
    qint64 longestNs = 0;
    qint64 longestWallNs = 0;
    const auto start = Clock::now();
    const int deliveries = afterSeconds * 50;
    for (int i = 0; i < deliveries; ++i) {
        now += piece;
        owed += 320 * fast;
        const auto count = static_cast<size_t>(owed);
        owed -= double(count);
        const float* audio = next(count);
        const qint64 wall0 = bench::monotonicNs();
        const qint64 cpu0 = bench::threadCpuNs();
        recorder.handle(audio, count, converter);
        const qint64 cpu = bench::threadCpuNs() - cpu0;
        longestWallNs = std::max(longestWallNs, bench::monotonicNs() - wall0);
        handleNs += cpu;
        longestNs = std::max(longestNs, cpu);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double grown = double(bench::processStatusBytes("VmHWM:") - idle) / 1e6;
    recorder.finish();
    QFile::remove(path);

    std::printf("after a %d s gap, %d s of 20 ms deliveries 50 ppm fast: %.2f s of handle() on "
                "the capture thread (%.2f s wall in all)\n",
                gapSeconds, afterSeconds, double(handleNs) / 1e9, seconds);
    std::printf("  longest delivery: %.2f ms processor, %.2f ms wall; peak memory %.1f MB above "
                "the start\n",
                double(longestNs) / 1e6, double(longestWallNs) / 1e6, grown);
    bench::result("handle_cpu_after_gap", double(handleNs) / 1e9, bench::Goal::below, 1.0, "s");
    bench::result("longest_delivery", double(longestNs) / 1e6, bench::Goal::below, 20, "ms");
    bench::result("peak_memory", grown, bench::Goal::below, 20, "MB");
    return 0;
}
