/*
 * Follows an action item into the user's task list and back. The item becomes a draft, sending
 * saves it as an .ics file in the store's Reminders folder, and the identifier returned is linked
 * to the item inside its meeting. From then on that link joins the two: completion read from the
 * store flows into the sessions, and a tick on the item is written to its file. The tests work on
 * a real folder, so an outside edit counts only once the store has signalled the change.
 */
#include "app/RemindersBridge.h"
#include "platform/calendar/VdirEventStore.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// A Tuesday, fixed so that relative due texts resolve alike on every run: Friday is March 13.
const QDate today(2026, 3, 10);
const QLocale us(QLocale::English, QLocale::UnitedStates);

// The item keeps the id it is created with, and linking later finds it by that id.
ActionItem item(const QString& text, std::optional<QString> owner = std::nullopt,
                std::optional<QString> due = std::nullopt, bool done = false)
{
    ActionItem i;
    i.text = text;
    i.owner = std::move(owner);
    i.due = std::move(due);
    i.done = done;
    return i;
}

TEST(RemindersBridge, MakesTheReminderFromTheItem)
{
    // The due text goes into the notes word for word, whether or not a date can be read from it;
    // the day is set only when one can. Without owner and due the notes are absent, not empty. A
    // run of line breaks with the blanks around it shrinks to one space, U+2028 counts as a break,
    // and a break at the end vanishes.
    const struct
    {
        const char* why;
        ActionItem item;
        ReminderDraft expected;
    } cases[] = {
        {"no owner, no due", item("Send deck"), {"Send deck", false, std::nullopt, std::nullopt}},
        {"owner only",
         item("Send deck", QString("Ann")),
         {"Send deck", false, QString("Owner: Ann"), std::nullopt}},
        {"plain date",
         item("Send deck", QString("Ann"), QString("March 14, 2026")),
         {"Send deck", false, QString("Owner: Ann\nDue: March 14, 2026"), QDate(2026, 3, 14)}},
        {"date and time: the day only",
         item("Call", std::nullopt, QString("Friday at 3pm")),
         {"Call", false, QString("Due: Friday at 3pm"), QDate(2026, 3, 13)}},
        {"no date in the due text",
         item("Call", std::nullopt, QString("after the board meets")),
         {"Call", false, QString("Due: after the board meets"), std::nullopt}},
        {"already done",
         item("Call", std::nullopt, std::nullopt, true),
         {"Call", true, std::nullopt, std::nullopt}},
        {"line breaks in the text: one line",
         item("Send the deck\nand the price list\r\n\r\n  to Ann \u2028by Friday\n"),
         {"Send the deck and the price list to Ann by Friday", false, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RemindersBridge::draft(c.item, today, us), c.expected);
    }
}

class RemindersBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter gives each test its own root. Whatever an earlier run left there is removed,
        // so the store starts without a folder, which is the state before access was ever asked
        // for.
        static int counter = 0;
        root = test::testRoot() + QStringLiteral("/calendars-%1").arg(++counter);
        QDir(root).removeRecursively();
        store = makeStore(root);
    }
    void TearDown() override { QDir(root).removeRecursively(); }

    // Takes the root as an argument so that a test can open a second store on the same folder, or
    // one beneath it.
    static std::unique_ptr<VdirEventStore> makeStore(const QString& root)
    {
        VdirEventStore::Options options;
        options.root = root;
        // Kept short so that tests waiting for the change signal are not held up.
        options.coalesceMilliseconds = 50;
        return std::make_unique<VdirEventStore>(options);
    }

    // A meeting with two action items, as post-call processing leaves it.
    static CallSession meeting(QList<ActionItem> items)
    {
        CallSession session;
        session.id = QUuid::createUuid();
        session.status = CallSession::Status::done();
        session.meetingSummary = MeetingSummary{"Summary", std::move(items), {}, std::nullopt};
        return session;
    }

    // The identifier is also the file's base name, so it alone is enough to find the reminder on
    // disk.
    QString reminderPath(const QString& id) const { return root + "/Reminders/" + id + ".ics"; }

    // Another program edits the file, as a task manager would.
    static void editWithSed(const QString& path, const QString& expression)
    {
        // With -i, sed writes a new file and renames it over the old one, so the store has to
        // notice a replaced file. A failed ASSERT leaves only this helper; the calling test runs
        // on and then fails waiting for the signal.
        QProcess sed;
        sed.start("sed", {"-i", expression, path});
        ASSERT_TRUE(sed.waitForFinished(10000));
        ASSERT_EQ(sed.exitCode(), 0);
    }

    QString root;
    std::unique_ptr<VdirEventStore> store;
};

