#include "platform/SingleInstance.h"

#include "support/Files.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

QString dataFolder(const QString& name)
{
    const QString folder = test::testRoot() + QStringLiteral("/data-") + name;
    QDir().mkpath(folder);
    return folder;
}

// Asks from another thread, as a second process would, while this thread answers: the data
// folder the holder named, if it answered.
std::optional<QString> activate(const QString& folder, std::chrono::milliseconds timeout = 10s)
{
    QFuture<std::optional<QString>> asked = QtConcurrent::run(
        [folder, timeout] { return SingleInstance::activateRunning(folder, timeout); });
    test::waitUntil([&] { return asked.isFinished(); }, 30000);
    return asked.isFinished() ? asked.result() : std::nullopt;
}

// A start from another thread over `folder`, while this thread answers for the holder.
SingleInstance::Start startFrom(const QString& folder)
{
    QFuture<SingleInstance::Start> started =
        QtConcurrent::run([folder] { return SingleInstance::claimOrActivate(folder, 10s); });
    test::waitUntil([&] { return started.isFinished(); }, 30000);
    return started.isFinished() ? started.takeResult() : SingleInstance::Start{};
}

// While it lives, this process starts as from another environment: no XDG_RUNTIME_DIR, another
// temporary folder and, with `otherPlace`, another place of the user's own altogether (as where
// one environment has a /run/user folder and the other falls back to its temporary folder).
class OtherEnvironment
{
public:
    explicit OtherEnvironment(bool otherPlace)
    {
        const QString other = test::testRoot() + QStringLiteral("/elsewhere");
        QDir().mkpath(other + QStringLiteral("/tmp"));
        QDir().mkpath(other + QStringLiteral("/runtime"));
        QFile::setPermissions(other + QStringLiteral("/runtime"), QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(other + QStringLiteral("/tmp")));
        if (otherPlace)
            qputenv("QUILLMERE_RUNTIME_DIR", QFile::encodeName(other + QStringLiteral("/runtime")));
    }
    ~OtherEnvironment()
    {
        for (const auto& [name, value] : saved_)
            qputenv(name, value);
    }
    OtherEnvironment(const OtherEnvironment&) = delete;
    OtherEnvironment& operator=(const OtherEnvironment&) = delete;

private:
    const std::pair<const char*, QByteArray> saved_[3] = {
        {"XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR")},
        {"TMPDIR", qgetenv("TMPDIR")},
        {"QUILLMERE_RUNTIME_DIR", qgetenv("QUILLMERE_RUNTIME_DIR")},
    };
};

} // namespace

TEST(SingleInstance, OneHolderPerUserAnswersTheOthersUntilItGoes)
{
    const QString folder = dataFolder(QStringLiteral("one"));
    auto holder = SingleInstance::claim(folder);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->holdsLock());
    EXPECT_FALSE(SingleInstance::claim(folder));

    // A program the holder starts inherits no share of the lock.
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());

    QSignalSpy asked(holder.get(), &SingleInstance::activationRequested);
    qputenv("XDG_ACTIVATION_TOKEN", "kwin-1234_abc");
    EXPECT_EQ(activate(folder), folder);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("kwin-1234_abc"));

    // A start over another data folder meets the same holder, and learns where its data is.
    const QString other = dataFolder(QStringLiteral("other"));
    EXPECT_FALSE(SingleInstance::claim(other));
    const SingleInstance::Start start = startFrom(other);
    EXPECT_FALSE(start.holder);
    EXPECT_TRUE(start.answered);
    EXPECT_EQ(start.runningDataFolder, folder);
    EXPECT_EQ(asked.size(), 2);

    holder.reset();
    auto next = SingleInstance::claim(other);
    EXPECT_TRUE(next);
    EXPECT_EQ(activate(folder), other);
    child.kill();
    child.waitForFinished();
}

