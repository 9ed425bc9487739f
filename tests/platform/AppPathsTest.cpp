#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillmere;

namespace {

// The mode bits as the file system holds them.
mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

class AppPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousMask_ = ::umask(022);
        QDir(test::appDataRoot()).removeRecursively();
    }
    void TearDown() override { ::umask(previousMask_); }

private:
    mode_t previousMask_ = 0;
};

} // namespace

// The data folder holds call transcripts: no other user may list or read it.
TEST_F(AppPathsTest, TheDataFolderIsTheOwnersOnly)
{
    EXPECT_EQ(AppPaths::root(), test::appDataRoot());
    EXPECT_EQ(modeOf(test::appDataRoot()), 0700u);

    // A folder an older version left open is narrowed.
    ASSERT_EQ(::chmod(QFile::encodeName(test::appDataRoot()).constData(), 0755), 0);
    AppPaths::root();
    EXPECT_EQ(modeOf(test::appDataRoot()), 0700u);

    const QString nested = AppPaths::path("a/b");
    EXPECT_TRUE(AppPaths::makePrivateFolder(nested));
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_TRUE(AppPaths::makePrivateFolder(nested)) << "an existing folder is fine";

    QFile blocker(AppPaths::path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(AppPaths::makePrivateFolder(blocker.fileName()));
}

TEST_F(AppPathsTest, PrivateAtomicWritesLeaveFilesTheOwnersOnly)
{
    const QString path = AppPaths::path("file.json");
    ASSERT_TRUE(AtomicFile::writePrivate(path, "first"));
    EXPECT_EQ(modeOf(path), 0600u);

    // Replacing a file an older version wrote open narrows it too.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(AtomicFile::writePrivate(path, "second"));
    EXPECT_EQ(modeOf(path), 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");

    QString error;
    EXPECT_FALSE(AtomicFile::writePrivate(AppPaths::path("missing/x.json"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AppPathsTest, AFailedAtomicWriteKeepsTheOldFile)
{
    const QString path = AppPaths::path("meeting.json");
    ASSERT_TRUE(AtomicFile::writePrivate(path, "old content"));

    // A file-size limit fails the write part-way, as a full disk does.
    QString error;
    bool written = true;
    {
        test::FileSizeLimit limit(100);
        written = AtomicFile::writePrivate(path, QByteArray(470, 'x'), &error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old content");
    EXPECT_EQ(QDir(AppPaths::root()).entryList(QDir::Files), QStringList{"meeting.json"});
}
