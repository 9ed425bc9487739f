#include "ui/design/QMButton.h"
#include "DesignTestSupport.h"
#include "support/QtPrinters.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;
using K = QMButtonKind;

TEST(QMButtonLook, PressedAndDisabledStates)
{
    const struct
    {
        const char* why;
        K kind;
        bool enabled;
        bool pressed;
        std::optional<T> text;
        std::optional<T> fill;
        double fillOpacity;
        std::optional<T> border;
        double borderOpacity;
        double textOpacity;
        bool underline;
        bool shadow;
    } cases[] = {
        {"primary", K::primary, true, false, {}, T::accent, 1, {}, 1, 1, false, true},
        {"primary pressed", K::primary, true, true, {}, T::accent, 0.85, {}, 1, 1, false, true},
        {"primary disabled",
         K::primary,
         false,
         false,
         T::textMuted,
         T::border,
         1,
         {},
         1,
         1,
         false,
         false},
        {"outline", K::outline, true, false, T::live, {}, 1, T::borderStrong, 1, 1, false, false},
        {"outline pressed dims its border only",
         K::outline,
         true,
         true,
         T::live,
         {},
         1,
         T::borderStrong,
         0.6,
         1,
         false,
         false},
        {"outline disabled",
         K::outline,
         false,
         false,
         T::textMuted,
         {},
         1,
         T::border,
         1,
         1,
         false,
         false},
        {"link", K::link, true, false, T::accent, {}, 1, {}, 1, 1, true, false},
        {"link pressed dims the label",
         K::link,
         true,
         true,
         T::accent,
         {},
         1,
         {},
         1,
         0.6,
         true,
         false},
        {"link disabled", K::link, false, false, T::textMuted, {}, 1, {}, 1, 1, false, false},
        {"danger", K::dangerFix, true, false, {}, T::live, 1, {}, 1, 1, false, false},
        {"danger pressed", K::dangerFix, true, true, {}, T::live, 0.85, {}, 1, 1, false, false},
        {"danger ignores enabled",
         K::dangerFix,
         false,
         false,
         {},
         T::live,
         1,
         {},
         1,
         1,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QMButtonLook look = qmButtonLook(c.kind, c.enabled, c.pressed, T::live);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_DOUBLE_EQ(look.fillOpacity, c.fillOpacity);
        EXPECT_EQ(look.border, c.border);
        EXPECT_DOUBLE_EQ(look.borderOpacity, c.borderOpacity);
        EXPECT_DOUBLE_EQ(look.textOpacity, c.textOpacity);
        EXPECT_EQ(look.underline, c.underline);
        EXPECT_EQ(look.shadow, c.shadow);
    }
}

TEST(QMButton, SizesFromItsFontAndPadding)
{
    DesignHost host(Appearance::light);
    auto* primary = host.add(new QMButton(K::primary, QStringLiteral("Start")), Qt::AlignLeft);
    auto* wide = host.add(new QMButton(K::primary, QStringLiteral("Start")));
    wide->setFullWidth(true);
    auto* link = host.add(new QMButton(K::link, QStringLiteral("Open")), Qt::AlignLeft);
    host.show();
    const QFontMetrics fm(primary->font());
    EXPECT_NEAR(primary->width(), fm.horizontalAdvance("Start") + 30, 1);
    EXPECT_EQ(wide->width(), host.window.width() - 24);
    EXPECT_NEAR(link->width(), QFontMetrics(link->font()).horizontalAdvance("Open"), 1);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(primary->font().weight(), QFont::Medium);
}

TEST(QMButton, DisabledPrimaryIsMutedWithoutShadowAndIgnoresClicks)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* on = host.add(new QMButton(K::primary, QStringLiteral("Ready")), Qt::AlignLeft);
        auto* off = host.add(new QMButton(K::primary, QStringLiteral("Not yet")), Qt::AlignLeft);
        host.layout->setSpacing(16);
        off->setEnabled(false);
        QSignalSpy clicked(off, &QMButton::clicked);
        host.show();
        QTest::mouseClick(off, Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 0);

        const QImage image = grabImage(&host.window);
        const QColor bg = token(T::bg, appearance);
        EXPECT_TRUE(near(pixel(image, off->x() + 4, off->y() + off->height() / 2),
                         token(T::border, appearance)));
        EXPECT_TRUE(near(pixel(image, on->x() + 4, on->y() + on->height() / 2),
                         underWhite(T::accent, appearance)));
        // Just below the enabled button its glow shows; below the disabled one, nothing.
        const int mid = off->width() / 2;
        EXPECT_FALSE(near(pixel(image, on->x() + mid, on->geometry().bottom() + 3), bg, 1));
        EXPECT_TRUE(near(pixel(image, off->x() + mid, off->geometry().bottom() + 3), bg, 0));
        EXPECT_EQ(off->property("qmColor").toString(), "textMuted");
        saveScreenshot(&host.window,
                       QStringLiteral("buttons-primary-%1").arg(appearanceName(appearance)));
    }
}