TEST_F(RemindersBridgeTest, SendingInEachAccessState)
{
    // Never asked: the send asks (which makes the folders) and goes on.
    RemindersBridge::Sent sent = RemindersBridge::send(*store, item("Send deck"), today, us);
    ASSERT_TRUE(sent.identifier);
    EXPECT_EQ(sent.error, std::nullopt);
    EXPECT_TRUE(QFile::exists(reminderPath(*sent.identifier)));

    // Sending again makes a second reminder.
    const RemindersBridge::Sent again = RemindersBridge::send(*store, item("Send deck"), today, us);
    ASSERT_TRUE(again.identifier);
    EXPECT_NE(*again.identifier, *sent.identifier);

    // Saving fails: the message tells why, nothing is made.
    QDir(root + "/Reminders").removeRecursively();
    // A plain file now stands where the folder belongs, so no reminder can be created below it,
    // although the root itself is still fine.
    QFile blocker(root + "/Reminders");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    sent = RemindersBridge::send(*store, item("Send deck"), today, us);
    EXPECT_EQ(sent.identifier, std::nullopt);
    EXPECT_EQ(sent.error, QString("Couldn't send to Reminders: Not a directory"));

    // Refused.
    QDir(root).removeRecursively();
    // Now the root itself is a plain file. That counts as access refused, not as a failed save,
    // and the message names the path the user has to make usable.
    QFile rootBlocker(root);
    ASSERT_TRUE(rootBlocker.open(QIODevice::WriteOnly));
    rootBlocker.close();
    sent = RemindersBridge::send(*store, item("Send deck"), today, us);
    EXPECT_EQ(sent.identifier, std::nullopt);
    EXPECT_EQ(sent.error, "Quillmere needs access to Reminders to send this there. Grant it by "
                          "making the folder “" +
                              root + "” readable and writable, then try again.");

    // Asking fails.
    auto below = makeStore(root + "/calendars");
    // This store's root lies beneath a plain file, so its folder can't even be created. That is
    // reported as an error with the system's reason, not as a refusal.
    sent = RemindersBridge::send(*below, item("Send deck"), today, us);
    EXPECT_EQ(sent.identifier, std::nullopt);
    EXPECT_EQ(sent.error, QString("Couldn't send to Reminders: Not a directory"));
    // The root is a plain file by now, and TearDown removes only folders.
    QFile::remove(root);
}

TEST_F(RemindersBridgeTest, LinksTheSentItemWhenItIsStillThere)
{
    // A copy is kept so that its id is at hand after the item has gone into the list.
    const ActionItem first = item("First");
    QList<CallSession> sessions = {meeting({first, item("Second")})};
    // link changes the list in place and returns whether it found both the meeting and the item in
    // it.
    EXPECT_TRUE(RemindersBridge::link(sessions, sessions[0].id, first.id, "R1"));
    EXPECT_EQ(sessions[0].meetingSummary->actionItems[0].remindersIdentifier, QString("R1"));
    EXPECT_EQ(sessions[0].meetingSummary->actionItems[1].remindersIdentifier, std::nullopt);
    // An unknown item, an unknown meeting and a meeting without a summary each return false.
    EXPECT_FALSE(RemindersBridge::link(sessions, sessions[0].id, QUuid::createUuid(), "R2"));
    EXPECT_FALSE(RemindersBridge::link(sessions, QUuid::createUuid(), first.id, "R2"));
    sessions[0].meetingSummary.reset();
    EXPECT_FALSE(RemindersBridge::link(sessions, sessions[0].id, first.id, "R2"));
}

