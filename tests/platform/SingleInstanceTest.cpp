#include "platform/SingleInstance.h"

#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLocalSocket>
#include <QProcess>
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

// Asks from another thread, as a second process would, while this thread answers.
bool activate(const QString& folder, std::chrono::milliseconds timeout = 10s)
{
    QFuture<bool> asked = QtConcurrent::run(
        [folder, timeout] { return SingleInstance::activateRunning(folder, timeout); });
    test::waitUntil([&] { return asked.isFinished(); }, 30000);
    return asked.isFinished() && asked.result();
}

} // namespace

TEST(SingleInstance, OneHolderPerFolderAnswersTheOthersUntilItGoes)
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
    EXPECT_TRUE(activate(folder));
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("kwin-1234_abc"));

    // Another data folder has its own holder and its own socket.
    const QString other = dataFolder(QStringLiteral("other"));
    auto otherHolder = SingleInstance::claim(other);
    ASSERT_TRUE(otherHolder);
    EXPECT_NE(SingleInstance::serverName(other), SingleInstance::serverName(folder));
    QSignalSpy otherAsked(otherHolder.get(), &SingleInstance::activationRequested);
    EXPECT_TRUE(activate(other));
    EXPECT_EQ(otherAsked.size(), 1);
    EXPECT_EQ(asked.size(), 1);

    holder.reset();
    auto next = SingleInstance::claim(folder);
    EXPECT_TRUE(next);
    child.kill();
    child.waitForFinished();
}

TEST(SingleInstance, AHolderThatNeverAnswersEndsTheWait)
{
    // The lock is held, by whatever means, and nobody listens: a leftover socket of a killed run
    // is all there is.
    const QString folder = dataFolder(QStringLiteral("silent"));
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/quillmere.lock")).constData(),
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
    EXPECT_TRUE(activate(folder));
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
