/*
 * Checks a calendar store that reads folders of iCalendar files, from its access states and
 * listing of occurrences to its reminders and change signals. Most tests put files below a fresh
 * root with write() and event(), build a store on a fixed clock with makeStore(), and compare its
 * listing through starts(). The randomized test instead parses texts in memory and takes libical's
 * own expansion as the reference, while readBack() uses libical to judge what the store wrote.
 * Some state belongs to the whole process: LeftOutLog swaps the Qt message handler for its
 * lifetime, and failAfter() sets an alarm that the test must cancel with alarm(0). The expected
 * local times need the process to run in New York's time zone.
 */
#include "platform/calendar/VdirEventStore.h"
#include "platform/calendar/CalendarStoreError.h"
#include "platform/calendar/EventSeries.h"
#include "platform/calendar/ICalendarFile.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;

namespace {

// The text must carry its "Z": without it Qt reads an ISO date-time as local time, and toUTC()
// would then shift it by the zone's offset. Malformed text gives an invalid QDateTime and no
// failure here.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// One test's calendars root, removed again when the test ends.
class VdirEventStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter lives as long as the process, so two tests in one run do not share a folder.
        // The root is removed but not created, because some tests begin with the folder missing;
        // write() or requestFullAccess() makes it.
        static int counter = 0;
        root = test::testRoot() + QStringLiteral("/calendars-%1").arg(++counter);
        QDir(root).removeRecursively();
    }
    // This removes a folder only. A test that puts a plain file at the root has to delete that
    // file itself, since QDir does not treat it as an existing directory.
    void TearDown() override { QDir(root).removeRecursively(); }

    // Building a store leaves the folder as it is, so a test may write its files before or after
    // this call. The delay matters to the test that counts change signals, which passes a longer
    // one.
    std::unique_ptr<VdirEventStore> makeStore(int coalesceMilliseconds = 50)
    {
        VdirEventStore::Options options;
        options.root = root;
        // A fixed clock keeps whatever the store derives from the current time the same on each
        // run.
        options.now = [] { return utc("2026-03-10T09:00:00Z"); };
        options.coalesceMilliseconds = coalesceMilliseconds;
        return std::make_unique<VdirEventStore>(options);
    }

    // Writes a file of one calendar; `body` holds the components, lines ending in "\n".
    QString write(const QString& calendar, const QString& name, const QByteArray& body)
    {
        // Creates the root as well as the calendar's folder, which is why tests that only list
        // events need not call requestFullAccess() first.
        QDir().mkpath(root + "/" + calendar);
        const QString path = root + "/" + calendar + "/" + name;
        QFile file(path);
        // The check is EXPECT because ASSERT needs a function returning void. Truncate rewrites an
        // existing file in place and keeps its inode, which the test of an edit with a restored
        // modification time depends on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text =
            "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\n" + body + "END:VCALENDAR\n";
        // The format ends its lines with CR LF. The body must hold bare "\n" only, as a "\r\n"
        // already in it would become "\r\r\n".
        file.write(text.replace("\n", "\r\n"));
        return path;
    }

    // Builds one VEVENT with the properties a test does not care about filled in. Calling it twice
    // with the same uid, the second time with a RECURRENCE-ID, makes a series and an exception to
    // it.
    static QByteArray event(const QByteArray& uid, const QByteArray& lines)
    {
        // END:VEVENT is appended directly, so `lines` has to end with a newline or the end marker
        // becomes part of the last property.
        return "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20260101T000000Z\n" + lines + "END:VEVENT\n";
    }

    QString root;
};

// (identifier, start) pairs of a listing, for compact comparisons.
QStringList starts(const QList<CalendarEvent>& events)
{
    QStringList result;
    // The order of the events is kept, so comparing the result also checks how the store sorts
    // them. Times are turned to UTC first, which makes the text independent of the zone an event
    // was written in.
    for (const CalendarEvent& e : events)
        result.append(e.identifier + " " + e.startDate.toUTC().toString(Qt::ISODate));
    return result;
}

