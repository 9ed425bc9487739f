// Measures the per-chunk work of the microphone capture and the whole-file read of the
// resampler on one hour of 48 kHz audio (or as many seconds as the argument says).
// Usage: bench_audio_core [seconds=3600]
#include "audio/AudioResampling.h"
#include "audio/MicrophoneChunker.h"
#include "audio/RecordingFile.h"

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
    const int seconds = argc > 1 ? bench::wholeNumber(argv[1], "seconds") : 3600;
    const QString path = QDir::tempPath() + QStringLiteral("/bench-you.wav");

    MicrophoneCallbacks callbacks;
    size_t chunks = 0;
    callbacks.onLevel = [&](float, double, bool) { ++chunks; };
    callbacks.systemLevelProvider = [] { return 0.01f; };
    std::atomic<bool> paused{false}, padding{false};
    MicrophoneChunker chunker(callbacks, paused, padding, [] { return Clock::now(); });
    RecordingFile file;
    file.open(path, 48000);
    chunker.begin(&file);

    // Speech-like input: bursts of a tone with pauses, delivered in 20 ms pieces as the server
    // delivers it.
    std::vector<float> piece(960);
    std::vector<double> perPieceUs;
    perPieceUs.reserve(static_cast<size_t>(seconds) * 50);
    const auto start = Clock::now();
    size_t frame = 0;
    for (int p = 0; p < seconds * 50; ++p) {
        const bool talking = (p / 25) % 3 != 2;
        for (float& s : piece) {
            s = talking ? 0.2f * static_cast<float>(std::sin(frame * 0.0575)) : 0.001f;
            ++frame;
        }
        const auto t0 = Clock::now();
        chunker.receive(piece.data(), piece.size(), 48000, 1);
        perPieceUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double chunkSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    chunker.end();
    file.close();
    std::sort(perPieceUs.begin(), perPieceUs.end());
    std::printf("microphone chunking: %d s of 48 kHz audio (%zu chunks, file written) in %.2f s\n",
                seconds, chunks, chunkSeconds);
    std::printf("  per 20 ms delivery: median %.1f us, p99 %.1f us, max %.1f us "
                "(a 100 ms chunk is handled inside one delivery)\n",
                perPieceUs[perPieceUs.size() / 2], perPieceUs[perPieceUs.size() * 99 / 100],
                perPieceUs.back());

    // The read runs on this thread alone, so its processor time is the time on one core.
    std::vector<double>().swap(perPieceUs);
    const qint64 idle = bench::processStatusBytes("VmRSS:");
    bench::resetPeakMemory();
    const auto readStart = Clock::now();
    const qint64 cpuStart = bench::threadCpuNs();
    // Speech detection copies what it reads to a file a block at a time; the sum stands in for
    // that use of each block.
    long long sum = 0;
    const size_t samples =
        AudioResampling::readMonoInt16(path, 16000, [&](const int16_t* block, size_t count) {
            for (size_t i = 0; i < count; ++i)
                sum += block[i];
        });
    const double readCpu = double(bench::threadCpuNs() - cpuStart) / 1e9;
    const double readSeconds = std::chrono::duration<double>(Clock::now() - readStart).count();
    const double peakAboveIdle = double(bench::processStatusBytes("VmHWM:") - idle) / 1e6;
    std::printf("readMonoInt16 to 16 kHz: %zu samples in %.2f s (%.2f s processor), peak memory "
                "%.0f MB above idle\n",
                samples, readSeconds, readCpu, peakAboveIdle);
    std::printf("  sum of the samples: %lld\n", sum);
    QFile::remove(path);
    bench::result("read_resample_vs_real_time", seconds / readCpu, bench::Goal::atLeast, 200, "x");
    // Three hours must fit in 100 MB; the peak must not grow with the length, so an hour gets
    // the same bound.
    bench::result("read_resample_peak_memory", peakAboveIdle, bench::Goal::below, 100, "MB");
    return 0;
}
