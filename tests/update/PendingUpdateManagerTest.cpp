/*
 * Runs the update manager against real pieces: signed packages come from an HTTP server on this
 * machine, get unpacked, and a real installer script replaces a throwaway copy of the app. A case
 * publishes a package under its version, gives the manager its URL and SHA-256, waits for the
 * state to leave downloading, and may then force or schedule the installation. The fixture holds
 * the clock, the installed copy and the signing key behind its managers. Cases share the
 * preferences, the data folder and the temporary folder, so setup resets them, and a case that
 * starts an installer waits for its result.
 */
#include "update/PendingUpdateManager.h"
#include "platform/Preferences.h"
#include "records/JsonConventions.h"
#include "support/Files.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/UpdatePackages.h"
#include "update/OSVersion.h"
#include "update/UpdateChecker.h"
#include "update/UpdateVerification.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace quillmere;
using namespace quillmere::test;

// GoogleTest finds this through the argument's own namespace, which for QString is the global one,
// so it must stay outside the anonymous namespace. The quotes make an empty text or a trailing
// blank visible in a failure message.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
using State = PendingUpdateManager::State;
using StagedUpdate = PendingUpdateManager::StagedUpdate;

namespace {

// Daylight-saving cases need a zone that has them; the policy variable makes this copy a
// non-development one for the parts that ask the running application.
class UpdateTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The C library reads TZ again at tzset(). The schedule cases count on this zone's
        // offsets: 22:00 local is 20:00 UTC in summer and 21:00 UTC in winter.
        qputenv("TZ", "Europe/Stockholm");
        ::tzset();
        qputenv("QUILLMERE_UPDATE_POLICY_URL", "http://127.0.0.1:9/policy.json");
    }
};
// Registering from an initializer makes the environment known before main() runs the tests.
// GoogleTest owns the object from then on, so nothing here deletes it, and the variable exists
// just to force the call.
[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new UpdateTestEnvironment);

// These sentences are compared in full, so a change to the manager's wording has to be made here
// as well.
const QString notSigned = "The downloaded update isn't signed by Quillmere, so it wasn't "
                          "installed. Will try again on the next check.";
const QString serverError =
    "Update download failed (server error). Will try again on the next check.";

// Serves files by path with chosen statuses; anything else is 404.
class PackageServer
{
public:
    // The handler runs on the HTTP library's threads while a case changes the files from the
    // test's thread, hence the mutex around both maps.
    PackageServer()
    {
        http_.server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // A request counts on arrival, before the delay, so a case can see that it is on
                // its way while the answer is still held back. The inner scope gives up the lock
                // before the sleep; otherwise put() and hits() would block for the whole delay.
                std::lock_guard lock(mutex_);
                ++hits_[req.path];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            std::lock_guard lock(mutex_);
            // The lookup comes after the delay, so the answer reflects the files as they are when
            // it is sent, not when the request came in.
            const auto file = files_.find(req.path);
            if (file == files_.end()) {
                res.status = 404;
                return;
            }
            res.status = file->second.first;
            res.set_content(file->second.second, "application/octet-stream");
        });
        http_.start();
    }
    // Replaces whatever the path served before. With a status such as 500 the body is still sent,
    // so a case can serve a perfectly good package that fails by its status alone.
    void put(const std::string& path, const QByteArray& body, int status = 200)
    {
        std::lock_guard lock(mutex_);
        files_[path] = {status, body.toStdString()};
    }
    void remove(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        files_.erase(path);
    }
    // Counts requests whatever their answer, 404 included. A path that was not asked for gives 0,
    // but operator[] adds an entry for it, which is why reading takes the lock too. Counts are not
    // reset by put() or remove().
    int hits(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    QString url(const QString& path) const { return http_.url(path); }
    // Atomic because the handler reads it without holding the mutex.
    std::atomic<int> delayMs = 0;

private:
    test::LoopbackHttpServer http_;
    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> files_;
    std::map<std::string, int> hits_;
};

// Gives 64 lowercase hex digits, the form in which a digest is handed to downloadIfNeeded().
QString sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Hidden names are included so that a stray dot file would fail a comparison, and sorting lets
// cases compare with a fixed list. A missing folder gives the same empty list as an empty one;
// cases that care about the difference ask exists() instead.
QStringList stagingEntries()
{
    QStringList entries = QDir(PendingUpdateManager::stagingDir())
                              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.sort();
    return entries;
}

// The temporary folder is looked up again at each call, so a changed TMPDIR changes where this
// searches. The script deletes itself when it is done, so cases wait for an empty list to know
// that the installer has finished.
QStringList installerScripts()
{
    return QDir(QDir::tempPath()).entryList({"quillmere-apply-update-*.sh"}, QDir::Files);
}

// Builds managers around values a case can set. The clock and the development flag are read
// through the fixture each time the manager asks, so changing them affects a manager that already
// exists. The install folder, watch interval and disk functions are copied by makeManager() and
// have to be set before it is called.
class PendingUpdateManagerTest : public ::testing::Test
{
protected:
    // The settings are cleared before the key is stored, so the clearing cannot take the key with
    // it. No install time is left either, and noon on 10 June then means a default install time of
    // 22:00 that day: nothing is due unless a case moves the clock or stores a time.
    void SetUp() override
    {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillmere", "Quillmere").clear();
        Preferences::setString("com.quillmere.updatePublicKey", key.publicBase64());
        now = QDateTime(QDate(2026, 6, 10), QTime(12, 0), Qt::LocalTime);
        // The cases share a data folder; an installation one of them failed holds none back.
        QFile::remove(PendingUpdateManager::installFailureNotePath());
        installApp("Installed");
    }

    // The lambdas capture the fixture, so a manager must not outlive the test body that made it.
    // The installerStarted signal is where the application would quit; here it just adds to the
    // count, and the process lives on to watch the installer work.
    std::unique_ptr<PendingUpdateManager> makeManager()
    {
        PendingUpdateManager::Environment environment;
        environment.now = [this] { return now; };
        environment.isDevelopmentCopy = [this] { return developmentCopy; };
        environment.applicationDirectory = installedApp;
        environment.watchInterval = watchInterval;
        environment.freeSpace = freeSpace;
        environment.sameFileSystem = sameFileSystem;
        auto manager = std::make_unique<PendingUpdateManager>(environment);
        QObject::connect(manager.get(), &PendingUpdateManager::installerStarted,
                         [this] { ++quits; });
        return manager;
    }

    // Serves a package and its signature; returns the package's SHA-256.
    QString publish(const QString& version, const QByteArray& zip)
    {
        // The path has to agree with packageURL(), which builds the address for the same version.
        // The signature is made with the fixture's key, whose public half SetUp() stored, so the
        // package passes verification as long as that key stays configured.
        const std::string path = "/releases/Quillmere-" + version.toStdString() + ".zip";
        server.put(path, zip);
        server.put(path + ".sig", key.sign(zip));
        return sha256(zip);
    }
    // Builds the address without looking whether anything is published there; some cases use it
    // for a release that would answer 404.
    QString packageURL(const QString& version)
    {
        return server.url("/releases/Quillmere-" + version + ".zip");
    }

