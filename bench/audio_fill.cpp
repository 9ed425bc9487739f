// Measures what the other side's recording costs after a long stall whose server may hand over
// late what it held back, in two calls:
// - a gap of ten minutes (or as many seconds as the first argument says) in which nothing comes,
//   then ten minutes (the second argument) of 20 ms deliveries from a device whose clock runs
//   50 ppm fast, nothing of the gap handed over;
// - a stall of forty seconds whose server then hands over what it kept at half again the clock's
//   pace, so that the audio the file keeps movable grows to its bound, then a minute of live audio.
// The clock is moved by hand, so only the recorder's own work is timed: the processor time of the
// capture thread in handle(), the longest single handle(), and the memory the recording holds.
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

namespace {

constexpr double rate = SystemAudioRecorder::outputRate;
constexpr auto piece = std::chrono::milliseconds(20);

// One call's recording, on a clock moved by hand, with speech-like sound: bursts of a tone with
// pauses.
struct Call
{
    Call() { recorder.prepare(path); }
    ~Call()
    {
        recorder.finish();
        QFile::remove(path);
    }
    const float* next(size_t count)
    {
        samples.resize(count);
        for (float& s : samples) {
            const bool talking = (frame / 8000) % 3 != 2;
            s = talking ? 0.2f * static_cast<float>(std::sin(double(frame) * 0.17)) : 0.001f;
            ++frame;
        }
        return samples.data();
    }
    // 20 ms deliveries for `seconds`, the clock moved on by each.
    void deliver(int seconds)
    {
        for (int i = 0; i < seconds * 50; ++i) {
            now += piece;
            recorder.handle(next(320), 320, converter);
        }
    }
    // A stall from now, written as it passes as the capture's stall check writes it, four times
    // a second.
    void stall(int seconds)
    {
        recorder.markGap(now, true);
        for (int tick = 0; tick < seconds * 4; ++tick) {
            now += std::chrono::milliseconds(250);
            recorder.keepUp();
        }
    }

    const QString path = QDir::tempPath() + QStringLiteral("/bench-fill-them.wav");
    Clock::time_point now{};
    SystemAudioCallbacks callbacks;
    SystemAudioRecorder recorder{callbacks, [this] { return now; }};
    StreamResampler converter{rate, rate};
    size_t frame = 0;
    std::vector<float> samples;
};

struct Measured
{
    qint64 handleNs = 0;
    qint64 longestNs = 0;
    qint64 longestWallNs = 0;
    double peakMb = 0.0;
};

// Times `deliveries` deliveries of 20 ms of the clock each, holding `seconds(i)` of audio.
template <typename Seconds> Measured timeDeliveries(Call& call, int deliveries, Seconds seconds)
{
    const qint64 idle = bench::processStatusBytes("VmRSS:");
    bench::resetPeakMemory();
    Measured m;
    double owed = 0.0;
    for (int i = 0; i < deliveries; ++i) {
        call.now += piece;
        owed += seconds(i) * rate;
        const auto count = static_cast<size_t>(owed);
        owed -= double(count);
        const float* audio = call.next(count);
        const qint64 wall0 = bench::monotonicNs();
        const qint64 cpu0 = bench::threadCpuNs();
        call.recorder.handle(audio, count, call.converter);
        const qint64 cpu = bench::threadCpuNs() - cpu0;
        m.longestWallNs = std::max(m.longestWallNs, bench::monotonicNs() - wall0);
        m.handleNs += cpu;
        m.longestNs = std::max(m.longestNs, cpu);
    }
    m.peakMb = double(bench::processStatusBytes("VmHWM:") - idle) / 1e6;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.quillmere.app.AudioCaptureDebug=false"));
    const int gapSeconds = argc > 1 ? bench::wholeNumber(argv[1], "gap seconds") : 600;
    const int afterSeconds = argc > 2 ? bench::wholeNumber(argv[2], "seconds after") : 600;

    Measured afterGap;
    {
        Call call;
        call.deliver(1); // a second of the call before the stall, so the file exists
        call.stall(gapSeconds);
        afterGap = timeDeliveries(call, afterSeconds * 50, [](int) { return 0.02 * 1.00005; });
    }
    std::printf("after a %d s gap, %d s of 20 ms deliveries 50 ppm fast: %.2f s of handle() on "
                "the capture thread\n",
                gapSeconds, afterSeconds, double(afterGap.handleNs) / 1e9);
    std::printf("  longest delivery: %.2f ms processor, %.2f ms wall; peak memory %.1f MB above "
                "the start\n",
                double(afterGap.longestNs) / 1e6, double(afterGap.longestWallNs) / 1e6,
                afterGap.peakMb);

    constexpr int stallSeconds = 40;
    constexpr int catchUpDeliveries = stallSeconds * 2 * 50; // at 1.5x, twice as long as the stall
    Measured catchUp;
    {
        Call call;
        call.deliver(1);
        call.stall(stallSeconds);
        catchUp = timeDeliveries(call, catchUpDeliveries + 60 * 50,
                                 [](int i) { return i < catchUpDeliveries ? 0.03 : 0.02; });
    }
    std::printf("after a %d s stall made up at 1.5x, then a minute: %.2f s of handle()\n",
                stallSeconds, double(catchUp.handleNs) / 1e9);
    std::printf("  longest delivery: %.2f ms processor, %.2f ms wall; peak memory %.1f MB above "
                "the start\n",
                double(catchUp.longestNs) / 1e6, double(catchUp.longestWallNs) / 1e6,
                catchUp.peakMb);

    bench::result("handle_cpu_after_gap", double(afterGap.handleNs) / 1e9, bench::Goal::below, 1.0,
                  "s");
    bench::result("longest_delivery", double(afterGap.longestNs) / 1e6, bench::Goal::below, 20,
                  "ms");
    bench::result("peak_memory", afterGap.peakMb, bench::Goal::below, 20, "MB");
    bench::result("longest_delivery_catching_up", double(catchUp.longestNs) / 1e6,
                  bench::Goal::below, 20, "ms");
    bench::result("peak_memory_catching_up", catchUp.peakMb, bench::Goal::below, 20, "MB");
    return 0;
}