TEST_F(VdirEventStoreTest, AccessFollowsTheRootFolder)
{
    // The store is made while the root is still missing, and the same object must then follow the
    // folder through its three states: missing, present, and blocked by a file.
    auto store = makeStore();
    EXPECT_EQ(store->authorizationStatus(), CalendarAuthorization::notDetermined);
    // Asking for access creates both the root and the Reminders list inside it, which the loop
    // below looks for.
    EXPECT_TRUE(store->requestFullAccess());
    EXPECT_EQ(store->authorizationStatus(), CalendarAuthorization::fullAccess);
    for (const QString& folder : {root, root + "/Reminders"}) {
        SCOPED_TRACE(folder.toStdString());
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask drops the file type bits of st_mode and leaves the permissions. They must be
        // exactly 0700, so neither the group nor others may even list the calendars.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    // Something that is not a folder stands where the calendars belong: refused, not asked.
    QDir(root).removeRecursively();
    QFile file(root);
    // Opening for writing is enough to create the file; it stays empty.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(store->authorizationStatus(), CalendarAuthorization::denied);
    EXPECT_FALSE(store->requestFullAccess());
    // Without access a listing comes back empty and does not throw.
    EXPECT_TRUE(store->events(utc("2026-03-10T00:00:00Z"), utc("2026-03-11T00:00:00Z")).isEmpty());
    // TearDown would leave this behind, since removeRecursively() does nothing for a path that is
    // not a directory.
    QFile::remove(root);
}

TEST_F(VdirEventStoreTest, AskingFailsWithTheSystemsReason)
{
    // A plain file takes the place of a parent folder, so a path below it can neither exist nor be
    // created.
    QFile blocker(root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder is missing, so access was never asked for; asking cannot make it.
    VdirEventStore::Options options;
    // Two levels below the blocking file: looking up the path fails as it does for a missing
    // folder, and so the status is notDetermined and not denied.
    options.root = root + "/deeper/calendars";
    VdirEventStore below(options);
    EXPECT_EQ(below.authorizationStatus(), CalendarAuthorization::notDetermined);
    try {
        // The call must throw for the test to pass. If it returns, FAIL() on the next line reports
        // it.
        below.requestFullAccess();
        FAIL() << "asking should fail";
    } catch (const CalendarStoreError& error) {
        // This is the system's own text for ENOTDIR, which shows that the error number of the
        // failed call reached the message unchanged.
        EXPECT_EQ(error.message(), "Not a directory");
    }
    QFile::remove(root);
}

// The window includes its start and excludes its end, and an event counts when it overlaps. With
// 09:00Z to 09:00Z the next day, "ended" stops exactly at the start and "later" begins exactly at
// the end, so both are out, while "running" began at 08:30Z and is in.
TEST_F(VdirEventStoreTest, ListsOccurrencesOverlappingTheWindow)
{
    write("work", "a.ics",
          event("utc", "SUMMARY:Sync\nDTSTART:20260310T150000Z\nDTEND:20260310T160000Z\n") +
              event("berlin", "DTSTART;TZID=Europe/Berlin:20260310T180000\n"
                              "DURATION:PT30M\n") +
              event("running", "DTSTART:20260310T083000Z\nDTEND:20260310T093000Z\n") +
              event("ended", "DTSTART:20260310T080000Z\nDTEND:20260310T090000Z\n") +
              event("later", "DTSTART:20260311T090000Z\nDTEND:20260311T100000Z\n"));
    // Floating and all-day times are the user's (New York, four hours behind UTC in March).
    write("home", "b.ics",
          event("floating", "DTSTART:20260310T120000\nDTEND:20260310T130000\n") +
              event("allday", "DTSTART;VALUE=DATE:20260310\n"));
    // An event with neither end nor duration lasts no time at all. It starts one second before the
    // window closes and must still be listed.
    write("home", "c.ics", event("moment", "DTSTART:20260311T085959Z\n"));

    auto store = makeStore();
    // The expected order mixes the two calendars, so the store has to sort by start across files.
    // "floating" from home at 16:00Z lands between "utc" at 15:00Z and "berlin" at 17:00Z, both
    // from work.
    const QList<CalendarEvent> events =
        store->events(utc("2026-03-10T09:00:00Z"), utc("2026-03-11T09:00:00Z"));
    EXPECT_EQ(starts(events),
              (QStringList{"allday 2026-03-10T04:00:00Z", "running 2026-03-10T08:30:00Z",
                           "utc 2026-03-10T15:00:00Z", "floating 2026-03-10T16:00:00Z",
                           "berlin 2026-03-10T17:00:00Z", "moment 2026-03-11T08:59:59Z"}));
    // An identifier that is not listed gives a default event, so the checks below fail on their
    // values and do not read past the list.
    const auto byId = [&events](const QString& id) {
        for (const CalendarEvent& e : events)
            if (e.identifier == id)
                return e;
        return CalendarEvent{};
    };
    EXPECT_TRUE(byId("allday").isAllDay);
    // A date without an end covers one day of local time: midnight in New York is 04:00Z, and the
    // day ends at 04:00Z on the 11th.
    EXPECT_EQ(byId("allday").endDate, utc("2026-03-11T04:00:00Z"));
    EXPECT_EQ(byId("berlin").endDate, utc("2026-03-10T17:30:00Z"));
    EXPECT_EQ(byId("utc").title, QString("Sync"));
    EXPECT_EQ(byId("utc").calendar, "work");
    // A missing SUMMARY leaves the title without a value, which callers can tell apart from an
    // empty title.
    EXPECT_FALSE(byId("berlin").title.has_value());
}

// A RECURRENCE-ID names the start an occurrence would have had, not its new one. Here the
// occurrence of 17 March moves to 10 March at 19:00 in Berlin, or 18:00Z, and the one of 10 March
// moves to the 20th, so the window holds one "weekly" at a time the rule itself never gives.
TEST_F(VdirEventStoreTest, ExpandsRecurringEvents)
{
    // Weekly on Tuesdays since 2025, one Tuesday excluded, one moved: the window of
    // 2026-03-10 09:00Z + 24 h holds the moved one only when it moved in.
    write("work", "weekly.ics",
          event("weekly", "SUMMARY:Weekly\nDTSTART;TZID=Europe/Berlin:20250107T170000\n"
                          "DTEND;TZID=Europe/Berlin:20250107T173000\nRRULE:FREQ=WEEKLY\n"
                          "EXDATE;TZID=Europe/Berlin:20260303T170000\n") +
              event("weekly", "SUMMARY:Weekly (moved)\n"
                              "RECURRENCE-ID;TZID=Europe/Berlin:20260317T170000\n"
                              "DTSTART;TZID=Europe/Berlin:20260310T190000\n"
                              "DTEND;TZID=Europe/Berlin:20260310T193000\n") +
              event("weekly", "RECURRENCE-ID;TZID=Europe/Berlin:20260310T170000\n"
                              "DTSTART;TZID=Europe/Berlin:20260320T170000\n"));
    // Thirty days from 1 January 2025 end on the 30th, so this series must leave no trace in the
    // windows below.
    write("work", "count.ics",
          event("ended", "DTSTART:20250101T100000Z\nDURATION:PT1H\nRRULE:FREQ=DAILY;COUNT=30\n"));
    write("work", "rdate.ics",
          event("rdate", "DTSTART:20260101T100000Z\nDURATION:PT1H\n"
                         "RDATE:20260310T200000Z,20260401T100000Z\n"));
    // Ten o'clock in Berlin stays ten o'clock after the clocks change on 29 March.
    write("work", "daily.ics",
          event("daily", "DTSTART;TZID=Europe/Berlin:20260105T100000\nDURATION:PT15M\n"
                         "RRULE:FREQ=DAILY;UNTIL=20261231T000000Z\n"));

    auto store = makeStore();
    // The daily event starts at 09:00Z on both days. The first equals the window's start and is
    // listed; the second equals its end and is not.
    EXPECT_EQ(starts(store->events(utc("2026-03-10T09:00:00Z"), utc("2026-03-11T09:00:00Z"))),
              (QStringList{"daily 2026-03-10T09:00:00Z", "weekly 2026-03-10T18:00:00Z",
                           "rdate 2026-03-10T20:00:00Z"}));
    // This Tuesday is the one named by EXDATE, so the weekly event is absent although the rule
    // matches.
    EXPECT_EQ(starts(store->events(utc("2026-03-03T09:00:00Z"), utc("2026-03-04T09:00:00Z"))),
              (QStringList{"daily 2026-03-03T09:00:00Z"}));
    // After the clock change ten o'clock in Berlin is 08:00Z. The occurrence of 1 April is over by
    // 08:15Z, before the window opens, and the one of 2 April falls inside it.
    EXPECT_EQ(starts(store->events(utc("2026-04-01T09:00:00Z"), utc("2026-04-02T09:00:00Z"))),
              (QStringList{"rdate 2026-04-01T10:00:00Z", "daily 2026-04-02T08:00:00Z"}));
    EXPECT_EQ(starts(store->events(utc("2026-03-24T00:00:00Z"), utc("2026-03-25T00:00:00Z"))),
              (QStringList{"daily 2026-03-24T09:00:00Z", "weekly 2026-03-24T16:00:00Z"}));
}

// Each rule starts on Tuesday 10 March 2020, exactly 2191 days before the day asked for. As 2191
// is 7 times 313, INTERVAL=7 lands on that day; as it is odd, INTERVAL=2 misses it, and its next
// match on the 11th at 14:00Z comes after the window. A jump that lost the phase of the interval
// would get one of the two wrong.
TEST_F(VdirEventStoreTest, JumpsAheadLikeAWalkFromTheStart)
{
    // Rules expanded from far back must give what walking every occurrence gives.
    const struct
    {
        const char* rule;
        QStringList expected;
    } cases[] = {
        {"FREQ=WEEKLY;BYDAY=MO,TU", {"r 2026-03-10T14:00:00Z"}},
        {"FREQ=MONTHLY;BYMONTHDAY=10", {"r 2026-03-10T14:00:00Z"}},
        {"FREQ=MONTHLY;BYDAY=2TU", {"r 2026-03-10T14:00:00Z"}},
        {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=10", {"r 2026-03-10T14:00:00Z"}},
        {"FREQ=DAILY;INTERVAL=7", {"r 2026-03-10T14:00:00Z"}},
        {"FREQ=DAILY;INTERVAL=2", {}},
        {"FREQ=WEEKLY;BYDAY=MO,TU;COUNT=1000", {"r 2026-03-10T14:00:00Z"}},
        {"FREQ=HOURLY;INTERVAL=12", {"r 2026-03-10T14:00:00Z", "r 2026-03-11T02:00:00Z"}},
    };
    // The same file name is written again for each rule, and a new store is made after it, so
    // nothing remembered of one rule can help or spoil the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        write("work", "r.ics",
              event("r",
                    "DTSTART:20200310T140000Z\nDURATION:PT1H\nRRULE:" + QByteArray(c.rule) + "\n"));
        auto store = makeStore();
        // The counted rule must not be cut short: two days a week over 313 weeks, plus the first
        // day, make the listed occurrence number 627 of 1000.
        EXPECT_EQ(starts(store->events(utc("2026-03-10T09:00:00Z"), utc("2026-03-11T09:00:00Z"))),
                  c.expected);
    }
}

TEST_F(VdirEventStoreTest, ZonesTheSystemKnowsFollowItsRules)
{
    // As khal writes a weekly 10:00 meeting made in June 2026: the zone holds only the clock
    // changes around the first meeting, so alone it would keep standard time from November on.
    write("khal", "pipeline.ics",
          "BEGIN:VTIMEZONE\nTZID:America/New_York\n"
          "BEGIN:DAYLIGHT\nDTSTART:20260308T030000\nTZNAME:EDT\nTZOFFSETFROM:-0500\n"
          "TZOFFSETTO:-0400\nEND:DAYLIGHT\n"
          "BEGIN:STANDARD\nDTSTART:20261101T010000\nTZNAME:EST\nTZOFFSETFROM:-0400\n"
          "TZOFFSETTO:-0500\nEND:STANDARD\nEND:VTIMEZONE\n"
          "BEGIN:VEVENT\nSUMMARY:Pipeline review\n"
          "DTSTART;TZID=America/New_York:20260602T100000\n"
          "DTEND;TZID=America/New_York:20260602T110000\nDTSTAMP:20260601T120000Z\n"
          "UID:QJ3KWR1UZUQ5M8WPJ0BVKVRH0KQFHUTZ8YPW\nRRULE:FREQ=WEEKLY\n"
          "EXDATE;TZID=America/New_York:20270608T100000\nEND:VEVENT\n");
    // A zone of a name the system does not know keeps the rules the file gives it.
    write("work", "office.ics",
          "BEGIN:VTIMEZONE\nTZID:Office (UTC+05:30)\nBEGIN:STANDARD\nDTSTART:16010101T000000\n"
          "TZOFFSETFROM:+0530\nTZOFFSETTO:+0530\nEND:STANDARD\nEND:VTIMEZONE\n" +
              event("office", "DTSTART;TZID=Office (UTC+05:30):20260602T100000\n"
                              "DURATION:PT1H\nRRULE:FREQ=WEEKLY\n"));

    auto store = makeStore();
    // Ten in the morning with summer time is 14:00Z. If the file's own zone were followed alone,
    // its last change would be the one of November 2026, and the meeting would show at 15:00Z. The
    // office zone stays at 10:00 minus 5:30, which is 04:30Z.
    const QList<CalendarEvent> june =
        store->events(utc("2027-06-01T00:00:00Z"), utc("2027-06-02T00:00:00Z"));
    EXPECT_EQ(starts(june),
              (QStringList{"office 2027-06-01T04:30:00Z",
                           "QJ3KWR1UZUQ5M8WPJ0BVKVRH0KQFHUTZ8YPW 2027-06-01T14:00:00Z"}));
    // Stops here if the list is short, because last() on an empty list is undefined.
    ASSERT_EQ(june.size(), 2);
    // The test runs in New York: the meeting shows at ten, as `khal list` says.
    EXPECT_EQ(june.last().startDate.toLocalTime().time(), QTime(10, 0));
    EXPECT_EQ(june.last().endDate.toLocalTime().time(), QTime(11, 0));
    // The winter the embedded zone does hold, and an excluded date written in that zone.
    EXPECT_EQ(starts(store->events(utc("2026-12-01T00:00:00Z"), utc("2026-12-02T00:00:00Z"))),
              (QStringList{"office 2026-12-01T04:30:00Z",
                           "QJ3KWR1UZUQ5M8WPJ0BVKVRH0KQFHUTZ8YPW 2026-12-01T15:00:00Z"}));
    // The window opens at noon so that the office meeting, over by 05:30Z, stays outside. The
    // empty list then speaks for the excluded date alone.
    EXPECT_EQ(starts(store->events(utc("2027-06-08T12:00:00Z"), utc("2027-06-09T00:00:00Z"))),
              QStringList{});
}

// The status is applied at the level it is written on. On a single event or on the main event of a
// series it removes the whole entry; on an exception it removes that occurrence and leaves the
// rest of the series.
TEST_F(VdirEventStoreTest, CancelledMeetingsAreNotListed)
{
    // The organizer's cancellation as a calendar server stores it over the invitation: same
    // UID, a higher SEQUENCE, STATUS:CANCELLED.
    write("work", "cancelled.ics",
          "METHOD:CANCEL\nBEGIN:VEVENT\nDTSTART:20260310T150000Z\nDTEND:20260310T160000Z\n"
          "DTSTAMP:20260309T180000Z\nORGANIZER;CN=Ann:mailto:ann@acme.com\n"
          "UID:7kq1b2c3d4e5f6g7h8i9j0@google.com\n"
          "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;CN=me@example.com:"
          "mailto:me@example.com\nCREATED:20260301T100000Z\nLAST-MODIFIED:20260309T180000Z\n"
          "SEQUENCE:1\nSTATUS:CANCELLED\nSUMMARY:Acme pricing call\nTRANSP:OPAQUE\n"
          "END:VEVENT\n");
    // A weekly call whose organizer cancelled this Tuesday only, and one cancelled altogether.
    write("work", "weekly.ics",
          event("weekly", "SUMMARY:Weekly\nDTSTART:20260303T170000Z\nDURATION:PT30M\n"
                          "RRULE:FREQ=WEEKLY\nSEQUENCE:0\nSTATUS:CONFIRMED\n") +
              event("weekly", "SUMMARY:Weekly\nRECURRENCE-ID:20260310T170000Z\n"
                              "DTSTART:20260310T170000Z\nDURATION:PT30M\nSEQUENCE:1\n"
                              "STATUS:CANCELLED\n"));
    // The exception carries no status of its own, yet it belongs to a series that is cancelled as
    // a whole. It must not reappear at 13:00Z.
    write("work", "ended.ics",
          event("ended", "DTSTART:20260303T120000Z\nDURATION:PT30M\nRRULE:FREQ=DAILY\n"
                         "SEQUENCE:2\nSTATUS:CANCELLED\n") +
              event("ended", "RECURRENCE-ID:20260310T120000Z\nDTSTART:20260310T130000Z\n"
                             "DURATION:PT30M\n"));
    // TENTATIVE is not a cancellation; this event makes sure the filter looks at the value and not
    // just at the presence of STATUS.
    write("work", "kept.ics", event("tentative", "DTSTART:20260310T140000Z\nSTATUS:TENTATIVE\n"));

    auto store = makeStore();
    EXPECT_EQ(starts(store->events(utc("2026-03-10T09:00:00Z"), utc("2026-03-11T09:00:00Z"))),
              QStringList{"tentative 2026-03-10T14:00:00Z"});
    // One week later the weekly call is back, which shows that its cancelled exception did not end
    // the series. The daily one remains absent.
    EXPECT_EQ(starts(store->events(utc("2026-03-17T09:00:00Z"), utc("2026-03-18T09:00:00Z"))),
              QStringList{"weekly 2026-03-17T17:00:00Z"});
    // Still a calendar item: a link to it keeps finding it.
    EXPECT_EQ(store->calendarItem("7kq1b2c3d4e5f6g7h8i9j0@google.com"),
              (CalendarItem{"7kq1b2c3d4e5f6g7h8i9j0@google.com", false, false}));
}

// Each bad file, and each bad event within a file, may cost itself only. The good event beside
// them must still be listed, and the listing has to end.
TEST_F(VdirEventStoreTest, SkipsBrokenAndHostileFilesOneByOne)
{
    // A start and a length known to fall in the window, so an event built with it is missing only
    // for the fault its file adds.
    const QByteArray good = "DTSTART:20260310T150000Z\nDURATION:PT1H\n";
    write("work", "good.ics", event("good", good));
    // The identifier looks like a path but is plain text to the store. The event is listed and can
    // be looked up like others.
    write("work", "slashes.ics", event("../../etc/passwd", good));
    // Month 13, day 99 and hour 25 do not form a date, so the event has no start to be listed at.
    write("work", "baddate.ics", event("baddate", "DTSTART:20261399T250000Z\n"));
    write("work", "nostart.ics", event("nostart", "SUMMARY:No start\n"));
    // Rules that can never match: libical would search second by second until 2038.
    write("work", "endless.ics",
          event("endless", "DTSTART:20260101T000000Z\nRRULE:FREQ=SECONDLY;BYMONTH=2;"
                           "BYMONTHDAY=30\n") +
              event("impossible", "DTSTART:20200101T000000Z\nRRULE:FREQ=YEARLY;BYMONTH=2;"
                                  "BYMONTHDAY=30\n") +
              event("every-second", "DTSTART:20260310T100000Z\nRRULE:FREQ=SECONDLY\n"));
    // The interval is not a valid step, but the first occurrence does not depend on the rule and
    // is expected in the listing.
    write("work", "zero.ics",
          event("zero", "DTSTART:20260310T150000Z\nRRULE:FREQ=DAILY;INTERVAL=0\n"));
    // The files below are written without write(), which would wrap them in a well-formed
    // calendar, so the folder is made here explicitly.
    QDir().mkpath(root + "/work");
    {
        // These QFile objects end with the enclosing block, and closing them flushes their
        // buffers. Without the block the store could read files whose last bytes are not on disk
        // yet.
        QFile truncated(root + "/work/truncated.ics");
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        // The text stops in the middle of a date, with no line end and no END markers, as a
        // half-written file would.
        truncated.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:truncated\r\nDTSTART:2026031");
        QFile garbage(root + "/work/garbage.ics");
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\xff') + QByteArray(10, '\0'));
        QFile huge(root + "/work/huge.ics");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // The event itself is a good one; what is wrong is the 6 MiB description. It must be
        // missing from the listing and from calendarItem(), so the size of the file decides and
        // not its content.
        QByteArray big = "BEGIN:VCALENDAR\r\n" +
                         event("huge", good + "DESCRIPTION:" + QByteArray(6 << 20, 'x') + "\n")
                             .replace("\n", "\r\n") +
                         "END:VCALENDAR\r\n";
        huge.write(big);
    }
    // A folder whose name ends like a calendar file must be passed over.
    QDir().mkpath(root + "/work/folder.ics");

    auto store = makeStore();
    const QList<CalendarEvent> events =
        store->events(utc("2026-03-10T09:00:00Z"), utc("2026-03-11T09:00:00Z"));
    // Identifiers go into a set because one series lists up to a thousand events here; the count
    // of those is kept apart.
    QSet<QString> ids;
    int everySecond = 0;
    for (const CalendarEvent& e : events) {
        ids.insert(e.identifier);
        everySecond += e.identifier == "every-second";
    }
    EXPECT_EQ(ids, (QSet<QString>{"good", "../../etc/passwd", "every-second", "zero"}));
    // From 10:00Z to the window's end at 09:00Z there are 23 hours, or 82800 seconds, that would
    // each match. The limit applies to this series, and the other events are still listed next to
    // it.
    EXPECT_EQ(everySecond, 1000); // bounded per series
    EXPECT_FALSE(store->calendarItem("huge"));
    EXPECT_TRUE(store->calendarItem("../../etc/passwd"));
}

// A listing that takes this long has frozen the window: end the test instead of the run.
void failAfter(unsigned seconds)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // signal() takes. Few functions may be called from a signal handler: write() and _Exit() may,
    // while printf and the test framework's reporting may not.
    std::signal(SIGALRM, [](int) {
        const char message[] = "Listing the events did not end within the time limit\n";
        // The length leaves out the terminating zero. The result is stored only because the call
        // may be declared so that ignoring it gives a warning.
        [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
        // Ends the process at once, without destructors or TearDown, so the test's folder stays on
        // disk.
        std::_Exit(1);
    });
    // A process has one alarm, and a new call replaces the old one. A test that sets it must reach
    // alarm(0), or the signal would strike during a later test.
    alarm(seconds);
}

// The time limit covers the whole listing and not one rule, so the check for rules that cannot
// match has to be quick as well as right.
TEST_F(VdirEventStoreTest, NoRepeatRuleHoldsTheListing)
{
    // Builds the list of all 24 hours, and below it all 60 minutes. Together they make 1440
    // candidate times for each day a rule looks at.
    QByteArray hours = "0";
    for (int hour = 1; hour < 24; ++hour)
        hours += "," + QByteArray::number(hour);
    QByteArray minutes = "0";
    for (int minute = 1; minute < 60; ++minute)
        minutes += "," + QByteArray::number(minute);
    // Rules whose days never come, or come once in decades, with many times a day: libical
    // searches for their next match for seconds to minutes inside one call.
    const QByteArray start = "DTSTART:20260101T000000Z\nRRULE:";
    // The days are out of reach for different reasons: February has no 30th, even counted from its
    // end; April and June have no 31st; day 200 and week 30 fall in July, not January. "rare" does
    // match, but 29 February is a Monday only once in 28 years.
    QByteArray hostile =
        event("hours", start + "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;BYHOUR=" + hours + "\n") +
        event("minutes", start + "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;BYMINUTE=" + minutes + "\n") +
        event("both", start + "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;BYHOUR=" + hours +
                          ";BYMINUTE=" + minutes + "\n") +
        event("monthly", start + "FREQ=MONTHLY;BYMONTH=4,6;BYMONTHDAY=31\n") +
        event("counted", start + "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=-30;COUNT=3\n") +
        event("yearday", start + "FREQ=DAILY;BYMONTH=1;BYYEARDAY=200\n") +
        event("weekno", start + "FREQ=YEARLY;BYMONTH=1;BYWEEKNO=30\n") +
        event("rare", start + "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO;BYHOUR=9,10\n");
    // Forty more rules of the cheapest kind, so that a cost which is bearable for one rule still
    // shows when it adds up over a calendar.
    for (int i = 0; i < 40; ++i)
        hostile +=
            event("plain-" + QByteArray::number(i), start + "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\n");
    write("work", "hostile.ics", hostile);
    // Rules with the same parts that do match are still expanded.
    write("work", "fine.ics",
          event("twice", "DTSTART:20260301T090000Z\nRRULE:FREQ=DAILY;BYMONTH=3;BYMONTHDAY=10;"
                         "BYHOUR=9,15\n") +
              event("leap", "DTSTART:20240229T100000Z\nRRULE:FREQ=YEARLY;BYMONTH=2;"
                            "BYMONTHDAY=29\n") +
              event("last", "DTSTART:20260131T080000Z\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1;"
                            "COUNT=4\n") +
              event("week", "DTSTART:20260105T120000Z\nRRULE:FREQ=YEARLY;BYWEEKNO=11;"
                            "BYDAY=TU\n"));

    // Set after the files are written, so the limit applies to the work of the store.
    failAfter(60);
    auto store = makeStore();
    // Week 11 of 2026 runs from Monday 9 March, which puts its Tuesday on the 10th. "twice"
    // appears at both its hours, the first being exactly the window's start.
    EXPECT_EQ(starts(store->events(utc("2026-03-10T09:00:00Z"), utc("2026-03-11T09:00:00Z"))),
              (QStringList{"twice 2026-03-10T09:00:00Z", "week 2026-03-10T12:00:00Z",
                           "twice 2026-03-10T15:00:00Z"}));
    EXPECT_EQ(starts(store->events(utc("2028-02-28T12:00:00Z"), utc("2028-03-01T12:00:00Z"))),
              QStringList{"leap 2028-02-29T10:00:00Z"});
    // The fourth month-end is the last of the count.
    EXPECT_EQ(starts(store->events(utc("2026-04-30T00:00:00Z"), utc("2026-06-01T00:00:00Z"))),
              QStringList{"last 2026-04-30T08:00:00Z"});
    // Looking up an item does not depend on its rule: an event whose repeats never come is still
    // found.
    EXPECT_TRUE(store->calendarItem("both"));
    alarm(0);
}

// The warnings a block of code logs about rules it leaves out.
class LeftOutLog
{
public:
    // The handler is installed for the whole process and the previous one kept for the destructor.
    // The list is emptied because it outlives the object and may hold lines of an earlier test.
    LeftOutLog() : previous_(qInstallMessageHandler(&LeftOutLog::record)) { lines().clear(); }
    // Puts the earlier handler back, so messages logged after the test go where they went before.
    ~LeftOutLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        // Qt takes a plain function as its handler, with no room for an object, so the record has
        // to be static. Two LeftOutLog objects alive at once would therefore share it.
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Counted from zero, the words of the message put the event's identifier at position 6,
        // after "event". This ties the test to the wording of the warning and to identifiers
        // without spaces. Other messages are dropped, not passed on to the previous handler.
        if (message.startsWith("Leaving out the repeats of event"))
            lines().append(message.section(' ', 6, 6));
    }
    QtMessageHandler previous_;
};

