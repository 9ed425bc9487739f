#include "ui/design/QMBadge.h"
#include "DesignTestSupport.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <QHBoxLayout>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using T = QMColor::Token;
using Mark = MeetingBadgeLook::Mark;

TEST(MeetingBadge, EachKindHasItsWordsMarkAndColours)
{
    const struct
    {
        MeetingBadge kind;
        const char* label;
        Mark mark;
        T text;
        T fill;
    } cases[] = {
        {MeetingBadge::prep, "Prep", Mark::none, T::textSecondary, T::surface2},
        {MeetingBadge::live, "Live", Mark::dot, T::live, T::liveWash},
        {MeetingBadge::processing, "Processing\u2026", Mark::none, T::textSecondary, T::surface2},
        {MeetingBadge::review, "Review", Mark::none, T::success, T::successWash},
        {MeetingBadge::paused, "Paused", Mark::none, T::accentHover, T::accentWash},
        {MeetingBadge::failed, "Failed", Mark::cross, T::live, T::liveWash},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const MeetingBadgeLook look = meetingBadgeLook(c.kind);
        EXPECT_EQ(look.label, QString::fromUtf8(c.label));
        EXPECT_EQ(look.mark, c.mark);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.fill, c.fill);
    }
}

TEST(QMBadge, PaintsItsFillAndMarkBeforeTheWords)
{
    const MeetingBadge kinds[] = {MeetingBadge::prep,       MeetingBadge::live,
                                  MeetingBadge::processing, MeetingBadge::review,
                                  MeetingBadge::paused,     MeetingBadge::failed};
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearanceName(appearance));
        DesignHost host(appearance, 520);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QList<QMBadge*> badges;
        for (const auto kind : kinds)
            layout->addWidget(badges.emplace_back(new QMBadge(kind)));
        layout->addStretch();
        host.add(row);
        host.show();
        for (QMBadge* badge : badges) {
            const MeetingBadgeLook look = meetingBadgeLook(badge->kind());
            SCOPED_TRACE(look.label.toStdString());
            const QImage image = grabImage(badge);
            const int mid = badge->height() / 2;
            // Inside the padding: the fill.
            EXPECT_TRUE(near(pixel(image, 4, mid), token(look.fill, appearance)));
            // Where a mark goes (9 in, 5 across the dot or cross centre), only marked kinds paint.
            const QColor atMark = pixel(image, 9 + 3, mid);
            if (look.mark == Mark::dot) {
                EXPECT_TRUE(near(atMark, token(T::live, appearance), 6));
            } else if (look.mark == Mark::cross) {
                EXPECT_FALSE(near(atMark, token(look.fill, appearance), 10));
            }
            // Words only: the badge is as wide as its words and padding.
            const int words = QFontMetrics(badge->font()).horizontalAdvance(look.label);
            const int markWidth = look.mark == Mark::none ? 0 : (look.mark == Mark::dot ? 11 : 13);
            EXPECT_NEAR(badge->width(), words + markWidth + 18, 1);
            auto* element = QAccessible::queryAccessibleInterface(badge);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->text(QAccessible::Name), look.label);
            EXPECT_EQ(element->childCount(), 0);
        }
        saveScreenshot(&host.window, QStringLiteral("badges-%1").arg(appearanceName(appearance)));
    }
}
