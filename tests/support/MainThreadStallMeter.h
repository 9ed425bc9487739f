#pragma once

#include "support/PulseTestServer.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace quillmere::test {

// The longest time the main thread's event loop was held, seen by a timer that ticks on it
// every few milliseconds: a late tick shows how long nothing else could run. The time the
// thread spent ready to run but waiting for a core (its scheduler statistics) is left out: on
// a loaded machine that is the load's doing, not a hold of the event loop.
class MainThreadStallMeter
{
public:
    MainThreadStallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longestNs_ = 0;
        clock_.start();
        lastTickNs_ = 0;
        lastWaitedNs_ = waitedForCoreNs();
        timer_.start();
    }
    // The stretch since the last tick counts too: a call that held the thread until just now
    // has had no tick after it.
    void stop()
    {
        timer_.stop();
        tick();
    }
    qint64 longestMs() const { return longestNs_ / 1000000; }

private:
    // How long this thread has been runnable without running, in nanoseconds; 0 where the
    // system keeps no such count.
    static qint64 waitedForCoreNs()
    {
        QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stats.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
        return fields.size() >= 2 ? fields[1].toLongLong() : 0;
    }
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 waited = waitedForCoreNs();
        longestNs_ = std::max(longestNs_, (now - lastTickNs_) - (waited - lastWaitedNs_));
        lastTickNs_ = now;
        lastWaitedNs_ = waited;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastTickNs_ = 0;
    qint64 lastWaitedNs_ = 0;
    qint64 longestNs_ = 0;
};

// Puts a listener that never accepts at `server`'s address while a capture records from it and
// checks the capture's tries: they never hold the main thread, and the loss (`losses()` counts
// them) is told when `window` ends, or, with `stopWhileTrying`, `stop()` ends the tries at once.
template <typename Stop, typename Losses>
void expectAHungServerNeverStalls(PulseTestServer& server, std::chrono::milliseconds window,
                                  bool stopWhileTrying, Stop stop, Losses losses)
{
    MainThreadStallMeter stalls;
    stalls.start();
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    ASSERT_TRUE(server.hang());
    if (stopWhileTrying) {
        QTest::qWait(1200); // a try is waiting on the server now
        QElapsedTimer stopping;
        stopping.start();
        stop();
        EXPECT_LT(stopping.elapsed(), 100);
        QTest::qWait(2000);
        EXPECT_EQ(losses(), 0) << "a stop ends the tries";
    } else {
        EXPECT_TRUE(waitUntil([&] { return losses() == 1; }, 10000));
        EXPECT_LE(sinceLoss.elapsed(), window.count() + 1000);
        stop();
    }
    stalls.stop();
    std::cout << "longest main-thread stall while a stuck server is tried: " << stalls.longestMs()
              << " ms\n";
    EXPECT_LT(stalls.longestMs(), 100);
}

} // namespace quillmere::test