TEST_F(VdirEventStoreTest, SetPositionsAndOrdinalDaysThatNeverMatchAreLeftOutOnce)
{
    // A set of one day has no second, no month has six Mondays or a first Monday on the 15th:
    // libical searches month by month for thousands of years for each.
    const QByteArray start = "DTSTART:20250106T100000Z\nDURATION:PT30M\nRRULE:";
    write("work", "never.ics",
          event("setpos-2", start + "FREQ=MONTHLY;BYMONTHDAY=15;BYSETPOS=2\n") +
              event("setpos-6", start + "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=6\n") +
              event("sixth", start + "FREQ=MONTHLY;BYDAY=6MO\n") +
              event("first-second", start + "FREQ=MONTHLY;BYDAY=1MO;BYSETPOS=2\n") +
              event("first-15th", start + "FREQ=MONTHLY;BYDAY=1MO;BYMONTHDAY=15\n") +
              event("week-54", start + "FREQ=YEARLY;BYWEEKNO=54\n") +
              event("leap-never", "DTSTART:20250228T100000Z\nRRULE:FREQ=YEARLY;INTERVAL=4;"
                                  "BYMONTH=2;BYMONTHDAY=29\n") +
              event("until", start + "FREQ=MONTHLY;BYDAY=6MO;UNTIL=20260312T000000Z\n"));
    // The same parts where they do match.
    write("work", "fine.ics",
          event("second-tue", start + "FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2\n") +
              event("last-weekday", start + "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\n") +
              event("fifth-tue", start + "FREQ=MONTHLY;BYDAY=5TU\n") +
              event("tue-10th", start + "FREQ=MONTHLY;BYDAY=TU;BYMONTHDAY=10\n") +
              event("yearly-2tu", start + "FREQ=YEARLY;BYMONTH=3;BYDAY=2TU\n") +
              event("leap-every-4", "DTSTART:20240229T100000Z\nRRULE:FREQ=YEARLY;INTERVAL=4;"
                                    "BYMONTH=2;BYMONTHDAY=29\n") +
              // Five Mondays in February come once in 28 years.
              event("fifth-feb", start + "FREQ=YEARLY;BYMONTH=2;BYDAY=5MO\n"));

    failAfter(60);
    LeftOutLog log;
    auto store = makeStore();
    // One Tuesday, 10 March 2026, is the second Tuesday of its month as well as the tenth day, so
    // three of the matching rules meet on it.
    const QDateTime from = utc("2026-03-10T09:00:00Z"), to = utc("2026-03-11T09:00:00Z");
    // The three start at the same second, and the expected order for such ties is that of the
    // events in their file.
    const QStringList expected{"second-tue 2026-03-10T10:00:00Z", "tue-10th 2026-03-10T10:00:00Z",
                               "yearly-2tu 2026-03-10T10:00:00Z"};
    EXPECT_EQ(starts(store->events(from, to)), expected);
    // March 2026 has Tuesdays on the 3rd, 10th, 17th, 24th and 31st. The 31st is thus both the
    // fifth Tuesday and the month's last weekday.
    EXPECT_EQ(starts(store->events(utc("2026-03-31T09:00:00Z"), utc("2026-04-01T09:00:00Z"))),
              (QStringList{"last-weekday 2026-03-31T10:00:00Z", "fifth-tue 2026-03-31T10:00:00Z"}));
    // 29 February 2028 is a Tuesday, the fifth of its month, and a leap day that the rule reaches
    // in one step of four years from 2024.
    EXPECT_EQ(starts(store->events(utc("2028-02-29T00:00:00Z"), utc("2028-03-01T00:00:00Z"))),
              (QStringList{"last-weekday 2028-02-29T10:00:00Z", "fifth-tue 2028-02-29T10:00:00Z",
                           "leap-every-4 2028-02-29T10:00:00Z"}));
    // In 2044 the 29th falls on a Monday, so the rule that matches once in 28 years finally does.
    // It must not have been taken for one that never matches.
    EXPECT_EQ(starts(store->events(utc("2044-02-29T00:00:00Z"), utc("2044-03-01T00:00:00Z"))),
              (QStringList{"last-weekday 2044-02-29T10:00:00Z", "leap-every-4 2044-02-29T10:00:00Z",
                           "fifth-feb 2044-02-29T10:00:00Z"}));
    alarm(0);
    // Each never-matching rule is told once, however often the calendar is listed; its first
    // occurrence, DTSTART itself, stays listed.
    EXPECT_EQ(QSet<QString>(log.lines().begin(), log.lines().end()),
              (QSet<QString>{"setpos-2", "setpos-6", "sixth", "first-second", "first-15th",
                             "week-54", "leap-never", "until"}));
    // The set above would hide repeated warnings; the length shows there was one for each of the
    // eight rules over four listings.
    EXPECT_EQ(log.lines().size(), 8);
    // Seven of the eight rules that never match and six of the seven that do start on this Monday,
    // which makes 13. The other two are the leap-day events, with first dates in February.
    EXPECT_EQ(
        starts(store->events(utc("2025-01-06T00:00:00Z"), utc("2025-01-07T00:00:00Z"))).size(), 13);
}

