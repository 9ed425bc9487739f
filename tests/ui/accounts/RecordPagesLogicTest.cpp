#include "ui/accounts/RecordPagesLogic.h"

#include "AccountsTestSupport.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

namespace L = RecordPagesLogic;
using test::names;

class RecordPagesLogicTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

TEST_F(RecordPagesLogicTest, PeopleAndChips)
{
    const QUuid acme = QUuid::createUuid();
    const QList<Contact> contacts{{QUuid::createUuid(), "anna", {}, acme},
                                  {QUuid::createUuid(), "Bob", {}, acme},
                                  {QUuid::createUuid(), "Zed", {}, QUuid::createUuid()},
                                  {QUuid::createUuid(), "alice", {}, acme},
                                  {QUuid::createUuid(), "Ann", {}, std::nullopt}};
    const QList<Contact> people = L::accountPageContacts(contacts, acme);
    EXPECT_EQ(names(people), (QStringList{"alice", "anna", "Bob"}));

    QList<L::Chip> chips = L::chipModels(people, std::nullopt);
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[0], (L::Chip{"All", true, std::nullopt}));
    EXPECT_EQ(chips[1], (L::Chip{"alice", false, people[0].id}));
    chips = L::chipModels(people, people[2].id);
    EXPECT_FALSE(chips[0].selected);
    EXPECT_TRUE(chips[3].selected);
    // A filter on someone who left the account selects no chip.
    chips = L::chipModels(people, contacts[2].id);
    for (const L::Chip& chip : chips)
        EXPECT_FALSE(chip.selected) << chip.label.toStdString();
    EXPECT_TRUE(L::chipModels(people.mid(0, 1), std::nullopt).isEmpty());

    // Hidden chips take their filter with them.
    EXPECT_EQ(L::visibleFilter(people.mid(0, 1), people[0].id), std::nullopt);
    EXPECT_EQ(L::visibleFilter(people, contacts[2].id), contacts[2].id);
}

TEST_F(RecordPagesLogicTest, FilterAfterAPersonDeletion)
{
    const Contact ann{QUuid::createUuid(), "Ann", {}, {}};
    const QUuid other = QUuid::createUuid();
    EXPECT_EQ(L::filterAfterContactDeletion(ann.id, ann, false), std::nullopt);
    EXPECT_EQ(L::filterAfterContactDeletion(ann.id, ann, true), ann.id) << "cancelled";
    EXPECT_EQ(L::filterAfterContactDeletion(other, ann, false), other) << "another person";
    EXPECT_EQ(L::filterAfterContactDeletion(std::nullopt, ann, false), std::nullopt);
}

TEST_F(RecordPagesLogicTest, Texts)
{
    const QUuid someone = QUuid::createUuid();
    EXPECT_EQ(L::pastCallsHeader(std::nullopt), "Past calls");
    EXPECT_EQ(L::pastCallsHeader(someone), "Past calls with this contact");
    EXPECT_EQ(L::pastCallsEmptyText(std::nullopt), "No past calls tagged to this account yet.");
    EXPECT_EQ(L::pastCallsEmptyText(someone),
              "No past calls with this specific contact yet \u2014 try clearing the filter "
              "above.");
    EXPECT_EQ(L::accountPageTitle(std::nullopt), "Account");
    EXPECT_EQ(L::accountPageTitle(Account{someone, "Acme", {}}), "Acme");
    EXPECT_EQ(L::personPageTitle(std::nullopt), "Person");
    EXPECT_EQ(L::personEmptyText("Ann"), "No meetings tagged with Ann yet.");
}

TEST_F(RecordPagesLogicTest, PastCallCardTexts)
{
    // 2026-03-05 14:15 UTC.
    const double afternoon = test::thursdayMorning + 4 * 3600 + 45 * 60;
    CallSession untitled = test::meetingWith(CallSession::Status::recording(), "", afternoon);
    L::PastCallTexts texts = L::pastCallCardTexts(untitled);
    EXPECT_EQ(texts.title, "Mar 5, 2026, 2:15\u202fPM");
    EXPECT_EQ(texts.date, "Mar 5, 2026");
    EXPECT_FALSE(texts.summary);

    CallSession spaces = test::meetingWith(CallSession::Status::done(), " ", afternoon);
    spaces.meetingSummary = MeetingSummary{};
    spaces.meetingSummary->summary = "We agreed.";
    texts = L::pastCallCardTexts(spaces);
    EXPECT_EQ(texts.title, " ") << "tested as stored";
    EXPECT_EQ(texts.summary, "We agreed.");
}

} // namespace
} // namespace quillmere