    // Downloads a release and waits for the outcome.
    State fetch(PendingUpdateManager& manager, const QString& version, const QString& sha)
    {
        // The state turns to downloading before this call returns, so the wait cannot end early on
        // the old state. A request the manager ignores leaves its state alone, and then the wait
        // ends at once with that state.
        manager.downloadIfNeeded(version, packageURL(version), sha);
        EXPECT_TRUE(test::waitUntil(
            [&] { return manager.state().kind != State::Kind::downloading; }, 20000));
        return manager.state();
    }

    // For cases that need a staged release as their starting point. When staging fails, the
    // expectation reports why and the caller gets an empty StagedUpdate, rather than a read from
    // an empty optional. A default AppSpec is version 2.0, which callers passing {} rely on.
    StagedUpdate stageRelease(PendingUpdateManager& manager, const AppSpec& spec)
    {
        const State state = fetch(manager, spec.version, publish(spec.version, packageOf(spec)));
        EXPECT_EQ(state.kind, State::Kind::staged) << state.failure.toStdString();
        return state.staged.value_or(StagedUpdate{});
    }

    // An installed version 1.0 at an awkward path.
    QString installApp(const QString& parentName)
    {
        const QString parent = test::testRoot() + "/" + parentName;
        AppSpec old;
        old.version = "1.0";
        // Also becomes the folder the next makeManager() hands over, so call this first; a manager
        // that already exists keeps its old folder.
        installedApp = makeApp(parent, old);
        // A file no release contains. It is still there after a refused installation and gone once
        // the whole folder has been replaced, which tells a swap from files copied over the old
        // ones.
        test::writeFile(installedApp + "/old-only.txt", "from 1.0");
        return installedApp;
    }

    // A release whose executable records that it ran.
    AppSpec releaseThatReports(const QString& marker)
    {
        // Written aside and renamed, so the marker appears with its line or not at all.
        AppSpec spec;
        // $0 is the path the program was started by, so the marker shows whether the copy at the
        // installed place was run or the one in the staging folder.
        spec.program = "#!/bin/sh\necho \"$0\" > \"" + marker.toUtf8() + ".part\" && mv \"" +
                       marker.toUtf8() + ".part\" \"" + marker.toUtf8() + "\"\n";
        return spec;
    }

    // The key pair is made anew with each fixture, and SigningKey() inside a case gives a
    // different one, which serves as the stranger's key.
    SigningKey key;
    PackageServer server;
    QDateTime now;
    bool developmentCopy = false;
    // How often a manager said its installer had started. It runs on across managers within a case
    // unless the case sets it back.
    int quits = 0;
    // A copy the manager may replace, in the test's folder (made by SetUp): nothing outside
    // the test's folder is ever replaced.
    QString installedApp;
    // A minute is long against the waits in these cases, so repeated schedule tests do not get in
    // the way. Cases about the watch shorten it to 20 or 40 ms.
    std::chrono::milliseconds watchInterval{std::chrono::minutes(1)};
    // The system's own answers unless a case stands in for a disk of its own.
    std::function<std::optional<qint64>(const QString&)> freeSpace;
    std::function<bool(const QString&, const QString&)> sameFileSystem;
};

// A program that records the path it ran from in `marker`, written aside and renamed so that
// the marker appears with its line or not at all.
QByteArray reporter(const QString& marker)
{
    // Returned as bytes because it is written over the executable of an already installed copy, to
    // show that the installer started the old version again.
    return "#!/bin/sh\necho \"$0\" > \"" + marker.toUtf8() + ".part\" && mv \"" + marker.toUtf8() +
           ".part\" \"" + marker.toUtf8() + "\"\n";
}

} // namespace

// Covers the check on its own, without a manager: one good signature, then the same call with a
// single input spoiled at a time.
TEST(UpdateVerification, ChecksEd25519SignaturesOverTheExactBytes)
{
    SigningKey key;
    const QByteArray package = "package bytes";
    const QByteArray signature = key.sign(package);
    EXPECT_TRUE(UpdateVerification::verifyPackageSignature(package, signature, key.publicBase64()));
    // Blanks and line ends around the signature do not matter, so a .sig file may end in a
    // newline.
    EXPECT_TRUE(UpdateVerification::verifyPackageSignature(package, "  " + signature + "\n\n",
                                                           key.publicBase64()));
    EXPECT_FALSE(
        UpdateVerification::verifyPackageSignature(package + "x", signature, key.publicBase64()));
    // A proper key that did not make this signature, and below it an empty one: with no key
    // configured the answer is a refusal, not a pass.
    EXPECT_FALSE(UpdateVerification::verifyPackageSignature(package, signature,
                                                            SigningKey().publicBase64()));
    EXPECT_FALSE(UpdateVerification::verifyPackageSignature(package, signature, ""));
    // Twelve base64 characters hold at most 9 bytes, while an Ed25519 signature has 64. The next
    // check cuts the signature at 40 characters and adds ones that base64 does not use.
    EXPECT_FALSE(
        UpdateVerification::verifyPackageSignature(package, "c2lnbmF0dXJl", key.publicBase64()));
    EXPECT_FALSE(UpdateVerification::verifyPackageSignature(package, signature.left(40) + "!!",
                                                            key.publicBase64()));
}

TEST_F(PendingUpdateManagerTest, StagesAVerifiedPackage)
{
    auto manager = makeManager();
    // The digest is given in capitals to show that the comparison does not depend on letter case.
    const QString sha = publish("2.0", packageOf({})).toUpper();
    manager->downloadIfNeeded("2.0", packageURL("2.0"), sha);
    // Checked without letting events run in between: the state changes within the call itself,
    // which fetch() relies on.
    EXPECT_EQ(manager->state().kind, State::Kind::downloading);
    ASSERT_TRUE(test::waitUntil([&] { return manager->state().kind != State::Kind::downloading; }));

    const QString stagedApp = PendingUpdateManager::stagingDir() + "/extracted-2.0/Quillmere";
    EXPECT_EQ(manager->state(), State::stagedUpdate({"2.0", QUrl::fromLocalFile(stagedApp)}))
        << manager->state().failure.toStdString();
    // The zip is gone once it has been unpacked; what stays is the unpacked folder, named after
    // the version.
    EXPECT_EQ(stagingEntries(), QStringList{"extracted-2.0"});
    EXPECT_TRUE(QFileInfo(stagedApp + "/bin/quillmere").isExecutable());

    // The staged version again: nothing is fetched.
    manager->downloadIfNeeded("2.0", packageURL("2.0"), sha);
    EXPECT_EQ(manager->state().kind, State::Kind::staged);
    EXPECT_EQ(server.hits("/releases/Quillmere-2.0.zip"), 1);

    // Another version replaces it; the older unpack folder stays until the next launch. The
    // signature is looked for at the package's path with ".sig", its query kept.
    AppSpec next;
    next.version = "2.1";
    // publish() runs as an argument, so the files are up before the request goes out. The server
    // files requests by path without the query, so the hit on "Quillmere-2.1.zip.sig" below shows
    // that ".sig" went before the question mark and not onto the end of the query.
    manager->downloadIfNeeded("2.1", packageURL("2.1") + "?channel=stable",
                              publish("2.1", packageOf(next)));
    ASSERT_TRUE(test::waitUntil([&] { return manager->state().kind != State::Kind::downloading; }));
    const State replaced = manager->state();
    EXPECT_EQ(replaced.kind, State::Kind::staged) << replaced.failure.toStdString();
    EXPECT_EQ(replaced.staged->version, "2.1");
    EXPECT_EQ(server.hits("/releases/Quillmere-2.1.zip.sig"), 1);
    EXPECT_EQ(stagingEntries(), (QStringList{"extracted-2.0", "extracted-2.1"}));

    // A relaunch starts idle with nothing staged.
    manager.reset();
    // What is staged is not remembered across a start: the new manager begins idle with the
    // staging folder gone, and the release has to be downloaded again.
    auto relaunched = makeManager();
    EXPECT_EQ(relaunched->state(), State::idle());
    EXPECT_FALSE(QDir(PendingUpdateManager::stagingDir()).exists());
}

