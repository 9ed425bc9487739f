#include "ui/design/CoalescedRefresh.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmere;

namespace {

// A screen as the helper sees it: a QObject that owns its refresh and counts the runs.
class Owner : public QObject
{
public:
    int runs = 0;
    std::function<void()> onRun;
    CoalescedRefresh refresh{this, [this] {
                                 ++runs;
                                 if (onRun)
                                     onRun();
                             }};
};

void turnEventLoop()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(CoalescedRefresh, ManySchedulesBeforeTheLoopTurnsRunOnce)
{
    Owner owner;
    for (int i = 0; i < 5; ++i)
        owner.refresh.schedule();
    EXPECT_TRUE(owner.refresh.isPending());
    EXPECT_EQ(owner.runs, 0);

    turnEventLoop();
    EXPECT_EQ(owner.runs, 1);
    EXPECT_FALSE(owner.refresh.isPending());
    turnEventLoop();
    EXPECT_EQ(owner.runs, 1);

    // A later change gets a run of its own.
    owner.refresh.schedule();
    turnEventLoop();
    EXPECT_EQ(owner.runs, 2);
}

TEST(CoalescedRefresh, AChangeMadeDuringTheRunGetsAnotherTurn)
{
    Owner owner;
    owner.onRun = [&] {
        if (owner.runs == 1)
            owner.refresh.schedule();
    };
    owner.refresh.schedule();
    turnEventLoop();
    EXPECT_EQ(owner.runs, 1);
    EXPECT_TRUE(owner.refresh.isPending());
    turnEventLoop();
    EXPECT_EQ(owner.runs, 2);
    EXPECT_FALSE(owner.refresh.isPending());
}

TEST(CoalescedRefresh, RunPendingNowRunsOnlyWhatIsWaitingAndOnlyOnce)
{
    Owner owner;
    owner.refresh.runPendingNow();
    EXPECT_EQ(owner.runs, 0);

    owner.refresh.schedule();
    owner.refresh.runPendingNow();
    EXPECT_EQ(owner.runs, 1);
    EXPECT_FALSE(owner.refresh.isPending());
    owner.refresh.runPendingNow();
    turnEventLoop();
    EXPECT_EQ(owner.runs, 1);

    // Scheduled again before the stale queued run comes: still one run per schedule.
    owner.refresh.schedule();
    owner.refresh.runPendingNow();
    owner.refresh.schedule();
    turnEventLoop();
    EXPECT_EQ(owner.runs, 3);
    turnEventLoop();
    EXPECT_EQ(owner.runs, 3);
}

TEST(CoalescedRefresh, NothingRunsOnceTheOwnerOrTheHelperIsGone)
{
    int runs = 0;
    auto* owner = new Owner;
    owner->onRun = [&] { ++runs; };
    owner->refresh.schedule();
    delete owner;
    turnEventLoop();
    EXPECT_EQ(runs, 0);

    // A helper dropped before its owner leaves nothing behind to call either.
    QObject host;
    auto helper = std::make_unique<CoalescedRefresh>(&host, [&] { ++runs; });
    helper->schedule();
    helper.reset();
    turnEventLoop();
    EXPECT_EQ(runs, 0);
}