TEST_F(VdirEventStoreTest, ARuleThatWalksTooFarToReachTheWindowIsLeftOutOnce)
{
    // Each counted series is walked from its first day; three centuries of days are too many,
    // seventy-six years are not.
    write("work", "old.ics",
          event("ancient", "DTSTART:17000101T090000Z\nRRULE:FREQ=DAILY;COUNT=500000\n") +
              event("century", "DTSTART:19500102T090000Z\nRRULE:FREQ=DAILY;COUNT=40000\n"));
    // A count can only be honoured by going through the occurrences from the first one, so the
    // cost grows with the distance to the window: about 119000 days for "ancient" and about 28000
    // for "century".
    failAfter(60);
    LeftOutLog log;
    auto store = makeStore();
    // Two listings by the same store: the second must give the same result and add no warning to
    // the log.
    for (int listing = 0; listing < 2; ++listing)
        EXPECT_EQ(starts(store->events(utc("2026-03-10T00:00:00Z"), utc("2026-03-11T00:00:00Z"))),
                  QStringList{"century 2026-03-10T09:00:00Z"});
    alarm(0);
    // One entry after two listings. "century" is not there, so its rule was walked to the end of
    // the window and not given up.
    EXPECT_EQ(log.lines(), QStringList{"ancient"});
    // Its first day is still listed.
    EXPECT_EQ(starts(store->events(utc("1700-01-01T00:00:00Z"), utc("1700-01-02T00:00:00Z"))),
              QStringList{"ancient 1700-01-01T09:00:00Z"});
}

