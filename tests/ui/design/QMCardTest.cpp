/*
 * Renders a card in the light and dark appearances and judges it by its geometry and by single
 * pixels of grabbed images. One test gives it red content and no padding, so that content spilling
 * past the rounded outline or covering the border shows up as red; the other checks that padding
 * moves the content inwards and leaves the surface colour visible around it. Sizes and positions
 * are read after the host is shown, because the sample points are worked out from them.
 */
#include "ui/design/QMCard.h"
#include "DesignTestSupport.h"
#include "ui/design/QMText.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;

namespace {

// Content that paints its whole area pure red, so any of it outside the card's shape shows.
QWidget* redContent()
{
    // Created without a parent and handed straight to the card under test. The background fill
    // must be switched on, or a plain widget would not paint its palette's window colour.
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette p = content->palette();
    p.setColor(QPalette::Window, Qt::red);
    content->setPalette(p);
    content->setFixedSize(200, 60);
    return content;
}

bool reddish(const QColor& c)
{
    // Compares red with green instead of testing for exact red, so blended edge pixels count too.
    // Pure red gives 255 and any grey gives 0, light or dark.
    return c.red() - c.green() > 40;
}

} // namespace

TEST(QMCard, ContentRunsEdgeToEdgeInsideAnUncutBorder)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* card = host.add(new QMCard(redContent(), 0, 10), Qt::AlignLeft);
        host.show();
        // Fatal on purpose: offsets such as 199 and 59 below are the last column and row of a 200
        // by 60 card and mean nothing at another size.
        ASSERT_EQ(card->size(), QSize(200, 60));
        const QImage image = grabImage(&host.window);
        const QPoint o = card->geometry().topLeft();
        const QColor border = token(T::border, appearance);
        const QColor bg = token(T::bg, appearance);
        // The one-pixel border lies wholly inside, on every edge; the content touches it.
        EXPECT_TRUE(near(pixel(image, o.x(), o.y() + 30), border));
        EXPECT_TRUE(near(pixel(image, o.x() + 199, o.y() + 30), border));
        EXPECT_TRUE(near(pixel(image, o.x() + 100, o.y()), border));
        EXPECT_TRUE(near(pixel(image, o.x() + 100, o.y() + 59), border));
        EXPECT_EQ(pixel(image, o.x() + 1, o.y() + 30), QColor(Qt::red));
        // Outside the rounded corner shows the window, and the content does not leak there.
        EXPECT_TRUE(near(pixel(image, o.x(), o.y()), bg));
        EXPECT_TRUE(near(pixel(image, o.x() + 199, o.y() + 59), bg));
        // With a corner radius of 10, the centre of pixel (2, 2) is 7.5 from the arc's centre on
        // both axes, about 10.6 away and so just outside. Pixel (3, 3), used further down, is
        // about 9.2 away and falls in the border's ring.
        for (const QPoint p : {QPoint(1, 1), QPoint(2, 2), QPoint(197, 57), QPoint(198, 1)})
            EXPECT_FALSE(reddish(pixel(image, o.x() + p.x(), o.y() + p.y())))
                << p.x() << "," << p.y();
        // Along the arc the border still shows over the content.
        for (const QPoint p : {QPoint(3, 3), QPoint(196, 56), QPoint(1, 8)}) {
            const QColor c = pixel(image, o.x() + p.x(), o.y() + p.y());
            // Pure red has no green or blue, so a sum above 30 means that border colour was
            // painted over the content here.
            EXPECT_GT(c.green() + c.blue(), 30) << p.x() << "," << p.y();
        }
        saveScreenshot(&host.window,
                       QStringLiteral("card-padding0-%1").arg(appearanceName(appearance)));
    }
}

TEST(QMCard, PadsItsContentOnTheSurface)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* text = new QMText(QStringLiteral("A meeting row"));
        auto* card = host.add(new QMCard(text, 12, 9));
        host.show();
        EXPECT_EQ(text->geometry().topLeft(), QPoint(12, 12));
        // The 24 is the padding of 12 above and below the text.
        EXPECT_EQ(card->height(), text->height() + 24);
        const QImage image = grabImage(card);
        // Column 6 lies between the border at 0 and the text at 12, so it shows bare surface.
        EXPECT_TRUE(near(pixel(image, 6, card->height() / 2), token(T::surface, appearance)));
        EXPECT_TRUE(near(pixel(image, 0, card->height() / 2), token(T::border, appearance)));
        saveScreenshot(&host.window,
                       QStringLiteral("card-padding12-%1").arg(appearanceName(appearance)));
    }
}
