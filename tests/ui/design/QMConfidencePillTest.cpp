/*
 * Shows a pill of each tone together in one host and runs both through the same table of checks,
 * in the light and dark appearances. Each row pairs a pill with the capitals it should display and
 * its text and fill tokens; font, width and a sampled pixel are then compared with the row.
 */
#include "ui/design/QMConfidencePill.h"
#include "DesignTestSupport.h"
#include "support/Fonts.h"
#include "support/QtPrinters.h"

#include <QHBoxLayout>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;
using Tone = QMConfidencePill::Tone;

TEST(QMConfidencePill, ShowsItsLabelInCapitalsInTheToneColours)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance, 480);
        auto* confident =
            host.add(new QMConfidencePill(QStringLiteral("High confidence"), Tone::confident),
                     Qt::AlignLeft);
        auto* neutral =
            host.add(new QMConfidencePill(QStringLiteral("Likely answer \u2013 check the source"),
                                          Tone::neutral),
                     Qt::AlignLeft);
        host.show();
        const struct
        {
            QMConfidencePill* pill;
            const char* shown;
            T text;
            T fill;
        } cases[] = {
            {confident, "HIGH CONFIDENCE", T::success, T::successWash},
            {neutral, "LIKELY ANSWER \u2013 CHECK THE SOURCE", T::textSecondary, T::surface2},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.shown);
            // The text colour is read back as a token name from a dynamic property, so a wrong
            // token is caught even where two tokens look alike.
            EXPECT_EQ(c.pill->property("qmColor").toString(), QMColor::name(c.text));
            EXPECT_EQ(QMConfidencePill::fillToken(c.pill->tone()), c.fill);
            EXPECT_TRUE(isMonospaced(c.pill->font()));
            // Qt stores letter spacing in steps of 1/64, so 0.4 can come back as about 0.39; the
            // tolerance allows for that.
            EXPECT_NEAR(c.pill->font().letterSpacing(), 0.4, 0.02);
            // As wide as its upper-case words and the padding.
            const int words =
                QFontMetrics(c.pill->font()).horizontalAdvance(QString::fromUtf8(c.shown));
            // Measured with the pill's own font, letter spacing included, so the check holds
            // whichever monospaced font is installed. The 14 is the padding of both sides
            // together.
            EXPECT_NEAR(c.pill->width(), words + 14, 1);
            const QImage image = grabImage(c.pill);
            // Three pixels in is still left of the first letter, so the sample meets fill and not
            // text.
            EXPECT_TRUE(near(pixel(image, 3, c.pill->height() / 2), token(c.fill, appearance)));
        }
        saveScreenshot(&host.window,
                       QStringLiteral("confidence-pills-%1").arg(appearanceName(appearance)));
    }
}
