/*
 * Runs the model's reminders and calendar features against a real folder of .ics files.
 * makeCalendarModel() gives the model an event store on that folder. The tests then act from both
 * sides, through the model and behind its back by editing files, and wait for the other side to
 * follow. A plain file in the folder's place plays the part of revoked access.
 */
#include "app/AppModelTestSupport.h"
#include "app/CalendarMeetings.h"
#include "app/CalendarReminders.h"
#include "app/RemindersBridge.h"
#include "platform/calendar/VdirEventStore.h"
#include "records/AccountStore.h"
#include "support/QtPrinters.h"

#include <QProcess>
#include <QSignalSpy>

using namespace quillmere;

namespace {

class AppModelCalendarTest : public test::AppModelFixture
{
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        static int counter = 0;
        // The counter lives as long as the process, so tests run together get calendars-1,
        // calendars-2 and so on and never share a folder.
        root = test::testRoot() + QStringLiteral("/calendars-%1").arg(++counter);
        // Both calls are needed: removeRecursively() deals with a folder, remove() with the plain
        // file that blockRoot() leaves.
        QDir(root).removeRecursively();
        QFile::remove(root);
        // A fixed clock makes the event dates below mean the same on any day: it is 10 March 2026,
        // 09:00 UTC.
        setNow(QDateTime::fromString("2026-03-10T09:00:00Z", Qt::ISODate));
    }
    void TearDown() override
    {
        QDir(root).removeRecursively();
        QFile::remove(root);
        AppModelFixture::TearDown();
    }

    // A model whose event store reads `root`. A second call in the same test opens the same folder
    // again, which is how a restart is played.
    std::unique_ptr<AppModel> makeCalendarModel()
    {
        AppServices services = this->services();
        services.makeEventStore = [this] {
            VdirEventStore::Options options;
            options.root = root;
            // A short time, so that the tests need not wait long for changes made outside the
            // model.
            options.coalesceMilliseconds = 50;
            return std::make_unique<VdirEventStore>(options);
        };
        return makeModel(std::move(services));
    }

    // A finished meeting with two action items: the first has an owner and a due date, the second
    // has text alone. The recording paths are only names; no files are made for them.
    static CallSession meeting()
    {
        const QUuid id = QUuid::createUuid();
        const QString folder =
            test::testRoot() + "/recordings/" + id.toString(QUuid::WithoutBraces);
        CallSession session = CallSession::makeNew(
            id, QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + "/you.wav"),
            QUrl::fromLocalFile(folder + "/them.wav"), false, 795000000.0);
        session.status = CallSession::Status::done();
        session.title = "Call with Acme";
        ActionItem deck;
        deck.text = "Send the deck";
        deck.owner = "Ann";
        deck.due = "Friday";
        ActionItem room;
        room.text = "Book a room";
        session.meetingSummary = MeetingSummary{"Summary", {deck, room}, {}, std::nullopt};
        return session;
    }

    // Looks the item up in the first meeting at each call, so a check after a wait sees the
    // present state. That meeting must exist and have a summary.
    static const ActionItem& itemOf(const AppModel& model, int index)
    {
        return model.callSessions().first().meetingSummary->actionItems.at(index);
    }

    // With a file where the folder should be, nothing can be listed or created below it. Unlike
    // taking permissions away, this works for the root user as well.
    void blockRoot()
    {
        QDir(root).removeRecursively();
        test::writeFile(root);
    }

    // Plays another program changing a calendar file; sed -i writes a new file and renames it over
    // the old one. A failed ASSERT leaves only this helper, and the calling test goes on.
    static void editWithSed(const QString& path, const QString& expression)
    {
        QProcess sed;
        sed.start("sed", {"-i", expression, path});
        ASSERT_TRUE(sed.waitForFinished(10000));
        ASSERT_EQ(sed.exitCode(), 0);
    }

    QString root;
};