// What is left in the staging folder shows how far a package got. A wrong digest or signature
// leaves nothing, a failed unpacking leaves the zip and its folder, a wrong identity or system
// version removes both, and a missing executable leaves the unpacked folder. In none of these
// cases is there a copy that could be run.
TEST_F(PendingUpdateManagerTest, RejectsBadPackagesWithTheirSentence)
{
    const QByteArray good = packageOf({});
    AppSpec longVersion, stranger, noExecutable, newerSystem, brokenInfo;
    // As a number 2.0.0 equals 2.0, but the package must carry the very version that was asked
    // for, so this one is refused.
    longVersion.version = "2.0.0";
    stranger.identifier = "com.example.other";
    noExecutable.executable = false;
    // Has to be higher than the version of the system the tests run on, or the package would be
    // accepted.
    newerSystem.minimumOS = "99";
    // Valid JSON, but the version is a number where a string is expected, and that is treated like
    // an unreadable file.
    brokenInfo.info = "{\"identifier\": \"com.quillmere.app\", \"version\": 2.0}";
    // The sentence passes on the exit status of the unzip tool, so this text depends on the tool
    // as well as on the manager. Half an archive and plain text end the same way.
    const QString unzipFailed = "Couldn't download the update: unzip exited with status 9";

    enum class Signature { good, missing, otherKey, garbage };
    const struct
    {
        const char* why;
        QByteArray package;
        Signature signature;
        bool wrongDigest;
        QString sentence;
        // The names expected in the staging folder once the state is failed.
        QStringList left;
    } cases[] = {
        {"digest differs",
         good,
         Signature::good,
         true,
         "The downloaded update didn't verify correctly. Will try again on the next check.",
         {}},
        {"no signature", good, Signature::missing, false, notSigned, {}},
        {"signed by someone else", good, Signature::otherKey, false, notSigned, {}},
        {"signature is not base64", good, Signature::garbage, false, notSigned, {}},
        {"truncated archive",
         good.left(good.size() / 2),
         Signature::good,
         false,
         unzipFailed,
         {"Quillmere-2.0.zip", "extracted-2.0"}},
        {"not a zip",
         "just text",
         Signature::good,
         false,
         unzipFailed,
         {"Quillmere-2.0.zip", "extracted-2.0"}},
        {"version 2.0.0 for 2.0", packageOf(longVersion), Signature::good, false, notSigned, {}},
        {"another app's identifier", packageOf(stranger), Signature::good, false, notSigned, {}},
        {"unreadable app-info.json", packageOf(brokenInfo), Signature::good, false, notSigned, {}},
        {"no executable",
         packageOf(noExecutable),
         Signature::good,
         false,
         "The downloaded update looked incomplete. Will try again on the next check.",
         {"extracted-2.0"}},
        {"needs a newer system",
         packageOf(newerSystem),
         Signature::good,
         false,
         "Quillmere 2.0 needs a newer version of " + OSVersion::systemName() +
             " than this computer has, so it wasn't installed. This version keeps working.",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh manager for each package also clears away what the one before left, so the list
        // of leftovers belongs to this case alone.
        auto manager = makeManager();
        const std::string path = "/releases/Quillmere-2.0.zip";
        server.put(path, c.package);
        switch (c.signature) {
        case Signature::good:
            server.put(path + ".sig", key.sign(c.package));
            break;
        case Signature::missing:
            // An earlier case served a valid signature for this same package under this path. Left
            // in place, it would make the package pass.
            server.remove(path + ".sig");
            break;
        case Signature::otherKey:
            server.put(path + ".sig", SigningKey().sign(c.package));
            break;
        case Signature::garbage:
            server.put(path + ".sig", "not a signature!");
            break;
        }
        // The wrong digest is a well-formed one of other bytes, so the refusal comes from the
        // comparison and not from its format.
        const QString sha = c.wrongDigest ? sha256("something else") : sha256(c.package);
        EXPECT_EQ(fetch(*manager, "2.0", sha), State::failed(c.sentence));
        EXPECT_EQ(stagingEntries(), c.left);
        EXPECT_FALSE(QFile::exists(PendingUpdateManager::stagingDir() +
                                   "/extracted-2.0/Quillmere/bin/quillmere"));
    }
}

TEST_F(PendingUpdateManagerTest, DownloadFailuresKeepNothing)
{
    const QByteArray package = packageOf({});
    const QString sha = publish("2.0", package);
    const struct
    {
        const char* why;
        // Runs after everything has been put in order and the manager exists, so each entry breaks
        // a single thing.
        std::function<void()> arrange;
        QString url;
        QString sentence; // a prefix when it ends in ": "
    } cases[] = {
        {"server error", [&] { server.put("/releases/Quillmere-2.0.zip", package, 500); },
         packageURL("2.0"), serverError},
        {"not found", [&] { server.remove("/releases/Quillmere-2.0.zip"); }, packageURL("2.0"),
         serverError},
        {"not an HTTP response", [] {}, "data:application/zip;base64,UEsFBgAAAAA=", serverError},
        {"nobody listening", [] {},
         QStringLiteral("http://127.0.0.1:%1/Quillmere-2.0.zip").arg(test::freePort()),
         "Couldn't download the update: "},
        {"signature server down", [&] { server.put("/releases/Quillmere-2.0.zip.sig", "", 503); },
         packageURL("2.0"), notSigned},
        {"no key configured", [&] { Preferences::setString("com.quillmere.updatePublicKey", ""); },
         packageURL("2.0"), notSigned},
        {"staging folder cannot be made",
         [&] {
             // A plain file takes the place of the data folder, so no folder can be made below it.
             // The loop removes the file at its end; for the other entries that removal does
             // nothing, since QFile::remove() does not delete folders.
             QDir(test::appDataRoot()).removeRecursively();
             test::writeFile(test::appDataRoot(), "a file where the data folder belongs");
         },
         packageURL("2.0"), "Couldn't download the update: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Earlier entries replaced or removed the files and emptied the key, so both are put back
        // before the next one is arranged.
        publish("2.0", package);
        Preferences::setString("com.quillmere.updatePublicKey", key.publicBase64());
        auto manager = makeManager();
        c.arrange();
        manager->downloadIfNeeded("2.0", c.url, sha);
        ASSERT_TRUE(
            test::waitUntil([&] { return manager->state().kind != State::Kind::downloading; }));
        const State state = manager->state();
        EXPECT_EQ(state.kind, State::Kind::failed);
        // The rest of such a sentence comes from the system or the network library and may vary,
        // so just the opening is compared, along with the fact that some reason follows it.
        if (c.sentence.endsWith(": ")) {
            EXPECT_TRUE(state.failure.startsWith(c.sentence) &&
                        state.failure.size() > c.sentence.size())
                << state.failure.toStdString();
        } else {
            EXPECT_EQ(state.failure, c.sentence);
        }
        EXPECT_EQ(stagingEntries(), QStringList{});
        QFile::remove(test::appDataRoot());
    }
}

TEST_F(PendingUpdateManagerTest, AWriteThatFailsMidwayIsReportedAndKeepsNothing)
{
    // Random bytes do not compress: the archive is well over the file size limit below.
    AppSpec big;
    // 256 KiB of program against the 64 KiB allowed per file below, so the write fails partway
    // through and not at its start.
    big.program = QByteArray(256 << 10, '\0');
    for (char& byte : big.program)
        byte = char(QRandomGenerator::global()->bounded(256));
    const QString sha = publish("2.0", packageOf(big));
    auto manager = makeManager();
    QDir().mkpath(PendingUpdateManager::stagingDir());

    // A full disk, as far as this process can tell: writes past 64 KiB fail with EFBIG.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write returns EFBIG
    // instead, and the manager can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = before;
    // Just the soft limit goes down. The hard limit is copied unchanged, because a process without
    // privileges could not raise that one again afterwards.
    capped.rlim_cur = 64 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
    manager->downloadIfNeeded("2.0", packageURL("2.0"), sha);
    // The outcome is kept and asserted after the limit and the handler are restored. An ASSERT
    // here would leave the test at once, with every later test in this process still unable to
    // write larger files.
    const bool ended =
        test::waitUntil([&] { return manager->state().kind != State::Kind::downloading; });
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);

    const State state = manager->state();
    EXPECT_EQ(state.kind, State::Kind::failed);
    EXPECT_EQ(state.failure,
              "Couldn't download the update: " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(stagingEntries(), QStringList{});
}

TEST_F(PendingUpdateManagerTest, IgnoresRequestsItNeedNotOrMustNotServe)
{
    auto manager = makeManager();
    const QString sha = publish("2.0", packageOf({}));
    // The version becomes part of a folder name, "extracted-" and the version, so anything that
    // could act as a path, start with a dot or hold blanks is refused before a request is made.
    // The first two entries have a good version and an unusable URL.
    const struct
    {
        const char* version;
        QString url;
    } refused[] = {
        {"2.0", ""},
        {"2.0", "http://[::1/broken"},
        {"../../../Documents", packageURL("2.0")},
        {"/../../../../Documents", packageURL("2.0")},
        {"2.0/../..", packageURL("2.0")},
        {".hidden", packageURL("2.0")},
        {"", packageURL("2.0")},
        {"2.0 beta", packageURL("2.0")},
        {"2.0\n", packageURL("2.0")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.version);
        manager->downloadIfNeeded(r.version, r.url, sha);
        EXPECT_EQ(manager->state(), State::idle());
    }
    // The existing manager sees the change, since it asks the fixture each time.
    developmentCopy = true;
    manager->downloadIfNeeded("2.0", packageURL("2.0"), sha);
    EXPECT_EQ(manager->state(), State::idle());
    developmentCopy = false;
    // A refused request does not even create the staging folder.
    EXPECT_FALSE(QDir(PendingUpdateManager::stagingDir()).exists());
    EXPECT_EQ(server.hits("/releases/Quillmere-2.0.zip"), 0);

    // While one download runs, another request does nothing, also for another version.
    manager->downloadIfNeeded("2.0", packageURL("2.0"), sha);
    // Nothing is published for 2.1. If the request were queued rather than dropped, the hit count
    // below would show it.
    manager->downloadIfNeeded("2.1", packageURL("2.1"), sha);
    ASSERT_TRUE(test::waitUntil([&] { return manager->state().kind != State::Kind::downloading; }));
    EXPECT_EQ(manager->state().staged->version, "2.0");
    EXPECT_EQ(server.hits("/releases/Quillmere-2.1.zip"), 0);

    // A failed state is replaced by the next request.
    EXPECT_EQ(fetch(*manager, "2.2", sha).kind, State::Kind::failed);
    AppSpec next;
    next.version = "2.2";
    EXPECT_EQ(fetch(*manager, "2.2", publish("2.2", packageOf(next))).kind, State::Kind::staged);
}

// Gone while the package or its signature is on its way, the manager takes its download along
// at once (a leak check sees a download left waiting) and nothing is staged later.
TEST_F(PendingUpdateManagerTest, AManagerGoneDuringADownloadEndsItQuietly)
{
    const QString sha = publish("2.0", packageOf({}));
    // The two rounds end the manager at different points: first while the package is awaited, then
    // with the package received and its signature awaited.
    for (const std::string path :
         {"/releases/Quillmere-2.0.zip", "/releases/Quillmere-2.0.zip.sig"}) {
        SCOPED_TRACE(path);
        // Counts carry over from the first round to the second, so the wait looks for one more
        // than before, not for a fixed number.
        const int before = server.hits(path);
        server.delayMs = 300;
        auto manager = makeManager();
        manager->downloadIfNeeded("2.0", packageURL("2.0"), sha);
        ASSERT_TRUE(test::waitUntil([&] { return server.hits(path) == before + 1; }));
        manager.reset();
        // Twice the server's delay, so an answer that still had a receiver would have arrived by
        // the time the folder is checked.
        test::waitUntil([] { return false; }, 600);
        server.delayMs = 0;
        EXPECT_FALSE(QFile::exists(PendingUpdateManager::stagingDir() + "/extracted-2.0"));
    }
}

TEST_F(PendingUpdateManagerTest, ReleaseScriptMakesAPackageTheAppAccepts)
{
    const QString keyPath = test::testRoot() + "/maker-key.pem";
    // The script signs with the fixture's own key. The manager therefore accepts the result with
    // the public key it already has, with no special setup.
    key.writePrivatePem(keyPath);
    const QString built = makeApp(test::testRoot() + "/release-build", {});
    const QString output = test::testRoot() + "/release-out";
    QProcess script;
    // The folder it packs holds version 2.0, the default. The package must say 2.3 at the end, so
    // this also checks that the script writes the requested version into it.
    script.start(QUILLMERE_SOURCE_DIR "/scripts/make-update-package",
                 {"--version", "2.3", "--key", keyPath, "--output", output, "--from", built});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QString printed = QString::fromUtf8(script.readAllStandardOutput());
    // The digest given to the manager is the one the script printed, so a printed value that did
    // not match the zip would fail the download.
    const auto match = QRegularExpression("sha256: ([0-9a-f]{64})").match(printed);
    ASSERT_TRUE(match.hasMatch()) << printed.toStdString();

    server.put("/releases/Quillmere-2.3.zip", test::readFile(output + "/Quillmere-2.3.zip"));
    server.put("/releases/Quillmere-2.3.zip.sig",
               test::readFile(output + "/Quillmere-2.3.zip.sig"));
    auto manager = makeManager();
    const State state = fetch(*manager, "2.3", match.captured(1));
    ASSERT_EQ(state.kind, State::Kind::staged) << state.failure.toStdString();
    const QString app = state.staged->stagedAppURL.toLocalFile();
    EXPECT_EQ(UpdateVerification::infoValue(app, "identifier"), "com.quillmere.app");
    EXPECT_EQ(UpdateVerification::infoValue(app, "version"), "2.3");
}

TEST(PendingUpdateSchedule, DefaultInstallTimeIsTenInTheEveningLocalTime)
{
    // Inputs are mostly local times and the expected results are in UTC, which pins down the
    // offset in force on the day of the result.
    const auto local = [](int y, int m, int d, int h, int min, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
    };
    const auto utc = [](int y, int m, int d, int h) {
        return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
    };
    // The day steps by the calendar, not by 24 hours. From 22:30 on 24 October the next time is
    // 22:00 on the 25th, after the clocks went back: 21:00 UTC. A day of 24 hours counted from ten
    // would give 20:00 UTC, or 21:00 on the clock. The last entry is 23:00 local on 31 December,
    // already past ten, so it gives 22:00 on 1 January.
    const struct
    {
        const char* why;
        QDateTime from;
        QDateTime expected;
    } cases[] = {
        {"a minute before", local(2026, 6, 10, 21, 59), utc(2026, 6, 10, 20)},
        {"exactly at ten", local(2026, 6, 10, 22, 0, 0), utc(2026, 6, 11, 20)},
        {"later that evening", local(2026, 6, 10, 23, 30), utc(2026, 6, 11, 20)},
        {"early morning", local(2026, 6, 10, 0, 5), utc(2026, 6, 10, 20)},
        {"into summer time", local(2026, 3, 28, 23, 0), utc(2026, 3, 29, 20)},
        {"into winter time", local(2026, 10, 24, 22, 30), utc(2026, 10, 25, 21)},
        {"from a UTC moment", utc(2026, 12, 31, 22), utc(2027, 1, 1, 21)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QDateTime result = PendingUpdateManager::defaultInstallTime(c.from);
        EXPECT_EQ(result.toUTC(), c.expected) << result.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(result.toLocalTime().time(), QTime(22, 0));
    }
}

TEST_F(PendingUpdateManagerTest, InstallTimeIsStoredAndReadBack)
{
    auto manager = makeManager();
    // With nothing stored, the time is worked out from the manager's clock.
    EXPECT_EQ(manager->scheduledInstallTime(), PendingUpdateManager::defaultInstallTime(now));
    // A time that has passed is stored and returned as it is, not moved to the next evening. That
    // is what makes an update due at once after the computer was off.
    const QDateTime past = now.addDays(-3);
    manager->setScheduledInstallTime(past);
    EXPECT_EQ(Preferences::doubleValue("com.quillmere.scheduledInstallTime"),
              Json::fromDateTime(past));
    // A second manager reads it back, so the value lives in the preferences and not just in the
    // first manager.
    EXPECT_EQ(makeManager()->scheduledInstallTime(), past);
}

TEST_F(PendingUpdateManagerTest, InstallsOverTheOldVersionAndRunsTheNewOne)
{
    // Blanks, quotes and a dollar sign in the folder name: a script that did not quote the path
    // properly would split it or expand $HOME and miss the folder.
    const QString app = installApp("Apps \"odd\" $HOME");
    const QString marker = test::testRoot() + "/ran-new-version";
    QString script;
    QByteArray scriptText;
    mode_t mode = 0;
    // Set up by hand instead of through makeManager(), because the development question must go to
    // the running application and the signal needs a handler of its own.
    PendingUpdateManager::Environment environment;
    environment.now = [this] { return now; };
    environment.isDevelopmentCopy = nullptr; // the running copy's own answer
    environment.applicationDirectory = app;
    PendingUpdateManager installing(environment);
    // The script is read the moment the app is asked to quit; it waits a second before acting.
    QObject::connect(&installing, &PendingUpdateManager::installerStarted, [&] {
        ++quits;
        // An ASSERT here leaves just this handler, and the test body goes on. The count is raised
        // before it, so the check on quits does not depend on the script having been read.
        ASSERT_EQ(installerScripts().size(), 1);
        script = QDir::tempPath() + "/" + installerScripts().first();
        scriptText = test::readFile(script);
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &info), 0);
        // Keeps the permission bits and drops the file type, so the value can be compared with
        // 0755.
        mode = info.st_mode & 07777;
    });

    // Wired as the main window does: every published policy with a package goes to the manager.
    QCoreApplication::setApplicationVersion("1.0");
    const QString sha = publish("2.0", packageOf(releaseThatReports(marker)));
    // The running version is set to 1.0, so a latest version of 2.0 gives a status other than up
    // to date, and the handler below passes the package on.
    server.put("/policy.json", QStringLiteral(R"({"latest_version": "2.0",
        "min_supported_version": "1.0", "download_url": "%1", "sha256": "%2"})")
                                   .arg(packageURL("2.0"), sha)
                                   .toUtf8());
    UpdateChecker::Environment checking;
    checking.policyURL = QUrl(server.url("/policy.json"));
    UpdateChecker checker(checking);
    QObject::connect(&checker, &UpdateChecker::latestPolicyChanged, [&] {
        const auto policy = checker.latestPolicy();
        // URL and digest are optional in a policy. Both are needed for a download, so a policy
        // lacking either one leads to none.
        if (checker.status().kind != UpdateChecker::Status::Kind::upToDate && policy &&
            policy->downloadURL && policy->sha256)
            installing.downloadIfNeeded(policy->latestVersion, *policy->downloadURL,
                                        *policy->sha256);
    });
    checker.startChecking();
    ASSERT_TRUE(test::waitUntil([&] { return installing.state().kind == State::Kind::staged; }))
        << installing.state().failure.toStdString();
    const QString stagedPath = installing.state().staged->stagedAppURL.toLocalFile();
    // Forced, since the clock stands at noon and the default install time is ten in the evening.
    // The signal comes during the call, so the count can be checked right after it.
    installing.checkIfTimeToApply(true);
    ASSERT_EQ(quits, 1);

    // The name ends in a UUID in capitals, so two scripts do not meet under one name.
    EXPECT_TRUE(
        QRegularExpression("/quillmere-apply-update-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}"
                           "\\.sh$")
            .match(script)
            .hasMatch())
        << script.toStdString();
    EXPECT_TRUE(scriptText.startsWith("#!/bin/bash\n"));
    EXPECT_EQ(mode, mode_t(0755));

    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(marker); }, 15000));
    // The new version was started from the installed path, which also shows that the awkward name
    // came through the script intact.
    EXPECT_EQ(test::readFile(marker).trimmed(), (app + "/bin/quillmere").toUtf8());
    EXPECT_EQ(UpdateVerification::infoValue(app, "version"), "2.0");
    // The old folder was replaced as a whole, not merged with the new files, and the staged copy
    // was used up by the move.
    EXPECT_FALSE(QFile::exists(app + "/old-only.txt"));
    EXPECT_FALSE(QFile::exists(stagedPath));
    // The script removes itself after starting the app, so the marker may appear a little earlier
    // than the script goes.
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(script); }, 5000));
    // The old copy went once the new one was in place; nothing else was left beside it.
    EXPECT_EQ(QDir(QFileInfo(app).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Quillmere"});
    EXPECT_FALSE(QFile::exists(PendingUpdateManager::installFailureNotePath()));
}

// An update the installer cannot put in place (here the move of the new copy beside the installed
// one fails halfway, as on a full disk, every time) leaves the installed version running. However
// often the app starts, with an install time long past, the schedule does not try that version
// again: it waits, with the reason, for the user to ask. Another version starts afresh.
TEST_F(PendingUpdateManagerTest, AnInstallationThatFailsIsNotRetriedByTheSchedule)
{
    QCoreApplication::setApplicationVersion("1.0");
    const QString ranInstalled = test::testRoot() + "/ran-installed";
    // The old copy reports too, so the case can tell that the installer started it again after
    // giving up.
    test::writeFile(installedApp + "/bin/quillmere", reporter(ranInstalled));
    const QString diskFull = test::testRoot() + "/disk-full";
    test::writeFile(diskFull, "");
    const QString tools = test::testRoot() + "/tools";
    const QString realMove = QStandardPaths::findExecutable("mv");
    ASSERT_FALSE(realMove.isEmpty());
    // Takes the last two arguments as source and destination. A move out of the staging folder
    // leaves half a copy at the destination and exits with 1; other moves go to the real mv. That
    // one is called by its full path, since a search of PATH would find this script again.
    test::writeFile(tools + "/mv", "#!/bin/bash\nsrc=${@: -2:1}\ndst=${@: -1}\nif [ -e \"" +
                                       diskFull.toUtf8() +
                                       "\" ] && [[ $src == */pending-update/extracted-* ]]; then\n"
                                       "    mkdir -p \"$dst/lib\"; exit 1\nfi\nexec \"" +
                                       realMove.toUtf8() + "\" \"$@\"\n");
    QFile::setPermissions(tools + "/mv",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools) + ":" + path);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    Preferences::setDouble("com.quillmere.scheduledInstallTime",
                           Json::fromDateTime(now.addDays(-3)));
    // Within the 300 ms pause below the watch tests the schedule some fifteen times, so an update
    // that was retried would raise the count.
    watchInterval = std::chrono::milliseconds(20);
    const QString sha = publish("2.0", packageOf({}));
    const QString reason = "The update to Quillmere 2.0 couldn't be installed, so Quillmere 1.0 "
                           "is still running. The installer couldn't put the new copy beside the "
                           "installed one; the disk may be full.";
    const QString note = PendingUpdateManager::installFailureNotePath();

    std::unique_ptr<PendingUpdateManager> manager;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        manager.reset();
        manager = makeManager();
        // The watch starts before anything is staged, so with the time three days past, the
        // schedule acts as soon as the download is in place.
        manager->startWatchingSchedule([] { return false; });
        manager->checkIfTimeToApply(false);
        const State state = fetch(*manager, "2.0", sha);
        test::waitUntil([] { return false; }, 300); // the watch tests many times
        // Stays at 1 through the three rounds: the first start runs the installer, the later ones
        // find its note and hold back.
        EXPECT_EQ(quits, 1);
        if (start == 1) {
            // The installer gives up and starts the installed copy again.
            ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(ranInstalled); }, 15000));
            ASSERT_TRUE(test::waitUntil([&] { return installerScripts().isEmpty(); }, 5000));
            EXPECT_EQ(UpdateVerification::infoValue(installedApp, "version"), "1.0");
            // The note has the version on its first line and the step that failed on its second.
            // Later starts read it to decide whether to hold that version back and what to tell
            // the user.
            EXPECT_EQ(test::readFile(note), "2.0\nmove\n");
            continue;
        }
        EXPECT_EQ(state.kind, State::Kind::failed);
        EXPECT_EQ(state.failure, reason);
        EXPECT_EQ(manager->installFailure(), (PendingUpdateManager::InstallFailure{"2.0", reason}));
        EXPECT_TRUE(manager->canRetryInstallation());
        // The next daily check fetches nothing: the copy waits for the user.
        manager->downloadIfNeeded("2.0", packageURL("2.0"), sha);
        // Equal to the state before the request: still failed, with the same sentence and the same
        // copy ready for the user's retry.
        EXPECT_EQ(manager->state(), state);
    }
    // A start clears the staging folder, so each one downloads the release again, held back or
    // not.
    EXPECT_EQ(server.hits("/releases/Quillmere-2.0.zip"), 3); // one a start, none a watch

    // The user asks for it: it is tried, and fails the same way.
    QFile::remove(ranInstalled);
    // The user's request goes past the note that stops the schedule. The count is 2 right after
    // the call, so the installer starts within it.
    manager->retryInstallation();
    EXPECT_EQ(quits, 2);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(ranInstalled); }, 15000));
    ASSERT_TRUE(test::waitUntil([&] { return installerScripts().isEmpty(); }, 5000));

    // A newer version starts afresh, and the schedule installs it.
    QFile::remove(diskFull);
    const QString ranNew = test::testRoot() + "/ran-new";
    AppSpec next = releaseThatReports(ranNew);
    next.version = "2.1";
    manager.reset();
    manager = makeManager();
    // The failure of 2.0 is still known after this start. Staging 2.1 is what clears it and
    // deletes the note.
    EXPECT_TRUE(manager->installFailure());
    manager->startWatchingSchedule([] { return false; });
    EXPECT_EQ(fetch(*manager, "2.1", publish("2.1", packageOf(next))).kind, State::Kind::staged);
    EXPECT_EQ(manager->installFailure(), std::nullopt);
    EXPECT_FALSE(QFile::exists(note));
    // The stored time is still three days past, so the watch installs without being asked.
    ASSERT_TRUE(test::waitUntil([&] { return quits == 3; }));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(ranNew); }, 15000));
    EXPECT_EQ(UpdateVerification::infoValue(installedApp, "version"), "2.1");
}

