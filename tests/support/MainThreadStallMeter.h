#pragma once

#include "support/PulseTestServer.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace quillmere::test {

// The longest time the main thread's event loop was held, seen by a timer that ticks on it
// every few milliseconds: a late tick shows how long nothing else could run.
class MainThreadStallMeter
{
public:
    MainThreadStallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longestMs_ = std::max(longestMs_, now - lastTickMs_);
            lastTickMs_ = now;
        });
    }
    void start()
    {
        longestMs_ = 0;
        clock_.start();
        lastTickMs_ = 0;
        timer_.start();
    }
    // The stretch since the last tick counts too: a call that held the thread until just now
    // has had no tick after it.
    void stop()
    {
        timer_.stop();
        longestMs_ = std::max(longestMs_, clock_.elapsed() - lastTickMs_);
    }
    qint64 longestMs() const { return longestMs_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastTickMs_ = 0;
    qint64 longestMs_ = 0;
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
