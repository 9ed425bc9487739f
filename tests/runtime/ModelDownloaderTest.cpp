/*
 * Checks how ModelDownloader reads a manifest, picks the files it needs, fetches them in ranged
 * pieces into .partial files, verifies their SHA-256 and puts them in place. The fixture pairs a
 * models folder of its own with a local server whose file contents follow from the size alone, so
 * bytes and digests can be predicted. Tests steer a run through server faults, held replies and
 * manifest changes, then compare the request log, the state and the disk. The background run,
 * through start() or runOnce(), reports by state, while downloadRequired() reports by progress
 * signals and throws SetupFailure.
 */
#include "runtime/ModelDownloader.h"

#include "platform/HttpClient.h"
#include "records/CallLanguages.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/LoopbackHttpServer.h"
#include "support/ModelFileServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

#include <csignal>

using namespace quillmere;
using namespace std::chrono_literals;
using Fault = test::ModelFileServer::Fault;
using State = ModelDownloader::State;

namespace {

constexpr quint64 GiB = 1ULL << 30;

// Downloaders are locals of the test bodies, so they are normally gone before TearDown() drops the
// connections and the server member is destroyed.
class ModelDownloaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        models = test::testRoot() + QStringLiteral("/models-%1").arg(++counter);
        QDir().mkpath(models);
        CallLanguages::setSelected({"en"});
    }
    void TearDown() override
    {
        // Idle keep-alive connections would hold the server's shutdown for seconds.
        HttpClient::shared().clearConnectionCache();
    }

    // Builds a manifest entry whose digest matches what the server will send for that size. The
    // required member is left out rather than set to false, so ordinary entries also cover its
    // absence.
    QJsonObject entry(const QString& file, qint64 bytes, bool required = false) const
    {
        QJsonObject object{{"file", file},
                           {"url", server.fileUrl(file)},
                           {"bytes", bytes},
                           {"sha256", test::ModelFileServer::patternSha256(bytes)}};
        if (required)
            object.insert("required", true);
        return object;
    }
    // Makes the files available and replaces the manifest with exactly these entries, in the order
    // given. The served size comes from the entry itself, so the two can't disagree; a test that
    // needs a mismatch sets the manifest separately.
    void serve(const QList<QJsonObject>& entries)
    {
        QJsonArray list;
        for (const auto& e : entries) {
            list.append(e);
            server.addPatternFile(e.value("file").toString(), e.value("bytes").toInteger());
        }
        server.setManifest(QJsonDocument(QJsonObject{{"models", list}}).toJson());
    }
    // Each call makes a new object on the same folder. Calling it again in a test therefore acts
    // like a restart of the program, with only the files on disk carried over.
    std::unique_ptr<ModelDownloader> downloader(quint64 memory = 16 * GiB)
    {
        auto d = std::make_unique<ModelDownloader>(models, memory);
        d->setManifestUrl(QUrl(server.url("/manifest.json")));
        d->setDelays({1ms, 20ms, 1ms});
        // With no free-space figure the disk check can't stop a download; the disk-space test puts
        // in its own number.
        d->setFreeSpace([](const QString&) { return std::optional<qint64>(); });
        return d;
    }
    QString path(const QString& file) const { return QDir(models).filePath(file); }
    // Writes the true beginning of the served file, so a download resumed from it can still pass
    // verification. A failed ASSERT in here ends only this helper, not the calling test.
    void writePartial(const QString& file, qint64 size) const
    {
        QFile partial(path(file) + ".partial");
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write(test::ModelFileServer::pattern(0, size));
    }
    bool holdsPattern(const QString& file, qint64 size) const
    {
        QFile f(path(file));
        // The size is compared before the contents are read, so a file of the wrong length is
        // turned down cheaply.
        return f.open(QIODevice::ReadOnly) && f.size() == size &&
               f.readAll() == test::ModelFileServer::pattern(0, size);
    }

    static int counter;
    test::ModelFileServer server;
    QString models;
};

int ModelDownloaderTest::counter = 0;

