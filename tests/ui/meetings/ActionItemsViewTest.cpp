#include "ui/meetings/ActionItemsView.h"

#include "MeetingsTestSupport.h"

#include "app/CalendarReminders.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMSegmented.h"
#include "ui/design/QMText.h"
#include "ui/meetings/ActionItemList.h"
#include "ui/meetings/ActionItemRow.h"
#include "ui/meetings/TagChip.h"

#include <QPushButton>
#include <QTest>

using namespace quillmere;
using Status = CallSession::Status;

namespace {

class ActionItemsViewTest : public test::MeetingsFixture
{
protected:
    static ActionItem item(const QString& text, bool done = false,
                           std::optional<QString> owner = std::nullopt)
    {
        ActionItem i;
        i.text = text;
        i.done = done;
        i.owner = owner;
        i.due = "Friday";
        return i;
    }
    static CallSession withItems(const QString& title, const QList<ActionItem>& items,
                                 double startedAt = test::thursdayMorning)
    {
        CallSession session = test::meetingWith(Status::done(), title, startedAt);
        session.meetingSummary = MeetingSummary{"Summary", items, {}, {}};
        return session;
    }
    QWidget* card(const CallSession& session) const
    {
        return child<QWidget>("actionCard/" + session.id.toString(QUuid::WithoutBraces));
    }
    // The list of a meeting's card.
    ActionItemList* listOf(const QUuid& sessionID) const
    {
        return test::child<ActionItemList>(
            child<QWidget>("actionCard/" + sessionID.toString(QUuid::WithoutBraces)), QString());
    }
    ActionItemRow* row(const ActionItem& i) const
    {
        return child<ActionItemRow>("actionItem/" + i.id.toString(QUuid::WithoutBraces));
    }
    QStringList cardOrder() const
    {
        QList<QPair<int, QString>> cards;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->objectName().startsWith("actionCard/") && w->isVisible())
                cards.append({w->mapTo(window.get(), QPoint()).y(),
                              w->findChild<QMText*>("card.header")->text()});
        }
        std::sort(cards.begin(), cards.end());
        QStringList titles;
        for (const auto& c : cards)
            titles.append(c.second);
        return titles;
    }
};