TEST_F(VdirEventStoreTest, AListingOverUnchangedFilesSearchesNoRuleWhoseOutcomeIsKnown)
{
    // A weekly series that ended last year, two that never match, and a counted one that goes
    // on: each would be checked, or walked from its first date, again.
    const QString path =
        write("work", "series.ics",
              event("ended", "DTSTART:20250106T100000Z\nRRULE:FREQ=WEEKLY;COUNT=30\n") +
                  event("never", "DTSTART:20250106T100000Z\nRRULE:FREQ=MONTHLY;BYDAY=6MO\n") +
                  event("week-54", "DTSTART:20250106T100000Z\nRRULE:FREQ=YEARLY;BYWEEKNO=54\n") +
                  event("weekly", "DTSTART:20250106T100000Z\nRRULE:FREQ=WEEKLY;COUNT=300\n"));
    auto store = makeStore();
    LeftOutLog log;
    // The search counter is shared and keeps growing, so what one listing costs is the difference
    // before and after it. The listing is a statement of its own so that it has finished when the
    // counter is read again.
    const auto listing = [&store](const char* from, const char* to) {
        const qint64 searches = EventSeries::ruleSearches();
        const QStringList listed = starts(store->events(utc(from), utc(to)));
        return std::pair{listed, EventSeries::ruleSearches() - searches};
    };
    using Listing = std::pair<QStringList, qint64>;
    const QStringList monday{"weekly 2026-03-09T10:00:00Z"};
    // The first listing has nothing to go by, so the number of searches is pinned here as the
    // price the later ones must not pay again.
    EXPECT_EQ(listing("2026-03-09T09:00:00Z", "2026-03-10T09:00:00Z"), Listing(monday, 6));
    // The same window, the next day's and one where both ran are listed from what is known.
    EXPECT_EQ(listing("2026-03-09T09:00:00Z", "2026-03-10T09:00:00Z"), Listing(monday, 0));
    // The window lies after the previous one and still costs nothing: the next Monday, 16 March,
    // is enough to know that it is empty.
    EXPECT_EQ(listing("2026-03-10T09:00:00Z", "2026-03-11T09:00:00Z"), Listing({}, 0));
    // "ended" has 30 weekly occurrences from 6 January 2025, and the last falls on 28 July. Both
    // series are listed on that day without a search, although no earlier listing asked for it.
    EXPECT_EQ(listing("2025-07-28T00:00:00Z", "2025-07-29T00:00:00Z"),
              Listing({"ended 2025-07-28T10:00:00Z", "weekly 2025-07-28T10:00:00Z"}, 0));
    // A window past what is known walks the series that goes on once more.
    EXPECT_EQ(listing("2026-04-06T09:00:00Z", "2026-04-07T09:00:00Z"),
              Listing({"weekly 2026-04-06T10:00:00Z"}, 1));
    // Going on to April did not throw away what was known of March.
    EXPECT_EQ(listing("2026-03-09T09:00:00Z", "2026-03-10T09:00:00Z"), Listing(monday, 0));
    // Its last week, and nothing after it.
    EXPECT_EQ(listing("2030-09-30T00:00:00Z", "2030-10-14T00:00:00Z"),
              Listing({"weekly 2030-09-30T10:00:00Z"}, 1));
    // The walk just above met the end of the series: 300 weeks from 6 January 2025 finish on 30
    // September 2030. From then on later windows are answered without a search.
    EXPECT_EQ(listing("2031-01-06T00:00:00Z", "2031-01-07T00:00:00Z"), Listing({}, 0));
    // Nine listings and still one warning per rule that never matches.
    EXPECT_EQ(log.lines(), (QStringList{"never", "week-54"}));

    // A changed file is read afresh: what was known of its rules is forgotten.
    write("work", "series.ics",
          event("ended", "DTSTART:20250106T100000Z\nRRULE:FREQ=WEEKLY;COUNT=80\n") +
              event("never", "DTSTART:20250106T100000Z\nRRULE:FREQ=MONTHLY;BYDAY=6MO\n"));
    ASSERT_TRUE(QFile::exists(path));
    // With COUNT=80 the series now runs to 13 July 2026, so 9 March is its 62nd occurrence. Had
    // the old end been kept, the day would be empty; "weekly" is gone with the old text.
    EXPECT_EQ(listing("2026-03-09T09:00:00Z", "2026-03-10T09:00:00Z"),
              Listing({"ended 2026-03-09T10:00:00Z"}, 3));
    // The second "never" comes from the new reading of the file. "week-54" is not in it any more
    // and is not reported again.
    EXPECT_EQ(log.lines(), (QStringList{"never", "week-54", "never"}));
}

TEST_F(VdirEventStoreTest, NoRuleIsSearchedTwiceForAnUnchangedFile)
{
    // libical looks for a first 31st of September until its last year and gives up on the
    // rule; a daily and a weekly rule go on, and one ended by its UNTIL.
    write("work", "rules.ics",
          event("yearly-31", "DTSTART:20250930T100000Z\nRRULE:FREQ=YEARLY;BYMONTHDAY=31\n") +
              event("daily", "DTSTART:20250106T080000Z\nRRULE:FREQ=DAILY\n") +
              event("weekly", "DTSTART:20250106T100000Z\nRRULE:FREQ=WEEKLY;BYDAY=MO\n") +
              event("until", "DTSTART:20250106T120000Z\nRRULE:FREQ=WEEKLY;"
                             "UNTIL=20260302T120000Z\n"));
    auto store = makeStore();
    LeftOutLog log;
    // Measures a listing by the growth of the shared search counter, so searches made by other
    // tests do not matter.
    const auto listing = [&store](const char* from, const char* to) {
        const qint64 searches = EventSeries::ruleSearches();
        const QStringList listed = starts(store->events(utc(from), utc(to)));
        return std::pair{listed, EventSeries::ruleSearches() - searches};
    };
    using Listing = std::pair<QStringList, qint64>;
    const QStringList monday{"weekly 2026-03-09T10:00:00Z", "daily 2026-03-10T08:00:00Z"};
    // The weekly event is on Monday at 10:00Z, and the daily one shows for Tuesday at 08:00Z only,
    // because Monday's was before 09:00Z.
    EXPECT_EQ(listing("2026-03-09T09:00:00Z", "2026-03-10T09:00:00Z"), Listing(monday, 8));
    // The same window and the next days' are listed from what is known.
    EXPECT_EQ(listing("2026-03-09T09:00:00Z", "2026-03-10T09:00:00Z"), Listing(monday, 0));
    EXPECT_EQ(listing("2026-03-10T09:00:00Z", "2026-03-11T09:00:00Z"),
              Listing({"daily 2026-03-11T08:00:00Z"}, 0));
    // This window begins a day after the last one ended, so what is remembered must cover days
    // nobody has asked about yet.
    EXPECT_EQ(listing("2026-03-12T09:00:00Z", "2026-03-13T09:00:00Z"),
              Listing({"daily 2026-03-13T08:00:00Z"}, 0));
    // A window before what is known, or past it, is searched once more.
    const QStringList earlier{"weekly 2026-03-02T10:00:00Z", "until 2026-03-02T12:00:00Z",
                              "daily 2026-03-03T08:00:00Z"};
    // The UNTIL time belongs to the series: its last occurrence is at that very moment, 2 March at
    // 12:00Z, and is listed.
    EXPECT_EQ(listing("2026-03-02T09:00:00Z", "2026-03-03T09:00:00Z"), Listing(earlier, 3));
    // After the search backwards the earlier window is known too, and asking for it again is free.
    EXPECT_EQ(listing("2026-03-02T09:00:00Z", "2026-03-03T09:00:00Z"), Listing(earlier, 0));
    // Only the two series that go on need a new search. The one that ended on 2 March and the one
    // libical gave up on add none.
    EXPECT_EQ(listing("2026-03-30T09:00:00Z", "2026-03-31T09:00:00Z"),
              Listing({"weekly 2026-03-30T10:00:00Z", "daily 2026-03-31T08:00:00Z"}, 2));
    // The rule without a match is reported once over all these windows.
    EXPECT_EQ(log.lines(), QStringList{"yearly-31"});
    // The rule libical gave up on still lists its first date.
    EXPECT_EQ(listing("2025-09-30T09:00:00Z", "2025-09-30T11:00:00Z").first,
              QStringList{"yearly-31 2025-09-30T10:00:00Z"});
}

TEST_F(VdirEventStoreTest, AValueWrittenTwiceInAByListCountsOnce)
{
    // libical counts it twice: with a set position it finds no day in any month, and a
    // repeated weekday or hour uses up a count twice as fast.
    write("work", "repeats.ics",
          event("last-28th", "DTSTART:20250106T100000Z\nRRULE:FREQ=MONTHLY;BYMONTHDAY=28,28;"
                             "BYSETPOS=-1\n") +
              event("mondays", "DTSTART:20260302T100000Z\nRRULE:FREQ=WEEKLY;COUNT=4;"
                               "BYDAY=MO,MO\n") +
              event("hours", "DTSTART:20260322T090000Z\nRRULE:FREQ=DAILY;COUNT=4;"
                             "BYHOUR=9,9,15\n"));
    // Recorded so that the last check can show that none of these rules was taken for one that
    // never matches.
    LeftOutLog log;
    auto store = makeStore();
    // "mondays" reaches its fourth and last day on 23 March; counting the doubled weekday twice
    // would end it on the 9th. "hours" gives 9 and 15 o'clock on the 22nd and again on the 23rd;
    // with the doubled nine counted, its fourth would already be 9 o'clock on the 23rd.
    EXPECT_EQ(starts(store->events(utc("2026-03-23T00:00:00Z"), utc("2026-03-29T00:00:00Z"))),
              (QStringList{"hours 2026-03-23T09:00:00Z", "mondays 2026-03-23T10:00:00Z",
                           "hours 2026-03-23T15:00:00Z", "last-28th 2026-03-28T10:00:00Z"}));
    // 27 April is a Monday, so the absence of "mondays" shows that its count is used up.
    EXPECT_EQ(starts(store->events(utc("2026-04-27T00:00:00Z"), utc("2026-05-01T00:00:00Z"))),
              QStringList{"last-28th 2026-04-28T10:00:00Z"});
    EXPECT_TRUE(log.lines().isEmpty());
}

