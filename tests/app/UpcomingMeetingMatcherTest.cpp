/*
 * Checks, through tables of cases, which calendar events count as calls, which attendee addresses
 * are collected from an event, and which stored person or account those addresses lead to. The
 * first two tests build their events in memory. The last one writes accounts and contacts as JSON
 * under the test data directory, lets an AccountStore read them and matches lists of addresses
 * against it. The order of the entries in those files is part of the test, because several rows
 * are decided by which entry was stored first.
 */
#include "app/UpcomingMeetingMatcher.h"
#include "records/AccountStore.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

CalendarAttendee attendee(const char* url, ParticipantStatus status = ParticipantStatus::accepted,
                          bool isCurrentUser = false)
{
    // fromLatin1 limits the test addresses to plain characters; QUrl takes any scheme, so urn: and
    // https: entries can stand beside mailto: ones.
    return {QUrl(QString::fromLatin1(url)), status, isCurrentUser};
}

CalendarEvent event(QList<CalendarAttendee> attendees = {})
{
    // Starts now and lasts an hour, with location, notes and URL left unset, so a case is decided
    // by what it adds itself.
    CalendarEvent e;
    e.identifier = "e";
    e.startDate = QDateTime::currentDateTimeUtc();
    e.endDate = e.startDate.addSecs(3600);
    e.attendees = std::move(attendees);
    return e;
}

TEST(UpcomingMeetingMatcher, DecidesWhichEventsAreCalls)
{
    const auto me = [](ParticipantStatus status) {
        return attendee("mailto:me@home.org", status, true);
    };
    // Has another attendee, which is enough for a call in the next row, so the all-day flag alone
    // must turn it down.
    CalendarEvent allDay = event({attendee("mailto:ann@acme.com")});
    allDay.isAllDay = true;
    CalendarEvent link = event();
    // The host is in mixed case and in the middle of a text: it must be found inside the notes,
    // whatever its case.
    link.notes = "Join: https://us02web.ZOOM.us/j/123";
    CalendarEvent teams = event({me(ParticipantStatus::accepted)});
    teams.url = QUrl("https://teams.microsoft.com/l/meetup-join/1");
    CalendarEvent place = event();
    // Without a scheme, so the location has to be searched as text rather than parsed as a full
    // link.
    place.location = "meet.google.com/abc-defg-hij";
    CalendarEvent chime = event();
    // A location without a conference host must not end the search before the notes are looked at.
    chime.location = "Room 4";
    chime.notes = "https://chime.aws/123";
    CalendarEvent plain = event();
    plain.location = "Room 4";
    plain.notes = "Bring slides";
    CalendarEvent empty = event();
    empty.location = "";
    CalendarEvent declinedLink = event({me(ParticipantStatus::declined)});
    declinedLink.location = "https://acme.webex.com/meet/x";

    const struct
    {
        const char* why;
        CalendarEvent event;
        bool expected;
    } cases[] = {
        {"all day with another attendee", allDay, false},
        {"another attendee", event({attendee("mailto:ann@acme.com")}), true},
        {"declined by the user", event({me(ParticipantStatus::declined), attendee("mailto:a@b.c")}),
         false},
        {"accepted by the user", event({me(ParticipantStatus::accepted), attendee("mailto:a@b.c")}),
         true},
        {"tentative", event({me(ParticipantStatus::tentative), attendee("mailto:a@b.c")}), true},
        {"not answered", event({me(ParticipantStatus::pending), attendee("mailto:a@b.c")}), true},
        {"only the first own entry counts",
         event({me(ParticipantStatus::accepted), me(ParticipantStatus::declined),
                attendee("mailto:a@b.c")}),
         true},
        {"another attendee without mailto", event({attendee("urn:uuid:room")}), true},
        {"only the user, no link", event({me(ParticipantStatus::accepted)}), false},
        {"zoom link in the notes", link, true},
        {"teams link as the URL", teams, true},
        {"meet in the location", place, true},
        {"chime", chime, true},
        {"no conference host", plain, false},
        {"nothing to search", empty, false},
        {"no attendees, nothing else", event(), false},
        {"declined even with a link", declinedLink, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UpcomingMeetingMatcher::qualifies(c.event), c.expected);
    }
}