TEST(SingleInstance, AStartOverAFolderInUseEndsWhateverItsEnvironment)
{
    // A path too long for a local socket of its own.
    const QString longFolder =
        dataFolder(QStringLiteral("long-") + QString(120, u'x')) + QStringLiteral("/Quillmere");
    QDir().mkpath(longFolder);
    ASSERT_GT(QFile::encodeName(SingleInstance::serverName(longFolder)).size(), 108);

    const struct
    {
        const char* why;
        QString folder;
        bool otherPlace;
    } cases[] = {
        {"the same place of the user's", dataFolder(QStringLiteral("shared")), false},
        {"another place of the user's", dataFolder(QStringLiteral("shared-2")), true},
        {"another place and a long folder", longFolder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto holder = SingleInstance::claim(c.folder);
        ASSERT_TRUE(holder);
        EXPECT_TRUE(holder->holdsLock());
        QSignalSpy asked(holder.get(), &SingleInstance::activationRequested);

        SingleInstance::Start start;
        {
            const OtherEnvironment elsewhere(c.otherPlace);
            start = startFrom(c.folder);
        }
        EXPECT_FALSE(start.holder);
        EXPECT_TRUE(start.answered);
        EXPECT_EQ(start.runningDataFolder, c.folder);
        EXPECT_EQ(asked.size(), 1);
    }
}

TEST(SingleInstance, AStartFindsTheCopyOverItsFolderWhateverTheFolderLength)
{
    // Data folders around the longest name a local socket can take. The start comes from another
    // place of the user's, so only the socket beside the data folder can lead it to the copy.
    const QString base = test::testRoot() + QStringLiteral("/len");
    ASSERT_LE(QFile::encodeName(base).size(), 80) << "the test folder is too deep for this test";
    for (qsizetype length = 85; length <= 110; ++length) {
        SCOPED_TRACE(length);
        const QString folder =
            base + u'/' + QString(length - QFile::encodeName(base).size() - 1, u'd');
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(QFile::encodeName(folder).size(), length);
        auto holder = SingleInstance::claim(folder);
        ASSERT_TRUE(holder);
        QSignalSpy asked(holder.get(), &SingleInstance::activationRequested);

        SingleInstance::Start start;
        {
            const OtherEnvironment elsewhere(true);
            start = startFrom(folder);
        }
        EXPECT_FALSE(start.holder);
        EXPECT_TRUE(start.answered);
        EXPECT_EQ(start.runningDataFolder, folder);
        EXPECT_EQ(asked.size(), 1);
    }
}

TEST(SingleInstance, AStartAsksTheOtherPlaceWhenTheBusyOneDoesNotAnswer)
{
    // Nothing can listen beside the data folder (as on a file system that holds no sockets), so
    // its holder listens only in the user's place.
    const QString folder = dataFolder(QStringLiteral("socketless"));
    ASSERT_TRUE(QDir().mkpath(SingleInstance::serverName(folder)));
    auto holder = SingleInstance::claim(folder);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->holdsLock());
    QSignalSpy asked(holder.get(), &SingleInstance::activationRequested);

    const SingleInstance::Start start = startFrom(folder);
    EXPECT_FALSE(start.holder);
    EXPECT_TRUE(start.answered);
    EXPECT_EQ(start.runningDataFolder, folder);
    EXPECT_EQ(asked.size(), 1);
}

