/*
 * Checks how talk seconds add up for the microphone and the system side, and when the tracker
 * counts as warmed up. The microphone side is handed a ready speech flag, the system side a level
 * and its length. Both hold a first speech chunk back until a second follows directly. Totals
 * start over at startWarmup, and the warm-up test moves time by hand.
 */
#include "audio/TalkRatioTracker.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

struct FakeClock
{
    std::chrono::steady_clock::time_point now{};
    TalkRatioTracker::Clock clock()
    {
        // The returned function reads now through this object, so the clock must outlive the
        // tracker that holds it.
        return [this] { return now; };
    }
};

} // namespace

TEST(TalkRatioTracker, CountsOnlyConfirmedBursts)
{
    // Each sequence is fed to the microphone side (S = real speech) and, as levels, to the
    // system side; both must reach the same total.
    const struct
    {
        const char* chunks;
        double seconds;
    } cases[] = {
        {"_S_", 0.0},  {"SS", 0.2},    {"SSS", 0.3},      {"S_S_S", 0.0},
        {"SS_S", 0.2}, {"SS_SS", 0.4}, {"SSSS_SSS", 0.7}, {"", 0.0},
    };
    // "SS_S" gives 0.2: the second S confirms the first and both count, while the S after the
    // break stands alone and adds nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunks);
        TalkRatioTracker tracker;
        for (const char* p = c.chunks; *p; ++p) {
            tracker.recordMic(0.1, *p == 'S');
            tracker.recordSystem(*p == 'S' ? 0.3f : 0.001f, 0.1);
        }
        EXPECT_NEAR(tracker.micSeconds(), c.seconds, 1e-9);
        EXPECT_NEAR(tracker.systemSeconds(), c.seconds, 1e-9);
    }
}

TEST(TalkRatioTracker, SystemSpeechNeedsLevelAboveThreshold)
{
    // The threshold itself is not speech: five chunks in a row at 0.02 add nothing, two at 0.0201
    // add 0.2.
    TalkRatioTracker tracker;
    for (int i = 0; i < 5; ++i)
        tracker.recordSystem(0.02f, 0.1);
    EXPECT_EQ(tracker.systemSeconds(), 0.0);
    tracker.recordSystem(0.0201f, 0.1);
    tracker.recordSystem(0.0201f, 0.1);
    EXPECT_NEAR(tracker.systemSeconds(), 0.2, 1e-9);
    EXPECT_EQ(tracker.micSeconds(), 0.0);
}

TEST(TalkRatioTracker, AnnouncesTotalsOnEveryRecord)
{
    TalkRatioTracker tracker;
    QSignalSpy mic(&tracker, &TalkRatioTracker::micSecondsChanged);
    QSignalSpy system(&tracker, &TalkRatioTracker::systemSecondsChanged);
    // Even a silent chunk that leaves the total as it was is announced.
    tracker.recordMic(0.1, false);
    tracker.recordMic(0.1, true);
    tracker.recordSystem(0.0f, 0.1);
    EXPECT_EQ(mic.count(), 2);
    EXPECT_EQ(system.count(), 1);
}

TEST(TalkRatioTracker, WarmsUpWithFirstBufferAfterFifteenSeconds)
{
    FakeClock time;
    TalkRatioTracker tracker(time.clock());
    QSignalSpy warmed(&tracker, &TalkRatioTracker::isWarmedUpChanged);

    // Without a warm-up start buffers count but it never warms up.
    tracker.recordMic(0.1, true);
    tracker.recordMic(0.1, true);
    time.now += 60s;
    tracker.recordMic(0.1, true);
    EXPECT_NEAR(tracker.micSeconds(), 0.3, 1e-9);
    EXPECT_FALSE(tracker.isWarmedUp());

    tracker.startWarmup();
    EXPECT_EQ(tracker.micSeconds(), 0.0);
    time.now += 14999ms;
    tracker.recordSystem(0.0f, 0.1);
    EXPECT_FALSE(tracker.isWarmedUp());
    time.now += 10s; // time alone does not warm it up
    EXPECT_FALSE(tracker.isWarmedUp());
    tracker.recordSystem(0.0f, 0.1);
    EXPECT_TRUE(tracker.isWarmedUp());
    // The first startWarmup found the tracker not warmed up, so only the later change to true was
    // signalled.
    EXPECT_EQ(warmed.count(), 1);

    tracker.startWarmup();
    EXPECT_FALSE(tracker.isWarmedUp());
}

TEST(TalkRatioTracker, StartWarmupDiscardsPendingAndConfirmedBursts)
{
    TalkRatioTracker tracker;
    tracker.recordMic(0.1, true); // pending
    tracker.recordSystem(0.5f, 0.1);
    tracker.recordSystem(0.5f, 0.1); // confirmed
    tracker.startWarmup();
    // One chunk a side must stay unconfirmed; a leftover pending chunk would make the microphone
    // total 0.2.
    tracker.recordMic(0.1, true);
    tracker.recordSystem(0.5f, 0.1);
    EXPECT_EQ(tracker.micSeconds(), 0.0);
    EXPECT_EQ(tracker.systemSeconds(), 0.0);
}