TEST_F(PendingUpdateManagerTest, ReadsTheInstallersNote)
{
    QCoreApplication::setApplicationVersion("1.0");
    const QString failed = "The update to Quillmere 2.0 couldn't be installed, so Quillmere 1.0 "
                           "is still running.";
    // The note's text is not copied blindly into what the user reads. An unknown step is left out
    // of the sentence, and a first line that is not a plain version counts as none. Versions
    // compare by number with the running 1.0: 1.0.0 is equal and 0.9 is lower, so both notes go,
    // while 1.0.1 is higher and stays.
    const struct
    {
        const char* why;
        QByteArray note;
        std::optional<PendingUpdateManager::InstallFailure> failure;
        // Whether the note file remains after a manager has read it. A note that stays keeps
        // holding its version back at later starts.
        bool kept;
    } cases[] = {
        {"a step", "2.0\nswap\n",
         PendingUpdateManager::InstallFailure{
             "2.0", failed + " The installer couldn't swap the new copy in for the installed one."},
         true},
        {"no step, as an older installer wrote it", "2.0\n",
         PendingUpdateManager::InstallFailure{"2.0", failed}, true},
        {"a step this version does not know", "2.0\n<b>rm -rf ~</b>\n",
         PendingUpdateManager::InstallFailure{"2.0", failed}, true},
        // Told once: with no version it can hold nothing back.
        {"no version", "2.0 $(reboot)\nmove\n",
         PendingUpdateManager::InstallFailure{
             "", "The update couldn't be installed, so Quillmere 1.0 is still running. The "
                 "installer couldn't put the new copy beside the installed one; the disk may "
                 "be full."},
         false},
        {"the version that runs now", "1.0\nmove\n", std::nullopt, false},
        // Installed by hand since, or put back: no longer an update to hold back or tell of.
        {"the version that runs now, spelled out", "1.0.0\nmove\n", std::nullopt, false},
        {"an older version", "0.9\nmove\n", std::nullopt, false},
        {"a newer patch", "1.0.1\nmove\n",
         PendingUpdateManager::InstallFailure{
             "1.0.1", "The update to Quillmere 1.0.1 couldn't be installed, so Quillmere 1.0 is "
                      "still running. The installer couldn't put the new copy beside the "
                      "installed one; the disk may be full."},
         true},
    };
    const QString note = PendingUpdateManager::installFailureNotePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        test::writeFile(note, c.note);
        // Reading happens when a manager is made, so one that is dropped straight away is enough.
        // The file is looked at after that.
        EXPECT_EQ(makeManager()->installFailure(), c.failure);
        EXPECT_EQ(QFile::exists(note), c.kept);
    }
}

