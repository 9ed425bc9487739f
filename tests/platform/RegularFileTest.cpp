#include "platform/RegularFile.h"

#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quillmere;

TEST(RegularFile, ReadsWholeFilesUpToTheLimit)
{
    const QString path = test::testRoot() + "/file.txt";
    const struct
    {
        QByteArray content;
        qint64 limit;
        bool readable;
    } cases[] = {
        {"", 10, true},
        {"0123456789", 10, true},
        {"0123456789", 9, false},
        {QByteArray(100'000, 'x'), 100'000, true},
        {QByteArray(100'001, 'x'), 100'000, false},
    };
    for (const auto& c : cases) {
        test::writeFile(path, c.content);
        const auto label = testing::Message() << c.content.size() << " bytes, limit " << c.limit;
        if (c.readable) {
            EXPECT_EQ(RegularFile::read(path, c.limit), c.content) << label;
        } else {
            EXPECT_THROW(RegularFile::read(path, c.limit), RegularFile::ReadError) << label;
        }
    }
}

TEST(RegularFile, ReadsOnPastTheSizeTheFileReportedAndKeepsTheLimit)
{
    // A file of the proc file system reports no size yet has content: as a file that grew
    // after its size was looked at, it is read whole, and the limit still holds.
    const QString path = QStringLiteral("/proc/self/mountinfo");
    const QByteArray content = RegularFile::read(path, 1 << 24);
    ASSERT_GT(content.size(), 100);
    EXPECT_TRUE(content.endsWith('\n'));
    EXPECT_THROW(RegularFile::read(path, 50), RegularFile::ReadError);
}