// Address, size and digest are the same for each entry, so differences in the filter's result can
// come only from the name and the four conditions.
ModelDownloader::Entry make(const char* file, std::optional<int> min, std::optional<int> max,
                            std::optional<bool> required, std::optional<QString> when)
{
    return {file, "http://127.0.0.1/x", 1, "00", min, max, required, when};
}

} // namespace

TEST_F(ModelDownloaderTest, NeededFiltersByMemoryRequiredLanguageAndPresence)
{
    const QList<ModelDownloader::Entry> entries{
        make("min16", 16, {}, {}, {}),
        make("max16", {}, 16, {}, {}),
        make("required", {}, {}, true, {}),
        make("multi", {}, {}, {}, "multilingual"),
        make("other-when", {}, {}, false, "tuesday"),
        make("present", {}, {}, true, {}),
        make("partial", {}, {}, {}, {}),
    };
    // An empty file is enough to count as present. The temporary QFile closes it at the end of the
    // statement.
    QFile(path("present")).open(QIODevice::WriteOnly);
    // Only a partial file exists for this entry, so it must still be listed as needed.
    QFile(path("partial.partial")).open(QIODevice::WriteOnly);
    const auto names = [&](quint64 memory, bool requiredOnly, bool multilingual) {
        QStringList result;
        for (const auto& e :
             ModelDownloader::needed(entries, models, memory, requiredOnly, multilingual))
            result << e.file;
        return result;
    };
    // Just under 16 GiB keeps max16 and drops min16; at exactly 16 GiB it is the other way round.
    // The minimum is inclusive and the maximum exclusive, so a pair split at 16 never yields both
    // files or neither.
    const quint64 almost16 = quint64(15.9 * GiB);
    EXPECT_EQ(names(almost16, false, false),
              QStringList({"max16", "required", "other-when", "partial"}));
    // The entry with the unknown condition "tuesday" stays in both lists: only "multilingual" is
    // tied to the language choice.
    EXPECT_EQ(names(16 * GiB, false, true),
              QStringList({"min16", "required", "multi", "other-when", "partial"}));
    // The entry named present is required too, but it is left out because its file exists.
    EXPECT_EQ(names(16 * GiB, true, true), QStringList({"required"}));
}

TEST_F(ModelDownloaderTest, ManifestReadingIsStrict)
{
    const char* good = R"({"file":"a.gguf","url":"http://h/a","bytes":5,"sha256":"AB"})";
    // The first argument goes inside the models list and the second after it, so a case can break
    // either an entry or the top level.
    const auto manifest = [](const QString& models, const QString& extra = {}) {
        return QStringLiteral(R"({"models":[%1]%2})").arg(models, extra).toUtf8();
    };
    // One bad part rejects the whole manifest. Each top-level member has to be a list of valid
    // entries, so a number such as version fails, and so does a broken entry in a list other than
    // models. The file name cases stop an entry from leading out of the models folder; a leading
    // colon counts among them because Qt reads such a path as an embedded resource.
    const struct
    {
        const char* why;
        QByteArray json;
    } unreadable[] = {
        {"not JSON", "{models"},
        {"not an object", "[]"},
        {"no models", R"({"other":[]})"},
        {"member not a list", manifest(good, R"(,"version":2)")},
        {"bad entry in another list", manifest(good, R"(,"extra":[{"file":"x"}])")},
        {"bytes as text", manifest(R"({"file":"a","url":"u","bytes":"5","sha256":"x"})")},
        {"fractional bytes", manifest(R"({"file":"a","url":"u","bytes":5.5,"sha256":"x"})")},
        {"missing sha256", manifest(R"({"file":"a","url":"u","bytes":5})")},
        {"required as text",
         manifest(R"({"file":"a","url":"u","bytes":5,"sha256":"x","required":"yes"})")},
        {"memory as text",
         manifest(R"({"file":"a","url":"u","bytes":5,"sha256":"x","min_memory_gib":"8"})")},
        {"climbs out", manifest(R"({"file":"../../.config/x","url":"u","bytes":5,"sha256":"x"})")},
        {"absolute", manifest(R"({"file":"/etc/x","url":"u","bytes":5,"sha256":"x"})")},
        {"backslash", manifest(R"({"file":"a\\b","url":"u","bytes":5,"sha256":"x"})")},
        {"dot dot", manifest(R"({"file":"..","url":"u","bytes":5,"sha256":"x"})")},
        {"dot", manifest(R"({"file":".","url":"u","bytes":5,"sha256":"x"})")},
        {"empty name", manifest(R"({"file":"","url":"u","bytes":5,"sha256":"x"})")},
        {"NUL", manifest(R"({"file":"a\u0000b","url":"u","bytes":5,"sha256":"x"})")},
        {"Qt resource path", manifest(R"({"file":":a.gguf","url":"u","bytes":5,"sha256":"x"})")},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(ModelDownloader::parseManifest(c.json));
    }
    // The limits of the strictness: an unknown member inside an entry is ignored, a null maximum
    // reads like a missing one, and another top-level list may be empty.
    const auto read = ModelDownloader::parseManifest(manifest(
        QString::fromLatin1(good) +
            R"(,{"file":"b","url":"u","bytes":7,"sha256":"x","required":true,"when":"multilingual",
                 "min_memory_gib":8,"max_memory_gib":null,"size_hint":"ignored"})",
        R"(,"previous":[])"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2);
    // The digest keeps its upper case here, so the comparison of digests has to allow for case
    // later on.
    EXPECT_EQ(read->at(0),
              (ModelDownloader::Entry{"a.gguf", "http://h/a", 5, "AB", {}, {}, {}, {}}));
    EXPECT_EQ(read->at(1), (ModelDownloader::Entry{"b", "u", 7, "x", 8, {}, true, "multilingual"}));
}