TEST(QMButton, PressingDimsOutlineBorderOrWholeLink)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* outline = host.add(new QMButton(K::outline, QStringLiteral("Cancel")), Qt::AlignLeft);
        auto* link = host.add(new QMButton(K::link, QStringLiteral("Details")), Qt::AlignLeft);
        auto* danger = host.add(new QMButton(K::dangerFix, QStringLiteral("Fix")), Qt::AlignLeft);
        host.show();
        const QColor bg = token(T::bg, appearance);

        const QImage outlineUp = grabImage(outline);
        QTest::mousePress(outline, Qt::LeftButton);
        ASSERT_TRUE(outline->isDown());
        const QImage outlineDown = grabImage(outline);
        saveScreenshot(
            &host.window,
            QStringLiteral("buttons-outline-pressed-%1").arg(appearanceName(appearance)));
        QTest::mouseRelease(outline, Qt::LeftButton);
        const int midY = outline->height() / 2;
        EXPECT_TRUE(near(pixel(outlineUp, 0, midY), token(T::borderStrong, appearance)));
        EXPECT_TRUE(
            near(pixel(outlineDown, 0, midY), blend(token(T::borderStrong, appearance), 0.6, bg)));
        // Only the border changes: every pixel off the ring and its rounded corners is the same.
        const int w = outline->width();
        const int h = outline->height();
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < w - 2; ++x) {
                const bool corner = (x < 8 || x >= w - 8) && (y < 8 || y >= h - 8);
                if (!corner) {
                    ASSERT_EQ(outlineUp.pixel(x, y), outlineDown.pixel(x, y)) << x << "," << y;
                }
            }

        const QImage linkUp = grabImage(link);
        QTest::mousePress(link, Qt::LeftButton);
        const QImage linkDown = grabImage(link);
        QTest::mouseRelease(link, Qt::LeftButton);
        EXPECT_NE(linkUp, linkDown);
        // The label's strongest pixel is the accent when up and the accent at 60 % when down.
        const auto strongest = [&](const QImage& image) {
            QColor best = bg;
            int bestDistance = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    const int d = std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                                  std::abs(c.blue() - bg.blue());
                    if (d > bestDistance) {
                        bestDistance = d;
                        best = c;
                    }
                }
            return best;
        };
        EXPECT_TRUE(near(strongest(linkUp), token(T::accent, appearance), 6));
        EXPECT_TRUE(near(strongest(linkDown), blend(token(T::accent, appearance), 0.6, bg), 6));

        QTest::mousePress(danger, Qt::LeftButton);
        EXPECT_TRUE(near(pixel(grabImage(danger), 3, danger->height() / 2),
                         blend(underWhite(T::live, appearance), 0.85, bg)));
        QTest::mouseRelease(danger, Qt::LeftButton);
        const QImage dangerOn = grabImage(danger);
        EXPECT_TRUE(
            near(pixel(dangerOn, 3, danger->height() / 2), underWhite(T::live, appearance)));
        danger->setEnabled(false);
        EXPECT_EQ(grabImage(danger), dangerOn);
    }
}

TEST(QMButton, DisabledOutlineAndLinkAreMuted)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* outline = host.add(new QMButton(K::outline, QStringLiteral("Cancel")), Qt::AlignLeft);
        auto* link = host.add(new QMButton(K::link, QStringLiteral("Details")), Qt::AlignLeft);
        auto* danger = host.add(new QMButton(K::dangerFix, QStringLiteral("Fix")), Qt::AlignLeft);
        for (QMButton* b : {outline, link, danger})
            b->setEnabled(false);
        host.show();
        const QColor bg = token(T::bg, appearance);
        const QImage outlineImage = grabImage(outline);
        EXPECT_TRUE(
            near(pixel(outlineImage, 0, outline->height() / 2), token(T::border, appearance)));
        EXPECT_EQ(outline->property("qmColor").toString(), "textMuted");
        EXPECT_EQ(link->property("qmColor").toString(), "textMuted");
        EXPECT_FALSE(link->font().underline());
        // The danger fix button does not read the enabled flag.
        EXPECT_TRUE(near(pixel(grabImage(danger), 3, danger->height() / 2),
                         underWhite(T::live, appearance)));
        // Nothing of the link's label is drawn stronger than the muted colour.
        const QImage linkImage = grabImage(link);
        const QColor muted = token(T::textMuted, appearance);
        const auto distance = [&](const QColor& c) {
            return std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                   std::abs(c.blue() - bg.blue());
        };
        int strongest = 0;
        for (int y = 0; y < linkImage.height(); ++y)
            for (int x = 0; x < linkImage.width(); ++x)
                strongest = std::max(strongest, distance(linkImage.pixelColor(x, y)));
        EXPECT_NEAR(strongest, distance(muted), 8);
        saveScreenshot(&host.window,
                       QStringLiteral("buttons-disabled-%1").arg(appearanceName(appearance)));
    }
}
