#include "platform/ProcessInfo.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quillmere;

TEST(ProcessInfo, FindsOwnProcessesByCommandNameAndTheirParent)
{
    // A program whose name is longer than the kernel keeps: it is found as `pgrep -x` finds it.
    const QString program = test::testRoot() + "/quillmere-sleeper-with-a-long-name";
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    QProcess sleeper;
    sleeper.start(program, {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const qint64 pid = sleeper.processId();
    // The name changes from ours to the program's at exec.
    ASSERT_TRUE(test::waitUntil([&] {
        return ProcessInfo::ownProcessesNamed("quillmere-sleeper-with-a-long-name").contains(pid);
    }));

    // Other test runs may have their own sleeper: only this one's presence is asked about.
    EXPECT_TRUE(ProcessInfo::ownProcessesNamed("quillmere-sleep").contains(pid));
    EXPECT_TRUE(ProcessInfo::ownProcessesNamed("quillmere-sleepe").contains(pid));
    EXPECT_FALSE(ProcessInfo::ownProcessesNamed("quillmere-slee").contains(pid));
    EXPECT_FALSE(ProcessInfo::ownProcessesNamed("sleep").contains(pid));
    EXPECT_EQ(ProcessInfo::parentOf(pid), qint64(::getpid()));

    sleeper.kill();
    sleeper.waitForFinished();
    EXPECT_FALSE(ProcessInfo::ownProcessesNamed("quillmere-sleep").contains(pid));
    EXPECT_EQ(ProcessInfo::parentOf(pid), 0);
}
