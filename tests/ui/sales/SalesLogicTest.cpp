#include "ui/sales/SalesLogic.h"

#include "SalesTestSupport.h"

#include "support/QtPrinters.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::SalesLogic;

namespace {

class SalesLogicTest : public test::MeetingsFixture
{
};

TEST_F(SalesLogicTest, TheSectionShowsOnlyWithTheSalesPackAndASummary)
{
    CallSession session = test::processedMeeting("Q3 pricing", test::notesWith("Seats"));
    EXPECT_TRUE(dealNotesVisible(true, session));
    EXPECT_FALSE(dealNotesVisible(false, session)) << "even with deal notes";
    session.meetingSummary.reset();
    EXPECT_FALSE(dealNotesVisible(true, session));
}

TEST_F(SalesLogicTest, BlockCasesAreTestedInOrder)
{
    const auto with = [](std::optional<DealNotes> notes, bool transcript) {
        CallSession session = test::processedMeeting("Call", std::move(notes));
        if (!transcript)
            session.mergedTranscript.clear();
        return session;
    };
    const CallSession empty = with(DealNotes{}, true);
    const CallSession full = with(test::notesWith("Seats"), true);
    const CallSession absent = with(std::nullopt, true);
    const CallSession summaryOnly = with(std::nullopt, false);
    // A stored value of only spaces is not empty: the emptiness test does not trim.
    const CallSession spaces = with(test::notesWith(QStringLiteral(" ")), true);
    const struct
    {
        const CallSession* session;
        bool inProgress;
        DealNotesBlock block;
    } cases[] = {
        {&empty, false, DealNotesBlock::nothingSalesSpecific},
        {&empty, true, DealNotesBlock::nothingSalesSpecific},
        {&full, true, DealNotesBlock::card},
        {&spaces, false, DealNotesBlock::card},
        {&absent, true, DealNotesBlock::writing},
        {&absent, false, DealNotesBlock::addButton},
        {&summaryOnly, false, DealNotesBlock::none},
        {&summaryOnly, true, DealNotesBlock::writing},
    };
    for (const auto& c : cases) {
        const QSet<QUuid> inProgress =
            c.inProgress ? QSet<QUuid>{c.session->id, QUuid::createUuid()} : QSet<QUuid>{};
        EXPECT_EQ(dealNotesBlock(*c.session, inProgress), c.block)
            << c.session->title.toStdString() << " " << c.inProgress;
    }
    // Another meeting's request does not count.
    EXPECT_EQ(dealNotesBlock(absent, {QUuid::createUuid()}), DealNotesBlock::addButton);
}

TEST_F(SalesLogicTest, CardRowsKeepTheirOrderAndJoinListsAsStored)
{
    DealNotes notes;
    notes.need = "Forty seats";
    notes.budget = "";
    notes.timeline = "By June";
    notes.decisionMakers = {"CFO", "Head of IT"};
    notes.competitors = {"Acme", "acme"};
    notes.objections = {" Price ", "Setup time"};
    notes.nextStep = "Send the quote";
    EXPECT_EQ(dealNotesRows(notes), (QList<Row>{{"Need", "Forty seats"},
                                                {"Timeline", "By June"},
                                                {"Decision makers", "CFO, Head of IT"},
                                                {"Competitors", "Acme, acme"},
                                                {"Objections", " Price ; Setup time"},
                                                {"Next step", "Send the quote"}}));

    DealNotes sparse;
    sparse.objections = {"Price"};
    EXPECT_EQ(dealNotesRows(sparse), (QList<Row>{{"Objections", "Price"}}));
    // A list of one empty item joins to nothing: no row.
    DealNotes blankItem;
    blankItem.competitors = {""};
    EXPECT_TRUE(dealNotesRows(blankItem).isEmpty());
}

TEST_F(SalesLogicTest, TalkTargetLineRoundsTheShareButTestsTheRangeOnIt)
{
    const QString within = "% of the time, within the 35–45% target for sales calls.";
    const QString above =
        "% of the time. On sales calls, aim for 35–45% so the customer does most of the talking.";
    const QString below = "% of the time. On sales calls, aim for 35–45%: enough to guide the "
                          "conversation and move it forward.";
    const struct
    {
        double fraction;
        const char* percent;
        const QString& rest;
        QMColor::Token color;
    } cases[] = {
        {0.35, "35", within, QMColor::Token::success},
        {0.45, "45", within, QMColor::Token::success},
        {0.375, "38", within, QMColor::Token::success},
        {0.346, "35", below, QMColor::Token::warning},
        {0.4549, "45", above, QMColor::Token::warning},
        {0.455, "46", above, QMColor::Token::warning},
        {0.0, "0", below, QMColor::Token::warning},
        {1.0, "100", above, QMColor::Token::warning},
        // Beyond the expected 0...1: taken as the nearest end.
        {1.7, "100", above, QMColor::Token::warning},
        {-0.2, "0", below, QMColor::Token::warning},
    };
    for (const auto& c : cases) {
        const auto line = talkTargetLine(c.fraction);
        ASSERT_TRUE(line) << c.fraction;
        EXPECT_EQ(line->text, QStringLiteral("You spoke ") + c.percent + c.rest) << c.fraction;
        EXPECT_EQ(line->color, c.color) << c.fraction;
    }
    EXPECT_FALSE(talkTargetLine(std::nan("")));
}

TEST_F(SalesLogicTest, FollowUpSubjectUsesTheTitleAsStored)
{
    EXPECT_EQ(followUpSubject("Q3 pricing"), "Following up: Q3 pricing");
    EXPECT_EQ(followUpSubject(" Q3 "), "Following up:  Q3 ");
    EXPECT_EQ(followUpSubject(""), "Following up");
}

TEST_F(SalesLogicTest, MailtoAddressIsEncodedByteForByte)
{
    const struct
    {
        std::optional<QString> to;
        QString subject;
        QString body;
        QByteArray encoded;
    } cases[] = {
        {QString("ann@acme.test"), "Following up: Q3 pricing", "Hi Ann,\nthanks.",
         "mailto:ann@acme.test?subject=Following%20up:%20Q3%20pricing&body=Hi%20Ann,%0Athanks."},
        {std::nullopt, "Following up", "", "mailto:?subject=Following%20up&body="},
        // Nothing in the address reaches into the query or cuts the link.
        {QString("ann@x.test?cc=eve@y.test#frag"), "S", "B",
         "mailto:ann@x.test%3Fcc=eve@y.test%23frag?subject=S&body=B"},
        // Query delimiters, a literal escape and the characters a query keeps as they are.
        {QString("a@b.test"), "a&b=c", "x&body=y%25 +'/?:\r\n#",
         "mailto:a@b.test?subject=a%26b%3Dc&body=x%26body%3Dy%2525%20+'/?:%0D%0A%23"},
        // Non-ASCII as UTF-8 bytes, in the subject, the body and the address.
        {QString("jürgen@müller.test"), "Følg op — Q3", "Grüße, é\t€",
         "mailto:j%C3%BCrgen@m%C3%BCller.test?subject=F%C3%B8lg%20op%20%E2%80%94%20Q3&body="
         "Gr%C3%BC%C3%9Fe,%20%C3%A9%09%E2%82%AC"},
    };
    for (const auto& c : cases) {
        const QUrl url = mailtoUrl(c.to, c.subject, c.body);
        ASSERT_TRUE(url.isValid()) << c.encoded.toStdString();
        EXPECT_EQ(url.toEncoded(), c.encoded);
        EXPECT_EQ(url.scheme(), "mailto");
        EXPECT_EQ(url.path(QUrl::FullyDecoded), c.to.value_or(""));
        // Read back as query items, subject then body, each exactly as given.
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        ASSERT_EQ(items.size(), 2) << c.encoded.toStdString();
        EXPECT_EQ(items[0].first, "subject");
        EXPECT_EQ(items[0].second, c.subject);
        EXPECT_EQ(items[1].first, "body");
        EXPECT_EQ(items[1].second, c.body);
    }
}

// Four calls with the account, newest first: the newest has no next step and a stored but empty
// need; names differ only in case across calls; objections only in the fourth.
TEST_F(SalesLogicTest, DealSheetTakesTheNewestStoredValueAndGathersLists)
{
    const double day = 86400;
    DealNotes newest = test::notesWith(QString(""), {"CFO"});
    newest.budget = "50k";
    newest.competitors = {"Acme"};
    DealNotes second =
        test::notesWith(QString("Forty seats"), {"cfo", "Head of IT"}, QString("Send the quote"));
    second.budget = "40k";
    second.timeline = "By June";
    second.competitors = {"ACME", "Globex"};
    second.objections = {"Price", "Setup"};
    DealNotes third = test::notesWith(std::nullopt, {" CFO"}, QString("Book a demo"));
    third.objections = {"price", "Security"};
    DealNotes fourth = test::notesWith(QString("Old need"));
    fourth.objections = {"Contract length"};
    fourth.competitors = {"Initech"};

    QList<CallSession> sessions = {
        test::processedMeeting("4", newest, test::thursdayMorning),
        test::processedMeeting("no notes", std::nullopt, test::thursdayMorning - day),
        test::processedMeeting("3", second, test::thursdayMorning - 2 * day),
        test::processedMeeting("2", third, test::thursdayMorning - 3 * day),
        test::processedMeeting("1", fourth, test::thursdayMorning - 30 * day),
    };
    CallSession unprocessed = test::meetingWith(CallSession::Status::processing(), "running");
    sessions.insert(1, unprocessed);

    const QList<DealSheetEntry> entries = dealSheetEntries(sessions);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].session.title, "4");
    EXPECT_EQ(entries[1].session.title, "3");
    EXPECT_EQ(dealSheetRows(entries),
              (QList<Row>{{"Latest next step", "Send the quote (Mar 3, 2026)"},
                          {"Budget", "50k"},
                          {"Timeline", "By June"},
                          {"Decision makers", "CFO, Head of IT,  CFO"},
                          {"Competitors", "Acme, Globex, Initech"},
                          {"Recent objections", "Price; Setup; Security"}}));

    // Every entry empty: no rows at all.
    EXPECT_TRUE(dealSheetRows({{sessions[0], DealNotes{}}}).isEmpty());
}

TEST_F(SalesLogicTest, UniqueKeepsTheFirstOfEachLowerCasedForm)
{
    EXPECT_EQ(unique({"CFO", "cfo", "Head of IT", " CFO"}),
              (QStringList{"CFO", "Head of IT", " CFO"}));
    EXPECT_EQ(unique({"ÉLAN", "élan", "Elan"}), (QStringList{"ÉLAN", "Elan"}));
    EXPECT_TRUE(unique({}).isEmpty());
}

TEST_F(SalesLogicTest, DealSheetShowsFromOneCallWithTheSalesPack)
{
    EXPECT_FALSE(dealSheetVisible(false, 3));
    EXPECT_FALSE(dealSheetVisible(true, 0));
    EXPECT_TRUE(dealSheetVisible(true, 1));
    EXPECT_EQ(dealSheetCaption(1),
              "From the deal notes of 1 call. Newest first where calls disagree.");
    EXPECT_EQ(dealSheetCaption(3),
              "From the deal notes of 3 calls. Newest first where calls disagree.");
}

} // namespace