TEST_F(RemindersBridgeTest, CompletionFlowsBothWays)
{
    QList<CallSession> sessions = {meeting({item("Send deck"), item("Book room")}),
                                   meeting({item("Unlinked")})};
    // Putting this one in front moves the others: the linked items are now in sessions[1], the
    // unlinked one in sessions[2]. The sync has to pass over both other meetings.
    sessions.prepend(CallSession{}); // a meeting without a summary
    for (int i = 0; i < 2; ++i) {
        const ActionItem& it = sessions[1].meetingSummary->actionItems[i];
        const RemindersBridge::Sent sent = RemindersBridge::send(*store, it, today, us);
        ASSERT_TRUE(sent.identifier);
        RemindersBridge::link(sessions, sessions[1].id, it.id, *sent.identifier);
    }
    const QString deck = *sessions[1].meetingSummary->actionItems[0].remindersIdentifier;
    const QString room = *sessions[1].meetingSummary->actionItems[1].remindersIdentifier;

    // Each call of publish adds one list, so the size tells how often a sync found something to
    // change.
    QList<QList<CallSession>> published;
    const auto publish = [&published](const QList<CallSession>& s) { published.append(s); };
    RemindersBridge::syncCompletionStates(sessions, *store, publish);
    // Reminders and items agree, so nothing may be published.
    EXPECT_TRUE(published.isEmpty());

    // Completed in another program: the item follows after the store tells of the change.
    QSignalSpy changed(store.get(), &EventStore::changed);
    editWithSed(reminderPath(deck), "s/^STATUS:NEEDS-ACTION/STATUS:COMPLETED/");
    // Waiting runs the event loop, which the store needs to report the edit. Syncing before the
    // signal could still see the old state.
    ASSERT_TRUE(changed.wait(5000));
    RemindersBridge::syncCompletionStates(sessions, *store, publish);
    ASSERT_EQ(published.size(), 1);
    // The first index is the publication, the second the meeting. The published list and the
    // caller's own must both carry the change.
    EXPECT_TRUE(published[0][1].meetingSummary->actionItems[0].done);
    EXPECT_FALSE(published[0][1].meetingSummary->actionItems[1].done);
    EXPECT_TRUE(sessions[1].meetingSummary->actionItems[0].done);

    // Reopened there: open again here.
    changed.clear();
    editWithSed(reminderPath(deck), "s/^STATUS:COMPLETED/STATUS:NEEDS-ACTION/");
    ASSERT_TRUE(changed.wait(5000));
    RemindersBridge::syncCompletionStates(sessions, *store, publish);
    ASSERT_EQ(published.size(), 2);
    EXPECT_FALSE(sessions[1].meetingSummary->actionItems[0].done);

    // Deleted there: nothing changes here and the link stays.
    changed.clear();
    ASSERT_TRUE(QFile::remove(reminderPath(deck)));
    ASSERT_TRUE(changed.wait(5000));
    RemindersBridge::syncCompletionStates(sessions, *store, publish);
    // A missing reminder is not read as open or done: still two publications, and the item keeps
    // its identifier.
    EXPECT_EQ(published.size(), 2);
    EXPECT_EQ(sessions[1].meetingSummary->actionItems[0].remindersIdentifier, deck);

    // Ticked here: the reminder follows, read back from the file by a fresh store.
    sessions[1].meetingSummary->actionItems[1].done = true;
    RemindersBridge::mirrorCompletion(*store, sessions[1].meetingSummary->actionItems[1]);
    // A new store has nothing remembered, so this passes only if the tick really reached the file.
    EXPECT_EQ(makeStore(root)->calendarItem(room), (CalendarItem{room, true, true}));
    // A reminder that is gone is left alone.
    RemindersBridge::mirrorCompletion(*store, sessions[1].meetingSummary->actionItems[0]);
    // The first item still carries the identifier of the deleted reminder, and mirroring it must
    // not bring the file back.
    EXPECT_FALSE(QFile::exists(reminderPath(deck)));
}

} // namespace