TEST_F(ModelDownloaderTest, BackgroundRunInstallsEverythingThenFinishes)
{
    serve({entry("a.bin", 1000), entry("b.bin", 5000, true)});
    auto d = downloader();
    QStringList installed;
    QObject::connect(d.get(), &ModelDownloader::installed,
                     [&](const QString& file) { installed << file; });
    d->start();
    ASSERT_TRUE(test::waitUntil([&] { return d->state().kind == State::Kind::finished; }));
    EXPECT_EQ(installed, QStringList({"a.bin", "b.bin"}));
    EXPECT_TRUE(holdsPattern("a.bin", 1000));
    EXPECT_TRUE(holdsPattern("b.bin", 5000));
    EXPECT_FALSE(QFile::exists(path("a.bin.partial")));
    // HTTP ranges include both ends, so a file of 1000 bytes is asked for as 0-999.
    EXPECT_EQ(server.fileRequests(), QStringList({"a.bin bytes=0-999", "b.bin bytes=0-4999"}));

    // Everything present: finished at once, without a data request.
    auto again = downloader();
    EXPECT_TRUE(test::await(again->runOnce()));
    EXPECT_EQ(again->state(), State::finished());
    EXPECT_EQ(server.fileRequests().size(), 2);
}

TEST_F(ModelDownloaderTest, NotEnoughDiskSpaceFailsWithoutRequestingData)
{
    // Registers the file with the server; the manifest set next replaces the list with one that
    // claims a far larger size.
    serve({entry("big.bin", 10)});
    // Claim a 3 GB file with 5 GB free: 3 GB + the 2 GiB margin does not fit.
    server.setManifest(
        QStringLiteral(
            R"({"models":[{"file":"big.bin","url":"%1","bytes":3000000000,"sha256":"00"}]})")
            .arg(server.fileUrl("big.bin"))
            .toUtf8());
    auto d = downloader();
    // The need is 3,000,000,000 + 2,147,483,648 = 5,147,483,648 bytes, shown as 5.1 GB in decimal
    // units. The 5,000,000,000 bytes free would hold the file itself but not the margin.
    d->setFreeSpace([](const QString&) { return std::optional<qint64>(5'000'000'000); });
    EXPECT_FALSE(test::await(d->runOnce()));
    EXPECT_EQ(d->state(), State::failed("Not enough disk space to download Quillmere's model "
                                        "update (needs 5.1 GB free)."));
    EXPECT_TRUE(server.fileRequests().isEmpty());

    // The entry isn't marked required yet, so either outcome is accepted here; what counts is that
    // no file data is requested, which the last check covers.
    try {
        test::await(d->downloadRequired());
    } catch (...) {
    }
    server.setManifest(
        QStringLiteral(
            R"({"models":[{"file":"big.bin","url":"%1","bytes":3000000000,"sha256":"00","required":true}]})")
            .arg(server.fileUrl("big.bin"))
            .toUtf8());
    try {
        // With the entry required, the same shortage is reported by an exception, in words meant
        // for setup rather than for a model update.
        test::await(d->downloadRequired());
        FAIL() << "no failure";
    } catch (const ModelDownloader::SetupFailure& failure) {
        EXPECT_EQ(failure.message(), "Quillmere needs 5.1 GB of free disk space to download its "
                                     "AI models. Free up some space; Quillmere will keep trying.");
    }
    EXPECT_TRUE(server.fileRequests().isEmpty());
}

TEST_F(ModelDownloaderTest, RangedPiecesResumeAndVerify)
{
    const qint64 size = 100'000'000;
    serve({entry("m.gguf", size)});
    auto d = downloader();
    EXPECT_TRUE(test::await(d->runOnce()));
    // A piece is 33,554,432 bytes, so 100,000,000 bytes take two full pieces and a shorter third
    // one.
    EXPECT_EQ(server.fileRequests(),
              QStringList({"m.gguf bytes=0-33554431", "m.gguf bytes=33554432-67108863",
                           "m.gguf bytes=67108864-99999999"}));
    EXPECT_EQ(ModelDownloader::sha256Hex(path("m.gguf")),
              test::ModelFileServer::patternSha256(size));
    // Removing the installed file makes the entry needed again for the next part.
    QFile::remove(path("m.gguf"));

    // Resume from a partial file.
    writePartial("m.gguf", 40'000'000);
    EXPECT_TRUE(test::await(downloader()->runOnce()));
    // Pieces are counted from the point of resumption, not from multiples of the piece size:
    // 40,000,000 + 33,554,432 - 1 = 73,554,431.
    EXPECT_EQ(server.fileRequests().mid(3, 2),
              QStringList({"m.gguf bytes=40000000-73554431", "m.gguf bytes=73554432-99999999"}));
    EXPECT_TRUE(holdsPattern("m.gguf", size));
    QFile::remove(path("m.gguf"));

    // A partial of exactly the size is verified and moved without a request.
    writePartial("m.gguf", size);
    EXPECT_TRUE(test::await(downloader()->runOnce()));
    // Still the five requests from before: three for the full download and two for the resumed
    // one.
    EXPECT_EQ(server.fileRequests().size(), 5);
    EXPECT_TRUE(QFile::exists(path("m.gguf")));
}

TEST_F(ModelDownloaderTest, DownloadKilledMidPieceResumesAndVerifies)
{
    // Two full pieces and a short one, 72,108,864 bytes in all. The hold falls at 36,554,432,
    // which is 3,000,000 bytes into the second piece.
    const qint64 size = 2 * ModelDownloader::pieceSize + 5'000'000;
    const qint64 heldAt = ModelDownloader::pieceSize + 3'000'000;
    serve({entry("k.gguf", size)});
    server.holdAt(heldAt);
    // The child is started with nothing but a test filter, so the folder and manifest address
    // reach it through this file.
    test::writeFile(test::testRoot() + "/download-child.txt",
                    (models + "\n" + server.url("/manifest.json")).toUtf8());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the child at the same test root; otherwise it couldn't find the file written above.
    environment.insert("QUILLMERE_TEST_SHARED_ROOT", test::testRoot());
    child.setProcessEnvironment(environment);
    // Starts this same test program again, limited to the one test that downloads until it is
    // killed.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ModelDownloaderChild.DownloadsUntilKilled"});

    // Bytes reach the disk as they arrive: part of the held second piece is there.
    const QString partial = path("k.gguf.partial");
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(partial).size() == heldAt; }, 60000))
        << QFileInfo(partial).size();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // Shows that the child died from the signal and didn't finish the test by itself.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Released only after the child is gone, so that it can't receive the rest of the piece.
    server.release();
    EXPECT_EQ(QFileInfo(partial).size(), heldAt);

    EXPECT_TRUE(test::await(downloader()->runOnce()));
    // The first two requests came from the child. The new run goes on at the exact byte on disk,
    // 36,554,432, and not at the start of the interrupted piece.
    EXPECT_EQ(server.fileRequests().mid(2),
              QStringList({"k.gguf bytes=36554432-70108863", "k.gguf bytes=70108864-72108863"}));
    EXPECT_TRUE(holdsPattern("k.gguf", size));
    EXPECT_FALSE(QFile::exists(partial));
}

