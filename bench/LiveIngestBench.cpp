// Times LiveTranscriber::ingest for 100 ms microphone buffers at 48 kHz (resampled to 16 kHz and
// cut into chunks), over one minute of speech. The server is never started, so requests end
// at once and only the transcriber's own work is measured.

#include "transcription/LiveTranscriber.h"
#include "transcription/LiveWhisperClient.h"
#include "transcription/LiveWhisperServer.h"

#include "BenchResult.h"
#include "BenchTargets.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace quillmere;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    LiveWhisperServer server([] { return QStringLiteral("whisper-base.en.bin"); }, 1);
    LiveWhisperClient client(1);
    LiveTranscriber transcriber(&client, &server);
    auto now = LiveTranscriber::Clock::time_point{};
    transcriber.setClock([&] { return now; });

    PcmBuffer buffer;
    buffer.sampleRate = 48000;
    buffer.samples.resize(4800);
    for (qsizetype i = 0; i < buffer.samples.size(); ++i)
        buffer.samples[i] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / 48000.0));

    double total = 0;
    double worst = 0;
    const int buffers = 600;
    for (int i = 0; i < buffers; ++i) {
        QElapsedTimer timer;
        timer.start();
        transcriber.ingest(buffer, true);
        const double ms = timer.nsecsElapsed() / 1e6;
        total += ms;
        worst = std::max(worst, ms);
        now += std::chrono::milliseconds(100);
        QCoreApplication::processEvents();
    }
    std::printf("ingest of a 100 ms 48 kHz buffer: mean %.3f ms, worst %.3f ms (%d buffers)\n",
                total / buffers, worst, buffers);
    bench::result("ingest_worst", worst, bench::Goal::below, bench::targets::mainThreadStallMs,
                  "ms");
    return 0;
}