// Where the app's file system has no room for the new copy beside the installed one, the app
// does not quit to install: every try would fail. The user can ask again once there is room.
TEST_F(PendingUpdateManagerTest, NoRoomBesideTheInstalledCopyKeepsTheAppRunning)
{
    QCoreApplication::setApplicationVersion("1.0");
    qint64 free = 0;
    // Captures the variable itself, so a manager that already exists sees the room grow later in
    // the case.
    freeSpace = [&](const QString&) { return std::optional<qint64>(free); };
    // Moving to another file system means copying, which needs room for the whole new copy. On the
    // same one a rename needs next to none, so there 1'000 bytes are enough.
    const struct
    {
        const char* why;
        bool sameFileSystem;
        qint64 free;
        bool installs;
    } cases[] = {
        {"another disk with too little room", false, 1'000'000, false},
        {"another disk with room", false, 1'000'000'000, true},
        {"the same disk, where the copy arrives by a rename", true, 1'000, true},
    };
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each round gets a folder of its own, and its note is removed first, so a failure of 2.0
        // in one round does not hold it back in the next.
        const QString app = installApp(QString("Apps %1").arg(++count));
        QFile::remove(PendingUpdateManager::installFailureNotePath());
        free = c.free;
        sameFileSystem = [&c](const QString&, const QString&) { return c.sameFileSystem; };
        quits = 0;
        auto manager = makeManager();
        const StagedUpdate staged = stageRelease(*manager, {});
        manager->checkIfTimeToApply(true);
        EXPECT_EQ(quits, c.installs ? 1 : 0);
        if (!c.installs) {
            const State state = manager->state();
            // The failure text is taken from the state itself, so this checks the kind and that
            // the staged copy is kept for a retry. The wording is checked by the pattern below.
            EXPECT_EQ(state, State::failed(state.failure, staged));
            const QRegularExpression sentence(
                "^The update to Quillmere 2\\.0 couldn't be installed, so Quillmere 1\\.0 is "
                "still running\\. Installing it needs (\\d+\\.\\d) MB free in \"" +
                QRegularExpression::escape(QFileInfo(app).path()) +
                "\", which has 1\\.0 MB free\\. Free some space there, then choose Install "
                "now\\.$");
            const auto match = sentence.match(state.failure);
            ASSERT_TRUE(match.hasMatch()) << state.failure.toStdString();
            // The copy itself and a margin.
            EXPECT_GT(match.captured(1).toDouble(), 16.0);
            EXPECT_EQ(manager->installFailure(),
                      (PendingUpdateManager::InstallFailure{"2.0", state.failure}));
            // No installer ran here. The manager wrote the note itself, with a step of its own, so
            // the reason outlasts a restart like any other failure.
            EXPECT_EQ(test::readFile(PendingUpdateManager::installFailureNotePath()),
                      "2.0\nroom\n");
            EXPECT_TRUE(installerScripts().isEmpty());
            // Once there is room, the user's request installs it, though not during a call.
            free = 1'000'000'000;
            bool capturing = true;
            // Gives the manager its way to ask whether a call is running. The user's request
            // respects the answer as well: the first retry does nothing, the second one installs.
            manager->startWatchingSchedule([&] { return capturing; });
            manager->retryInstallation();
            EXPECT_EQ(quits, 0);
            capturing = false;
            manager->retryInstallation();
            EXPECT_EQ(quits, 1);
        }
        // The installer works on after the signal, so the round ends when its script has gone and
        // the new version is in place.
        ASSERT_TRUE(test::waitUntil([&] { return installerScripts().isEmpty(); }, 15000));
        EXPECT_TRUE(test::waitUntil(
            [&] { return UpdateVerification::infoValue(app, "version") == "2.0"; }, 5000));
    }
}

// An installer stopped midway (the computer went off) leaves its copies beside the application
// folder; a start removes them once the folder is whole, and nothing else.
TEST_F(PendingUpdateManagerTest, AStartRemovesTheLeftoversOfAnInterruptedInstaller)
{
    const QString parent = QFileInfo(installedApp).path();
    const QString outside = test::testRoot() + "/outside/kept.txt";
    // The leftovers get links to this folder. Deleting them must remove the links and not follow
    // them to this file.
    test::writeFile(outside, "not the installer's");
    const QString id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const QStringList leftovers{"Quillmere.incoming-" + id, "Quillmere.previous-" + id};
    const QString linkLeftover = "Quillmere.previous-6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
    // Near misses that have to stay: an identifier that is too short, one in lower case, another
    // application's name, and a name that goes on after the identifier.
    const QStringList others{"Quillmere.previous-1234", "Quillmere.previous-" + id.toLower(),
                             "Other.incoming-" + id, "Quillmere.incoming-" + id + ".txt"};
    for (const QString& name : leftovers + others) {
        test::writeFile(parent + "/" + name + "/lib/resources.dat", "a copy");
        QFile::link(QFileInfo(outside).path(), parent + "/" + name + "/lib/outside");
    }
    // Here the leftover is itself a link to the outside folder. It counts as a leftover by its
    // name, and removing it must leave the folder behind it alone.
    QFile::link(QFileInfo(outside).path(), parent + "/" + linkLeftover);
    const auto beside = [&] {
        // Hidden and System widen the listing, so a name an ordinary listing would leave out
        // cannot escape the comparison.
        QStringList names = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                   QDir::Hidden | QDir::System);
        names.sort();
        return names;
    };
    const QStringList before = beside();

    // Not whole yet (its app-info.json is missing): the leftovers may be all there is.
    const QByteArray info = test::readFile(installedApp + "/app-info.json");
    QFile::remove(installedApp + "/app-info.json");
    // The cleaning happens while a manager is made, so the object itself is not kept.
    makeManager();
    EXPECT_EQ(beside(), before);

    test::writeFile(installedApp + "/app-info.json", info);
    makeManager();
    QStringList expected = others;
    expected << "Quillmere";
    expected.sort();
    EXPECT_EQ(beside(), expected);
    EXPECT_EQ(test::readFile(outside), "not the installer's");
    EXPECT_EQ(test::readFile(installedApp + "/old-only.txt"), "from 1.0");
}