TEST_F(ActionItemsViewTest, ItemsMoveBetweenTheListsAsTheyAreTicked)
{
    auto model = makeScreenModel();
    const CallSession nothing = test::meetingWith(Status::recording(), "Live call");
    const ActionItem a = item("Send the deck", false, "Ann");
    const ActionItem b = item("Book a room", true);
    const ActionItem c = item("Call legal", false);
    const ActionItem d = item("Draft the quote", true);
    const ActionItem e = item("Ping finance", false);
    const CallSession older = withItems("Older", {a, b, c, d, e}, test::thursdayMorning);
    const ActionItem last = item("Only open one");
    const CallSession newer = withItems("Newer", {last}, test::thursdayMorning + 86400);
    model->setCallSessions({nothing, older, newer});
    auto* screen = new ActionItemsView(*model);
    show(screen, {720, 900});

    EXPECT_EQ(screen->windowTitle(), "Action items");
    EXPECT_FALSE(screen->showCompleted());
    EXPECT_FALSE(shown("actionItems.empty"));
    EXPECT_FALSE(shown("actionItems.remindersError"));
    // Oldest first, as stored; the meeting without a summary is not listed.
    EXPECT_EQ(cardOrder(), (QStringList{"Call — Mar 5, 2026, 9:30\u202fAM",
                                        "Call — Mar 6, 2026, 9:30\u202fAM"}));
    EXPECT_EQ(card(older)->findChild<QMText*>("card.note")->text(), "2 of 5 done");
    EXPECT_EQ(card(newer)->findChild<QMText*>("card.note")->text(), "");
    ASSERT_TRUE(row(a) && row(c) && row(e));
    EXPECT_FALSE(row(b));
    // The owner only: no due tag here.
    QStringList tags;
    for (auto* tag : row(a)->findChildren<TagChip*>())
        tags.append(tag->text());
    EXPECT_EQ(tags, QStringList{"Ann"});
    test::saveScreenshot(window.get(), "action-items-open");

    // Ticking the only open item of the newer meeting: its card leaves the open list.
    QTest::mouseClick(row(last)->findChild<QMPlainButton*>("item.doneBox"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(card(newer));
    EXPECT_TRUE(card(older));

    // The completed list: the older meeting with its two done items and the same note.
    QTest::mouseClick(child<QPushButton>("actionItems.completed"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->showCompleted());
    EXPECT_EQ(card(older)->findChild<QMText*>("card.note")->text(), "2 of 5 done");
    EXPECT_TRUE(row(b) && row(d));
    EXPECT_FALSE(row(a));
    EXPECT_TRUE(card(newer)) << "all done: listed here only";
    EXPECT_EQ(card(newer)->findChild<QMText*>("card.note")->text(), "");
    test::saveScreenshot(window.get(), "action-items-completed");

    // Everything of both meetings opened again: nothing completed.
    for (const ActionItem& done : {b, d, last})
        model->toggleActionItem(done.id == last.id ? newer.id : older.id, done.id);
    settle();
    EXPECT_TRUE(shown("actionItems.empty"));
    EXPECT_EQ(child<QMText>("actionItems.empty")->text(), "Nothing completed yet.");

    // Back on the open list, closing all: "caught up".
    QTest::mouseClick(child<QPushButton>("actionItems.open"), Qt::LeftButton);
    settle();
    for (const ActionItem& open : {a, b, c, d, e})
        model->toggleActionItem(older.id, open.id);
    model->toggleActionItem(newer.id, last.id);
    settle();
    EXPECT_TRUE(shown("actionItems.empty"));
    EXPECT_EQ(child<QMText>("actionItems.empty")->text(), "Nothing open — you're caught up.");
    test::saveScreenshot(window.get(), "action-items-caught-up");
}

TEST_F(ActionItemsViewTest, SentItemsAndDeletingAndTheRemindersProblem)
{
    auto model = makeScreenModel();
    ActionItem sentOpen = item("Send the deck");
    sentOpen.remindersIdentifier = "r1";
    ActionItem sentDone = item("Book a room", true);
    sentDone.remindersIdentifier = "r2";
    const ActionItem quoted = item("Ask about \"tier 2\"");
    const CallSession session = withItems("Call", {sentOpen, sentDone, quoted});
    model->setCallSessions({session});
    auto* screen = new ActionItemsView(*model);
    show(screen);

    EXPECT_TRUE(row(sentOpen)->findChild<QMPlainButton*>("item.sent")->isVisible());
    EXPECT_FALSE(row(sentOpen)->findChild<QMPlainButton*>("item.send")->isVisible());
    EXPECT_TRUE(row(quoted)->findChild<QMPlainButton*>("item.send")->isVisible());
    screen->setShowCompleted(true);
    settle();
    EXPECT_TRUE(row(sentDone)->findChild<QMPlainButton*>("item.sent")->isVisible());
    screen->setShowCompleted(false);
    settle();

    // The question quotes the text as stored; Delete removes it from the meeting.
    QTest::mouseClick(row(quoted)->findChild<QMPlainButton*>("item.trash"), Qt::LeftButton);
    auto* alert = window->findChild<QMConfirmDialog*>("actionItems.deleteAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Delete \"Ask about \"tier 2\"\"?");
    EXPECT_EQ(listOf(session.id)->deletingActionItem()->id, quoted.id);
    alert->button("Delete")->click();
    settle();
    EXPECT_FALSE(row(quoted));
    EXPECT_FALSE(listOf(session.id)->deletingActionItem());
    EXPECT_EQ(MeetingStore().load().first().meetingSummary->actionItems.size(), 2);

    // A failed send shows its message at the top of the screen.
    test::writeFile(calendarRoot);
    model->calendarReminders().sendToReminders(sentOpen, session.id);
    ASSERT_TRUE(test::waitUntil([&] { return shown("actionItems.remindersError"); }));
    EXPECT_EQ(child<QMDegradedNotice>("actionItems.remindersError")->text(),
              *model->calendarReminders().remindersError());
    test::saveScreenshot(window.get(), "action-items-reminders-error");
}

} // namespace
