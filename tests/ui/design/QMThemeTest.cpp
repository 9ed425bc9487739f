/*
 * Covers how the theme picks an appearance and how widgets take it on. The choice itself is tested
 * as a plain function of environment, portal and desktop colour, with no window involved. The
 * other tests open a DesignHost, switch the appearance for the application or for one window, and
 * then compare palettes and pixels with the tokens of the expected look. The last one measures
 * whether unticked boxes and radio buttons can be seen against the window.
 */
#include "DesignTestSupport.h"
#include "support/QtPrinters.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMText.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

TEST(QMTheme, ChoosesTheStrongestSource)
{
    const QColor darkDesktop("#202020");
    const QColor lightDesktop("#efefef");
    // In every row that has a usable source above the desktop colour, the desktop or the portal
    // says the opposite of one ranked higher, so the expected result shows which source won.
    // Examples: "sepia" is passed over and portal value 1 gives dark against a light desktop;
    // portal value 0 states no preference, so the dark desktop decides.
    const struct
    {
        const char* why;
        std::optional<QString> environment;
        std::optional<uint> portal;
        QColor desktop;
        Appearance expected;
    } cases[] = {
        {"environment over portal", QStringLiteral("light"), 1u, darkDesktop, Appearance::light},
        {"environment, any case", QStringLiteral(" DARK "), 2u, lightDesktop, Appearance::dark},
        {"unknown word ignored", QStringLiteral("sepia"), 1u, lightDesktop, Appearance::dark},
        {"portal prefers dark", std::nullopt, 1u, lightDesktop, Appearance::dark},
        {"portal prefers light", std::nullopt, 2u, darkDesktop, Appearance::light},
        {"portal without preference", std::nullopt, 0u, darkDesktop, Appearance::dark},
        {"no portal, light palette", std::nullopt, std::nullopt, lightDesktop, Appearance::light},
        {"no portal, dark palette", std::nullopt, std::nullopt, darkDesktop, Appearance::dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(QMTheme::choose(c.environment, c.portal, c.desktop), c.expected);
    }
}

TEST(QMTheme, OpenWindowsFollowASwitchLive)
{
    DesignHost host(Appearance::light);
    auto* card = host.add(new QMCard(new QMText(QStringLiteral("Card")), 12, 10));
    host.show();
    // Four pixels above the bottom edge, at mid-width, the sample hits the card's own fill and not
    // its text.
    const QPoint inside(card->width() / 2, card->height() - 4);
    EXPECT_TRUE(near(pixel(grabImage(card), inside.x(), inside.y()),
                     token(QMColor::Token::surface, Appearance::light)));
    EXPECT_EQ(host.window.palette().color(QPalette::Window),
              token(QMColor::Token::bg, Appearance::light));

    QSignalSpy changed(&QMTheme::instance(), &QMTheme::appearanceChanged);
    // No event loop runs between the switch and the checks, so the signal and the window's palette
    // have to be up to date when this call returns.
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(host.window.palette().color(QPalette::Window),
              token(QMColor::Token::bg, Appearance::dark));
    EXPECT_TRUE(near(pixel(grabImage(card), inside.x(), inside.y()),
                     token(QMColor::Token::surface, Appearance::dark)));
    saveScreenshot(&host.window, QStringLiteral("theme-switched-to-dark"));

    // Setting the same appearance again is no change.
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    // Still one signal since the spy was made, so listeners are not woken for a switch that
    // changes nothing.
    EXPECT_EQ(changed.count(), 1);
}

TEST(QMTheme, AWindowMayHaveAnAppearanceOfItsOwn)
{
    DesignHost host(Appearance::light);
    auto* text = host.add(new QMText(QStringLiteral("Own")));
    host.show();
    // Set on the window but queried through the text inside it: a widget takes its appearance from
    // the window that holds it.
    QMTheme::instance().setWindowAppearance(&host.window, Appearance::dark);
    EXPECT_EQ(QMTheme::appearanceOf(text), Appearance::dark);
    EXPECT_EQ(QMTheme::color(text, QMColor::Token::text).name(), "#eef0f3");
    EXPECT_EQ(host.window.palette().color(QPalette::Base),
              token(QMColor::Token::surface, Appearance::dark));

    // An empty value removes the window's own appearance, and it falls back to the light one the
    // host started with.
    QMTheme::instance().setWindowAppearance(&host.window, std::nullopt);
    EXPECT_EQ(QMTheme::appearanceOf(text), Appearance::light);
    EXPECT_EQ(host.window.palette().color(QPalette::Base),
              token(QMColor::Token::surface, Appearance::light));
}

TEST(QMTheme, UntickedIndicatorsStandOutFromTheWindow)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance);
        auto* box = host.add(new QCheckBox(QStringLiteral("Svenska")));
        auto* radio = host.add(new QRadioButton(QStringLiteral("Other")));
        host.show();
        const QColor window = token(QMColor::Token::bg, appearance);
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{box, radio}) {
            // The style needs the button's rectangle and state to place the indicator. The result
            // is in the button's coordinates, which are those of the grabbed image too.
            QStyleOptionButton option;
            option.initFrom(button);
            const auto element =
                button == box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
            const QRect indicator = button->style()->subElementRect(element, &option, button);
            const QImage image = grabImage(button);
            // Keeps the best contrast found in the indicator's rectangle, since an unticked
            // indicator may be no more than a thin outline around a fill close to the window's
            // colour.
            double strongest = 0;
            for (int y = indicator.top(); y <= indicator.bottom(); ++y)
                for (int x = indicator.left(); x <= indicator.right(); ++x)
                    strongest = std::max(strongest, contrast(pixel(image, x, y), window));
            EXPECT_GE(strongest, 2.0) << button->metaObject()->className();
        }
        saveScreenshot(&host.window,
                       QStringLiteral("indicators-") + QLatin1String(appearanceName(appearance)));
    }
}
