/*
 * Checks on real temporary folders that a FolderWatcher calls back when something below its
 * folders changes, how it groups calls in time, and how it copes with links and with folders that
 * vanish or turn up late. The tests count callbacks in a plain int that the watcher's lambda
 * captures by reference, change something on disk, then wait with a time limit for the count to
 * move. One change may bring more than one call, so most checks take a settled count as the
 * baseline and look for growth; exact counts appear where grouping or silence is the point.
 */
#include "knowledge/documents/FolderWatcher.h"
#include "support/Soon.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// Append mode creates a missing file, so this both makes new files and edits existing ones. The
// ASSERT leaves only this helper: a failed open marks the test as failed, but the caller runs on.
void append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// Waits until `count` reaches at least `atLeast`, then lets late calls arrive for a moment.
int settle(const int& count, int atLeast, int quietMs = 300)
{
    // A timeout is not a failure here. The count is returned as it stands and the caller's
    // expectation decides.
    test::waitUntil([&] { return count >= atLeast; }, 5000);
    const int seen = count;
    // Ends at the first further call or after quietMs without one, so settle(calls, 2, 1000)
    // returns 3 if a third call comes within the second.
    test::waitUntil([&] { return count != seen; }, quietMs);
    return count;
}

} // namespace

TEST(FolderWatcher, ReportsChangesAnywhereBelowTheFolders)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/a/existing");
    append(dir.path() + "/a/existing/notes.md", "first");
    // Declared before the watcher, so it is destroyed after it and the captured reference stays
    // valid for as long as the watcher lives.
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
             // The condition never holds, so this is a plain pause that gives the watcher time to
             // take up the new subfolder before a file appears in it.
             test::waitUntil([] { return false; }, 200);
             append(dir.path() + "/a/new/late.md", "x");
         }},
        {"a rename",
         [&] { QFile::rename(dir.path() + "/a/new/late.md", dir.path() + "/a/new/moved.md"); }},
        {"a deletion", [&] { QFile::remove(dir.path() + "/a/new/moved.md"); }},
    };
    // The order matters: the rename needs late.md from the case before it, and the deletion needs
    // the moved.md that the rename leaves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Zero is reached at once, so this only waits for quiet. Without it a late call from the
        // previous case could pass for this one's.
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
    // The window is long against the burst: five writes about 40 ms apart take some 200 ms of the
    // 1500.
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
    // Waits for the second call, then up to a second more for a third, which would mean the burst
    // was split.
    EXPECT_EQ(settle(calls, 2, 1000), 2);
    // ...and a change after a quiet period is reported at once again.
    test::waitUntil([] { return false; }, 1600);
    append(dir.path() + "/later.md", "x");
    // The limit of 700 ms is shorter than the 1500 ms window, so a call held back to the end of a
    // window would come too late to pass.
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
    // Waits ten times the 50 ms window, so a call that was merely delayed would still be seen. It
    // stops early if one comes.
    test::waitUntil([&] { return calls > 0; }, 500);
    EXPECT_EQ(calls, 0);
}

TEST(FolderWatcher, FollowsAFolderConnectedThroughALink)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/disk/Documents/deals");
    ASSERT_TRUE(QFile::link(dir.path() + "/disk/Documents", dir.path() + "/Documents"));
    int calls = 0;
    FolderWatcher watcher([&] { ++calls; }, 50ms);
    watcher.watch({dir.path() + "/Documents"});
    EXPECT_TRUE(watcher.isWatching());

    // This write goes through the link and the later one through the real path. Both must be
    // noticed, although only the link was given to the watcher.
    append(dir.path() + "/Documents/deals/notes.md", "x");
    EXPECT_SOON(calls >= 1);
    settle(calls, 1);
    const int before = calls;
    append(dir.path() + "/disk/Documents/top.md", "x");
    EXPECT_SOON(calls > before);
}

TEST(FolderWatcher, FollowsAFolderAgainOnceItIsBack)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/drive/Deals";
    const QString elsewhere = dir.path() + "/elsewhere";
    // The unplugged drive inotify reports as unmounted ends the folder's watches as a deletion
    // does; a test cannot unmount one.
    const struct
    {
        const char* what;
        std::function<void()> takeAway;
        std::function<void()> bringBack;
    } cases[] = {
        {"deleted and made again", [&] { QDir(folder).removeRecursively(); },
         [&] { QDir().mkpath(folder + "/sub"); }},
        {"moved away and replaced by a new folder",
         [&] { QDir().rename(folder, elsewhere + "-old"); },
         [&] { QDir().mkpath(folder + "/sub"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(folder + "/sub");
        // Each case has its own counter and watcher, made while the folder exists, so nothing
        // carries over from the case before.
        int calls = 0;
        FolderWatcher watcher([&] { ++calls; }, 50ms, 100ms);
        watcher.watch({folder});
        ASSERT_TRUE(watcher.isWatching());

        c.takeAway();
        EXPECT_SOON(!watcher.isWatching());
        settle(calls, 1);
        // Its return is a change by itself: what happened while it was away is unknown.
        const int away = calls;
        c.bringBack();
        EXPECT_SOON(watcher.isWatching());
        EXPECT_SOON(calls > away);
        settle(calls, away + 1);
        // And it is followed again, subfolders included.
        const int back = calls;
        // Writing in the subfolder rather than the folder itself shows that the whole tree is
        // watched again, not just its top.
        append(folder + "/sub/after.md", "x");
        EXPECT_SOON(calls > back);
        // Also clears the folder that was moved aside, so the next case starts from an empty
        // directory.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

TEST(FolderWatcher, AFolderMissingAtTheStartIsFollowedOnceItAppears)
{
    QTemporaryDir dir;
    int calls = 0;
    FolderWatcher watcher([&] { ++calls; }, 50ms, 100ms);
    watcher.watch({dir.path() + "/later"});
    // A missing folder is accepted without an error, but does not count as watched until it
    // exists.
    EXPECT_FALSE(watcher.isWatching());
    QDir().mkpath(dir.path() + "/later");
    EXPECT_SOON(watcher.isWatching());
    settle(calls, 1);
    const int before = calls;
    append(dir.path() + "/later/new.md", "x");
    EXPECT_SOON(calls > before);
}
