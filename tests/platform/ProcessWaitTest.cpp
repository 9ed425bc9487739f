#include "platform/ProcessWait.h"
#include "platform/ProcessInfo.h"

#include "support/Await.h"
#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Where the fresh process leaves the ids of the programs it started.
QString pidsFile()
{
    return test::testRoot() + "/orphan-pids";
}

// Without turning the event loop, as at exit.
bool waitWithoutEventLoop(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QThread::msleep(10);
    return done();
}

} // namespace

// A negative time-out waits for as long as the program takes, for its start and its exit.
TEST(ProcessWait, ANegativeTimeOutWaitsForTheProgram)
{
    QProcess process;
    process.start("/bin/sh", {"-c", "sleep 0.3"});
    const auto forever = std::chrono::milliseconds(-1);
    EXPECT_TRUE(test::await(ProcessWait::started(&process, forever)));
    EXPECT_TRUE(test::await(ProcessWait::finished(&process, forever)));
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitCode(), 0);
}

// What is left to deleteWhenStopped() when the application ends goes with it: a program that
// ends when asked, one that ignores the request (killed) and one that has already exited,
// unseen by any event loop. Neither the programs nor their objects (a leak check's concern)
// outlive the application.
TEST(ProcessWait, ProgramsLeftToEndGoWithTheApplication)
{
    QString output;
    EXPECT_EQ(test::runInFreshProcess("ProcessWaitFreshProcess.*", &output), 0)
        << qPrintable(output);
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << qPrintable(output);
    const QList<QByteArray> pids = test::readFile(pidsFile()).split(' ');
    ASSERT_EQ(pids.size(), 3);
    for (const QByteArray& pid : pids)
        EXPECT_FALSE(ProcessInfo::isAlive(pid.toLongLong())) << pid.constData();
}

TEST(ProcessWaitFreshProcess, HandsOverProgramsAndEnds)
{
    if (!test::isFreshProcess())
        GTEST_SKIP() << "runs inside ProgramsLeftToEndGoWithTheApplication";
    const QStringList scripts{"exec sleep 30", "trap '' TERM; exec sleep 30", "exit 0"};
    QByteArrayList pids;
    for (const QString& script : scripts) {
        auto* process = new QProcess;
        process->start("/bin/sh", {"-c", script});
        ASSERT_TRUE(process->waitForStarted()) << script.toStdString();
        const qint64 pid = process->processId();
        pids.append(QByteArray::number(pid));
        // Asked to end only once it runs the program (the trap set), or has ended.
        ASSERT_TRUE(waitWithoutEventLoop([&] {
            return script.startsWith("exit")
                       ? !ProcessInfo::isAlive(pid)
                       : ProcessInfo::ownProcessesNamed("sleep").contains(pid);
        })) << script.toStdString();
        ProcessWait::deleteWhenStopped(process);
    }
    test::writeFile(pidsFile(), pids.join(' '));
}
