/*
 * Checks how calendar access is reported and which events are offered as upcoming meetings, using
 * real .ics files on disk. Each test starts with saved accounts and contacts and an event store
 * over its own calendar root. The listing tests write events into one calendar folder below that
 * root, then read them back through the store and CalendarMeetings against a fixed time. The
 * user's own addresses come from the preferences at each read, so a test can change them between
 * two reads.
 */
#include "app/CalendarMeetings.h"
#include "app/OwnEmailAddresses.h"
#include "platform/Preferences.h"
#include "platform/calendar/VdirEventStore.h"
#include "records/AccountStore.h"
#include "support/Files.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// The text must end in Z or an offset. Without one Qt reads it as local time, and the result would
// depend on the machine's time zone.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

class CalendarMeetingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, because gtest builds a new fixture for each test: the folders become
        // calendars-1, calendars-2 and so on. The count restarts with the process, so a leftover
        // folder of the same name is removed first.
        static int counter = 0;
        root = test::testRoot() + QStringLiteral("/calendars-%1").arg(++counter);
        QDir(root).removeRecursively();
        QDir(test::appDataRoot()).removeRecursively();
        Preferences::remove(OwnEmailAddresses::preferenceKey);
        // The JSON files are written before the AccountStore is built, so it finds them whenever
        // it reads.
        save("accounts.json", {toJson(acme), toJson(globex)});
        save("contacts.json", {toJson(ann), toJson(olga)});
        accounts = std::make_unique<AccountStore>();
        VdirEventStore::Options options;
        options.root = root;
        store = std::make_unique<VdirEventStore>(options);
    }
    void TearDown() override { QDir(root).removeRecursively(); }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper; the
    // caller carries on.
    static void save(const QString& name, const QJsonArray& list)
    {
        QDir().mkpath(test::appDataRoot());
        QFile file(test::appDataRoot() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(list).toJson());
    }

    // Wraps the given properties in a calendar with a single event. Every property, the last one
    // included, must end in a newline, because END:VEVENT is appended directly. Newlines become
    // CRLF at the end, as iCalendar requires, so callers write plain \n.
    void write(const QString& name, const QByteArray& lines)
    {
        QDir().mkpath(root + "/work");
        QFile file(root + "/work/" + name + ".ics");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nBEGIN:VEVENT\n"
                          "DTSTAMP:20260101T000000Z\n" +
                          lines + "END:VEVENT\nEND:VCALENDAR\n";
        file.write(text.replace("\n", "\r\n"));
    }

    // Loads the own addresses anew on each call, so a changed preference takes effect without
    // rebuilding the fixture.
    QList<UpcomingMeeting> upcoming()
    {
        return CalendarMeetings::upcoming(*store, *accounts, OwnEmailAddresses::load(), now);
    }

    static QStringList titles(const QList<UpcomingMeeting>& meetings)
    {
        QStringList result;
        for (const UpcomingMeeting& m : meetings)
            result.append(m.title);
        return result;
    }

    // A Tuesday, which the weekly event below relies on.
    const QDateTime now = utc("2026-03-10T09:00:00Z");
    const Account acme{QUuid::createUuid(), "Acme", {"acme.com"}};
    const Account globex{QUuid::createUuid(), "Globex", {"globex.com"}};
    // Must stay below acme: members are initialised in declaration order, and this one reads
    // acme.id.
    const Contact ann{QUuid::createUuid(), "Ann", QString("ann@acme.com"), acme.id};
    // Has no account, and her mail domain belongs to none, so she can be recognised only as a
    // contact.
    const Contact olga{QUuid::createUuid(), "Olga", QString("olga@gmail.com"), std::nullopt};
    QString root;
    std::unique_ptr<AccountStore> accounts;
    std::unique_ptr<VdirEventStore> store;
};

TEST_F(CalendarMeetingsTest, EachAccessStateAndItsMessage)
{
    const QString refused = "Quillmere needs access to Calendar to show what's coming up. Enable "
                            "it by making the folder “" +
                            root + "” readable and writable.";

    const QString empty = "Quillmere reads your calendars from the folder “" + root +
                          "”, which holds none yet. A sync tool such as vdirsyncer fills it, one "
                          "folder per calendar.";

    // Never asked: asking makes the folder (and the reminders list in it), but a folder
    // without a calendar is no success: the message says where calendars go.
    EXPECT_FALSE(CalendarMeetings::accessGranted(*store));
    // The granted field has three states: true and false are answers, while nullopt means that
    // asking itself failed.
    CalendarMeetings::Connection connection = CalendarMeetings::connect(*store);
    EXPECT_EQ(connection.granted, false);
    EXPECT_EQ(connection.message, empty);
    EXPECT_TRUE(QFileInfo(root + "/Reminders").isDir());
    // A calendar folder as vdirsyncer makes it, even before its first event: connected.
    QDir().mkpath(root + "/work");
    test::writeFile(root + "/work/displayname", "Work");
    connection = CalendarMeetings::connect(*store);
    EXPECT_EQ(connection.granted, true);
    EXPECT_EQ(connection.message, std::nullopt);
    EXPECT_TRUE(CalendarMeetings::accessGranted(*store));
    // Granted: asking again changes nothing.
    connection = CalendarMeetings::connect(*store);
    EXPECT_EQ(connection.granted, true);

    // Refused: something else stands where the folder belongs.
    QDir(root).removeRecursively();
    // Opening for writing creates an empty regular file at the root path, so the path exists but
    // is no directory.
    QFile blocker(root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CalendarMeetings::accessGranted(*store));
    connection = CalendarMeetings::connect(*store);
    EXPECT_EQ(connection.granted, false);
    EXPECT_EQ(connection.message, refused);

    // Asking fails: the folder cannot be made. The old granted state is kept by the caller.
    VdirEventStore::Options options;
    // A path below a regular file can't be created, which is where the system's "Not a directory"
    // comes from.
    options.root = root + "/calendars";
    VdirEventStore below(options);
    connection = CalendarMeetings::connect(below);
    EXPECT_EQ(connection.granted, std::nullopt);
    EXPECT_EQ(connection.message, QString("Couldn't access Calendar: Not a directory"));
    // TearDown removes a directory tree and would leave this plain file behind.
    QFile::remove(root);
}

