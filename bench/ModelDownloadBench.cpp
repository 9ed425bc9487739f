// Downloads one large model file from a loopback server through the ranged, verified download
// and prints its rate, SHA-256 check included, next to curl fetching the same file to disk in the
// same run (rounds alternate; each figure is the median), with the peak memory growth and the
// longest stall of the event loop. Targets: at least half of curl's rate, and memory that does
// not grow with the file. With --load, every core is kept busy meanwhile (stress-ng, or busy
// shell loops without it), curl's rounds included, and the measures are named "_loaded".
//   bench_ModelDownloadBench [megabytes=1024] [rounds=3] [--load]
#include "runtime/ModelDownloader.h"

#include "BenchEnvironment.h"
#include "BenchMemory.h"
#include "BenchResult.h"
#include "BenchStatistics.h"
#include "MachineLoad.h"
#include "MainThreadStalls.h"

#include "support/Await.h"
#include "support/ModelFileServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

double rate(qint64 bytes, qint64 ms)
{
    return ms > 0 ? double(bytes) / 1e6 / (double(ms) / 1000.0) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool loaded = arguments.removeAll(QStringLiteral("--load")) > 0;
    const qint64 megabytes = arguments.size() > 0 ? arguments[0].toLongLong() : 1024;
    const int rounds = arguments.size() > 1 ? arguments[1].toInt() : 3;
    const qint64 size = megabytes * 1024 * 1024;

    test::ModelFileServer server;
    server.addPatternFile(QStringLiteral("big.gguf"), size);
    std::printf("preparing the digest of a %lld MiB pattern file...\n", megabytes);
    const QString digest = test::ModelFileServer::patternSha256(size);
    server.setManifest(QJsonDocument(QJsonObject{{"models", QJsonArray{QJsonObject{
                                                                {"file", "big.gguf"},
                                                                {"url", server.fileUrl("big.gguf")},
                                                                {"bytes", size},
                                                                {"sha256", digest},
                                                            }}}})
                           .toJson());
    std::unique_ptr<MachineLoad> load;
    if (loaded) {
        load = std::make_unique<MachineLoad>();
        std::printf("load: %s on every core\n", qPrintable(load->name()));
    }
    std::printf("load average: %s", loadAverage().constData());

    std::vector<double> curlTimes, transferTimes, totalTimes;
    qint64 longestStall = 0, growth = 0;
    bool verified = true;
    const QString models = test::testRoot() + QStringLiteral("/models");
    for (int round = 0; round < rounds; ++round) {
        // curl: one plain request for the whole file, written to disk like ours.
        const QString curlTarget = test::testRoot() + QStringLiteral("/curl.bin");
        QElapsedTimer clock;
        clock.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {"-s", "-o", curlTarget, server.fileUrl(QStringLiteral("big.gguf"))});
        curl.waitForFinished(-1);
        curlTimes.push_back(double(clock.elapsed()));
        QFile::remove(curlTarget);

        QDir(models).removeRecursively();
        QDir().mkpath(models);
        ModelDownloader downloader(models, 16ULL << 30);
        downloader.setManifestUrl(QUrl(server.url(QStringLiteral("/manifest.json"))));
        downloader.setFreeSpace([](const QString&) { return std::optional<qint64>(); });

        MainThreadStalls heartbeat(10);
        heartbeat.start();

        resetPeakMemory();
        const qint64 rssBefore = processStatusBytes("VmRSS:");
        qint64 transferMs = -1;
        clock.restart();
        QObject::connect(&downloader, &ModelDownloader::stateChanged, [&] {
            const auto& state = downloader.state();
            if (state.kind == ModelDownloader::State::Kind::downloading && state.done == size &&
                transferMs < 0)
                transferMs = clock.elapsed();
        });
        const bool finished = test::await(downloader.runOnce());
        totalTimes.push_back(double(clock.elapsed()));
        transferTimes.push_back(double(transferMs));
        growth = std::max(growth, processStatusBytes("VmHWM:") - rssBefore);
        heartbeat.stop();
        longestStall = std::max(longestStall, heartbeat.longestGapNs() / 1'000'000);
        verified = verified && finished && QFile::exists(models + QStringLiteral("/big.gguf"));
    }

    if (load)
        std::printf("load average at the end: %s", loadAverage().constData());
    load.reset();
    const double curlMs = median(curlTimes);
    const double totalMs = median(totalTimes);
    const double transferMs = median(transferTimes);
    QElapsedTimer clock;
    clock.start();
    const QString again =
        verified ? ModelDownloader::sha256Hex(models + QStringLiteral("/big.gguf")) : QString();
    const qint64 hashMs = clock.elapsed();

    std::printf("file: %lld MiB, %d rounds, verified: %s\n", megabytes, rounds,
                verified && again == digest ? "yes" : "NO");
    std::printf("baseline, curl:        %7.1f MB/s (%.0f ms)\n", rate(size, qint64(curlMs)),
                curlMs);
    std::printf("download and verify:   %7.1f MB/s (%.0f ms; the last byte arrived at %.0f ms)\n",
                rate(size, qint64(totalMs)), totalMs, transferMs);
    std::printf("ratio:                 %7.2f of curl's rate (target >= 0.5)\n",
                totalMs > 0 ? curlMs / totalMs : 0.0);
    std::printf("memory:                peak growth %lld MiB for a %lld MiB file (target: flat, "
                "within the 16 MiB backlog and Qt's 4 MiB buffer and a few MiB more)\n",
                growth >> 20, megabytes);
    std::printf("SHA-256 of the file:   %7.1f MB/s (%lld ms), for comparison\n", rate(size, hashMs),
                hashMs);
    std::printf("event loop:            longest stall %lld ms\n", longestStall);
    const std::string suffix = loaded ? "_loaded" : "";
    result("rate_vs_curl" + suffix, totalMs > 0 ? curlMs / totalMs : 0.0, Goal::atLeast, 0.5,
           "ratio");
    // Flat: the writer's 16 MiB backlog, Qt's 4 MiB buffer and a few MiB more, whatever the size.
    result("memory_growth" + suffix, double(growth >> 20), Goal::atMost, 32, "MiB");
    return verified && again == digest ? 0 : 1;
}
