/*
 * Pins down how colours are looked up, adjusted and parsed, with no window involved. Tokens are
 * resolved for both appearances and compared with known values and opacity; fills meant for white
 * text are measured with a separately written contrast formula; and hex strings, including
 * malformed ones, are run through a table of inputs and expected results.
 */
#include "ui/design/QMColor.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmere;
using T = QMColor::Token;

TEST(QMColor, ResolvesEachTokenForTheAppearance)
{
    // name() leaves out the alpha channel, so these lines say nothing about opacity; the next test
    // covers that.
    EXPECT_EQ(QMColor::resolve(T::text, Appearance::light).name(), "#1c1e26");
    EXPECT_EQ(QMColor::resolve(T::text, Appearance::dark).name(), "#eef0f3");
    EXPECT_EQ(QMColor::resolve(T::bg, Appearance::light).name(), "#fbfbfc");
    EXPECT_EQ(QMColor::resolve(T::neutralFill, Appearance::dark).name(), "#585b64");
    EXPECT_EQ(QMColor::resolve(T::text, Appearance::light).spec(), QColor::Rgb);
}

TEST(QMColor, OnlyTheGlowIsTranslucent)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        const QColor glow = QMColor::resolve(T::accentGlow, appearance);
        const QColor accent = QMColor::resolve(T::accent, appearance);
        // rgb() reports full opacity whatever the colour's alpha, so this compares the red, green
        // and blue channels alone.
        EXPECT_EQ(glow.rgb(), accent.rgb());
        EXPECT_NEAR(glow.alphaF(), 0.38, 0.002);
        // Casting the index relies on the tokens being numbered without gaps from 0 to tokenCount
        // - 1.
        for (int i = 0; i < QMColor::tokenCount; ++i) {
            const auto token = T(i);
            SCOPED_TRACE(QMColor::name(token));
            if (token != T::accentGlow) {
                EXPECT_EQ(QMColor::resolve(token, appearance).alpha(), 255);
            }
        }
    }
}

TEST(QMColor, AFillUnderAWhiteLabelIsDeepenedOnlyAsFarAsItMust)
{
    // Contrast ratio of white text on the fill, as WCAG defines it: each channel is made linear,
    // weighted into a luminance l, and white's 1.05 is divided by l + 0.05. White on white gives
    // 1; reaching 4.5 needs a luminance of about 0.183 or less.
    const auto whiteOn = [](const QColor& fill) {
        const auto channel = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        const double l = 0.2126 * channel(fill.redF()) + 0.7152 * channel(fill.greenF()) +
                         0.0722 * channel(fill.blueF());
        return 1.05 / (l + 0.05);
    };
    // Dark enough already: kept as it is.
    EXPECT_EQ(QMColor::underWhiteLabel(QColor("#2454e6")).name(), "#2454e6");
    for (const char* light : {"#7193f3", "#f26d64", "#ffffff", "#d99a2b"}) {
        SCOPED_TRACE(light);
        const QColor fill = QMColor::underWhiteLabel(QColor(light));
        EXPECT_GE(whiteOn(fill), 4.5);
        EXPECT_LT(whiteOn(fill), 4.75) << "deepened no further than needed";
        // White has no hue and Qt reports -1 for it, so its deepened fill has to stay a pure grey
        // to pass.
        EXPECT_NEAR(fill.hslHueF(), QColor(light).hslHueF(), 0.02) << "the same hue";
    }
}

TEST(QMColor, ReadsHexAsTheTokensStoreIt)
{
    // The digits are read as one number whose low 24 bits are the colour, which explains the odd
    // rows: "12zz" stops at 0x12 and lands in the blue byte, and "fff" becomes 0x000fff.
    const struct
    {
        const char* hex;
        const char* rgb;
    } cases[] = {
        {"#ffffff", "#ffffff"},
        {"ffffff", "#ffffff"},
        {"  #ffffff\n", "#ffffff"},
        {"\t#2454e6 ", "#2454e6"},
        {"0x2454e6", "#2454e6"},
        {"#0x2454E6", "#2454e6"},
        {"zzzzzz", "#000000"},
        {"", "#000000"},
        {"#", "#000000"},
        {"##ffffff", "#000000"},               // only one "#" is dropped
        {"12zz", "#000012"},                   // the longest hex prefix
        {"fff", "#000fff"},                    // no short form
        {"ff2454e6", "#2454e6"},               // upper digits are lost
        {"ffffffffffffffffffffff", "#ffffff"}, // saturates
        {"# abcdef", "#abcdef"},               // the scanner skips leading blanks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(QMColor::fromHex(QString::fromLatin1(c.hex), 1).name(), c.rgb);
    }
    EXPECT_NEAR(QMColor::fromHex(u"not hex", 0.5).alphaF(), 0.5, 0.002);
    // rgb() puts 0xff in the top byte, so the mask removes it before comparing with black. Text
    // that cannot be parsed gives black but keeps the requested opacity.
    EXPECT_EQ(QMColor::fromHex(u"not hex", 0.5).rgb() & 0xffffff, 0u);
}