TEST_F(PendingUpdateManagerTest, NeverInstallsDuringACallOrBeforeItsTime)
{
    installApp("Apps");
    const QString marker = test::testRoot() + "/ran-after-call";
    watchInterval = std::chrono::milliseconds(40);
    auto manager = makeManager();
    // Due at 13:00, with the clock at 12:00.
    manager->setScheduledInstallTime(now.addSecs(3600));

    // Nothing staged: even a forced install does nothing.
    manager->checkIfTimeToApply(true);
    EXPECT_EQ(manager->state(), State::idle());

    stageRelease(*manager, releaseThatReports(marker));
    bool capturing = true;
    manager->startWatchingSchedule([&] { return capturing; });
    // Force skips the wait for the scheduled time but not the other conditions: a development copy
    // and a running call each still stop the installation.
    developmentCopy = true;
    manager->checkIfTimeToApply(true);
    developmentCopy = false;
    manager->checkIfTimeToApply(true); // "Install now" during a call
    capturing = false;
    manager->checkIfTimeToApply(false); // not yet due
    // About five watch intervals, so the silence covers the watch as well as the direct calls
    // above.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(quits, 0);

    // Due while a call runs: the watch installs at its first test after the call.
    capturing = true;
    // The clock goes to 14:00, an hour past the time set. The manager reads it through the
    // fixture, so the next test of the schedule finds the update due.
    now = now.addSecs(7200);
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(quits, 0);
    // Waiting for the call to end is not a failure: the update stays staged and needs no new
    // download.
    EXPECT_EQ(manager->state().kind, State::Kind::staged);
    capturing = false;
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(marker); }, 15000));
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(quits, 1); // one installer, however often the watch ticks afterwards
}

