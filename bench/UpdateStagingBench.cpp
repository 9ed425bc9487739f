// How long the window's thread can stall while a large update is downloaded, hashed, verified
// and unpacked, next to the longest gap of the same heartbeat over an idle event loop in the same
// run (what the machine's load alone costs). The target: no gap in the event loop longer than
// 20 ms for a 200 MB package.
//   bench_UpdateStagingBench [megabytes]
#include "BenchArguments.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchTargets.h"
#include "MainThreadStalls.h"
#include "platform/Preferences.h"
#include "support/Files.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "update/PendingUpdateManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace quillmere;

namespace {

// Serves a signed update package from a loopback server and watches how often the main thread's
// event loop gets to run while PendingUpdateManager stages it. makePackage() builds the zip; main
// signs it with a key made for this run and puts the public half in the preferences. The same
// heartbeat runs twice, first over an idle loop for two seconds and then during the staging, so
// the second figure can be read against the first. The key, the server and the installed copy must
// all be in place before the download starts.
QString makePackage(const QString& folder, qint64 bytes)
{
    QDir().mkpath(folder + "/Quillmere/bin");
    QFile program(folder + "/Quillmere/bin/quillmere");
    program.open(QIODevice::WriteOnly);
    program.write("#!/bin/sh\n");
    program.close();
    // zip records Unix modes, so the owner's execute bit set here travels inside the archive.
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner);
    QFile info(folder + "/Quillmere/app-info.json");
    info.open(QIODevice::WriteOnly);
    info.write(R"({"identifier": "com.quillmere.app", "version": "2.0"})");
    info.close();
    // Random bytes do not compress, so the archive is as large as asked.
    QFile blob(folder + "/Quillmere/libs.bin");
    blob.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    // Writes whole chunks of 1 MiB, so a size that is no multiple is rounded up. main passes
    // megabytes << 20, which fits exactly: 200 gives 209,715,200 bytes in 200 chunks.
    for (qint64 written = 0; written < bytes; written += chunk.size()) {
        // fillRange counts 32-bit words, not bytes, hence the division: 1,048,576 bytes are
        // 262,144 words.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()),
                                              chunk.size() / 4);
        blob.write(chunk);
    }
    // zip is another process and sees only what has reached the file, so the buffered tail must be
    // flushed by closing before it starts.
    blob.close();
    QProcess zip;
    zip.setWorkingDirectory(folder);
    // The working directory is the parent folder, so entry names begin with Quillmere/ and carry
    // no temporary path. -0 stores without compressing and -y keeps symbolic links as links.
    zip.start("/usr/bin/zip", {"-r", "-y", "-q", "-0", "package.zip", "Quillmere"});
    // -1 waits without a limit; the default of 30 seconds could run out on a large package and
    // leave a half-written archive to be hashed.
    zip.waitForFinished(-1);
    return folder + "/package.zip";
}

} // namespace