TEST_F(ModelDownloaderTest, DownloaderGoneMidPieceStopsItAndTheNextResumes)
{
    // One full piece and 5,000,000 bytes more, 38,554,432 in all; the hold at 3,000,000 falls
    // inside the first piece.
    const qint64 size = ModelDownloader::pieceSize + 5'000'000;
    const qint64 heldAt = 3'000'000;
    serve({entry("g.gguf", size)});
    server.holdAt(heldAt);
    auto d = downloader();
    // Waiting the held piece out would take this long.
    ModelDownloader::Delays delays{1ms, 20ms, 1ms};
    // With a limit of one hour a timeout can't end the held request during the test, so only the
    // destruction of the downloader can.
    delays.transferTimeout = 1h;
    d->setDelays(delays);
    // The pending result is kept apart from the downloader, because it is awaited after the
    // downloader has been destroyed.
    auto running = d->runOnce();
    const QString partial = path("g.gguf.partial");
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(partial).size() == heldAt; }, 60000))
        << QFileInfo(partial).size();
    // The held piece is given up at once rather than waited out.
    d.reset();
    // The caller must get Cancelled rather than wait forever or see an ordinary failed run.
    EXPECT_THROW(test::await(std::move(running)), ModelDownloader::Cancelled);
    server.release();
    EXPECT_EQ(QFileInfo(partial).size(), heldAt);

    EXPECT_TRUE(test::await(downloader()->runOnce()));
    // Skips the request that was held. The bytes received before the cancellation are kept, so the
    // next downloader starts at 3,000,000.
    EXPECT_EQ(server.fileRequests().mid(1),
              QStringList({"g.gguf bytes=3000000-36554431", "g.gguf bytes=36554432-38554431"}));
    EXPECT_TRUE(holdsPattern("g.gguf", size));
}

