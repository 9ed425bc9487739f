#include "ui/meetings/ActionItemsLogic.h"

#include <gtest/gtest.h>

using namespace quillmere;
namespace A = ActionItemsLogic;

namespace {

// A meeting whose summary holds items, each done or not; none: no summary.
CallSession meeting(const QString& title, std::optional<QList<bool>> done, double startedAt = 0)
{
    CallSession session;
    session.id = QUuid::createUuid();
    session.title = title;
    session.startedAt = startedAt;
    if (done) {
        MeetingSummary summary;
        for (qsizetype i = 0; i < done->size(); ++i) {
            ActionItem item;
            item.text = title + QString::number(i);
            item.done = done->at(i);
            summary.actionItems.append(item);
        }
        session.meetingSummary = summary;
    }
    return session;
}

QStringList texts(const A::MeetingGroup& group)
{
    QStringList list;
    for (const ActionItem& item : group.items)
        list.append(item.text);
    return list;
}

TEST(ActionItemsLogic, GroupsFollowTheStoredOrderAndTheListShown)
{
    const QList<CallSession> sessions = {
        meeting("none", std::nullopt),
        meeting("b", QList<bool>{false, true, false, true, false}),
        meeting("all", QList<bool>{true, true}),
        meeting("open", QList<bool>{false}),
        meeting("empty", QList<bool>{}),
    };
    const QList<A::MeetingGroup> open = A::groups(sessions, false);
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].session.title, "b");
    EXPECT_EQ(texts(open[0]), (QStringList{"b0", "b2", "b4"}));
    EXPECT_EQ(open[1].session.title, "open");

    const QList<A::MeetingGroup> completed = A::groups(sessions, true);
    ASSERT_EQ(completed.size(), 2);
    EXPECT_EQ(completed[0].session.title, "b");
    EXPECT_EQ(texts(completed[0]), (QStringList{"b1", "b3"}));
    EXPECT_EQ(completed[1].session.title, "all");

    EXPECT_TRUE(A::groups({meeting("none", std::nullopt)}, false).isEmpty());
    EXPECT_TRUE(A::groups({}, true).isEmpty());
}

TEST(ActionItemsLogic, TheNoteCountsAllItemsWhileSomeButNotAllAreDone)
{
    const struct
    {
        const char* why;
        std::optional<QList<bool>> done;
        const char* note;
    } cases[] = {
        {"2 of 5", QList<bool>{false, true, false, true, false}, "2 of 5 done"},
        {"all done", QList<bool>{true, true}, ""},
        {"none done", QList<bool>{false, false}, ""},
        {"no items", QList<bool>{}, ""},
        {"no summary", std::nullopt, ""},
        {"1 of 12", QList<bool>(11, false) << true, "1 of 12 done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(A::completionNote(meeting("m", c.done)), QString::fromUtf8(c.note));
    }
    EXPECT_EQ(A::emptyText(false), "Nothing open — you're caught up.");
    EXPECT_EQ(A::emptyText(true), "Nothing completed yet.");
}

} // namespace