int main(int argc, char** argv)
{
    // Declared outside the inner block so that it outlives the application, the server and the
    // manager, which are destroyed when that block ends. rc carries the outcome past that point.
    bench::IsolatedEnvironment isolated;
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        const qint64 megabytes = argc > 1 ? bench::wholeNumber(argv[1], "megabytes") : 200;
        std::printf("building a %lld MB package...\n", megabytes);
        const QString packagePath = makePackage(test::testRoot() + "/package", megabytes << 20);

        // The package is served from its file, so that this process holds no more than the app
        // would while staging: starting a program copies the page tables of all it holds.
        QString sha256;
        // An Ed25519 signature is always 64 bytes, so the buffer can be sized before signing.
        QByteArray signature(64, '\0');
        {
            QFile archive(packagePath);
            archive.open(QIODevice::ReadOnly);
            // Ed25519 signs a message in one call, not piece by piece, so the whole archive is
            // needed in memory here. The enclosing block frees it before anything is measured.
            const QByteArray package = archive.readAll();
            sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
            std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
                EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
            unsigned char raw[32];
            size_t rawSize = sizeof raw;
            EVP_PKEY_get_raw_public_key(key.get(), raw, &rawSize);
            // Stores the 32 raw key bytes as base64, without any PEM or DER wrapping.
            Preferences::setString("com.quillmere.updatePublicKey",
                                   QByteArray(reinterpret_cast<char*>(raw), 32).toBase64());
            std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                            &EVP_MD_CTX_free);
            // Goes in as the room in the buffer and comes back as the length written.
            size_t signatureSize = 64;
            // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses
            // a digest named here.
            EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
            EVP_DigestSign(
                context.get(), reinterpret_cast<unsigned char*>(signature.data()), &signatureSize,
                reinterpret_cast<const unsigned char*>(package.constData()), package.size());
        }

        test::LoopbackHttpServer http;
        const std::string path = QFile::encodeName(packagePath).toStdString();
        const auto size = size_t(QFileInfo(packagePath).size());
        const std::string sig = signature.toBase64().toStdString();
        http.server().Get("/Quillmere-2.0.zip", [&](const httplib::Request&,
                                                    httplib::Response& res) {
            // The content provider runs after this handler has returned, so the shared pointer it
            // captures keeps the file open until the response is done. Each request opens its own
            // file and so has its own read position.
            auto file = std::make_shared<QFile>(QString::fromStdString(path));
            file->open(QIODevice::ReadOnly);
            res.set_content_provider(size, "application/zip",
                                     [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // Sends at most 1 MiB per call; httplib calls again with
                                         // a higher offset until the announced size has gone out.
                                         QByteArray piece(int(std::min<size_t>(length, 1 << 20)),
                                                          Qt::Uninitialized);
                                         file->seek(qint64(offset));
                                         const qint64 n = file->read(piece.data(), piece.size());
                                         // A read error or an early end of file returns false,
                                         // which makes httplib break off the response.
                                         return n > 0 && sink.write(piece.constData(), size_t(n));
                                     });
        });
        http.server().Get("/Quillmere-2.0.zip.sig",
                          [&](const httplib::Request&, httplib::Response& res) {
                              res.set_content(sig, "text/plain");
                          });
        http.start();

        PendingUpdateManager::Environment environment;
        environment.isDevelopmentCopy = [] { return false; };
        // An installed copy the update may replace: another is told of the release only.
        const QString installed = test::testRoot() + "/installed/Quillmere";
        // Has the identifier of the package and a lower version, 1.0 against the 2.0 offered
        // below.
        test::writeFile(installed + "/app-info.json",
                        R"({"identifier": "com.quillmere.app", "version": "1.0"})");
        test::writeFile(installed + "/bin/quillmere", "#!/bin/sh\n");
        environment.applicationDirectory = installed;
        PendingUpdateManager manager(environment);

        // A 5 ms heartbeat: the longest time between two beats is the longest stall.
        bench::MainThreadStalls stalls(5);
        stalls.start(bench::MainThreadStalls::OwnWorkFrom::firstTick);
        // The app's own event loop, not a test's polling one.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        // Copied out before the meter is started again for the real run. The division drops
        // fractions, so a gap of 20.9 ms is shown as 20.
        const qint64 idleGapMs = stalls.longestGapNs() / 1'000'000;
        const qint64 idleBusyNs = stalls.longestBusyNs();

        QElapsedTimer clock;
        clock.start();
        stalls.start(bench::MainThreadStalls::OwnWorkFrom::firstTick);
        // The clock and the heartbeat are already running, so whatever this call does on the main
        // thread before returning is counted too.
        manager.downloadIfNeeded("2.0", http.url("/Quillmere-2.0.zip"), sha256);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Any state but downloading ends the wait, so a failure leaves the loop as well as a
            // success. There is no time limit, and polling every 5 ms can add about that much to
            // the total time.
            if (manager.state().kind != PendingUpdateManager::State::Kind::downloading)
                loop.quit();
        });
        watch.start(5);
        loop.exec();
        stalls.stop();
        const auto state = manager.state();
        std::printf("outcome: %s\n", state.kind == PendingUpdateManager::State::Kind::staged
                                         ? "staged"
                                         : qPrintable(state.failure));
        std::printf("download, verify and unpack: %lld ms\n", clock.elapsed());
        const qint64 gapMs = stalls.longestGapNs() / 1'000'000;
        std::printf("baseline, longest gap of an idle event loop: %lld ms\n", idleGapMs);
        std::printf("longest stall of the main thread: %lld ms, ending at %lld ms (%.2f x the "
                    "target of under %.0f ms)\n",
                    gapMs, stalls.longestGapAtNs() / 1'000'000,
                    double(gapMs) / bench::targets::mainThreadStallMs,
                    bench::targets::mainThreadStallMs);
        std::printf("main thread's own work between two beats: longest %.1f ms while staging, "
                    "%.1f ms over the idle loop\n",
                    double(stalls.longestBusyNs()) / 1e6, double(idleBusyNs) / 1e6);
        stalls.printStalls();
        // The result line judges the thread's own work rather than the wall-clock gap, which also
        // grows with the load on the machine.
        bench::result("main_thread_own_work", double(stalls.longestBusyNs()) / 1e6,
                      bench::Goal::below, bench::targets::mainThreadStallMs, "ms");
        // The exit code tells only whether the update was staged; a missed stall target does not
        // change it.
        rc = state.kind == PendingUpdateManager::State::Kind::staged ? 0 : 1;
    }
    return rc;
}
