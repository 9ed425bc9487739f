/*
 * Drives the timer with a fake clock while its ticks still arrive in real time: a test moves the
 * captured variable now, then waits for the text to catch up. Elapsed time is the clock minus the
 * start and the total paused time, cut down to whole seconds, and it stands still during a pause.
 * The tests also cover when ticking starts and stops, the text format, and how little of the
 * window a tick repaints.
 */
#include "ui/design/QMElapsedTimer.h"
#include "DesignTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "ui/design/QMFont.h"

#include <QHash>
#include <QPaintEvent>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

namespace {
// All times are in seconds. pausedAt is left unset, as fits a running call; the pause test fills
// it in itself.
CallSession recording(double startedAt, double paused = 0)
{
    CallSession session;
    session.startedAt = startedAt;
    session.totalPausedDuration = paused;
    session.status = CallSession::Status::recording();
    return session;
}

} // namespace

TEST(QMElapsedTimer, TicksOnTheSecondsOfTheStart)
{
    DesignHost host(Appearance::light);
    double now = 1000 + 65.9;
    auto* timer = host.add(new QMElapsedTimer(recording(1000, 2)), Qt::AlignLeft);
    // The lambda captures now by reference, so each later assignment changes the time the timer
    // reads.
    timer->setClock([&] { return now; });
    // 65.9 seconds since the start less 2 paused is 63.9, shown as 1:03 because fractions are
    // dropped, not rounded.
    EXPECT_EQ(timer->text(), "1:03");
    EXPECT_FALSE(timer->isTicking());
    timer->setFont(QMFont::font(QMFont::Token::bodyMedium));
    host.show();
    EXPECT_TRUE(timer->isTicking());

    // The next tick is due when the start's next whole second comes, not a second from now.
    now = 1000 + 66.0;
    EXPECT_TRUE(waitUntil([&] { return timer->text() == "1:04"; }, 2000));
    // 3602 less the 2 paused seconds is exactly 3600, the first value that shows an hours field.
    now = 1000 + 3600 + 2;
    EXPECT_TRUE(waitUntil([&] { return timer->text() == "1:00:00"; }, 2500));
    saveScreenshot(&host.window, QStringLiteral("elapsed-timer-running"));

    host.window.hide();
    EXPECT_FALSE(timer->isTicking());
}

TEST(QMElapsedTimer, StandsStillWhilePausedAndResumesWithoutThePause)
{
    DesignHost host(Appearance::dark);
    double now = 1000 + 600;
    CallSession session = recording(1000, 90);
    session.status = CallSession::Status::paused();
    session.pausedAt = 1000 + 600;
    auto* timer = host.add(new QMElapsedTimer(session), Qt::AlignLeft);
    timer->setClock([&] { return now; });
    host.show();
    // 600 less 90 paused is 510 seconds, or 8:30.
    EXPECT_EQ(timer->text(), "8:30");
    EXPECT_FALSE(timer->isTicking());
    now += 45;
    // The condition is never true, so this just uses up its 100 ms, time in which a faulty timer
    // could change its text.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(timer->text(), "8:30");
    saveScreenshot(&host.window, QStringLiteral("elapsed-timer-paused-dark"));

    // Resumed 45 seconds later: the pause joined the total.
    session.status = CallSession::Status::recording();
    session.pausedAt.reset();
    // The earlier 90 plus the 45 of this pause. The clock is now 645 past the start, and 645 - 135
    // is again 510, so the text must not jump on resuming.
    session.totalPausedDuration = 135;
    timer->setSession(session);
    EXPECT_EQ(timer->text(), "8:30");
    EXPECT_TRUE(timer->isTicking());
    now += 1;
    EXPECT_TRUE(waitUntil([&] { return timer->text() == "8:31"; }, 2000));
}

TEST(QMElapsedTimer, FormatsAsTheDesignShows)
{
    EXPECT_EQ(QMElapsedTimer::format(425), "7:05");
    EXPECT_EQ(QMElapsedTimer::format(3729), "1:02:09");
    // A negative time, as from a clock set back behind the start, is shown as zero.
    EXPECT_EQ(QMElapsedTimer::format(-3), "0:00");
}

TEST(QMElapsedTimer, ATickRepaintsOnlyTheTimer)
{
    DesignHost host(Appearance::light);
    double now = 1000 + 10.5;
    auto* neighbour = host.add(new QWidget);
    neighbour->setFixedHeight(10);
    auto* timer = host.add(new QMElapsedTimer(recording(1000)), Qt::AlignLeft);
    timer->setClock([&] { return now; });
    host.show();
    // Lets the first paints after showing finish before the counter is attached, so that they are
    // not counted as ticks.
    waitUntil([] { return false; }, 100);
    PaintCounter counter;
    counter.watch(timer);
    counter.watch(neighbour);
    counter.watch(&host.window);
    now = 1000 + 11.0;
    ASSERT_TRUE(waitUntil([&] { return timer->text() == "0:11"; }, 2000));
    now = 1000 + 12.0;
    ASSERT_TRUE(waitUntil([&] { return timer->text() == "0:12"; }, 2000));
    // A repaint is delivered after the text has changed, so the last tick's paint needs a moment
    // to arrive.
    waitUntil([] { return false; }, 50);
    EXPECT_GE(counter.paints.value(timer), 2);
    EXPECT_EQ(counter.paints.value(neighbour), 0);
    // The window is drawn behind the timer's text only.
    EXPECT_TRUE(timer->geometry().contains(counter.areas.value(&host.window).boundingRect()));
}
