#include "platform/FolderLock.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <optional>

using namespace quillmere;

TEST(FolderLock, OneHolderAtATimeAndOnlyOfTheFolderItself)
{
    const QString folder = test::testRoot() + QStringLiteral("/run-folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    std::optional<FolderLock> first(std::in_place, folder);
    EXPECT_EQ(first->state(), FolderLock::State::held);
    EXPECT_EQ(FolderLock(folder).state(), FolderLock::State::taken);

    // A program started meanwhile keeps no share of it.
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const auto stop = qScopeGuard([&] {
        child.kill();
        child.waitForFinished();
    });
    first.reset();
    EXPECT_EQ(FolderLock(folder).state(), FolderLock::State::held);

    // A link is not followed, and a folder that is gone is no longer anyone's to take.
    const QString link = test::testRoot() + QStringLiteral("/run-link");
    ASSERT_TRUE(QFile::link(folder, link));
    EXPECT_EQ(FolderLock(link).state(), FolderLock::State::failed);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(FolderLock(folder).state(), FolderLock::State::taken);
}