TEST_F(PendingUpdateManagerTest, PastStoredTimeInstallsAtTheFirstWatch)
{
    installApp("Apps");
    const QString marker = test::testRoot() + "/ran-at-first-watch";
    // Written straight into the preferences, as an earlier run of the app would have left it.
    Preferences::setDouble("com.quillmere.scheduledInstallTime",
                           Json::fromDateTime(now.addDays(-10)));
    // With an hour between tests, this passes only if the watch also tests when it starts, and not
    // first after one interval.
    watchInterval = std::chrono::hours(1);
    auto manager = makeManager();
    EXPECT_EQ(manager->scheduledInstallTime(), now.addDays(-10));
    stageRelease(*manager, releaseThatReports(marker));
    // An empty function is allowed and means that no call holds the installation back.
    manager->startWatchingSchedule({});
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(marker); }, 15000));
}

TEST_F(PendingUpdateManagerTest, RefusesToInstallWhereItMustNot)
{
    const QString readOnlyTemp = test::testRoot() + "/not-a-folder";
    // A file where the temporary folder should be, so the installer script cannot be written.
    test::writeFile(readOnlyTemp, "TMPDIR points at a file");
    const QString realTemp = qEnvironmentVariable("TMPDIR");
    const QString prepare = "Couldn't prepare the update installer: ";
    const struct
    {
        const char* why;
        std::function<void(const QString& app, const QString& staged)> arrange;
        QString sentence; // a prefix when it ends in ": "
    } cases[] = {
        {"staged copy deleted by hand",
         [](const QString&, const QString& staged) { QDir(staged).removeRecursively(); },
         prepare + "the downloaded update is no longer there."},
        {"no app-info.json",
         [](const QString& app, const QString&) { QFile::remove(app + "/app-info.json"); },
         prepare},
        {"another identifier",
         [](const QString& app, const QString&) {
             test::writeFile(app + "/app-info.json",
                             R"({"identifier":"org.other","version":"1.0"})");
         },
         prepare},
        {"no executable",
         [](const QString& app, const QString&) { QFile::remove(app + "/bin/quillmere"); },
         prepare},
        {"temporary folder unwritable",
         [&](const QString&, const QString&) { qputenv("TMPDIR", readOnlyTemp.toUtf8()); },
         prepare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString app = installApp("Apps");
        auto manager = makeManager();
        const StagedUpdate staged = stageRelease(*manager, {});
        // The damage comes after staging. Done earlier, most of these changes would keep the
        // manager from downloading at all, as the next case shows.
        c.arrange(app, staged.stagedAppURL.toLocalFile());
        manager->checkIfTimeToApply(true);
        // Put back before the checks, because installerScripts() looks in the temporary folder
        // that TMPDIR names.
        qputenv("TMPDIR", realTemp.toUtf8());
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(manager->state().kind, State::Kind::failed);
        EXPECT_TRUE(manager->state().failure.startsWith(c.sentence));
        if (!c.sentence.endsWith(": ")) {
            EXPECT_EQ(manager->state().failure, c.sentence);
        }
        EXPECT_TRUE(installerScripts().isEmpty());
        // The installed copy still has its old file, so a refusal leaves it as it was.
        EXPECT_EQ(test::readFile(app + "/old-only.txt"), "from 1.0");
        // A failed installation is not retried until a new download is staged.
        manager->checkIfTimeToApply(true);
        EXPECT_EQ(quits, 0);
    }
}

// A copy that could never be replaced fetches nothing: no download, nothing staged, nothing to
// install, so the user sees only that the release exists.
TEST_F(PendingUpdateManagerTest, ACopyThatCannotBeReplacedDownloadsNothing)
{
    // A copy installed by a package manager: a prefix like /usr, made in the test's own folder.
    QString prefix = test::testRoot() + "/system/usr";
    // Laid out like a system prefix: the program in bin, its data in share, and no app-info.json
    // to mark a folder that belongs to the app alone.
    test::writeFile(prefix + "/bin/quillmere", "#!/bin/sh\n");
    test::writeFile(prefix + "/share/quillmere/resources.dat", "shared");
    const struct
    {
        const char* why;
        std::function<QString()> arrange; // the application folder
    } cases[] = {
        {"under a prefix like /usr", [&] { return prefix; }},
        {"no app-info.json",
         [this] {
             const QString app = installApp("Bare");
             QFile::remove(app + "/app-info.json");
             return app;
         }},
        {"another identifier",
         [this] {
             const QString app = installApp("Other");
             test::writeFile(app + "/app-info.json",
                             R"({"identifier":"org.other","version":"1.0"})");
             return app;
         }},
        {"no folder at all", [] { return test::testRoot() + "/no-app-installed"; }},
    };
    const QString sha = publish("2.0", packageOf({}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Set before makeManager(), which copies the folder into the manager's environment.
        installedApp = c.arrange();
        auto manager = makeManager();
        EXPECT_FALSE(manager->canReplaceApplication());
        manager->downloadIfNeeded("2.0", packageURL("2.0"), sha);
        EXPECT_EQ(manager->state(), State::idle());
        // Leaves time for a request to reach the server, so the zero hits below do not just mean
        // that it was too early to look.
        test::waitUntil([] { return false; }, 100);
        EXPECT_EQ(server.hits("/releases/Quillmere-2.0.zip"), 0);
        EXPECT_FALSE(QDir(PendingUpdateManager::stagingDir()).exists());
        // Even a forced installation leaves the state idle rather than failed, as nothing was
        // staged.
        manager->checkIfTimeToApply(true);
        EXPECT_EQ(manager->state(), State::idle());
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(installerScripts().isEmpty());
    }
    EXPECT_TRUE(QFile::exists(prefix + "/share/quillmere/resources.dat"));

    // The same release downloads once the copy is one that can be replaced.
    installApp("Apps");
    auto manager = makeManager();
    EXPECT_TRUE(manager->canReplaceApplication());
    // The same package and digest that were ignored above, so what made the difference is the
    // installed copy.
    EXPECT_EQ(fetch(*manager, "2.0", sha).kind, State::Kind::staged);
}
