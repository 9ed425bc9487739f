/*
 * Checks the talk-ratio bar in two ways: by the pixels along its middle row, with and without a
 * target band, and by the caption and accessible value it derives from the share. The pixel test
 * fixes the bar at 400 px wide so that every sample position can be worked out from the fractions.
 */
#include "ui/design/QMTalkRatioBar.h"
#include "DesignTestSupport.h"
#include "support/QtPrinters.h"

#include <QAccessible>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;

TEST(QMTalkRatioBar, ShowsTheShareAndTheTargetBand)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance, 424);
        auto* withTarget = host.add(new QMTalkRatioBar(0.2, QMTalkRatioBar::Target{0.35, 0.45}));
        auto* without = host.add(new QMTalkRatioBar(0.2));
        host.show();
        // The sample positions below hold for this width alone: the share ends at 0.2 × 400 = 80
        // and the band runs from 140 to 180.
        ASSERT_EQ(withTarget->width(), 400);
        EXPECT_EQ(withTarget->caption(),
                  QString::fromUtf8("You 20% \u00b7 Them 80% \u00b7 aim for 35\u201345%"));
        EXPECT_EQ(without->caption(), QString::fromUtf8("You 20% \u00b7 Them 80%"));

        const QColor accent = token(T::accent, appearance);
        const QColor rest = token(T::neutralFill, appearance);
        const QColor text = token(T::text, appearance);
        // The band is the text colour at 12 % over the unfilled part, not a token of its own.
        const QColor band = blend(text, 0.12, rest);
        const QImage a = grabImage(withTarget);
        const QImage b = grabImage(without);
        const int y = QMTalkRatioBar::barHeight / 2;
        EXPECT_TRUE(near(pixel(a, 60, y), accent));
        EXPECT_TRUE(near(pixel(a, 120, y), rest));
        EXPECT_TRUE(near(pixel(a, 160, y), band));
        EXPECT_TRUE(near(pixel(a, 200, y), rest));
        // The band's edges at 35 % and 45 % of the width, stroked inside in the text colour.
        EXPECT_TRUE(near(pixel(a, 140, y), text, 60));
        // The band covers pixels 140 to 179, so 179 is its right edge and 181 is already outside.
        // The wide tolerance of 60 allows for an edge that is not drawn in the pure text colour.
        EXPECT_TRUE(near(pixel(a, 179, y), text, 60));
        EXPECT_TRUE(near(pixel(a, 138, y), rest));
        EXPECT_TRUE(near(pixel(a, 181, y), rest));
        // Without a target nothing lies on the bar.
        EXPECT_TRUE(near(pixel(b, 160, y), rest));
        EXPECT_TRUE(near(pixel(b, 140, y), rest));
        saveScreenshot(&host.window,
                       QStringLiteral("talk-ratio-%1").arg(appearanceName(appearance)));
    }
}

TEST(QMTalkRatioBar, RoundsCaptionAndSpokenValueApart)
{
    DesignHost host(Appearance::light);
    auto* bar = host.add(new QMTalkRatioBar(0.625));
    // The caption's second figure is what remains of 100: 62.5 rounds to 63, which leaves 37.
    EXPECT_EQ(bar->caption(), QString::fromUtf8("You 63% \u00b7 Them 37%"));
    auto* element = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "Talk ratio");
    // Spoken, both shares are rounded by themselves: 62.5 gives 63 and 37.5 gives 38, so the two
    // add up to 101.
    EXPECT_EQ(element->text(QAccessible::Value), "You 63 percent, them 38 percent");
    EXPECT_EQ(element->childCount(), 0);
    bar->setValues(0.3, std::nullopt);
    // The interface fetched earlier reports the new share, so the value is worked out when asked
    // for.
    EXPECT_EQ(element->text(QAccessible::Value), "You 30 percent, them 70 percent");
}
