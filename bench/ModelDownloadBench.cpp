// Downloads one large model file from a loopback server through the ranged, verified download
// and compares its rate, SHA-256 check included, with curl fetching the same file to disk in the
// same run: each round times both, in alternating order, and the figure is the median of the
// rounds' ratios, so that a change in the machine's load sways both sides alike. The server runs
// in a process of its own (this program started again with --serve), so that this process
// holds the downloader alone: its resident memory growth is the download's, and the main
// thread's share of the processor time it used shows what the window's thread would carry.
// Targets: at least half of curl's rate, memory that does not grow with the file, and a main
// thread that only hands the work on. With --load, every core is kept busy meanwhile
// (stress-ng, or busy shell loops without it), curl's rounds included, and the measures are
// named "_loaded".
//   bench_ModelDownloadBench [megabytes=1024] [rounds=3] [--load]
#include "runtime/ModelDownloader.h"

#include "BenchArguments.h"
#include "BenchClocks.h"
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
#include <iostream>
#include <string>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

double rate(qint64 bytes, double ms)
{
    return ms > 0 ? double(bytes) / 1e6 / (ms / 1000.0) : 0;
}

// The server process: serves a pattern file of `size` bytes and its manifest, prints the
// manifest's and the file's addresses, then waits until its standard input closes.
int serve(qint64 size)
{
    test::ModelFileServer server;
    server.addPatternFile(QStringLiteral("big.gguf"), size);
    const QString digest = test::ModelFileServer::patternSha256(size);
    server.setManifest(QJsonDocument(QJsonObject{{"models", QJsonArray{QJsonObject{
                                                                {"file", "big.gguf"},
                                                                {"url", server.fileUrl("big.gguf")},
                                                                {"bytes", size},
                                                                {"sha256", digest},
                                                            }}}})
                           .toJson());
    std::printf("%s %s %s\n", qPrintable(server.url(QStringLiteral("/manifest.json"))),
                qPrintable(server.fileUrl(QStringLiteral("big.gguf"))), qPrintable(digest));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--serve")
        return serve(std::stoll(argv[2]));

    IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool loaded = arguments.removeAll(QStringLiteral("--load")) > 0;
    const qint64 megabytes =
        arguments.size() > 0 ? wholeNumber(qPrintable(arguments[0]), "megabytes") : 1024;
    const int rounds = arguments.size() > 1 ? wholeNumber(qPrintable(arguments[1]), "rounds") : 3;
    const qint64 size = megabytes * 1024 * 1024;

    std::printf("preparing a %lld MiB pattern file and its digest in the server process...\n",
                megabytes);
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--serve"), QString::number(size)});
    if (!server.waitForStarted() || !server.waitForReadyRead(600'000)) {
        std::printf("the server process did not start\n");
        return 1;
    }
    const QStringList served = QString::fromLatin1(server.readLine()).trimmed().split(' ');
    if (served.size() != 3) {
        std::printf("the server process said no addresses\n");
        return 1;
    }
    const QString manifestUrl = served[0], fileUrl = served[1], digest = served[2];

    std::unique_ptr<MachineLoad> load;
    if (loaded) {
        load = std::make_unique<MachineLoad>();
        std::printf("load: %s on every core\n", qPrintable(load->name()));
    }
    std::printf("load average: %s", loadAverage().constData());

    std::vector<double> curlTimes, ourTimes, ratios, mainShares;
    qint64 longestStall = 0, growth = 0, retained = 0, mainCpuNs = 0, processCpu = 0;
    bool verified = true;
    const QString models = test::testRoot() + QStringLiteral("/models");
    // Memory is counted from before the first round: what the allocator keeps from one file to
    // the next counts as well.
    resetPeakMemory();
    const qint64 rssAtStart = processStatusBytes("VmRSS:");

    const auto runCurl = [&] {
        // One plain request for the whole file, written to disk like ours.
        const QString target = test::testRoot() + QStringLiteral("/curl.bin");
        QElapsedTimer clock;
        clock.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"), {"-s", "-o", target, fileUrl});
        curl.waitForFinished(-1);
        const double ms = msSince(clock);
        QFile::remove(target);
        return ms;
    };
    // One downloader for every round, as the application keeps one that installs file after
    // file.
    ModelDownloader downloader(models, 16ULL << 30);
    downloader.setManifestUrl(QUrl(manifestUrl));
    downloader.setFreeSpace([](const QString&) { return std::optional<qint64>(); });
    const auto runOurs = [&] {
        QDir(models).removeRecursively();
        QDir().mkpath(models);

        MainThreadStalls heartbeat(10);
        const qint64 mainBefore = threadCpuNs();
        const qint64 processBefore = processCpuNs();
        heartbeat.start();
        QElapsedTimer clock;
        clock.start();
        const bool finished = test::await(downloader.runOnce());
        const double ms = msSince(clock);
        heartbeat.stop();
        const qint64 mainUsed = threadCpuNs() - mainBefore;
        const qint64 processUsed = processCpuNs() - processBefore;
        mainCpuNs += mainUsed;
        processCpu += processUsed;
        mainShares.push_back(processUsed > 0 ? double(mainUsed) / double(processUsed) : 0);
        growth = processStatusBytes("VmHWM:") - rssAtStart;
        retained = processStatusBytes("VmRSS:") - rssAtStart;

        longestStall = std::max(longestStall, heartbeat.longestGapNs() / 1'000'000);
        verified = verified && finished && QFile::exists(models + QStringLiteral("/big.gguf"));
        return ms;
    };
    for (int round = 0; round < rounds; ++round) {
        double curlMs = 0, ourMs = 0;
        if (round % 2 == 0) {
            curlMs = runCurl();
            ourMs = runOurs();
        } else {
            ourMs = runOurs();
            curlMs = runCurl();
        }
        curlTimes.push_back(curlMs);
        ourTimes.push_back(ourMs);
        ratios.push_back(ourMs > 0 ? curlMs / ourMs : 0);
        std::printf("round %d: curl %.0f ms, ours %.0f ms, ratio %.2f, main thread %.1f %% of "
                    "the process's processor time, resident growth %lld MiB (peak so far %lld "
                    "MiB)\n",
                    round + 1, curlMs, ourMs, ratios.back(), mainShares.back() * 100,
                    retained >> 20, growth >> 20);
    }

    if (load)
        std::printf("load average at the end: %s", loadAverage().constData());
    load.reset();
    QElapsedTimer clock;
    clock.start();
    const QString again =
        verified ? ModelDownloader::sha256Hex(models + QStringLiteral("/big.gguf")) : QString();
    const double hashMs = msSince(clock);
    server.closeWriteChannel();
    server.waitForFinished(10'000);

    const double curlMs = median(curlTimes);
    const double ourMs = median(ourTimes);
    const double ratio = median(ratios);
    const double mainShare = median(mainShares);
    std::printf("file: %lld MiB, %d rounds, verified: %s\n", megabytes, rounds,
                verified && again == digest ? "yes" : "NO");
    std::printf("baseline, curl:        %7.1f MB/s (median %.0f ms)\n", rate(size, curlMs), curlMs);
    std::printf("download and verify:   %7.1f MB/s (median %.0f ms)\n", rate(size, ourMs), ourMs);
    std::printf("ratio:                 %7.2f of curl's rate, median of the rounds (target >= "
                "0.5)\n",
                ratio);
    std::printf("memory:                peak resident growth %lld MiB over %d downloads of a %lld "
                "MiB file, %lld MiB of it still resident after the last (target: flat, at most 32 "
                "MiB)\n",
                growth >> 20, rounds, megabytes, retained >> 20);
    std::printf("processor time:        %.0f ms in all, %.0f ms of it on the main thread (%.1f "
                "%%, median of the rounds)\n",
                double(processCpu) / 1e6, double(mainCpuNs) / 1e6, mainShare * 100);
    std::printf("SHA-256 of the file:   %7.1f MB/s (%.0f ms), for comparison\n", rate(size, hashMs),
                hashMs);
    std::printf("event loop:            longest stall %lld ms\n", longestStall);
    const std::string suffix = loaded ? "_loaded" : "";
    result("rate_vs_curl" + suffix, ratio, Goal::atLeast, 0.5, "ratio");
    // Flat: the writer's backlog, Qt's buffer and a few MiB more, whatever the size.
    result("memory_growth" + suffix, double(growth >> 20), Goal::atMost, 32, "MiB");
    // Handing buffers on costs the main thread next to nothing; reading, copying and hashing
    // them happen elsewhere.
    result("main_thread_cpu_share" + suffix, mainShare, Goal::atMost, 0.1, "ratio");
    return verified && again == digest ? 0 : 1;
}
