// When the live conversation follows its newest card and when it shows the "New question" pill.

#include "ui/live/ConversationScrollState.h"

#include <gtest/gtest.h>

using namespace quillmere;
using Origin = LiveAutoAnswer::Origin;

TEST(ConversationScrollState, StartsAtTheBottomWithoutThePill)
{
    const ConversationScrollState state;
    EXPECT_TRUE(state.atBottom());
    EXPECT_FALSE(state.hasUnseen());
    EXPECT_EQ(state.viewportHeight(), 0);
}

TEST(ConversationScrollState, PositionReportsCountWithin24PointsAsTheBottom)
{
    const struct
    {
        double markerY;
        bool atBottom;
    } cases[] = {{0, true}, {300, true}, {324, true}, {324.5, false}, {900, false}, {-50, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markerY);
        ConversationScrollState state;
        state.onPosition(1000, 300);
        ASSERT_TRUE(state.onCountChanged(Origin::them) == false && state.hasUnseen());
        state.onPosition(c.markerY, 300);
        EXPECT_EQ(state.atBottom(), c.atBottom);
        EXPECT_EQ(state.viewportHeight(), 300);
        // Reaching the bottom clears the pill; leaving it does not bring the pill back.
        EXPECT_EQ(state.hasUnseen(), !c.atBottom);
        state.onPosition(1000, 300);
        EXPECT_EQ(state.hasUnseen(), !c.atBottom);
    }
}

TEST(ConversationScrollState, EventsDecideScrollAndPill)
{
    enum class Event { count, lastAnswer, pill };
    const struct
    {
        const char* why;
        bool atBottom;
        bool unseenBefore;
        Event event;
        std::optional<Origin> lastOrigin;
        bool scroll;
        bool unseenAfter;
    } cases[] = {
        {"a card arrives at the bottom", true, false, Event::count, Origin::them, true, false},
        {"a typed card arrives at the bottom", true, false, Event::count, Origin::typed, true,
         false},
        {"a typed card while scrolled up", false, false, Event::count, Origin::typed, true, false},
        {"a typed card clears the pill", false, true, Event::count, Origin::typed, true, false},
        {"a detected card while scrolled up", false, false, Event::count, Origin::them, false,
         true},
        {"a spoken lookup while scrolled up", false, false, Event::count, Origin::youSaid, false,
         true},
        {"the list emptied while scrolled up", false, false, Event::count, std::nullopt, false,
         true},
        {"the list emptied at the bottom", true, false, Event::count, std::nullopt, true, false},
        {"the last answer at the bottom", true, false, Event::lastAnswer, {}, true, false},
        {"the last answer while scrolled up", false, false, Event::lastAnswer, {}, false, false},
        {"the last answer leaves the pill", false, true, Event::lastAnswer, {}, false, true},
        {"the pill", false, true, Event::pill, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ConversationScrollState state;
        state.onPosition(c.atBottom ? 300 : 1000, 300);
        if (c.unseenBefore)
            state.onCountChanged(Origin::them);
        ASSERT_EQ(state.hasUnseen(), c.unseenBefore);
        bool scroll = false;
        switch (c.event) {
        case Event::count:
            scroll = state.onCountChanged(c.lastOrigin);
            break;
        case Event::lastAnswer:
            scroll = state.onLastAnswerChanged();
            break;
        case Event::pill:
            scroll = state.onPill();
            break;
        }
        EXPECT_EQ(scroll, c.scroll);
        EXPECT_EQ(state.hasUnseen(), c.unseenAfter);
        EXPECT_EQ(state.atBottom(), c.atBottom) << "only position reports move the bottom";
    }
}
