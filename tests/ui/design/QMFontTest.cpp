/*
 * Checks that text styles are sized as fixed ratios of the desktop font, follow that font when it
 * changes, and never fall below a smallest size. Sizes are compared in pixels, whatever unit the
 * font was set in. The application font is shared by the whole process, so the tests that replace
 * it put the old one back at the end.
 */
#include "ui/design/QMFont.h"
#include "support/Fonts.h"

#include <QGuiApplication>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quillmere;

TEST(QMFont, ScalesTheTextStylesFromTheDesktopFont)
{
    const qreal body = QMFont::bodyPixels();
    const auto px = [](QMFont::Token t) { return QMFont::pixelsOf(QMFont::font(t)); };
    EXPECT_NEAR(px(QMFont::Token::body), body, 0.01);
    EXPECT_NEAR(px(QMFont::Token::title), body * 26 / 13, 0.01);
    // The product is taken first, in floating point, so 15 / 13 is not cut to 1 by integer
    // division.
    EXPECT_NEAR(px(QMFont::Token::section), body * 15 / 13, 0.01);
    // The floor applies after scaling: a 13-pixel body gives a caption of 10, or the smallest size
    // if that is larger.
    EXPECT_NEAR(px(QMFont::Token::caption), std::max(body * 10 / 13, QMFont::smallestPixels), 0.01);
    EXPECT_EQ(QMFont::font(QMFont::Token::title).weight(), QFont::DemiBold);
    EXPECT_EQ(QMFont::font(QMFont::Token::bodyMedium).weight(), QFont::Medium);
    // Body text sets no weight of its own and keeps the one chosen for the desktop.
    EXPECT_EQ(QMFont::font(QMFont::Token::body).weight(), QGuiApplication::font().weight());
    EXPECT_TRUE(test::isMonospaced(QMFont::font(QMFont::Token::mono)));
    EXPECT_NEAR(QMFont::pixelsOf(QMFont::system(12.5)), 12.5, 0.01);
}

TEST(QMFont, FollowsALargerDesktopFont)
{
    const QFont before = QGuiApplication::font();
    QFont larger = before;
    // Needs a desktop font sized in points, since pointSizeF() returns -1 for one sized in pixels.
    larger.setPointSizeF(before.pointSizeF() * 1.5);
    QGuiApplication::setFont(larger);
    EXPECT_NEAR(QMFont::bodyPixels(), QMFont::pixelsOf(larger), 0.01);
    EXPECT_NEAR(QMFont::pixelsOf(QMFont::font(QMFont::Token::title)), QMFont::pixelsOf(larger) * 2,
                0.01);
    // Tests that run later in the same process read this font too.
    QGuiApplication::setFont(before);
}

// The caption ratio on a small desktop font would give 8 or 9 pixels: no style goes below the
// smallest readable size, and larger ones keep their ratio.
TEST(QMFont, NoStyleBelowTheSmallestReadableSize)
{
    const QFont before = QGuiApplication::font();
    QFont small = before;
    small.setPixelSize(11);
    QGuiApplication::setFont(small);
    for (const auto token : {QMFont::Token::caption, QMFont::Token::label, QMFont::Token::mono})
        EXPECT_NEAR(QMFont::pixelsOf(QMFont::font(token)), QMFont::smallestPixels, 0.01);
    // Sizes asked for directly are raised to the floor as well, not only those derived from the
    // desktop font.
    EXPECT_NEAR(QMFont::pixelsOf(QMFont::system(9)), QMFont::smallestPixels, 0.01);
    EXPECT_NEAR(QMFont::pixelsOf(QMFont::monospaced(10)), QMFont::smallestPixels, 0.01);
    // Twice the 11-pixel body is 22, well above the floor, so the title keeps its ratio.
    EXPECT_NEAR(QMFont::pixelsOf(QMFont::font(QMFont::Token::title)), 22, 0.01);
    QGuiApplication::setFont(before);
}