TEST(UpcomingMeetingMatcher, CollectsTheOtherAttendeesAddresses)
{
    // Of six entries three remain: the user's own goes, as do the urn: and https: ones. The scheme
    // matches in capitals too, while the address keeps its letter case and repeats stay.
    const CalendarEvent e =
        event({attendee("mailto:me@home.org", ParticipantStatus::accepted, true),
               attendee("MAILTO:Ann@Acme.com"), attendee("urn:uuid:room"),
               attendee("https://acme.com/bob"), attendee("mailto:ann@acme.com"),
               attendee("mailto:ann@acme.com")});
    EXPECT_EQ(UpcomingMeetingMatcher::attendeeEmails(e),
              (QStringList{"Ann@Acme.com", "ann@acme.com", "ann@acme.com"}));
    EXPECT_TRUE(UpcomingMeetingMatcher::attendeeEmails(event()).isEmpty());
}

// Accounts and people as the stores would have saved them, read by a fresh AccountStore.
class MatchTest : public ::testing::Test
{
protected:
    // Files left by an earlier run would otherwise be read as this test's accounts.
    void SetUp() override { QDir(test::appDataRoot()).removeRecursively(); }

    static void save(const QString& name, const QJsonArray& list)
    {
        // SetUp removed the directory, and QFile does not create missing ones.
        QDir().mkpath(test::appDataRoot());
        QFile file(test::appDataRoot() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(list).toJson());
    }

    const Account acme{QUuid::createUuid(), "Acme", {"acme.com"}};
    const Account globex{QUuid::createUuid(), "Globex", {"GLOBEX.com", "acme.com"}};
    const Account initech{QUuid::createUuid(), "Initech", {"initech.io"}};
};

TEST_F(MatchTest, PeopleFirstThenDomains)
{
    const Contact ann{QUuid::createUuid(), "Ann", QString("Ann.Lee@Acme.com"), acme.id};
    const Contact orphan{QUuid::createUuid(), "Olga", QString("olga@gmail.com"), std::nullopt};
    // His account id belongs to no saved account, yet his domain is Globex's: the match must keep
    // the person and not fall back to the domain.
    const Contact gone{QUuid::createUuid(), "Gus", QString("gus@globex.com"), QUuid::createUuid()};
    save("accounts.json", {toJson(acme), toJson(globex), toJson(initech)});
    // Olga is stored ahead of Ann, so the addresses Ann, Olga must give Olga.
    save("contacts.json", {toJson(orphan), toJson(ann), toJson(gone)});
    const AccountStore store;
    // Stops here if the contacts were not read, since the rows that expect no match would pass on
    // an empty store.
    ASSERT_EQ(store.contacts().size(), 3);

    const struct
    {
        const char* why;
        QStringList emails;
        std::optional<Account> account;
        std::optional<Contact> contact;
    } cases[] = {
        {"person in another letter case", {"x@nowhere.org", "ann.lee@ACME.com"}, acme, ann},
        {"first stored person wins", {"ann.lee@acme.com", "olga@gmail.com"}, std::nullopt, orphan},
        {"person without account beats a domain",
         {"olga@gmail.com", "zed@initech.io"},
         std::nullopt,
         orphan},
        {"person whose account is gone", {"gus@globex.com"}, std::nullopt, gone},
        {"domain of the first stored account", {"new@acme.com"}, acme, std::nullopt},
        {"domains compared in lower case", {"new@Globex.COM"}, globex, std::nullopt},
        {"stored order, not address order", {"a@initech.io", "b@acme.com"}, acme, std::nullopt},
        {"no known domain", {"a@example.com"}, std::nullopt, std::nullopt},
        {"not an address", {"acme.com", "@acme.com", "a@b@acme.com"}, std::nullopt, std::nullopt},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const UpcomingMeetingMatcher::Match match = UpcomingMeetingMatcher::match(c.emails, store);
        EXPECT_EQ(match.account, c.account);
        EXPECT_EQ(match.contact, c.contact);
    }
}

} // namespace
