/*
 * Checks the pill through its whole visible life: built but hidden, shown, then hidden again, with
 * the spinner expected to turn only in the middle stage. While it is on screen the test also looks
 * at the spacing and colour tokens of its parts, the single accessible element it presents, and
 * the capsule shape in a grabbed image.
 */
#include "ui/design/QMCheckingPill.h"
#include "DesignTestSupport.h"
#include "support/Children.h"
#include "support/QtPrinters.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMText.h"

#include <QAccessible>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;

TEST(QMCheckingPill, SpinsWhileShownAndSpeaksAsOneElement)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* pill = host.add(new QMCheckingPill, Qt::AlignLeft);
        // Nothing is on screen yet, so the spinner must be idle: spinning follows visibility, not
        // construction.
        EXPECT_FALSE(test::child<QMSpinner>(pill, "checkingPill.spinner")->isSpinning());
        host.show();
        EXPECT_TRUE(test::child<QMSpinner>(pill, "checkingPill.spinner")->isSpinning());
        EXPECT_EQ(test::child<QMSpinner>(pill, "checkingPill.spinner")->width(),
                  QMSpinner::diameter(QMSpinner::Size::mini));

        const auto* text = pill->findChild<QMText*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QString::fromUtf8("CHECKING\u2026"));
        EXPECT_EQ(text->colorToken(), T::textSecondary);
        EXPECT_EQ(test::child<QMSpinner>(pill, "checkingPill.spinner")->colorToken(),
                  T::textSecondary);
        // QRect::right() is the last column inside the rectangle, hence the extra 1. A spinner
        // ending at column 19 with text at 25 leaves columns 20 to 24, a gap of 5.
        EXPECT_EQ(text->x() -
                      test::child<QMSpinner>(pill, "checkingPill.spinner")->geometry().right() - 1,
                  5);

        auto* element = QAccessible::queryAccessibleInterface(pill);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), "Checking whether this answers your question");
        // The spinner and the text must not appear as elements of their own, or a screen reader
        // could announce the parts as well as the sentence above.
        EXPECT_EQ(element->childCount(), 0);

        // A capsule: the far left edge at mid height is filled, the corner is not.
        const QImage image = grabImage(&host.window);
        const QPoint o = pill->geometry().topLeft();
        EXPECT_TRUE(near(pixel(image, o.x() + 1, o.y() + pill->height() / 2),
                         token(T::surface2, appearance), 12));
        EXPECT_TRUE(near(pixel(image, o.x(), o.y()), token(T::bg, appearance)));
        saveScreenshot(&host.window,
                       QStringLiteral("checking-pill-%1").arg(appearanceName(appearance)));
        // Hiding the window hides the pill with it, which must stop the animation.
        host.window.hide();
        EXPECT_FALSE(test::child<QMSpinner>(pill, "checkingPill.spinner")->isSpinning());
    }
}
