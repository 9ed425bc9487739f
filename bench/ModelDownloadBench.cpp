// Downloads one large model file from a loopback server through the ranged, verified download
// and prints its throughput, the peak memory growth and the longest stall of the event loop,
// next to curl fetching the same file, and the SHA-256 rate on its own. Targets: at least half
// of curl's rate, memory that does not grow with the file, hashing at 0.8 GB/s or more.
//   bench_ModelDownloadBench [megabytes]   (default 1024)
#include "runtime/ModelDownloader.h"
#include "support/Await.h"
#include "support/ModelFileServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

using namespace quillmere;

namespace {

// Resident set size figures of this process from /proc, in bytes.
qint64 statusField(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

double rate(qint64 bytes, qint64 ms)
{
    return ms > 0 ? double(bytes) / 1e6 / (double(ms) / 1000.0) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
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

    // curl: one plain request for the whole file, written to disk like ours.
    const QString curlTarget = test::testRoot() + QStringLiteral("/curl.bin");
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {"-s", "-o", curlTarget, server.fileUrl(QStringLiteral("big.gguf"))});
    curl.waitForFinished(-1);
    const qint64 curlMs = clock.elapsed();
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    QFile::remove(curlTarget);

    const QString models = test::testRoot() + QStringLiteral("/models");
    QDir().mkpath(models);
    ModelDownloader downloader(models, 16ULL << 30);
    downloader.setManifestUrl(QUrl(server.url(QStringLiteral("/manifest.json"))));
    downloader.setFreeSpace([](const QString&) { return std::optional<qint64>(); });

    qint64 longestStall = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, tick.restart()); });
    heartbeat.start(10);

    const qint64 rssBefore = statusField("VmRSS:");
    qint64 transferMs = -1;
    clock.restart();
    QObject::connect(&downloader, &ModelDownloader::stateChanged, [&] {
        const auto& state = downloader.state();
        if (state.kind == ModelDownloader::State::Kind::downloading && state.done == size &&
            transferMs < 0)
            transferMs = clock.elapsed();
    });
    const bool finished = test::await(downloader.runOnce());
    const qint64 totalMs = clock.elapsed();
    const qint64 peak = statusField("VmHWM:");
    heartbeat.stop();

    clock.restart();
    const QString again = ModelDownloader::sha256Hex(models + QStringLiteral("/big.gguf"));
    const qint64 hashMs = clock.elapsed();

    std::printf("file: %lld MiB, verified: %s\n", megabytes,
                finished && again == digest ? "yes" : "NO");
    std::printf("curl:        %7.1f MB/s (%lld ms), peak RSS %ld MiB\n", rate(size, curlMs), curlMs,
                children.ru_maxrss / 1024);
    std::printf("download:    %7.1f MB/s (%lld ms transfer, %lld ms with hashing)\n",
                rate(size, transferMs), transferMs, totalMs);
    std::printf("ratio:       %7.2f of curl's rate\n",
                transferMs > 0 ? double(curlMs) / double(transferMs) : 0.0);
    std::printf("memory:      RSS %lld MiB before, peak %lld MiB (growth %lld MiB)\n",
                rssBefore >> 20, peak >> 20, (peak - rssBefore) >> 20);
    std::printf("SHA-256:     %7.1f MB/s (%lld ms)\n", rate(size, hashMs), hashMs);
    std::printf("event loop:  longest stall %lld ms\n", longestStall);
    test::removeEnvironment();
    return 0;
}