TEST_F(CalendarMeetingsTest, ListsCallsOfTheNextDayWithKnownPeopleAndAccounts)
{
    Preferences::setStringList(OwnEmailAddresses::preferenceKey, {"Me@Home.org"});
    ASSERT_TRUE(store->requestFullAccess());
    const QByteArray me = "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@home.org\n";
    write("person", "UID:person\nSUMMARY:Ann's demo\nDTSTART:20260310T150000Z\n" + me +
                        "ATTENDEE:MAILTO:ANN@acme.com\n");
    // No contact has this address, so the account is found through the domain globex.com and the
    // contact stays empty.
    write("domain", "UID:domain\nSUMMARY:Globex intro\nDTSTART:20260310T110000Z\n" + me +
                        "ATTENDEE:mailto:someone@globex.com\n");
    // Began at 08:30 and ends at 09:30, so at 09:00 it is under way and still listed.
    write("running", "UID:running\nSUMMARY:Running\nDTSTART:20260310T083000Z\n"
                     "DTEND:20260310T093000Z\nATTENDEE:mailto:olga@gmail.com\n");
    // A missing SUMMARY yields "Untitled", whereas the present but empty one in the next event
    // stays empty.
    write("untitled", "UID:untitled\nDTSTART:20260310T120000Z\nATTENDEE:mailto:olga@gmail.com\n");
    write("empty", "UID:empty\nSUMMARY:\nDTSTART:20260310T130000Z\n"
                   "ATTENDEE:mailto:olga@gmail.com\n");
    // Ann is known, but the user's own decline keeps the event out.
    write("declined", "UID:declined\nSUMMARY:Declined\nDTSTART:20260310T140000Z\n"
                      "ATTENDEE;PARTSTAT=DECLINED:MAILTO:ME@home.org\n"
                      "ATTENDEE:mailto:ann@acme.com\n");
    write("allday", "UID:allday\nSUMMARY:All day\nDTSTART;VALUE=DATE:20260310\n"
                    "ATTENDEE:mailto:ann@acme.com\n");
    write("stranger", "UID:stranger\nSUMMARY:Stranger\nDTSTART:20260310T160000Z\n"
                      "ATTENDEE:mailto:x@example.com\n");
    // Apart from the user nobody attends, and a meeting link alone doesn't get an event listed.
    write("link", "UID:link\nSUMMARY:Link only\nDTSTART:20260310T170000Z\n" + me +
                      "DESCRIPTION:https://zoom.us/j/1\n");
    // Starts exactly 24 hours after now, which is already outside the window.
    write("tomorrow", "UID:tomorrow\nSUMMARY:Too late\nDTSTART:20260311T090000Z\n"
                      "ATTENDEE:mailto:ann@acme.com\n");
    // Berlin is one hour ahead of UTC until the end of March, so the occurrence on 10 March at
    // 10:00 starts at 09:00 UTC, exactly now, and counts.
    write("weekly", "UID:weekly\nSUMMARY:Weekly\nDTSTART;TZID=Europe/Berlin:20260106T100000\n"
                    "RRULE:FREQ=WEEKLY;BYDAY=TU\nATTENDEE:mailto:ann@acme.com\n");

    const QList<UpcomingMeeting> meetings = upcoming();
    // Ordered by start time, from 08:30 to 15:00, not by file name or order of writing.
    EXPECT_EQ(titles(meetings),
              (QStringList{"Running", "Weekly", "Globex intro", "Untitled", "", "Ann's demo"}));
    // Stops here on a wrong count, since the lines below index up to 5.
    ASSERT_EQ(meetings.size(), 6);
    EXPECT_EQ(meetings[0].id, "running");
    EXPECT_EQ(meetings[0].contact, olga);
    EXPECT_EQ(meetings[0].account, std::nullopt);
    EXPECT_EQ(meetings[1].startDate, utc("2026-03-10T09:00:00Z"));
    EXPECT_EQ(meetings[2].account, globex);
    EXPECT_EQ(meetings[2].contact, std::nullopt);
    EXPECT_EQ(meetings[5].account, acme);
    EXPECT_EQ(meetings[5].contact, ann);

    // Without the user's addresses nobody is the user: the decline no longer counts.
    Preferences::remove(OwnEmailAddresses::preferenceKey);
    EXPECT_TRUE(titles(upcoming()).contains("Declined"));
}

TEST_F(CalendarMeetingsTest, AnEventWithoutIdentifierGetsANewOneEachTime)
{
    ASSERT_TRUE(store->requestFullAccess());
    write("noid", "SUMMARY:No id\nDTSTART:20260310T150000Z\nATTENDEE:mailto:ann@acme.com\n");
    // Both reads see the same unchanged file, so an id can't be used to recognise such an event in
    // a later list.
    const QList<UpcomingMeeting> first = upcoming();
    const QList<UpcomingMeeting> second = upcoming();
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_FALSE(first[0].id.isEmpty());
    EXPECT_NE(first[0].id, second[0].id);
}

} // namespace
