/*
 * Covers the card's two buttons and its look. The first test builds cards that are never shown and
 * varies which of the second button's title and action are supplied, since the button may exist
 * only with both. The second test shows a card in each appearance, clicks its fix with the mouse,
 * and checks the ampersand handling, the explanation text and the colours at the edge.
 */
#include "ui/design/QMDangerCard.h"
#include "DesignTestSupport.h"
#include "support/Children.h"
#include "support/QtPrinters.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMText.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;

TEST(QMDangerCard, ShowsTheSecondButtonOnlyWithBothItsTitleAndAction)
{
    // Counts runs of the second action through a captured reference. The cards in the loop are
    // never clicked, so the count is still 0 when the last card is built.
    int secondaryRuns = 0;
    const auto secondary = [&] { ++secondaryRuns; };
    const struct
    {
        const char* why;
        // An empty optional stands for no title at all.
        std::optional<QString> label;
        bool action;
        bool shown;
    } cases[] = {
        {"both", QStringLiteral("Not now"), true, true},
        {"title alone", QStringLiteral("Not now"), false, false},
        {"action alone", std::nullopt, true, false},
        {"neither", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The fix action is left empty in every row, yet its button is still expected. Without an
        // action, nullptr becomes an empty std::function, which the card has to tell apart from a
        // callable one.
        QMDangerCard card(QStringLiteral("What"), QStringLiteral("Why"), QStringLiteral("Fix"), {},
                          c.label, c.action ? std::function<void()>(secondary) : nullptr);
        EXPECT_EQ(card.findChild<QMButton*>("dangerCard.secondary") != nullptr, c.shown);
        // The lookup by name would miss a second button created under another name; the total
        // count catches it.
        EXPECT_EQ(card.findChildren<QMButton*>().size(), c.shown ? 2 : 1);
    }
    QMDangerCard card(QStringLiteral("What"), QStringLiteral("Why"), QStringLiteral("Fix"), {},
                      QStringLiteral("Not now"), secondary);
    auto* second = test::child<QMButton>(&card, "dangerCard.secondary");
    // click() needs no visible window, unlike the simulated mouse press in the next test.
    second->click();
    EXPECT_EQ(secondaryRuns, 1);
    EXPECT_EQ(second->kind(), QMButtonKind::outline);
    EXPECT_EQ(second->tint(), T::text);
}

TEST(QMDangerCard, RunsItsFixAndDrawsInTheLiveColours)
{
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance, 420);
        int fixes = 0;
        auto* card = host.add(new QMDangerCard(
            QStringLiteral("Microphone unavailable"),
            QStringLiteral("Quillmere cannot hear your microphone. Check that it is connected, "
                           "then try again & again."),
            QStringLiteral("Try again & see"), [&] { ++fixes; }, QStringLiteral("Dismiss"), [] {}));
        host.show();
        auto* fix = test::child<QMButton>(card, "dangerCard.action");
        // Sends real press and release events to the middle of the button, so the fix must be
        // reachable by mouse, not merely connected.
        QTest::mouseClick(fix, Qt::LeftButton);
        EXPECT_EQ(fixes, 1);
        EXPECT_EQ(fix->kind(), QMButtonKind::dangerFix);
        // Titles are shown as given: an ampersand is a character, not a mnemonic.
        EXPECT_EQ(fix->text(), "Try again && see");
        // Qt button text treats a single ampersand as marking a shortcut key and draws a doubled
        // one as a plain character. A title passed on undoubled could lose its ampersand and claim
        // a shortcut.
        EXPECT_TRUE(fix->shortcut().isEmpty());

        const auto* why = card->findChild<QMText*>(QStringLiteral("dangerCard.why"));
        ASSERT_NE(why, nullptr);
        EXPECT_EQ(why->colorToken(), T::textSecondary);
        EXPECT_DOUBLE_EQ(why->lineSpacing(), 2);
        EXPECT_EQ(why->geometry().left(), 14);
        const QImage image = grabImage(card);
        EXPECT_TRUE(near(pixel(image, 0, card->height() / 2), token(T::live, appearance)));
        // Column 5 is past the border and left of the text, so only the wash is there.
        EXPECT_TRUE(near(pixel(image, 5, card->height() / 2), token(T::liveWash, appearance)));
        // A fill that ignored the rounded corner would colour this pixel with the wash.
        EXPECT_FALSE(near(pixel(image, 0, 0), token(T::liveWash, appearance), 10));
        saveScreenshot(&host.window,
                       QStringLiteral("danger-card-%1").arg(appearanceName(appearance)));
    }
}
