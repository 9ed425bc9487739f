/*
 * Paints symbols by name into pixmaps and inspects the pixels: that a name is known, that the
 * solid parts carry the requested tint, and that bold covers more area. Everything is drawn at
 * scale 1, so pixel sizes equal the sizes asked for.
 */
#include "ui/design/QMSymbol.h"
#include "DesignTestSupport.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

TEST(QMSymbol, EveryBundledSymbolPaintsInOneColour)
{
    const char* names[] = {
        "arrow.down.circle",
        "arrow.down.circle.fill",
        "exclamationmark.circle",
        "exclamationmark.triangle.fill",
        "info.circle.fill",
        "doc.text",
        "xmark",
        "person.2",
        "checklist",
        "books.vertical",
        "person.crop.rectangle.stack",
        "sparkle.magnifyingglass",
        "envelope",
    };
    const QColor tint("#e5352b");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QMSymbol::exists(QString::fromLatin1(name)));
        // ARGB32 keeps colour and alpha separate, so pixelColor() can be compared with the tint
        // directly.
        const QImage image = QMSymbol::pixmap(QString::fromLatin1(name), 24, tint, 1)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(24, 24));
        int covered = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Half-covered edge pixels are skipped, as rounding at low alpha can shift their
                // colour.
                if (c.alpha() == 255) {
                    ++covered;
                    EXPECT_TRUE(near(c, tint, 1));
                }
            }
        // Without this a blank image would pass, because the loop above would have compared
        // nothing.
        EXPECT_GT(covered, 20);
    }
    EXPECT_FALSE(QMSymbol::exists(QStringLiteral("no.such.symbol")));
}

TEST(QMSymbol, BoldThickensStrokes)
{
    // Sums alpha instead of counting pixels, so a stroke that grows by part of a pixel still shows
    // in the result.
    const auto coverage = [](bool bold) {
        const QImage image = QMSymbol::pixmap(QStringLiteral("xmark"), 16, Qt::black, 1, bold)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        int sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += image.pixelColor(x, y).alpha();
        return sum;
    };
    // Bold has to cover more than a quarter extra; in integers, 1000 for regular would require at
    // least 1251.
    EXPECT_GT(coverage(true), coverage(false) * 5 / 4);
}