// Follows one item through sending, completion by another program and reopening while the
// application is closed. The second item is never sent and must stay as it was.
TEST_F(AppModelCalendarTest, SentItemsCarryTheirCompletionBothWays)
{
    auto model = makeCalendarModel();
    model->setCallSessions({meeting()});
    const ActionItem deck = itemOf(*model, 0);

    model->calendarReminders().sendToReminders(deck, model->callSessions().first().id);
    EXPECT_FALSE(itemOf(*model, 0).remindersIdentifier); // the send runs later
    ASSERT_TRUE(test::waitUntil([&] { return itemOf(*model, 0).remindersIdentifier.has_value(); }));
    EXPECT_EQ(model->calendarReminders().remindersError(), std::nullopt);
    const QString id = *itemOf(*model, 0).remindersIdentifier;
    // The identifier kept in the item is also the name of the reminder's file, which lets the test
    // find and edit it.
    const QString path = root + "/Reminders/" + id + ".ics";
    ASSERT_TRUE(QFile::exists(path));

    // Completed in another program: the item follows once the store reports the change.
    editWithSed(path, "s/^STATUS:NEEDS-ACTION/STATUS:COMPLETED/");
    ASSERT_TRUE(test::waitUntil([&] { return itemOf(*model, 0).done; }));
    EXPECT_FALSE(itemOf(*model, 1).done);
    // ...and the meetings file has it.
    const QList<CallSession> stored = MeetingStore().load();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().meetingSummary->actionItems.first().done);

    // Reopened there while the application was closed: the next start-up brings it back.
    model.reset();
    editWithSed(path, "s/^STATUS:COMPLETED/STATUS:NEEDS-ACTION/");
    model = makeCalendarModel();
    ASSERT_EQ(model->callSessions().size(), 1);
    // Checked without a wait: the reminder's state must be in the model by the time it has been
    // made.
    EXPECT_FALSE(itemOf(*model, 0).done);
    EXPECT_EQ(itemOf(*model, 0).remindersIdentifier, id);
}

// Sends with the folder blocked, then free, and watches the error message. It goes away with a
// successful send, so its absence also tells the test that a send has completed.
TEST_F(AppModelCalendarTest, AFailedSendKeepsItsMessageUntilALaterOneSucceeds)
{
    auto model = makeCalendarModel();
    model->setCallSessions({meeting()});
    const QUuid sessionID = model->callSessions().first().id;
    blockRoot();

    model->calendarReminders().sendToReminders(itemOf(*model, 1), sessionID);
    ASSERT_TRUE(
        test::waitUntil([&] { return model->calendarReminders().remindersError().has_value(); }));
    EXPECT_EQ(*model->calendarReminders().remindersError(), RemindersBridge::accessMessage(root));
    EXPECT_FALSE(itemOf(*model, 1).remindersIdentifier);

    // Removing the blocking file is enough; the sending makes the folder again.
    QFile::remove(root);
    model->calendarReminders().sendToReminders(itemOf(*model, 1), sessionID);
    ASSERT_TRUE(
        test::waitUntil([&] { return !model->calendarReminders().remindersError().has_value(); }));
    EXPECT_TRUE(itemOf(*model, 1).remindersIdentifier);

    // A meeting deleted while its send was under way gets no link; the reminder is made.
    blockRoot();
    // This send is meant to fail. It puts a message up whose disappearance marks the end of the
    // next send, since that one leaves no link to wait for.
    model->calendarReminders().sendToReminders(itemOf(*model, 0), sessionID);
    ASSERT_TRUE(
        test::waitUntil([&] { return model->calendarReminders().remindersError().has_value(); }));
    QFile::remove(root);
    model->calendarReminders().sendToReminders(itemOf(*model, 0), sessionID);
    // No event loop has turned since the send was asked for, so the meeting goes while the send is
    // still pending.
    model->setCallSessions({});
    ASSERT_TRUE(
        test::waitUntil([&] { return !model->calendarReminders().remindersError().has_value(); }));
    // Exactly one: the reminder of the earlier successful send went with the folder when
    // blockRoot() ran again.
    EXPECT_EQ(QDir(root + "/Reminders").entryList({"*.ics"}, QDir::Files).size(), 1);
    EXPECT_TRUE(model->callSessions().isEmpty());
}

