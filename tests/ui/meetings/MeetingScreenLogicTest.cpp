#include "ui/meetings/MeetingScreenLogic.h"

#include "MeetingsTestSupport.h"

#include <gtest/gtest.h>

using namespace quillmere;
namespace S = MeetingScreenLogic;
using Status = CallSession::Status;
using Banner = S::Banner;

namespace {

class MeetingScreenLogicTest : public test::MeetingsFixture
{
};

TEST_F(MeetingScreenLogicTest, TitlesUseTheMediumDateAndShortTime)
{
    const QString fallback = QString::fromUtf8("Untitled meeting — Mar 5, 2026, 9:30\u202fAM");
    const struct
    {
        const char* stored;
        QString display;
    } cases[] = {
        {"Q3 pricing", "Q3 pricing"},
        {"  Q3 pricing \n", "Q3 pricing"},
        {"", fallback},
        {" \t\n", fallback},
    };
    for (const auto& c : cases) {
        const CallSession session = test::meetingWith(Status::done(), c.stored);
        EXPECT_EQ(S::displayTitle(session), c.display) << c.stored;
        EXPECT_EQ(S::titlePlaceholder(session), fallback);
        EXPECT_EQ(S::deleteAlertTitle(session), "Delete \"" + c.display + "\"?");
    }
    EXPECT_EQ(S::deleteAlertTitle(std::nullopt), "Delete \"this meeting\"?");
}

TEST(MeetingScreenLogic, BannerAndToolbarFollowTheStatus)
{
    const struct
    {
        Status status;
        Banner banner;
        bool finished;
    } cases[] = {
        {Status::recording(), {}, false},
        {Status::paused(), {}, false},
        {Status::queued(),
         {Banner::Kind::progress, "Queued — this meeting will start processing shortly."},
         false},
        {Status::processing(),
         {Banner::Kind::progress,
          "Processing — transcribing and summarizing this call. The summary and action items "
          "below will fill in once it's done."},
         false},
        {Status::done(), {}, true},
        {Status::failed("Whisper crashed <b>"),
         {Banner::Kind::failure, "This meeting couldn't be processed: Whisper crashed <b>"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status.kind()));
        EXPECT_EQ(S::statusBanner(c.status), c.banner);
        CallSession session;
        session.status = c.status;
        const S::Toolbar toolbar = S::toolbarState(session);
        EXPECT_EQ(toolbar.enabled, c.finished);
        EXPECT_EQ(toolbar.deleteTooltip,
                  c.finished ? "Delete this meeting"
                             : "A meeting can be deleted once it has finished processing");
    }
    EXPECT_EQ(S::toolbarState(std::nullopt),
              (S::Toolbar{false, "A meeting can be deleted once it has finished processing"}));
}

TEST(MeetingScreenLogic, SectionsShowOnlyWhatTheMeetingHas)
{
    CallSession bare;
    bare.status = Status::done();
    EXPECT_EQ(S::sectionsToShow(bare, true), S::Sections{});

    CallSession full = bare;
    full.finalTalkFraction = 0.4;
    full.diarizationDegraded = true;
    full.transcriptionDegraded = true;
    full.meetingSummary = MeetingSummary{};
    full.meetingSummary->extractedFacts.append(ExtractedFact{});
    S::Sections expected;
    expected.talkRatio = true;
    expected.diarizationNotice = true;
    expected.transcriptionNotice = true;
    expected.facts = true; // no action items: no action-items section
    EXPECT_EQ(S::sectionsToShow(full, true), expected);
    // Sales pack off: no talk ratio even with a fraction.
    expected.talkRatio = false;
    EXPECT_EQ(S::sectionsToShow(full, false), expected);

    full.meetingSummary->actionItems.append(ActionItem{});
    full.status = Status::queued();
    expected.actionItems = true;
    expected.statusBanner = true;
    EXPECT_EQ(S::sectionsToShow(full, false), expected);
}

TEST(MeetingScreenLogic, TagRowResolvesTheCompanyAndPerson)
{
    Account acme;
    acme.id = QUuid::createUuid();
    acme.name = "Acme";
    Contact ann;
    ann.id = QUuid::createUuid();
    ann.name = "Ann Lee";
    using Kind = S::TagRow::Kind;
    EXPECT_EQ(S::tagRow(std::nullopt, std::nullopt), (S::TagRow{Kind::tagButton, "tag", {}, {}}));
    EXPECT_EQ(S::tagRow(acme, std::nullopt),
              (S::TagRow{Kind::accountChip, "building.2", "Acme", {}}));
    EXPECT_EQ(S::tagRow(acme, ann),
              (S::TagRow{Kind::accountChip, "building.2", "Acme", "· Ann Lee"}));
    EXPECT_EQ(S::tagRow(std::nullopt, ann), (S::TagRow{Kind::personChip, "person", "Ann Lee", {}}));
}

} // namespace
