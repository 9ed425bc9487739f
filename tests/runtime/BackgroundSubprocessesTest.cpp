/*
 * Checks the bookkeeping that lets a halt stop child processes launched from several threads.
 * launch() starts and registers a process, haltAll() terminates the registered ones and refuses
 * later launches until clearHalt(), and finished() drops the entry. The halt state is shared by
 * the whole process, so the fixture clears it around each test. The last test races launches
 * against a halt.
 */
#include "runtime/BackgroundSubprocesses.h"
#include "runtime/ProcessLaunchError.h"

#include <QFuture>
#include <QProcess>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>

using namespace quillmere;

namespace {

// A process ended by a signal is reported by QProcess as CrashExit, which is what tells terminated
// from exitedNormally.
enum class Outcome { refused, terminated, exitedNormally };

// What a post-call caller does on its worker thread: launch, wait, finished(), read status.
Outcome runSleep(const QString& seconds)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sleep"));
    process.setArguments({seconds});
    try {
        // A refused launch leaves no entry, so that path returns without calling finished(). Other
        // launch errors pass on to the caller.
        BackgroundSubprocesses::launch(&process);
    } catch (const BackgroundSubprocesses::HaltedError&) {
        return Outcome::refused;
    }
    // Waits without a time limit, so a sleep that escaped the halt runs out and shows up as
    // exitedNormally.
    process.waitForFinished(-1);
    // The registry is keyed by the address of this local process, so the entry has to go before
    // the function returns.
    BackgroundSubprocesses::finished(&process);
    return process.exitStatus() == QProcess::CrashExit ? Outcome::terminated
                                                       : Outcome::exitedNormally;
}

class BackgroundSubprocessesTest : public ::testing::Test
{
protected:
    // Clearing on both sides keeps a halt left by one test from refusing launches in the next.
    void SetUp() override { BackgroundSubprocesses::clearHalt(); }
    void TearDown() override { BackgroundSubprocesses::clearHalt(); }
};

} // namespace

TEST_F(BackgroundSubprocessesTest, HaltRefusesLaunchesUntilCleared)
{
    BackgroundSubprocesses::haltAll();
    QProcess process;
    process.setProgram(QStringLiteral("/bin/true"));
    EXPECT_THROW(BackgroundSubprocesses::launch(&process), BackgroundSubprocesses::HaltedError);
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_FALSE(BackgroundSubprocesses::isRegistered(&process));

    BackgroundSubprocesses::clearHalt();
    BackgroundSubprocesses::launch(&process);
    EXPECT_TRUE(BackgroundSubprocesses::isRegistered(&process));
    EXPECT_TRUE(process.waitForFinished(5000));
    BackgroundSubprocesses::finished(&process);
    EXPECT_FALSE(BackgroundSubprocesses::isRegistered(&process));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

TEST_F(BackgroundSubprocessesTest, HaltTerminatesRunningProcessesAndKeepsEntries)
{
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        // The sleep far outlasts the 5 second waits below, so finishing in time means it was
        // terminated.
        p->setProgram(QStringLiteral("/bin/sleep"));
        p->setArguments({QStringLiteral("30")});
        BackgroundSubprocesses::launch(p);
    }
    BackgroundSubprocesses::haltAll();
    ASSERT_TRUE(first.waitForFinished(5000));
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(second.exitStatus(), QProcess::CrashExit);
    // Entries stay until their callers report them finished.
    EXPECT_TRUE(BackgroundSubprocesses::isRegistered(&first));
    EXPECT_TRUE(BackgroundSubprocesses::isRegistered(&second));

    // A second halt skips processes that already exited.
    BackgroundSubprocesses::haltAll();
    BackgroundSubprocesses::finished(&first);
    BackgroundSubprocesses::finished(&second);
    EXPECT_FALSE(BackgroundSubprocesses::isRegistered(&first));
    BackgroundSubprocesses::finished(&first); // harmless when not registered
}

TEST_F(BackgroundSubprocessesTest, MissingProgramIsNamedWithItsFolderAndGetsNoEntry)
{
    QProcess process;
    process.setProgram(QStringLiteral("/nonexistent/whisper-cli"));
    try {
        BackgroundSubprocesses::launch(&process);
        FAIL() << "launch succeeded";
    } catch (const ProcessLaunchError& error) {
        // The message splits the path into file name and folder.
        EXPECT_EQ(error.message(), "The program whisper-cli was not found in /nonexistent.");
    }
    EXPECT_FALSE(BackgroundSubprocesses::isRegistered(&process));
}

TEST_F(BackgroundSubprocessesTest, NoProcessEscapesAHaltRacingLaunches)
{
    // Worker threads keep launching long sleeps while the main thread halts: each launch is
    // either refused or its process is terminated; none runs to its natural end.
    for (int round = 0; round < 5; ++round) {
        BackgroundSubprocesses::clearHalt();
        // Holds the workers back until all four are queued, so that their launches fall close to
        // the halt.
        std::atomic<bool> go{false};
        QList<QFuture<QList<Outcome>>> workers;
        for (int w = 0; w < 4; ++w) {
            workers << QtConcurrent::run([&go] {
                while (!go)
                    QThread::yieldCurrentThread();
                QList<Outcome> outcomes;
                for (int i = 0; i < 6; ++i)
                    outcomes << runSleep(QStringLiteral("20"));
                return outcomes;
            });
        }
        go = true;
        // The delay grows through 0, 3, 6, 9 and 12 ms, moving the halt to different points among
        // the launches.
        QThread::msleep(round * 3);
        BackgroundSubprocesses::haltAll();
        int refused = 0;
        for (auto& worker : workers) {
            // result() blocks until the worker is done, so no worker still uses go or launches
            // anything when the next round clears the halt.
            for (Outcome outcome : worker.result()) {
                EXPECT_NE(outcome, Outcome::exitedNormally);
                refused += outcome == Outcome::refused;
            }
        }
        // A 20 second sleep outlasts the delay, so a worker has at most one process terminated and
        // its remaining launches refused: at least 5 of 6 each, or 20 of 24 in all.
        EXPECT_GT(refused, 0);
    }
}
