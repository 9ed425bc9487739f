/*
 * Renders a label in a DesignHost window, in light and in dark, and compares its text, font and
 * drawn pixels with the design tokens. One label uses the default colour and a second one names
 * its own, so both ways of choosing a colour are drawn in both looks. A screenshot is saved at the
 * end of each round.
 */
#include "ui/design/QMLabel.h"
#include "DesignTestSupport.h"
#include "support/QtPrinters.h"
#include "ui/design/QMFont.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;

namespace {

// Whether any pixel of the image is close to `color` (text is antialiased, but its stems are not).
bool shows(const QImage& image, const QColor& color)
{
    // The scan stops at the first pixel within a tolerance of 12, so a single solid stem is enough
    // to pass.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), color, 12))
                return true;
    return false;
}

} // namespace

TEST(QMLabel, ShowsTheWordsInCapitalsLetterSpacedAndMuted)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* label = host.add(new QMLabel(QStringLiteral("Sources")), Qt::AlignLeft);
        auto* tinted = host.add(new QMLabel(QStringLiteral("Live"), T::live), Qt::AlignLeft);
        host.show();
        EXPECT_EQ(label->text(), "SOURCES");
        // The capitals are for display; words() still gives back the text as it was passed in.
        EXPECT_EQ(label->words(), "Sources");
        EXPECT_EQ(label->colorToken(), T::textMuted);
        EXPECT_EQ(label->property("qmColor").toString(), "textMuted");
        EXPECT_EQ(label->font().weight(), QFont::Medium);
        EXPECT_EQ(label->font().letterSpacingType(), QFont::AbsoluteSpacing);
        // With AbsoluteSpacing the value is in pixels, not a percentage of the glyph width.
        EXPECT_NEAR(label->font().letterSpacing(), 0.8, 0.02);
        EXPECT_NEAR(QMFont::pixelsOf(label->font()),
                    QMFont::pixelsOf(QMFont::font(QMFont::Token::caption)), 0.01);
        EXPECT_TRUE(shows(grabImage(label), token(T::textMuted, appearance)));
        EXPECT_TRUE(shows(grabImage(tinted), token(T::live, appearance)));
        // Letter spacing widens the label beyond the same words set tight.
        QFont tight = label->font();
        // Just the spacing differs in this copy, so the comparison isolates it: seven letters at
        // 0.8 px come to about 5.6 px.
        tight.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        EXPECT_GT(label->sizeHint().width(), QFontMetrics(tight).horizontalAdvance("SOURCES"));
        saveScreenshot(&host.window, QStringLiteral("label-%1").arg(appearanceName(appearance)));
    }
}