TEST(SingleInstance, TheUsersPlaceIsTheirsAloneAndFollowsNoVariable)
{
    const QString runtime = test::testRoot() + QStringLiteral("/runtime");
    EXPECT_EQ(SingleInstance::userPlace(), runtime);
    {
        const OtherEnvironment elsewhere(false);
        EXPECT_EQ(SingleInstance::userPlace(), runtime);
        qputenv("XDG_RUNTIME_DIR",
                QFile::encodeName(test::testRoot() + QStringLiteral("/elsewhere/runtime")));
        EXPECT_EQ(SingleInstance::userPlace(), runtime);
    }

    // Where the runtime folder cannot be trusted to be the user's alone, one of theirs in the
    // temporary folder, made open to them alone.
    const QString fallback =
        QDir::tempPath() + QStringLiteral("/quillmere-") + QString::number(::geteuid());
    const QString wide = test::testRoot() + QStringLiteral("/wide");
    QDir().mkpath(wide);
    QFile::setPermissions(wide, QFile::permissions(runtime) | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    const QString link = test::testRoot() + QStringLiteral("/runtime-link");
    ASSERT_TRUE(QFile::link(runtime, link));
    const QByteArray stood = qgetenv("QUILLMERE_RUNTIME_DIR");
    const auto restore = qScopeGuard([stood] { qputenv("QUILLMERE_RUNTIME_DIR", stood); });
    for (const QString& untrusted : {wide, link, test::testRoot() + QStringLiteral("/none")}) {
        SCOPED_TRACE(untrusted.toStdString());
        qputenv("QUILLMERE_RUNTIME_DIR", QFile::encodeName(untrusted));
        EXPECT_EQ(SingleInstance::userPlace(), fallback);
        const QFileInfo made(fallback);
        EXPECT_EQ(made.ownerId(), ::geteuid());
        EXPECT_EQ(made.permissions() &
                      ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Nor that one: no place of the user's, and the data folder guards itself.
    qputenv("QUILLMERE_RUNTIME_DIR", QFile::encodeName(link));
    ASSERT_TRUE(QDir(fallback).removeRecursively());
    for (const QString& target : {runtime, wide}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(QFile::link(target, fallback));
        EXPECT_EQ(SingleInstance::userPlace(), QString());
        QFile::remove(fallback);
    }
    ASSERT_TRUE(QDir().mkdir(fallback));
    QFile::setPermissions(fallback, QFile::permissions(wide));
    EXPECT_EQ(SingleInstance::userPlace(), QString());
    EXPECT_TRUE(QFile::permissions(fallback) & QFileDevice::ReadOther);

    const QString folder = dataFolder(QStringLiteral("unplaced"));
    auto holder = SingleInstance::claim(folder);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->holdsLock());
    EXPECT_FALSE(SingleInstance::claim(folder));
    EXPECT_EQ(activate(folder), folder);
    holder.reset();
    ASSERT_TRUE(QDir(fallback).removeRecursively());
}

TEST(SingleInstance, WhereNoLockCanBeTakenTheRunningCopyIsAskedFirst)
{
    // The lock file cannot be opened, let alone locked, by any start; a socket left by a
    // killed run lies where the running copy will listen.
    const QString folder = dataFolder(QStringLiteral("unlocked"));
    const QString place = SingleInstance::userPlace();
    const QString lock = SingleInstance::lockPath(place);
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkpath(lock));
    const auto lockable = qScopeGuard([lock] { QDir().rmdir(lock); });
    test::writeFile(SingleInstance::serverName(place), "left behind");

    // Nobody answers: the start goes on, unguarded, and listens.
    auto running = SingleInstance::claim(folder);
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->holdsLock());
    QSignalSpy asked(running.get(), &SingleInstance::activationRequested);

    // Someone does: a start over any data folder ends there.
    const SingleInstance::Start start = startFrom(dataFolder(QStringLiteral("unlocked-other")));
    EXPECT_FALSE(start.holder);
    EXPECT_TRUE(start.answered);
    EXPECT_EQ(start.runningDataFolder, folder);
    EXPECT_EQ(asked.size(), 1);

    running.reset();
    auto next = SingleInstance::claim(folder);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->holdsLock());
}

TEST(SingleInstance, ASocketGoesOnlyWhereConnectingIsRefused)
{
    // A copy still starting listens where the user's copy does and has not answered yet.
    const QString place = SingleInstance::userPlace();
    const QString name = SingleInstance::serverName(place);
    QLocalServer::removeServer(name);
    QLocalServer starting;
    ASSERT_TRUE(starting.listen(name));
    const QString lock = SingleInstance::lockPath(place);
    QFile::remove(lock);
    const auto lockable = qScopeGuard([lock] { QDir().rmdir(lock); });

    for (const bool canLock : {false, true}) {
        SCOPED_TRACE(canLock ? "the lock can be taken" : "no lock can be taken");
        if (!canLock)
            ASSERT_TRUE(QDir().mkpath(lock));
        else
            ASSERT_TRUE(QDir().rmdir(lock));
        const QString folder = dataFolder(QStringLiteral("late-%1").arg(canLock));
        // The start runs and ends in its own thread, as a second process would.
        QFuture<std::pair<bool, bool>> started = QtConcurrent::run([folder] {
            const SingleInstance::Start start = SingleInstance::claimOrActivate(folder, 300ms);
            return std::pair(bool(start.holder), start.answered);
        });
        test::waitUntil([&] { return started.isFinished(); }, 30000);
        ASSERT_TRUE(started.isFinished());
        // Without the lock, the listener counts as a running copy.
        EXPECT_EQ(started.result(), std::pair(canLock, false));

        // The socket is still the one listening there.
        while (QLocalSocket* asked = starting.nextPendingConnection())
            delete asked;
        QLocalSocket caller;
        caller.connectToServer(name);
        EXPECT_TRUE(caller.waitForConnected(1000));
        EXPECT_TRUE(test::waitUntil([&] { return starting.hasPendingConnections(); }, 2000));
    }
}

