#include "ui/meetings/UpcomingSection.h"

#include "MeetingsTestSupport.h"

#include "app/CalendarMeetings.h"
#include "app/CalendarReminders.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMText.h"
#include "ui/meetings/MeetingsView.h"
#include "ui/meetings/UpcomingMeetingCard.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillmere;

namespace {

class UpcomingSectionTest : public test::MeetingsFixture
{
protected:
    void SetUp() override
    {
        MeetingsFixture::SetUp();
        setNow(QDateTime::fromString("2026-03-10T09:00:00Z", Qt::ISODate));
    }

    void writeEvent(const QString& uid, const QString& start, const QString& attendee)
    {
        test::writeFile(calendarRoot + "/work/" + uid + ".ics",
                        QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                                       "BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20260101T000000Z\r\n"
                                       "SUMMARY:Call %1\r\nDTSTART:%2\r\nATTENDEE:mailto:%3\r\n"
                                       "END:VEVENT\r\nEND:VCALENDAR\r\n")
                            .arg(uid, start, attendee)
                            .toUtf8());
    }
};

TEST_F(UpcomingSectionTest, AsksForAccessUntilGrantedAndShowsTheErrorApart)
{
    // A missing calendar folder is access not yet asked for; connecting makes it.
    auto model = makeScreenModel();
    auto* screen = new MeetingsView(*model);
    show(screen);
    EXPECT_TRUE(shown("upcoming.connect"));
    EXPECT_FALSE(shown("upcoming.error"));
    EXPECT_EQ(child<QMPlainButton>("upcoming.connect")->text(),
              "Connect Calendar to see who's coming up next");
    EXPECT_EQ(child<QMPlainButton>("upcoming.connect")->property("qmSymbol"), "calendar");

    // Over a folder with no calendar in it, connecting says what fills it.
    QTest::mouseClick(child<QMPlainButton>("upcoming.connect"), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return model->calendarReminders().calendarError().has_value(); }));
    EXPECT_EQ(*model->calendarReminders().calendarError(),
              CalendarMeetings::noCalendarsMessage(calendarRoot));
    EXPECT_FALSE(model->calendarReminders().calendarAccessGranted());
    settle();
    writeEvent("later", "20260320T150000Z", "someone@example.com");
    QTest::mouseClick(child<QMPlainButton>("upcoming.connect"), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return model->calendarReminders().calendarAccessGranted(); }));
    settle();
    // Granted without calls in the next day: the section is gone, the screen starts below it.
    EXPECT_FALSE(shown("meetings.upcoming"));
    EXPECT_TRUE(shown("meetings.emptyState"));

    // Access taken away (the folder replaced by a file): the next appearance asks again, and
    // connecting names the problem under the control, a column gap below it.
    QDir(calendarRoot).removeRecursively();
    test::writeFile(calendarRoot);
    screen->hide();
    screen->show();
    settle();
    EXPECT_FALSE(model->calendarReminders().calendarAccessGranted());
    EXPECT_TRUE(shown("upcoming.connect"));
    EXPECT_FALSE(shown("upcoming.error"));
    QTest::mouseClick(child<QMPlainButton>("upcoming.connect"), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return model->calendarReminders().calendarError().has_value(); }));
    settle();
    ASSERT_TRUE(shown("upcoming.error"));
    auto* error = child<QMText>("upcoming.error");
    EXPECT_EQ(error->text(), CalendarMeetings::accessMessage(calendarRoot));
    EXPECT_EQ(error->colorToken(), QMColor::Token::live);
    auto* control = child<QWidget>("upcoming.connect");
    EXPECT_EQ(error->geometry().top() - control->geometry().bottom() - 1, 16);
    // The control stays usable for another try.
    EXPECT_TRUE(control->isEnabled());
    test::saveScreenshot(window.get(), "upcoming-denied");
}

TEST_F(UpcomingSectionTest, CardsNameTheCompanyOrPersonAndCountEarlierCalls)
{
    QDir().mkpath(calendarRoot);
    // Ann works at Acme (so Acme knows acme.com); Zoe belongs to no company.
    AccountStore store;
    const Account acme = store.createAccount("Acme");
    const Contact ann = store.createContact("Ann Lee", QString("ann@acme.com"), acme.id);
    const Contact zoe = store.createContact("Zoe", QString("zoe@example.org"), std::nullopt);
    writeEvent("both", "20260310T150000Z", "ann@acme.com");
    writeEvent("company", "20260310T160000Z", "bob@acme.com");
    writeEvent("person", "20260311T080000Z", "zoe@example.org");

    auto model = makeScreenModel();
    QList<CallSession> sessions;
    for (int i = 0; i < 2; ++i) {
        sessions.append(test::meetingWith(CallSession::Status::done(), "With Ann"));
        sessions.last().accountID = acme.id;
        sessions.last().contactID = ann.id;
    }
    sessions.append(test::meetingWith(CallSession::Status::done(), "Acme only"));
    sessions.last().accountID = acme.id;
    // The call being recorded counts too.
    sessions.append(test::meetingWith(CallSession::Status::recording(), "Zoe now"));
    sessions.last().contactID = zoe.id;
    model->setCallSessions(sessions);

    auto* screen = new MeetingsView(*model);
    QSignalSpy opened(screen, &MeetingsView::accountActivated);
    show(screen);
    ASSERT_TRUE(model->calendarReminders().calendarAccessGranted());
    ASSERT_EQ(model->calendarReminders().upcomingMeetings().size(), 3);
    EXPECT_FALSE(shown("upcoming.connect"));
    ASSERT_TRUE(shown("upcoming.heading"));
    EXPECT_EQ(child<QMLabel>("upcoming.heading")->words(), "Upcoming");

    const struct
    {
        const char* id;
        const char* name;
        const char* symbol;
        const char* time;
        const char* pastCalls;
        bool links;
    } cases[] = {
        {"both", "Acme", "building.2", "3:00\u202fPM", "2 past calls", true},
        {"company", "Acme", "building.2", "4:00\u202fPM", "3 past calls", true},
        // Tomorrow morning shows its time alone.
        {"person", "Zoe", "person", "8:00\u202fAM", "1 past call", false},
    };
    int previousTop = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto* card = child<UpcomingMeetingCard>(QStringLiteral("upcomingCard/") + c.id);
        ASSERT_TRUE(card);
        EXPECT_GT(card->geometry().top(), previousTop) << "earliest first";
        previousTop = card->geometry().top();
        auto* name = card->findChild<QMPlainButton*>("card.name");
        EXPECT_EQ(name->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(name->property("qmSymbol"), QString::fromUtf8(c.symbol));
        EXPECT_EQ(card->findChild<QMText*>("card.time")->text(), QString::fromUtf8(c.time));
        EXPECT_EQ(card->findChild<QMText*>("card.pastCalls")->text(),
                  QString::fromUtf8(c.pastCalls));

        opened.clear();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        if (c.links) {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened.first().first().toUuid(), acme.id);
        } else {
            EXPECT_TRUE(opened.isEmpty()) << "a card without a company is not a link";
        }
    }
    test::saveScreenshot(window.get(), "upcoming-cards");

    // An error left from an earlier attempt never shows beside the cards.
    EXPECT_FALSE(shown("upcoming.error"));
}

} // namespace
