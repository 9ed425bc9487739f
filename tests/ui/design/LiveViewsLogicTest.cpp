#include "ui/design/LiveViewsLogic.h"
#include "records/CallSession.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmere;
using namespace quillmere::LiveViewsLogic;

TEST(LiveViewsLogic, FormatsElapsedTime)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},           {0.999, "0:00"},     {7 * 60 + 5, "7:05"}, {59, "0:59"},
        {59.9, "0:59"},        {60, "1:00"},        {3599, "59:59"},      {3600, "1:00:00"},
        {3729, "1:02:09"},     {36005, "10:00:05"}, {-5, "0:00"},         {-0.5, "0:00"},
        {360000, "100:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(elapsedText(c.seconds), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(elapsedText(std::numeric_limits<double>::quiet_NaN()), "0:00");
    EXPECT_EQ(elapsedText(std::numeric_limits<double>::infinity()), "0:00");
}

TEST(LiveViewsLogic, PausedTimeStandsStillAndRunningTimeTicksOnWholeSeconds)
{
    CallSession session;
    session.startedAt = 1000;
    session.totalPausedDuration = 90;
    session.status = CallSession::Status::paused();
    session.pausedAt = 1000 + 600;
    ASSERT_TRUE(frozenElapsed(session));
    EXPECT_EQ(elapsedText(*frozenElapsed(session)), "8:30");

    session.status = CallSession::Status::recording();
    EXPECT_FALSE(frozenElapsed(session));
    EXPECT_EQ(elapsedText(runningElapsed(session, 1000 + 725.7)), "10:35");
    // A start in the future, or more pause than elapsed time, shows nothing yet.
    EXPECT_EQ(elapsedText(runningElapsed(session, 990)), "0:00");
    EXPECT_EQ(elapsedText(runningElapsed(session, 1000 + 30)), "0:00");

    // The paused status without a pause date runs on.
    session.status = CallSession::Status::paused();
    session.pausedAt.reset();
    EXPECT_FALSE(frozenElapsed(session));

    EXPECT_NEAR(secondsToNextTick(1000.25, 1005.75), 0.5, 1e-9);
    EXPECT_NEAR(secondsToNextTick(1000, 1005), 1, 1e-9);
    EXPECT_NEAR(secondsToNextTick(1000, 997.5), 2.5, 1e-9);
}

TEST(LiveViewsLogic, ResumedTimeGoesOnFromThePausedTime)
{
    // Pauses that begin and end on either side of a wall-clock second: the time after the resume
    // starts where the paused time stood and its seconds never go back.
    const struct
    {
        double pausedAt, resumedAt, earlierPauses;
    } cases[] = {
        {3.2, 5.9, 0}, {3.9, 5.1, 0}, {3.5, 3.7, 0}, {10.25, 12.75, 1.6}, {61.99, 62.01, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pausedAt);
        CallSession session;
        session.startedAt = 1000.4;
        session.totalPausedDuration = c.earlierPauses;
        session.status = CallSession::Status::paused();
        session.pausedAt = session.startedAt + c.pausedAt;
        const QString paused = elapsedText(*frozenElapsed(session));

        const double resumedAt = session.startedAt + c.resumedAt;
        session.totalPausedDuration += resumedAt - *session.pausedAt;
        session.pausedAt.reset();
        session.status = CallSession::Status::recording();
        EXPECT_EQ(elapsedText(runningElapsed(session, resumedAt)), paused);

        // Each tick lands on the next whole second of the call's time, and only there.
        double now = resumedAt;
        double shown = std::floor(runningElapsed(session, now));
        for (int tick = 0; tick < 3; ++tick) {
            const double next = now + secondsToNextTick(runningOrigin(session), now);
            EXPECT_EQ(std::floor(runningElapsed(session, next - 0.001)), shown);
            EXPECT_EQ(std::floor(runningElapsed(session, next + 1e-6)), shown + 1);
            now = next + 1e-6;
            shown += 1;
        }
    }
}

TEST(LiveViewsLogic, MeterFillsAndSaysWhetherItHearsSound)
{
    EXPECT_EQ(meterFillWidth(300, 0, 4), 4);
    EXPECT_EQ(meterFillWidth(60, 0, 3), 3);
    EXPECT_EQ(meterFillWidth(300, 0.5f, 4), 150);
    EXPECT_EQ(meterFillWidth(300, 0.01f, 4), 4);
    EXPECT_EQ(micLevelValue(0), "Silent");
    EXPECT_EQ(micLevelValue(0.05f), "Silent");
    EXPECT_EQ(micLevelValue(0.0501f), "Detecting sound");
    EXPECT_EQ(micLevelValue(1), "Detecting sound");
}

TEST(LiveViewsLogic, TalkRatioCaptionsAndValues)
{
    const struct
    {
        double fraction;
        std::optional<Target> target;
        const char* caption;
        const char* value;
    } cases[] = {
        {0.625, std::nullopt, "You 63% \u00b7 Them 37%", "You 63 percent, them 38 percent"},
        {0.4, Target{0.35, 0.45}, "You 40% \u00b7 Them 60% \u00b7 aim for 35\u201345%",
         "You 40 percent, them 60 percent"},
        {0.5, Target{0.57, 0.6}, "You 50% \u00b7 Them 50% \u00b7 aim for 56\u201360%",
         "You 50 percent, them 50 percent"},
        {0, std::nullopt, "You 0% \u00b7 Them 100%", "You 0 percent, them 100 percent"},
        {1, std::nullopt, "You 100% \u00b7 Them 0%", "You 100 percent, them 0 percent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(talkRatioCaption(c.fraction, c.target), QString::fromUtf8(c.caption));
        EXPECT_EQ(talkRatioValue(c.fraction), QString::fromUtf8(c.value));
    }
    const auto [x, width] = talkRatioBand(400, Target{0.35, 0.45});
    EXPECT_NEAR(x, 140, 1e-9);
    EXPECT_NEAR(width, 40, 1e-9);
}