TEST(SingleInstance, AHolderThatNeverAnswersEndsTheWait)
{
    // The lock is held, by whatever means, and nobody listens: a leftover socket of a killed run
    // is all there is.
    const QString folder = dataFolder(QStringLiteral("silent"));
    const int fd = ::open(QFile::encodeName(SingleInstance::lockPath(folder)).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    test::writeFile(SingleInstance::serverName(folder), "left behind");

    EXPECT_FALSE(SingleInstance::claim(folder));
    EXPECT_FALSE(activate(folder, 300ms));

    // A start that finds the holder ending takes the folder once it is gone.
    QFuture<bool> took = QtConcurrent::run([folder] {
        const SingleInstance::Start start = SingleInstance::claimOrActivate(folder, 20s);
        return start.holder && start.holder->holdsLock() && !start.answered;
    });
    test::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(took.isFinished());
    ::close(fd);
    ASSERT_TRUE(test::waitUntil([&] { return took.isFinished(); }, 20000));
    EXPECT_TRUE(took.result());

    // The next holder listens where the leftover was.
    auto holder = SingleInstance::claim(folder);
    ASSERT_TRUE(holder);
    QSignalSpy asked(holder.get(), &SingleInstance::activationRequested);
    EXPECT_EQ(activate(folder), folder);
    EXPECT_EQ(asked.size(), 1);
}

TEST(SingleInstance, ACallerWithAnotherRequestIsDropped)
{
    const QString folder = dataFolder(QStringLiteral("strangers"));
    auto holder = SingleInstance::claim(folder);
    ASSERT_TRUE(holder);
    QSignalSpy asked(holder.get(), &SingleInstance::activationRequested);

    for (const QByteArray& request :
         {QByteArray("quit\n"), QByteArray("activated\n"), QByteArray(8192, 'x')}) {
        SCOPED_TRACE(request.left(20).toStdString());
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::serverName(folder));
        ASSERT_TRUE(
            test::waitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(request);
        EXPECT_TRUE(
            test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(socket.readAll(), QByteArray());
    }
    EXPECT_EQ(asked.size(), 0);

    // A token that could carry anything else is not passed on; the request still counts.
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::serverName(folder));
    ASSERT_TRUE(test::waitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
    socket.write("activate bad\x01token\n");
    EXPECT_TRUE(test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QString());
}

TEST(SingleInstance, AnyWellFormedAnswerCountsShownFitForATerminal)
{
    // Whatever listens where the holder would; the folder it names ends up on the terminal, so
    // what would act there rather than show is shown by its code.
    const QString folder = dataFolder(QStringLiteral("answers"));
    const QString name = SingleInstance::serverName(folder);
    QLocalServer::removeServer(name);
    QLocalServer server;
    ASSERT_TRUE(server.listen(name));
    QByteArray answer;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* caller = server.nextPendingConnection();
        QObject::connect(caller, &QLocalSocket::readyRead, caller, [caller, &answer] {
            if (!caller->canReadLine())
                return;
            caller->write(answer);
            caller->disconnectFromServer();
        });
    });

    const struct
    {
        const char* why;
        QByteArray answer;
        std::optional<QString> folder;
    } cases[] = {
        {"a folder with a space", "ok %2Fhome%2Fana%20b%2FQuillmere\n",
         QStringLiteral("/home/ana b/Quillmere")},
        {"no folder", "ok\n", std::nullopt},
        {"another word", "no %2Fhome\n", std::nullopt},
        {"a relative folder", "ok home%2Fana\n", std::nullopt},
        {"an unencoded space", "ok %2Fhome%2Fana b\n", std::nullopt},
        {"a zero-width non-joiner", "ok %2Fhome%2Fshare%E2%80%8Cx\n",
         QStringLiteral("/home/share<U+200C>x")},
        {"a soft hyphen", "ok %2Fhome%2Fda%C2%ADten\n", QStringLiteral("/home/da<U+00AD>ten")},
        {"a terminal escape", "ok %2Fhome%2F%1B%5B2J\n", QStringLiteral("/home/<U+001B>[2J")},
        {"a right-to-left override", "ok %2Fhome%2F%E2%80%AEana\n",
         QStringLiteral("/home/<U+202E>ana")},
        {"a line break and a tag beyond the first plane", "ok %2Fa%0Ab%F3%A0%80%81\n",
         QStringLiteral("/a<U+000A>b<U+E0001>")},
        {"letters of other scripts", "ok %2Fhome%2F%D8%B4%DB%8C%D8%B1\n",
         QStringLiteral("/home/\u0634\u06CC\u0631")},
        {"no valid UTF-8", "ok %2Fhome%2F%FF\n", std::nullopt},
        {"no end of line", "ok %2Fhome", std::nullopt},
        {"an endless line", "ok %2F" + QByteArray(20000, 'a') + "\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        answer = c.answer;
        EXPECT_EQ(activate(folder, 300ms), c.folder);
    }
}