// A random repeat rule of many shapes, written as a calendar file would hold it.
QByteArray randomRule(std::mt19937& random)
{
    // Both bounds are included. Each draw moves the generator on, so adding, removing or
    // reordering a call to pick or chance changes the rules that follow it. The distribution's
    // results may also differ between standard libraries, though the generator's do not.
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto chance = [&](int percent) { return pick(1, 100) <= percent; };
    const char* weekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    const char* frequencies[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY", "HOURLY"};
    // Three draws out of 101 choose HOURLY, the fifth entry; the others share the first four
    // frequencies. The index is compared below: 0 daily, 1 weekly, 2 monthly, 3 yearly, 4 hourly.
    const int frequency = pick(0, 100) < 3 ? 4 : pick(0, 3);
    QByteArray rule = QByteArray("FREQ=") + frequencies[frequency];
    // Calls `value` once per entry and does not look for duplicates, so a list may hold the same
    // value twice. That is wanted: the parser has to treat it as one.
    const auto list = [&](const char* name, int count, auto value) {
        QByteArrayList values;
        for (int i = 0; i < count; ++i)
            values.append(value());
        rule += QByteArray(";") + name + "=" + values.join(',');
    };
    // Yearly rules may step by up to five years, which includes the step of four that decides
    // whether a leap day is ever met.
    if (chance(40))
        rule += ";INTERVAL=" + QByteArray::number(pick(2, frequency == 3 ? 5 : 4));
    // Hourly rules get no BY parts, just an optional count.
    if (frequency == 4)
        return rule + (chance(50) ? ";COUNT=" + QByteArray::number(pick(1, 40)) : "");
    // COUNT and UNTIL may not stand in one rule, hence the else. The UNTIL dates lie in March
    // 2026, so such a series ends around the first windows and before the later ones.
    if (chance(30))
        rule += ";COUNT=" + QByteArray::number(chance(30) ? pick(60, 400) : pick(1, 60));
    else if (chance(25))
        rule += ";UNTIL=" + QByteArray::number(pick(20260301, 20260331)) + "T120000Z";
    // A number in front of a weekday, such as 2TU, has a meaning only in monthly and yearly rules.
    const bool ordinals = frequency >= 2;
    if (chance(55))
        list("BYDAY", pick(1, 3), [&] {
            // For a monthly or yearly rule 40 of 100 days get a number from 1 to 5, and a quarter
            // of these count from the end, as in -1MO.
            QByteArray day = weekdays[pick(0, 6)];
            if (ordinals && chance(40))
                day.prepend(QByteArray::number(pick(1, 5) * (chance(25) ? -1 : 1)));
            return day;
        });
    // The format does not allow days of the month in a weekly rule.
    if (frequency != 1 && chance(35))
        list("BYMONTHDAY", pick(1, 3),
             [&] { return QByteArray::number(chance(25) ? -pick(1, 31) : pick(1, 31)); });
    if (chance(25))
        list("BYMONTH", pick(1, 4), [&] { return QByteArray::number(pick(1, 12)); });
    // Week numbers belong to yearly rules alone. Week 53 is included, which many years do not
    // have.
    if (frequency == 3 && chance(15))
        list("BYWEEKNO", pick(1, 2),
             [&] { return QByteArray::number(chance(20) ? -pick(1, 53) : pick(1, 53)); });
    if ((frequency == 3 || frequency == 0) && chance(10))
        list("BYYEARDAY", pick(1, 2),
             [&] { return QByteArray::number(chance(20) ? -pick(1, 366) : pick(1, 366)); });
    if (chance(15))
        list("BYHOUR", pick(1, 2), [&] { return QByteArray::number(pick(0, 23)); });
    // Positions up to four can exceed the size of the set they pick from, which is how some of the
    // rules that never match arise.
    if (frequency >= 2 && chance(30))
        list("BYSETPOS", pick(1, 2),
             [&] { return QByteArray::number(chance(30) ? -pick(1, 4) : pick(1, 4)); });
    // The first day of the week changes which weeks an INTERVAL skips and where numbered weeks
    // begin.
    if (chance(15))
        rule += QByteArray(";WKST=") + weekdays[pick(0, 6)];
    return rule;
}

// The rule with a value written twice in a BY list written once: a list is a set.
QByteArray withoutRepeats(const QByteArray& rule)
{
    // Works on the text of the rule: "FREQ=MONTHLY;BYMONTHDAY=28,28;BYSETPOS=-1" becomes
    // "FREQ=MONTHLY;BYMONTHDAY=28;BYSETPOS=-1". The values keep their order, the first of equal
    // ones staying.
    QByteArrayList parts = rule.split(';');
    for (QByteArray& part : parts) {
        // Parts such as FREQ, INTERVAL and COUNT hold single values and stay untouched.
        if (!part.startsWith("BY"))
            continue;
        const qsizetype equals = part.indexOf('=');
        QByteArrayList values;
        for (const QByteArray& value : part.mid(equals + 1).split(',')) {
            if (!values.contains(value))
                values.append(value);
        }
        // `part` is a reference into the list, so this assignment is what changes the rule joined
        // at the end.
        part = part.left(equals + 1) + values.join(',');
    }
    return parts.join(';');
}

// What libical itself gives for a rule, with each value of a BY list once, walking from DTSTART
// without any guard up to `to`.
QList<qint64> libicalStarts(const QByteArray& rule, const QDateTime& dtstart, const QDateTime& to)
{
    // Whole seconds in UTC, not a date, so libical's expansion involves no zone and can be
    // compared second by second.
    const auto icalUtc = [](const QDateTime& t) {
        return icaltime_from_timet_with_zone(t.toSecsSinceEpoch(), 0,
                                             icaltimezone_get_utc_timezone());
    };
    icalrecurrencetype recurrence =
        icalrecurrencetype_from_string(withoutRepeats(rule).constData());
    QList<qint64> found;
    // A rule libical cannot iterate gives a null iterator, and the function then returns an empty
    // list.
    if (icalrecur_iterator* iterator = icalrecur_iterator_new(recurrence, icalUtc(dtstart))) {
        // Bounds the number of occurrences only. It does not limit how long libical may search
        // inside a single call for the next one.
        for (int i = 0; i < 100000; ++i) {
            const icaltimetype next = icalrecur_iterator_next(iterator);
            // The null time is libical's sign that the rule has no further occurrence.
            if (icaltime_is_null_time(next))
                break;
            const qint64 start = icaltime_as_timet_with_zone(next, icaltimezone_get_utc_timezone());
            // Occurrences come in rising order, so the first at or past `to` ends the walk; `to`
            // itself is excluded.
            if (start >= to.toSecsSinceEpoch())
                break;
            found.append(start);
        }
        // Both breaks leave just the loop, so the iterator is released on each path that created
        // it.
        icalrecur_iterator_free(iterator);
    }
    return found;
}

// Those of libical's starts, DTSTART and RDATE that a window lists: occurrences lasting 30
// minutes that overlap it, EXDATE left out.
QStringList libicalListing(QList<qint64> found, const QDateTime& dtstart, const QDateTime& exdate,
                           const QDateTime& rdate, const QDateTime& from, const QDateTime& to)
{
    // `found` is a copy, so the additions do not reach the caller's list, which is used again for
    // the next window. DTSTART is added because an event lists its first date even if the rule
    // does not match it.
    found << dtstart.toSecsSinceEpoch() << rdate.toSecsSinceEpoch();
    QStringList listed;
    // DTSTART is usually among libical's starts as well, and RDATE may coincide with one; each
    // moment must be listed once.
    QSet<qint64> seen;
    // 1800 seconds are the 30 minutes each event lasts. An occurrence ending exactly at `from` is
    // skipped, as is one starting exactly at `to`, the same overlap rule the store follows.
    for (qint64 start : found) {
        if (seen.contains(start) || start == exdate.toSecsSinceEpoch() ||
            start >= to.toSecsSinceEpoch() || start + 1800 <= from.toSecsSinceEpoch())
            continue;
        seen.insert(start);
        listed.append(QDateTime::fromSecsSinceEpoch(start).toUTC().toString(Qt::ISODate));
    }
    // Added at the end, DTSTART and RDATE are out of order. Sorting the text is enough, since ISO
    // times in UTC sort by time.
    listed.sort();
    return listed;
}

// Uses the parser directly on text in memory, without the fixture, so there is no folder and no
// store between the rule and its expansion.
TEST(RepeatRules, MatchingRulesAreListedAsLibicalExpandsThem)
{
    // NOLINTNEXTLINE(bugprone-random-generator-seed): the same rules every run
    std::mt19937 random(20260310);
    // Listed in this order from one parsed file: later windows, the next day's, an earlier one
    // and the first again, so that what a listing remembers of a rule is used by the next.
    const QDateTime windows[][2] = {
        {utc("2026-03-10T00:00:00Z"), utc("2026-03-11T00:00:00Z")},
        {utc("2026-06-01T00:00:00Z"), utc("2026-06-08T00:00:00Z")},
        {utc("2027-02-01T00:00:00Z"), utc("2027-03-03T00:00:00Z")},
        {utc("2025-08-04T00:00:00Z"), utc("2025-08-11T00:00:00Z")},
        {utc("2026-03-10T00:00:00Z"), utc("2026-03-11T00:00:00Z")},
        {utc("2026-03-11T00:00:00Z"), utc("2026-03-12T00:00:00Z")},
    };
    const int windowCount = int(std::size(windows));
    int compared = 0, leftOut = 0, checkedLeftOut = 0;
    LeftOutLog log;
    for (int i = 0; i < 1200; ++i) {
        const QByteArray rule = randomRule(random);
        // First dates run from January 2025 to May 2026, so some series begin after the first
        // window and must show nothing of their rule there.
        const QDateTime dtstart =
            utc("2025-01-01T00:00:00Z")
                .addDays(std::uniform_int_distribution<int>(0, 500)(random))
                .addSecs(3600 * std::uniform_int_distribution<int>(7, 18)(random));
        // Whole weeks after DTSTART at the same time of day, so that weekly and daily rules often
        // have an occurrence to exclude. With zero weeks the first date itself is excluded.
        const QDateTime exdate =
            dtstart.addDays(7 * std::uniform_int_distribution<int>(0, 80)(random));
        // Lies inside the first window, which gives the comparison something to list even for a
        // rule that matches nothing there.
        const QDateTime rdate = utc("2026-03-10T20:00:00Z");
        const auto stamp = [](const QDateTime& t) {
            return t.toUTC().toString("yyyyMMdd'T'HHmmss'Z'").toLatin1();
        };
        const QByteArray text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:r\r\n"
            "DTSTAMP:20260101T000000Z\r\nDTSTART:" +
            stamp(dtstart) +
            "\r\nDURATION:PT30M\r\n"
            "RRULE:" +
            rule + "\r\nEXDATE:" + stamp(exdate) + "\r\nRDATE:" + stamp(rdate) +
            "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        SCOPED_TRACE(text.toStdString());
        // The log is emptied for each rule, so a message found afterwards belongs to this one.
        log.lines().clear();
        // One parsed file serves all the windows; parsing again for each would hide mistakes in
        // what is remembered between listings.
        const auto file = ICalendarFile::parse(text, "work");
        ASSERT_TRUE(file);
        bool refused = false;
        QList<QStringList> listings;
        for (const auto& window : windows) {
            QList<CalendarEvent> events;
            // Takes the window in seconds since the epoch and appends to `events`, which is
            // therefore new for each window.
            file->appendOccurrences(window[0].toSecsSinceEpoch(), window[1].toSecsSinceEpoch(),
                                    events);
            QStringList listed;
            for (const CalendarEvent& e : events)
                listed.append(e.startDate.toUTC().toString(Qt::ISODate));
            listed.sort();
            listings.append(listed);
            // Once set it stays set. The warning comes a single time for a rule, so looking at the
            // last window alone would miss it.
            refused = refused || !log.lines().isEmpty();
        }
        // A rule left out must be one libical lists nothing for but its own dates; libical
        // takes about a second to find that, so a few of them are checked.
        if (refused && ++leftOut > 2)
            continue;
        checkedLeftOut += refused;
        ++compared;
        // The third window has the latest end, so one walk to there covers the others. A window
        // reaching further would need this bound moved as well.
        const QList<qint64> found = libicalStarts(rule, dtstart, windows[2][1]);
        for (int w = 0; w < windowCount; ++w)
            EXPECT_EQ(listings[w],
                      libicalListing(found, dtstart, exdate, rdate, windows[w][0], windows[w][1]))
                << rule.constData() << " in window " << w;
    }
    std::printf("compared %d rules with libical's own listing; %d left out (%d of them "
                "compared)\n",
                compared, leftOut, checkedLeftOut);
    // Guards the test itself: if too many rules were left out, the loop would skip them and
    // compare very little without failing.
    EXPECT_GT(compared, 1000);
}

TEST_F(VdirEventStoreTest, ReadsAttendeesAndTheirAnswers)
{
    // The doubled backslashes put the format's own escapes, \n and \, into the file. A real
    // newline here would end the DESCRIPTION property.
    write("work", "a.ics",
          event("call", "DTSTART:20260310T150000Z\nLOCATION:Room 1\nDESCRIPTION:Line one\\nLine "
                        "two\\, more\nURL:https://zoom.us/j/1\n"
                        "ATTENDEE;PARTSTAT=DECLINED:MAILTO:Me@Example.com\n"
                        "ATTENDEE;PARTSTAT=ACCEPTED;CN=Ann:mailto:ann@acme.com\n"
                        "ATTENDEE;PARTSTAT=TENTATIVE:mailto:bob@acme.com\n"
                        "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:cy@acme.com\n"
                        "ATTENDEE:urn:uuid:room-1\n"));
    auto store = makeStore();
    const QList<CalendarEvent> events =
        store->events(utc("2026-03-10T09:00:00Z"), utc("2026-03-11T09:00:00Z"));
    ASSERT_EQ(events.size(), 1);
    const CalendarEvent& e = events.first();
    EXPECT_EQ(e.location, QString("Room 1"));
    // The escapes are resolved: one becomes a line break and the other a plain comma.
    EXPECT_EQ(e.notes, QString("Line one\nLine two, more"));
    EXPECT_EQ(e.url, QUrl("https://zoom.us/j/1"));
    ASSERT_EQ(e.attendees.size(), 5);
    // The file writes MAILTO in capitals; the scheme must come out in lower case so callers can
    // compare it directly.
    EXPECT_EQ(e.attendees[0].url.scheme(), "mailto");
    EXPECT_EQ(e.attendees[0].status, ParticipantStatus::declined);
    EXPECT_EQ(e.attendees[1].status, ParticipantStatus::accepted);
    EXPECT_EQ(e.attendees[2].status, ParticipantStatus::tentative);
    EXPECT_EQ(e.attendees[3].status, ParticipantStatus::pending);
    // Without a PARTSTAT the answer is unknown, which is kept apart from pending. The attendee is
    // still listed although its address is not a mail address.
    EXPECT_EQ(e.attendees[4].status, ParticipantStatus::unknown);
    EXPECT_EQ(e.attendees[4].url.scheme(), "urn");
    // An attendee is not taken for the user on account of the address or the answer.
    EXPECT_FALSE(e.attendees[0].isCurrentUser);
}

// Holds what readBack() found. The value -1 stands for a missing number, so a written percentage
// of 0 can be told from none, and `others` counts components that are not to-dos.
struct ParsedTodo
{
    int todos = 0;
    int others = 0;
    QString uid, summary, description, status, due;
    bool dueIsDate = false;
    bool hasCompleted = false;
    int percent = -1;
    int sequence = -1;
    QStringList extra; // X- properties and categories
};

// Reads a written file back with libical alone, as other calendar programs would.
ParsedTodo readBack(const QString& path)
{
    QFile file(path);
    // A file that cannot be read gives the default result with no to-dos, so the checks of the
    // caller fail and name the values.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    ParsedTodo parsed;
    if (!root || icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT)
        return parsed;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        // Counted instead of ignored, so that an extra event in the file is noticed.
        if (icalcomponent_isa(c) != ICAL_VTODO_COMPONENT) {
            ++parsed.others;
            continue;
        }
        ++parsed.todos;
        // With several to-dos the last one's values remain, while `extra` gathers from all of
        // them; the tests read files holding one.
        parsed.uid = icalcomponent_get_uid(c);
        parsed.summary = QString::fromUtf8(icalcomponent_get_summary(c));
        if (icalcomponent_get_first_property(c, ICAL_DESCRIPTION_PROPERTY))
            parsed.description = QString::fromUtf8(icalcomponent_get_description(c));
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY))
            parsed.status = icalproperty_status_to_string(icalproperty_get_status(p));
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_DUE_PROPERTY)) {
            const icaltimetype due = icalproperty_get_due(p);
            parsed.due = icaltime_as_ical_string(due);
            // Tells a due day from a due moment, which the text alone would leave to the reader.
            parsed.dueIsDate = due.is_date;
        }
        parsed.hasCompleted = icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY);
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_PERCENTCOMPLETE_PROPERTY))
            parsed.percent = icalproperty_get_percentcomplete(p);
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_SEQUENCE_PROPERTY))
            parsed.sequence = icalproperty_get_sequence(p);
        // Walks all properties to collect those the store has no field for. The order is the
        // file's, and trimming removes the line end libical adds to each.
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            const icalproperty_kind kind = icalproperty_isa(p);
            if (kind == ICAL_X_PROPERTY || kind == ICAL_CATEGORIES_PROPERTY)
                parsed.extra.append(QString::fromUtf8(icalproperty_as_ical_string(p)).trimmed());
        }
    }
    // Frees the whole tree. The strings were copied into `parsed` before, as libical's pointers do
    // not outlive it.
    icalcomponent_free(root);
    return parsed;
}