// The process that DownloadKilledMidPieceResumesAndVerifies kills.
TEST(ModelDownloaderChild, DownloadsUntilKilled)
{
    // In an ordinary run of the whole suite this test has to skip, since nothing would be there to
    // kill it.
    if (!test::isFreshProcess())
        GTEST_SKIP() << "started by DownloadKilledMidPieceResumesAndVerifies";
    const QStringList lines =
        QString::fromUtf8(test::readFile(test::testRoot() + "/download-child.txt")).split('\n');
    ASSERT_EQ(lines.size(), 2);
    ModelDownloader downloader(lines[0], 16 * GiB);
    downloader.setManifestUrl(QUrl(lines[1]));
    downloader.setFreeSpace([](const QString&) { return std::optional<qint64>(); });
    // The parent is expected to kill the process during this wait; any return, successful or not,
    // leads to the failure below.
    test::await(downloader.runOnce());
    FAIL() << "the server did not hold the download";
}

TEST_F(ModelDownloaderTest, OversizePartialStartsOverAndUpperCaseDigestVerifies)
{
    QJsonObject e = entry("s.bin", 3000);
    // Manifests may give the digest in upper case, so the comparison must not depend on case.
    e.insert("sha256", e.value("sha256").toString().toUpper());
    serve({e});
    // 4000 bytes are on disk for a file of 3000, so the partial can't be a beginning of it. It is
    // thrown away and the request starts at 0.
    writePartial("s.bin", 4000);
    EXPECT_TRUE(test::await(downloader()->runOnce()));
    EXPECT_EQ(server.fileRequests(), QStringList{"s.bin bytes=0-2999"});
    EXPECT_TRUE(holdsPattern("s.bin", 3000));
}

