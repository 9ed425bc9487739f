/*
 * Drives the monitor with a hand-moved clock: a stored level is still handed on at 999 ms, reads
 * as zero at exactly 1000 ms, and a new store brings it back.
 */
#include "app/LevelMonitor.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace std::chrono_literals;

TEST(LevelMonitor, HandsOnOnlyALevelUnderASecondOld)
{
    auto now = std::chrono::steady_clock::time_point{} + 100s;
    LevelMonitor monitor([&] { return now; });
    EXPECT_EQ(monitor.freshLevel(), 0.0f) << "nothing stored yet";
    monitor.store(0.25f);
    EXPECT_EQ(monitor.freshLevel(), 0.25f);
    now += 999ms;
    EXPECT_EQ(monitor.freshLevel(), 0.25f);
    now += 1ms;
    EXPECT_EQ(monitor.freshLevel(), 0.0f);
    monitor.store(0.5f);
    EXPECT_EQ(monitor.freshLevel(), 0.5f);
}
