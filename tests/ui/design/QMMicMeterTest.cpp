/*
 * Drives the live and the compact microphone meter through setLevel and checks what their shared
 * bar type draws, what a screen reader is told and what gets repainted. The bar's level moves over
 * time, so the tests wait on shownLevel() before they sample pixels. Samples are taken from the
 * grabbed window, on either side of the point where the fill should end. The repaint test lets the
 * window settle first and then counts paint events per widget.
 */
#include "DesignTestSupport.h"
#include "support/Children.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "ui/design/QMCompactMicMeter.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMLiveMicMeter.h"
#include "ui/design/QMMeterBar.h"

#include <QAccessible>
#include <QHash>
#include <QPaintEvent>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;

namespace {

QMMeterBar* meterBar(const QWidget* meter)
{
    // Both meters give their bar the same object name, so one lookup serves either kind.
    return test::child<QMMeterBar>(meter, "micMeter.bar");
}

QColor trackColour(Appearance appearance)
{
    // The track is neutralFill laid at 35 % over the window background, so the expected colour
    // equals neither token by itself.
    return blend(token(T::neutralFill, appearance), 0.35, token(T::bg, appearance));
}

// The colour at a point of the bar, read from the window so the backdrop shows through.
QColor barPixel(DesignHost& host, QMMeterBar* bar, qreal x)
{
    // Maps the bar's corner into window coordinates, because x is counted from the bar's left edge
    // while the grabbed image starts at the window's.
    const QPoint o = bar->mapTo(&host.window, QPoint(0, 0));
    return pixel(grabImage(&host.window), o.x() + x, o.y() + bar->height() / 2);
}

QString value(QWidget* meter)
{
    // Asks the accessibility interface rather than the widget, so the test sees the string that
    // assistive tools receive.
    return QAccessible::queryAccessibleInterface(meter)->text(QAccessible::Value);
}

} // namespace

TEST(QMMicMeter, SilenceStillShowsAShortFill)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* live = host.add(new QMLiveMicMeter(0));
        auto* compact = host.add(new QMCompactMicMeter(0), Qt::AlignLeft);
        host.show();
        EXPECT_EQ(meterBar(live)->height(), 8);
        EXPECT_EQ(meterBar(live)->width(), live->width());
        EXPECT_EQ(meterBar(compact)->size(), QSize(60, 4));
        // Level 0 still has a fill of 4 px on the live bar and 3 px on the compact one. The
        // samples below follow from that: x = 2 and x = 1 lie inside the fill, x = 8 lies past
        // both.
        EXPECT_DOUBLE_EQ(meterBar(live)->fillWidth(), 4);
        EXPECT_DOUBLE_EQ(meterBar(compact)->fillWidth(), 3);

        const QColor accent = token(T::accent, appearance);
        EXPECT_TRUE(near(barPixel(host, meterBar(live), 2), accent, 6));
        EXPECT_TRUE(near(barPixel(host, meterBar(live), 8), trackColour(appearance)));
        EXPECT_TRUE(near(barPixel(host, meterBar(compact), 1), accent, 10));
        EXPECT_TRUE(near(barPixel(host, meterBar(compact), 8), trackColour(appearance)));

        const auto* label = live->findChild<QMLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "HEARING YOU");
        EXPECT_EQ(label->colorToken(), T::textMuted);
        saveScreenshot(&host.window,
                       QStringLiteral("mic-meters-silent-%1").arg(appearanceName(appearance)));
    }
}

TEST(QMMicMeter, FillGlidesToTheLevel)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* live = host.add(new QMLiveMicMeter(0));
        auto* compact = host.add(new QMCompactMicMeter(0), Qt::AlignLeft);
        host.show();
        live->setLevel(0.5f);
        compact->setLevel(0.5f);
        // Read straight after setLevel, with no event loop turn between, so a bar that jumped to
        // its target would fail here.
        EXPECT_LT(meterBar(live)->shownLevel(), 0.5);
        // Exact comparison works because 0.5 has the same value as a float and as a double, and
        // the glide has to end on the target itself.
        ASSERT_TRUE(waitUntil([&] {
            return meterBar(live)->shownLevel() == 0.5 && meterBar(compact)->shownLevel() == 0.5;
        }));
        // Sampling at 45 % and 55 % brackets the fill's end at half the width. On the 60 px
        // compact bar the end is at 30, so the same fractions give 27 and 33.
        const int w = meterBar(live)->width();
        EXPECT_TRUE(near(barPixel(host, meterBar(live), w * 0.45), token(T::accent, appearance)));
        EXPECT_TRUE(near(barPixel(host, meterBar(live), w * 0.55), trackColour(appearance)));
        EXPECT_TRUE(near(barPixel(host, meterBar(compact), 27), token(T::accent, appearance), 6));
        EXPECT_TRUE(near(barPixel(host, meterBar(compact), 33), trackColour(appearance), 6));
        saveScreenshot(&host.window,
                       QStringLiteral("mic-meters-half-%1").arg(appearanceName(appearance)));
    }
}

TEST(QMMicMeter, SpeaksAsOneElementWithTheSoundItHears)
{
    DesignHost host(Appearance::light);
    QWidget* meters[] = {host.add(new QMLiveMicMeter), host.add(new QMCompactMicMeter)};
    // The two middle rows pin the boundary: 0.05 still counts as silence and 0.06 is already
    // sound.
    const struct
    {
        float level;
        const char* value;
    } cases[] = {
        {0, "Silent"}, {0.05f, "Silent"}, {0.06f, "Detecting sound"}, {1, "Detecting sound"}};
    for (QWidget* meter : meters) {
        auto* element = QAccessible::queryAccessibleInterface(meter);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), "Microphone level");
        // No children means the label and the bar inside are not announced as separate elements.
        EXPECT_EQ(element->childCount(), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.level);
            if (auto* l = qobject_cast<QMLiveMicMeter*>(meter))
                l->setLevel(c.level);
            else
                qobject_cast<QMCompactMicMeter*>(meter)->setLevel(c.level);
            EXPECT_EQ(value(meter), c.value);
        }
    }
}

TEST(QMMicMeter, ALevelChangeRepaintsOnlyTheBar)
{
    DesignHost host(Appearance::light);
    auto* live = host.add(new QMLiveMicMeter(0));
    host.show();
    auto* label = live->findChild<QMLabel*>();
    ASSERT_NE(label, nullptr);
    // The predicate is never true, so this simply runs the event loop for 100 ms. The first paints
    // of the shown window are then over before the counter starts.
    waitUntil([] { return false; }, 100);
    PaintCounter counter;
    counter.watch(meterBar(live));
    counter.watch(label);
    counter.watch(live);
    const QSize before = live->size();
    for (const float level : {0.3f, 0.7f, 0.2f}) {
        live->setLevel(level);
        // The level is widened from float to double on both sides; comparing with the literal 0.3
        // would fail, since 0.3f is not the same number.
        ASSERT_TRUE(waitUntil([&] { return meterBar(live)->shownLevel() == double(level); }, 2000));
    }
    waitUntil([] { return false; }, 50);
    // Three levels, each waited for in turn, give at least one paint apiece; the glide may add
    // more.
    EXPECT_GE(counter.paints.value(meterBar(live)), 3);
    EXPECT_EQ(counter.paints.value(label), 0);
    // The meter itself is drawn behind the bar only.
    const QRect barRect = meterBar(live)->geometry();
    EXPECT_TRUE(barRect.contains(counter.areas.value(live).boundingRect()));
    // A level change must not alter the size either, since that would make the surrounding layout
    // move.
    EXPECT_EQ(live->size(), before);
}
