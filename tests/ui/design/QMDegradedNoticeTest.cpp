/*
 * Places a short and a long notice in the same narrow host and uses the short one as the yardstick
 * for the long one's height and icon position. It then checks that the body text keeps to its own
 * column, that the warning colours are used, and that the accessible name carries the whole
 * message.
 */
#include "ui/design/QMDegradedNotice.h"
#include "DesignTestSupport.h"
#include "support/QtPrinters.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMText.h"

#include <QAccessible>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;

TEST(QMDegradedNotice, LongTextWrapsUnderItselfWithTheIconAtTheTop)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        // The test depends on 300 being too narrow for the long text to fit on one line.
        DesignHost host(appearance, 300);
        auto* shortNotice = host.add(new QMDegradedNotice(QStringLiteral("Summary is partial.")));
        const QString longText = QStringLiteral(
            "Speaker labels may be wrong: the two sides could not be told apart for part of this "
            "call, so some turns may be attributed to the wrong person.");
        auto* longNotice = host.add(new QMDegradedNotice(longText));
        host.show();

        const auto* shortIcon = shortNotice->findChild<QMSymbolView*>();
        const auto* longIcon = longNotice->findChild<QMSymbolView*>();
        const auto* longBody = longNotice->findChild<QMText*>();
        ASSERT_TRUE(shortIcon && longIcon && longBody);
        EXPECT_EQ(longIcon->name(), "exclamationmark.triangle.fill");
        EXPECT_EQ(longIcon->property("qmColor").toString(), "warning");
        EXPECT_EQ(longBody->colorToken(), T::warning);
        // A notice is its lines plus 9 above and 9 below. With 16-pixel lines the short one is 34
        // high and two lines need 50, which is 2 * 34 - 18, so this demands at least two lines.
        EXPECT_GE(longNotice->height(), 2 * shortNotice->height() - 18);
        // An icon centred on the wrapped text would sit lower than the one in the short notice.
        EXPECT_EQ(longIcon->y(), shortIcon->y());
        // The wrapped lines start under the first one, right of the icon.
        EXPECT_EQ(longBody->x(), 12 + 11 + 8);
        EXPECT_EQ(longBody->y(), 9);
        // The right margin mirrors the 12 on the left; longer text must wrap before it.
        EXPECT_LE(longBody->geometry().right(), longNotice->width() - 12);

        const QImage image = grabImage(longNotice);
        // Column 4 is inside the left margin, clear of the icon, so it shows the bare fill.
        EXPECT_TRUE(
            near(pixel(image, 4, longNotice->height() / 2), token(T::warningWash, appearance)));
        auto* element = QAccessible::queryAccessibleInterface(longNotice);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), longText);
        saveScreenshot(&host.window,
                       QStringLiteral("degraded-notice-%1").arg(appearanceName(appearance)));
    }
}
