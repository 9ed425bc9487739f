#include "knowledge/documents/FolderWatcher.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

void append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// Waits until `count` reaches at least `atLeast`, then lets late calls arrive for a moment.
int settle(const int& count, int atLeast, int quietMs = 300)
{
    test::waitUntil([&] { return count >= atLeast; }, 5000);
    const int seen = count;
    test::waitUntil([&] { return count != seen; }, quietMs);
    return count;
}

} // namespace

TEST(FolderWatcher, ReportsChangesAnywhereBelowTheFolders)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/a/existing");
    append(dir.path() + "/a/existing/notes.md", "first");
    int calls = 0;
    FolderWatcher watcher([&] { ++calls; }, 100ms);
    watcher.watch({dir.path() + "/a"});

    const struct
    {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"an edit in place in a subfolder",
         [&] { append(dir.path() + "/a/existing/notes.md", "more"); }},
        {"a new subfolder and a file in it",
         [&] {
             QDir().mkpath(dir.path() + "/a/new");
             QThread::msleep(50);
             test::waitUntil([] { return false; }, 200);
             append(dir.path() + "/a/new/late.md", "x");
         }},
        {"a rename",
         [&] { QFile::rename(dir.path() + "/a/new/late.md", dir.path() + "/a/new/moved.md"); }},
        {"a deletion", [&] { QFile::remove(dir.path() + "/a/new/moved.md"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settle(calls, 0);
        const int before = calls;
        c.change();
        EXPECT_GT(settle(calls, before + 1), before);
    }
}

TEST(FolderWatcher, CoalescesABurstIntoTwoCalls)
{
    QTemporaryDir dir;
    int calls = 0;
    FolderWatcher watcher([&] { ++calls; }, 1500ms);
    watcher.watch({dir.path()});

    // The first change is reported at once...
    append(dir.path() + "/first.md", "x");
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }, 5000));
    // ...the rest of the burst, spread over the window, once at its end...
    for (int i = 0; i < 5; ++i) {
        append(dir.path() + QString("/file%1.md").arg(i), "x");
        test::waitUntil([] { return false; }, 40);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(settle(calls, 2, 1000), 2);
    // ...and a change after a quiet period is reported at once again.
    test::waitUntil([] { return false; }, 1600);
    append(dir.path() + "/later.md", "x");
    EXPECT_TRUE(test::waitUntil([&] { return calls == 3; }, 700));
}

TEST(FolderWatcher, EmptyListStopsWatching)
{
    QTemporaryDir dir;
    int calls = 0;
    FolderWatcher watcher([&] { ++calls; }, 50ms);
    watcher.watch({dir.path()});
    EXPECT_TRUE(watcher.isWatching());
    watcher.watch({});
    EXPECT_FALSE(watcher.isWatching());
    append(dir.path() + "/late.md", "x");
    test::waitUntil([&] { return calls > 0; }, 500);
    EXPECT_EQ(calls, 0);
}