TEST_F(VdirEventStoreTest, WritesRemindersOtherProgramsRead)
{
    auto store = makeStore();
    ASSERT_TRUE(store->requestFullAccess());
    // A title from the other side of a call must stay text, whatever it holds.
    const QString title = "Send pricing\nEND:VTODO\nBEGIN:VEVENT\nSUMMARY:injected";
    // The values are the title, whether it is done, the notes and the due day. The returned
    // identifier is also the name of the file.
    const QString id = store->saveReminder(
        {title, false, QString("Owner: Ann\nDue: March 14"), QDate(2026, 3, 14)});
    // Parsing and printing the identifier again must give the same text, which holds only for a
    // UUID in capitals without braces.
    EXPECT_TRUE(QUuid::fromString(id).toString(QUuid::WithoutBraces).toUpper() == id);
    const QString path = root + "/Reminders/" + id + ".ics";
    ASSERT_TRUE(QFile::exists(path));
    // Reading and writing for the owner alone. Qt reports the owner's rights a second time as
    // those of the current user, hence four flags for two permissions.
    EXPECT_EQ(QFile::permissions(path) & 0xFFFF,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const ParsedTodo parsed = readBack(path);
    // One to-do and nothing else shows that the END:VTODO and BEGIN:VEVENT lines in the title were
    // escaped and did not take effect. The summary comparison below then shows that no character
    // was lost.
    EXPECT_EQ(parsed.todos, 1);
    EXPECT_EQ(parsed.others, 0);
    EXPECT_EQ(parsed.uid, id);
    EXPECT_EQ(parsed.summary, title);
    EXPECT_EQ(parsed.description, "Owner: Ann\nDue: March 14");
    EXPECT_EQ(parsed.status, "NEEDS-ACTION");
    // A due day is written as a date without a time, so it does not shift with the zone of the
    // program reading it.
    EXPECT_EQ(parsed.due, "20260314");
    EXPECT_TRUE(parsed.dueIsDate);
    EXPECT_FALSE(parsed.hasCompleted);

    // A reminder may be saved as already done. It then gets its status, completion time and
    // percentage together, and the parts without a value are left out of the file.
    const QString done = store->saveReminder({"Done already", true, std::nullopt, std::nullopt});
    const ParsedTodo doneParsed = readBack(root + "/Reminders/" + done + ".ics");
    EXPECT_EQ(doneParsed.status, "COMPLETED");
    EXPECT_TRUE(doneParsed.hasCompleted);
    EXPECT_EQ(doneParsed.percent, 100);
    EXPECT_TRUE(doneParsed.due.isEmpty());
    EXPECT_TRUE(doneParsed.description.isEmpty());

    EXPECT_EQ(store->calendarItem(id), (CalendarItem{id, true, false}));
    EXPECT_EQ(store->calendarItem(done), (CalendarItem{done, true, true}));
}

TEST_F(VdirEventStoreTest, CompletionIsReadAndWrittenKeepingEverythingElse)
{
    // As todoman writes them, in a list of the user's own.
    const QByteArray todo = "BEGIN:VTODO\nUID:todo-1\nDTSTAMP:20260101T000000Z\nSUMMARY:Call back\n"
                            "CATEGORIES:work\nX-TOOL-FLAG:kept\nSEQUENCE:4\nSTATUS:NEEDS-ACTION\n"
                            "END:VTODO\n";
    const QString path = write("tasks", "todo-1.ics", todo);
    // This one has no STATUS, so the completion time alone marks it as done.
    write("tasks", "todo-2.ics",
          "BEGIN:VTODO\nUID:todo-2\nDTSTAMP:20260101T000000Z\nCOMPLETED:20260102T000000Z\n"
          "END:VTODO\n");
    // Here STATUS and COMPLETED disagree, and the status decides: in process means not done.
    write("tasks", "todo-3.ics",
          "BEGIN:VTODO\nUID:todo-3\nDTSTAMP:20260101T000000Z\nSTATUS:IN-PROCESS\n"
          "COMPLETED:20260102T000000Z\nEND:VTODO\n");
    // As todoman writes a to-do after "todo cancel".
    write("tasks", "todo-4.ics",
          "BEGIN:VTODO\nCREATED:20260301T120000Z\nDTSTAMP:20260310T091500Z\n"
          "LAST-MODIFIED:20260310T091500Z\nPERCENT-COMPLETE:0\nPRIORITY:0\nSEQUENCE:1\n"
          "STATUS:CANCELLED\nSUMMARY:Send pricing\n"
          "UID:3bd5f1c3b1a9403c9c6b3c2ad2d64c61@laptop\nEND:VTODO\n");
    write("work", "event.ics", event("event-1", "DTSTART:20260310T150000Z\n"));
    auto store = makeStore();

    EXPECT_EQ(store->calendarItem("todo-1"), (CalendarItem{"todo-1", true, false}));
    EXPECT_EQ(store->calendarItem("todo-2"), (CalendarItem{"todo-2", true, true}));
    EXPECT_EQ(store->calendarItem("todo-3"), (CalendarItem{"todo-3", true, false}));
    // A cancelled to-do counts as finished, as there is nothing left to do about it.
    EXPECT_EQ(store->calendarItem("3bd5f1c3b1a9403c9c6b3c2ad2d64c61@laptop"),
              (CalendarItem{"3bd5f1c3b1a9403c9c6b3c2ad2d64c61@laptop", true, true}));
    EXPECT_EQ(store->calendarItem("event-1"), (CalendarItem{"event-1", false, false}));
    // Identifiers are looked up, never opened as paths.
    EXPECT_FALSE(store->calendarItem("../tasks/todo-1"));
    // The name of the file is not an identifier either; only the UID inside it is.
    EXPECT_FALSE(store->calendarItem("todo-1.ics"));
    EXPECT_FALSE(store->calendarItem(""));

    store->setReminderCompleted("todo-1", true);
    // Read straight from the disk, so the change must be written by the time the call returns.
    ParsedTodo parsed = readBack(path);
    EXPECT_EQ(parsed.status, "COMPLETED");
    EXPECT_TRUE(parsed.hasCompleted);
    EXPECT_EQ(parsed.percent, 100);
    // The file held 4. Raising the sequence tells other programs that this is a newer state of the
    // same to-do.
    EXPECT_EQ(parsed.sequence, 5);
    EXPECT_EQ(parsed.summary, "Call back");
    EXPECT_EQ(parsed.extra, (QStringList{"CATEGORIES:work", "X-TOOL-FLAG:kept"}));
    EXPECT_EQ(store->calendarItem("todo-1"), (CalendarItem{"todo-1", true, true}));

    store->setReminderCompleted("todo-1", false);
    parsed = readBack(path);
    EXPECT_EQ(parsed.status, "NEEDS-ACTION");
    // Reopening removes the completion time. Were it left in the file, a program that goes by
    // COMPLETED alone would still show the task as done.
    EXPECT_FALSE(parsed.hasCompleted);
    EXPECT_EQ(parsed.percent, 0);
    EXPECT_EQ(store->calendarItem("todo-1"), (CalendarItem{"todo-1", true, false}));

    EXPECT_THROW(store->setReminderCompleted("missing", true), CalendarStoreError);
    // The identifier exists but belongs to an event, which cannot be completed, so it fails like a
    // missing one.
    EXPECT_THROW(store->setReminderCompleted("event-1", true), CalendarStoreError);

    // A task moved to another list by the user is still found.
    QDir().mkpath(root + "/other");
    ASSERT_TRUE(QFile::rename(path, root + "/other/todo-1.ics"));
    EXPECT_EQ(store->calendarItem("todo-1"), (CalendarItem{"todo-1", true, false}));
    QFile::remove(root + "/other/todo-1.ics");
    // With the file gone the item must be gone too; an entry remembered from the earlier lookup
    // would be wrong here.
    EXPECT_FALSE(store->calendarItem("todo-1"));
}

TEST_F(VdirEventStoreTest, SeesChangesMadeJustBeforeItIsAsked)
{
    auto store = makeStore();
    // Access is asked for first so that the folder exists before the files arrive.
    ASSERT_TRUE(store->requestFullAccess());
    const QString path = write("work", "a.ics", event("a", "DTSTART:20260310T150000Z\n"));
    const QDateTime from = utc("2026-03-10T09:00:00Z");
    const QDateTime to = utc("2026-03-11T09:00:00Z");
    EXPECT_EQ(starts(store->events(from, to)), QStringList{"a 2026-03-10T15:00:00Z"});

    // No event-loop turn between the changes and the next question.
    write("work", "a.ics", event("a", "DTSTART:20260310T160000Z\n"));
    write("home", "b.ics", event("b", "DTSTART:20260310T170000Z\n"));
    // Change notices are delivered by the event loop, which has not run. The right answer
    // therefore has to come from looking at the files at the time of the call.
    EXPECT_EQ(starts(store->events(from, to)),
              (QStringList{"a 2026-03-10T16:00:00Z", "b 2026-03-10T17:00:00Z"}));
    QFile::remove(path);
    // The deleted file's event disappears while the other calendar stays.
    EXPECT_EQ(starts(store->events(from, to)), QStringList{"b 2026-03-10T17:00:00Z"});
    EXPECT_FALSE(store->calendarItem("a"));
}

TEST_F(VdirEventStoreTest, SeesAnEditInPlaceOfTheSameSizeWhoseTimeWasPutBack)
{
    auto store = makeStore();
    ASSERT_TRUE(store->requestFullAccess());
    // The count has to be three digits long, hence "061", so that replacing it with "300" leaves
    // the file's size unchanged.
    const auto weekly = [](const QByteArray& count) {
        return event("weekly", "DTSTART:20250106T100000Z\nRRULE:FREQ=WEEKLY;COUNT=" + count + "\n");
    };
    const QString path = write("work", "series.ics", weekly("061"));
    const QDateTime from = utc("2026-03-09T09:00:00Z"), to = utc("2026-03-10T09:00:00Z");
    // Its last week, and nothing after it: the series is remembered as ended.
    EXPECT_EQ(starts(store->events(from.addDays(-7), to.addDays(-7))),
              QStringList{"weekly 2026-03-02T10:00:00Z"});
    // Sixty-one weeks from 6 January 2025 end on 2 March 2026, so 9 March is empty. Asking makes
    // the store remember the end, which the edit below must undo.
    EXPECT_TRUE(store->events(from, to).isEmpty());

    // Rewritten in place to the same size, its modification time then put back as sync tools
    // and touch -r do.
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    // Truncating and writing again keeps the inode, so the file's identity does not give the edit
    // away.
    write("work", "series.ics", weekly("300"));
    // The access time is left as it is and the modification time is set to its old value, down to
    // the nanosecond.
    const struct timespec times[] = {{0, UTIME_OMIT}, before.st_mtim};
    struct stat after;
    // The change time cannot be set by a program, but each utimensat() call stamps it anew. The
    // loop repeats the call until the stamp differs, since it is the one trace of the edit left to
    // see.
    while (true) {
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            break;
        // The clock the file system stamps changes with has not moved since the first write.
        ::usleep(1000);
    }
    // Makes sure the setup worked: size, inode and modification time are the same as before, so a
    // store comparing just these would answer with the old series.
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // With 300 weeks the series goes on, and 9 March is its 62nd occurrence.
    EXPECT_EQ(starts(store->events(from, to)), QStringList{"weekly 2026-03-09T10:00:00Z"});
}

TEST_F(VdirEventStoreTest, ABurstOfChangesGivesOneSignal)
{
    // The delay is far longer than five small writes should take, so they fall into one waiting
    // period.
    auto store = makeStore(300);
    ASSERT_TRUE(store->requestFullAccess());
    // The spy is attached before the first write, so no signal can pass unseen.
    QSignalSpy changed(store.get(), &EventStore::changed);
    for (int i = 0; i < 5; ++i)
        write("work", QString("e%1.ics").arg(i),
              event("e" + QByteArray::number(i), "DTSTART:20260310T150000Z\n"));
    // Waiting runs the event loop, which the store needs to notice the files and to let its delay
    // run out.
    ASSERT_TRUE(changed.wait(5000));
    // Twice the store's delay passes without a second signal, so the later files of the burst were
    // covered by the first.
    EXPECT_FALSE(changed.wait(600));
    EXPECT_EQ(changed.size(), 1);

    // An edit in place of an existing file is seen too.
    QFile file(root + "/work/e0.ics");
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\r\n");
    // Closing writes the buffered bytes out; until then there may be no change on disk to notice.
    file.close();
    EXPECT_TRUE(changed.wait(5000));
}

} // namespace