TEST_F(ModelDownloaderTest, EachPieceGetsFiveTries)
{
    serve({entry("r.bin", 40'000'000)});
    // Four failures and one success use up exactly the five tries of the first piece.
    server.failNext(Fault::serverError, 4);
    auto d = downloader();
    // The first piece succeeds on its fifth try; the second then has five tries of its own.
    QObject::connect(d.get(), &ModelDownloader::stateChanged, [&] {
        // Fires when the first piece is complete and before the second is requested. The request
        // count of 5 keeps a later signal with the same progress from setting up more failures.
        if (d->state().kind == State::Kind::downloading && d->state().done == 33'554'432 &&
            server.fileRequests().size() == 5)
            server.failNext(Fault::notFound, 4);
    });
    EXPECT_TRUE(test::await(d->runOnce()));
    // Five requests for each of the two pieces. If the tries were counted per file, the run would
    // have failed at the second piece.
    EXPECT_EQ(server.fileRequests().size(), 10);
    EXPECT_TRUE(holdsPattern("r.bin", 40'000'000));
}

TEST_F(ModelDownloaderTest, FailedPiecesGiveTheirDescriptionsAndAppendNothing)
{
    // Five faults use up all the tries of the single piece, so the run has to fail with the
    // description of that fault.
    const struct
    {
        Fault fault;
        int count;
        const char* description; // null: the platform's transport error
    } cases[] = {
        {Fault::ignoreRange, 5, "server didn't return the requested piece"},
        {Fault::notFound, 5, "server didn't return the requested piece"},
        {Fault::shortPiece, 5, "incomplete piece"},
        // Qt may resend a request whose connection closed, so every request fails here.
        {Fault::dropConnection, 1000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        // Starts each case with an empty folder, so a partial left by the case before can't change
        // where the download begins.
        QDir(models).removeRecursively();
        QDir().mkpath(models);
        serve({entry("f.bin", 2000)});
        server.failNext(c.fault, c.count);
        auto d = downloader();
        EXPECT_FALSE(test::await(d->runOnce()));
        ASSERT_EQ(d->state().kind, State::Kind::failed);
        // The text of a transport error comes from the platform, so for a dropped connection only
        // the failed state is checked.
        if (c.description) {
            EXPECT_EQ(d->state().message, QStringLiteral("Model download paused (%1). It will "
                                                         "retry automatically.")
                                              .arg(c.description));
        }
        // QFileInfo gives size 0 for a missing file too, so an empty partial and none at all both
        // pass; what matters is that no bytes of a bad reply were kept.
        EXPECT_EQ(QFileInfo(path("f.bin.partial")).size(), 0);
        EXPECT_FALSE(QFile::exists(path("f.bin")));
    }
}

TEST_F(ModelDownloaderTest, WrongBytesFailVerificationAndDropThePartial)
{
    serve({entry("w.bin", 2000)});
    server.failNext(Fault::wrongBytes);
    auto d = downloader();
    EXPECT_FALSE(test::await(d->runOnce()));
    EXPECT_EQ(d->state(), State::failed("Model download paused (downloaded file didn't verify). "
                                        "It will retry automatically."));
    // The partial has its full length by now. If it were kept, the next run would go straight to
    // verification without a request and fail the same way again.
    EXPECT_FALSE(QFile::exists(path("w.bin.partial")));
    EXPECT_FALSE(QFile::exists(path("w.bin")));
    // The next run starts over and succeeds.
    EXPECT_TRUE(test::await(d->runOnce()));
    EXPECT_TRUE(holdsPattern("w.bin", 2000));
}

TEST_F(ModelDownloaderTest, LiveCallPausesBeforeAnyRequest)
{
    serve({entry("p.bin", 3000)});
    writePartial("p.bin", 1000);
    auto d = downloader();
    QSignalSpy liveChanges(d.get(), &ModelDownloader::callLiveChanged);
    d->setCallLive(true);
    // Setting the same value again must not signal another change, hence the single entry in the
    // spy.
    d->setCallLive(true);
    EXPECT_EQ(liveChanges.size(), 1);
    d->start();
    // The paused state already shows the 1000 bytes found on disk, though nothing has been
    // requested in this run.
    ASSERT_TRUE(
        test::waitUntil([&] { return d->state() == State::pausedForCall("p.bin", 1000, 3000); }));
    // Waits 150 ms so that a request wrongly sent during the call would have time to show up in
    // the log.
    test::waitUntil([] { return false; }, 150);
    EXPECT_TRUE(server.fileRequests().isEmpty());
    EXPECT_EQ(d->state(), State::pausedForCall("p.bin", 1000, 3000));
    d->setCallLive(false);
    ASSERT_TRUE(test::waitUntil([&] { return d->state().kind == State::Kind::finished; }));
    // The loop goes on by itself once the call ends, from byte 1000.
    EXPECT_EQ(server.fileRequests(), QStringList{"p.bin bytes=1000-2999"});
}

TEST_F(ModelDownloaderTest, InvalidUrlFailsAtOnceWithoutPartialFile)
{
    server.setManifest(
        R"({"models":[{"file":"u.bin","url":"http://exa mple/%zz","bytes":10,"sha256":"00"}]})");
    auto d = downloader();
    EXPECT_FALSE(test::await(d->runOnce()));
    // The manifest itself reads well, so this counts as a failed download and sets the state. A
    // manifest that can't be read leaves the background state alone, as the next test shows.
    EXPECT_EQ(d->state(), State::failed("Model download paused (bad model list). It will retry "
                                        "automatically."));
    EXPECT_FALSE(QFile::exists(path("u.bin.partial")));
}

TEST_F(ModelDownloaderTest, ManifestFailuresGiveSetupSentencesAndLeaveTheBackgroundStateAlone)
{
    const QString noList = "Quillmere's download server didn't provide the list of AI models (%1). "
                           "This isn't your connection; Quillmere will keep trying. If it "
                           "continues, use Send feedback in the Help menu.";
    // The 500 case sends a body that would be a valid empty list, so the status has to be judged
    // before the body.
    const struct
    {
        const char* why;
        QByteArray body;
        int status;
        bool reachable;
        QString sentence;
    } cases[] = {
        {"unreachable", "", 200, false,
         "Couldn't reach Quillmere's download server. Check your internet connection; Quillmere "
         "will keep trying."},
        {"404", "missing", 404, true, noList.arg("error 404")},
        {"500", "{\"models\":[]}", 500, true, noList.arg("error 500")},
        {"not JSON", "<html>", 200, true, noList.arg("unreadable list")},
        {"extra member", R"({"models":[],"version":2})", 200, true, noList.arg("unreadable list")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        server.setManifest(c.body, c.status);
        auto d = downloader();
        // Points at a port picked as free, so the connection itself fails and no HTTP status
        // exists to report.
        if (!c.reachable)
            d->setManifestUrl(
                QUrl(QStringLiteral("http://127.0.0.1:%1/m.json").arg(test::freePort())));
        d->start();
        const int before = server.manifestRequests();
        EXPECT_FALSE(test::await(d->runOnce()));
        // The background run keeps a manifest failure to itself: runOnce() returns false and the
        // state stays at its default.
        EXPECT_EQ(d->state(), State{});
        try {
            test::await(d->downloadRequired());
            ADD_FAILURE() << "no failure";
        } catch (const ModelDownloader::SetupFailure& failure) {
            EXPECT_EQ(failure.message(), c.sentence);
        }
        if (c.reachable) {
            // runOnce() and downloadRequired() each ask at least once. The loop begun by start()
            // may add requests of its own, so the count is only a lower bound.
            EXPECT_GE(server.manifestRequests(), before + 2);
        }
    }
}

TEST_F(ModelDownloaderTest, RequiredDownloadReportsCumulativeProgress)
{
    // The optional file sits between the two required ones, so it would show up in the order or
    // the total if it weren't left out.
    serve({entry("one.bin", 40'000'000, true), entry("optional.bin", 100),
           entry("two.bin", 300, true)});
    auto d = downloader();
    QSignalSpy installed(d.get(), &ModelDownloader::installed);
    QStringList progress;
    QObject::connect(d.get(), &ModelDownloader::requiredProgress,
                     [&](const QString& file, qint64 done, qint64 total) {
                         progress << QStringLiteral("%1 %2/%3").arg(file).arg(done).arg(total);
                     });
    test::await(d->downloadRequired());
    const qint64 total = 40'000'300;
    // Two pieces for the first file and one for the second. The second file counts on from
    // 40,000,000, so the numbers never fall when the file changes.
    EXPECT_EQ(progress, QStringList({
                            QStringLiteral("one.bin 0/%1").arg(total),
                            QStringLiteral("one.bin 33554432/%1").arg(total),
                            QStringLiteral("one.bin 40000000/%1").arg(total), // before hashing
                            QStringLiteral("one.bin 40000000/%1").arg(total), // after the file
                            QStringLiteral("two.bin 40000000/%1").arg(total),
                            QStringLiteral("two.bin 40000300/%1").arg(total),
                            QStringLiteral("two.bin 40000300/%1").arg(total),
                        }));
    // The required download leaves the background run's state and its installed signal untouched;
    // callers have only the progress signal and the result to go by.
    EXPECT_EQ(d->state(), State{});
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_FALSE(QFile::exists(path("optional.bin")));
    EXPECT_TRUE(holdsPattern("two.bin", 300));
}

TEST_F(ModelDownloaderTest, FileManifestIsReadBySetupButNotByTheBackgroundRun)
{
    // Only the manifest moves to a local file below; the model data still comes from the server.
    serve({entry("x.bin", 100, true)});
    const QString manifestFile = test::testRoot() + "/manifest.json";
    {
        // The inner block closes the file, so its contents are written out before the downloader
        // reads them.
        QFile f(manifestFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QJsonDocument(QJsonObject{{"models", QJsonArray{entry("x.bin", 100, true)}}}).toJson());
    }
    auto d = downloader();
    d->setManifestUrl(QUrl::fromLocalFile(manifestFile));
    // A file address brings no HTTP status with it. The background run treats that as a failed
    // manifest, whereas setup accepts it.
    EXPECT_FALSE(test::await(d->runOnce()));
    EXPECT_EQ(d->state(), State{});
    test::await(d->downloadRequired());
    EXPECT_TRUE(holdsPattern("x.bin", 100));
}

TEST_F(ModelDownloaderTest, BackgroundRunRetriesUntilEverythingIsInstalled)
{
    server.setManifest("busy", 503);
    auto d = downloader();
    d->setDelays({20ms, 20ms, 1ms});
    d->start();
    d->start(); // acts once
    // Three requests show that an unavailable manifest is tried again and again, without any
    // visible state.
    ASSERT_TRUE(test::waitUntil([&] { return server.manifestRequests() >= 3; }));
    EXPECT_EQ(d->state(), State{});
    serve({entry("late.bin", 500)});
    ASSERT_TRUE(test::waitUntil([&] { return d->state().kind == State::Kind::finished; }));
    const int requests = server.manifestRequests();
    // Ten times the 20 ms delays set above, long enough for a loop that was still running to ask
    // for the manifest again.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.manifestRequests(), requests); // the loop has ended
    EXPECT_TRUE(holdsPattern("late.bin", 500));
}

TEST_F(ModelDownloaderTest, HungServerTimesOutInsteadOfStallingTheDownload)
{
    test::LoopbackHttpServer hung;
    hung.server().Get("/files/h.bin", [](const httplib::Request&, httplib::Response& res) {
        // Ten times the 150 ms limit set below, so a try has to end by its timeout and not by this
        // reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.status = 503;
    });
    hung.start();
    QJsonObject e = entry("h.bin", 100);
    // Only the model file is taken from the hung server; the manifest still comes promptly from
    // the ordinary one.
    e.insert("url", hung.url("/files/h.bin"));
    server.setManifest(QJsonDocument(QJsonObject{{"models", QJsonArray{e}}}).toJson());
    auto d = downloader();
    ModelDownloader::Delays delays{1ms, 1ms, 1ms};
    delays.transferTimeout = 150ms;
    d->setDelays(delays);
    EXPECT_FALSE(test::await(d->runOnce()));
    EXPECT_EQ(d->state().kind, State::Kind::failed);
    // The reason in brackets comes from the transport layer, so only the fixed beginning is
    // compared.
    EXPECT_TRUE(d->state().message.startsWith("Model download paused ("));
    EXPECT_EQ(QFileInfo(path("h.bin.partial")).size(), 0);
}