// Takes the calendar through three states: a folder without calendars, one with a matching event,
// and one that can no longer be read. Access and error follow each state, while a list once read
// outlives the loss of access.
TEST_F(AppModelCalendarTest, ConnectingListsTheCallsAndRevokedAccessKeepsTheList)
{
    auto model = makeCalendarModel();
    const Account acme = model->accountStore().createAccount("Acme");
    const Contact ann =
        model->accountStore().createContact("Ann", QString("ann@acme.com"), acme.id);
    EXPECT_FALSE(model->calendarReminders().calendarAccessGranted());

    // An empty folder is made, and the message says what fills it instead of success.
    model->calendarReminders().connectCalendar();
    ASSERT_TRUE(
        test::waitUntil([&] { return model->calendarReminders().calendarError().has_value(); }));
    EXPECT_EQ(*model->calendarReminders().calendarError(),
              CalendarMeetings::noCalendarsMessage(root));
    EXPECT_FALSE(model->calendarReminders().calendarAccessGranted());

    test::writeFile(root + "/work/demo.ics",
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                    "UID:demo\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Demo\r\n"
                    "DTSTART:20260311T150000Z\r\nATTENDEE:mailto:ANN@acme.com\r\n"
                    "END:VEVENT\r\nEND:VCALENDAR\r\n");
    model->calendarReminders().connectCalendar();
    ASSERT_TRUE(
        test::waitUntil([&] { return model->calendarReminders().calendarAccessGranted(); }));
    EXPECT_EQ(model->calendarReminders().calendarError(), std::nullopt);
    // Access is granted, yet the event is too far ahead to be listed. The edit below moves it to
    // 10 March, 6 hours ahead, and then it is.
    EXPECT_TRUE(model->calendarReminders().upcomingMeetings().isEmpty());
    editWithSed(root + "/work/demo.ics", "s/20260311T150000Z/20260310T150000Z/");
    // The list follows the screen coming into view, not the store's change.
    QSignalSpy listChanged(&model->calendarReminders(),
                           &CalendarReminders::upcomingMeetingsChanged);
    // The list is read within this call, so the checks need no wait, and one refresh sends one
    // change signal.
    model->calendarReminders().refreshCalendarAccessStatus();
    ASSERT_EQ(model->calendarReminders().upcomingMeetings().size(), 1);
    EXPECT_EQ(listChanged.size(), 1);
    const UpcomingMeeting demo = model->calendarReminders().upcomingMeetings().first();
    EXPECT_EQ(demo.id, "demo");
    EXPECT_EQ(demo.title, "Demo");
    EXPECT_EQ(demo.account, model->accountStore().account(acme.id)); // domain learned from Ann
    EXPECT_EQ(demo.contact, ann);

    // Access revoked: the next look sees it, and the list and the error stay as they were.
    blockRoot();
    // Looking again notices the loss but reports no error, since the user asked for nothing. Only
    // the explicit connect below brings the message.
    model->calendarReminders().refreshCalendarAccessStatus();
    EXPECT_FALSE(model->calendarReminders().calendarAccessGranted());
    EXPECT_EQ(model->calendarReminders().upcomingMeetings(), (QList<UpcomingMeeting>{demo}));
    EXPECT_EQ(model->calendarReminders().calendarError(), std::nullopt);

    model->calendarReminders().connectCalendar();
    ASSERT_TRUE(
        test::waitUntil([&] { return model->calendarReminders().calendarError().has_value(); }));
    // A blocked folder has a message of its own, different from the one for a folder without
    // calendars, and the failed connect keeps the list too.
    EXPECT_EQ(*model->calendarReminders().calendarError(), CalendarMeetings::accessMessage(root));
    EXPECT_FALSE(model->calendarReminders().calendarAccessGranted());
    EXPECT_EQ(model->calendarReminders().upcomingMeetings().size(), 1);
}

} // namespace
