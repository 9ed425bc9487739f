#include "ui/meetings/MeetingsListLogic.h"

#include "MeetingsTestSupport.h"

#include <gtest/gtest.h>

using namespace quillmere;
namespace L = MeetingsListLogic;
using Status = CallSession::Status;

namespace {

class MeetingsListLogicTest : public test::MeetingsFixture
{
};

TEST_F(MeetingsListLogicTest, BadgeAndMetaFollowTheStatus)
{
    const struct
    {
        Status status;
        MeetingBadge badge;
        const char* meta;
    } cases[] = {
        {Status::recording(), MeetingBadge::live, "Recording"},
        {Status::paused(), MeetingBadge::paused, "Paused"},
        {Status::queued(), MeetingBadge::processing, "Queued"},
        {Status::processing(), MeetingBadge::processing, "Processing…"},
        {Status::done(), MeetingBadge::review, "Mar 5, 2026, 9:30\u202fAM"},
        {Status::failed("The recording was empty <b>"), MeetingBadge::failed,
         "The recording was empty <b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meta);
        CallSession session = test::meetingWith(c.status, "Pricing");
        session.finalTalkFraction = 0.424;
        EXPECT_EQ(L::badgeFor(c.status), c.badge);
        // The talk split replaces the date only for a done meeting with the sales pack on.
        EXPECT_EQ(L::metaLine(session, false), QString::fromUtf8(c.meta));
        if (c.status != Status::done()) {
            EXPECT_EQ(L::metaLine(session, true), QString::fromUtf8(c.meta));
        }
    }
    CallSession done = test::meetingWith(Status::done(), "Pricing");
    done.finalTalkFraction = 0.424;
    EXPECT_EQ(L::metaLine(done, true), "You 42% · Them 58%");
    done.finalTalkFraction.reset();
    EXPECT_EQ(L::metaLine(done, true), "Mar 5, 2026, 9:30\u202fAM");
}

TEST(MeetingsListLogic, TalkSplitRoundsHalvesAwayFromZero)
{
    const struct
    {
        double fraction;
        const char* text;
    } cases[] = {
        {0.424, "You 42% · Them 58%"}, {0.375, "You 38% · Them 62%"}, {0.125, "You 13% · Them 87%"},
        {0.0, "You 0% · Them 100%"},   {1.0, "You 100% · Them 0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::talkSplit(c.fraction), QString::fromUtf8(c.text)) << c.fraction;
}

TEST_F(MeetingsListLogicTest, RowTitleTakesTheLiveTitleOfTheMeetingBeingRecorded)
{
    const CallSession named = test::meetingWith(Status::recording(), "  Stored title \n");
    const CallSession blank = test::meetingWith(Status::done(), " \t\n ");
    const QString fallback = QString::fromUtf8("Untitled meeting — 9:30\u202fAM");
    const struct
    {
        const char* why;
        const CallSession& session;
        std::optional<QUuid> current;
        const char* liveTitle;
        QString title;
    } cases[] = {
        {"not current: stored, trimmed", named, std::nullopt, "Live", "Stored title"},
        {"another meeting is current", named, QUuid::createUuid(), "Live", "Stored title"},
        {"current: live title, trimmed", named, named.id, "  Live draft ", "Live draft"},
        {"current with an empty live title", named, named.id, "   ", fallback},
        {"blank stored title: time only", blank, std::nullopt, "", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(L::rowTitle(c.session, c.current, QString::fromUtf8(c.liveTitle)), c.title);
    }
}

TEST(MeetingsListLogic, StartButtonTopBarExportAndDeleteRules)
{
    // Terms come first in the tooltip; either block disables the button.
    const struct
    {
        bool update, terms, enabled;
        const char* tooltip;
    } starts[] = {
        {false, false, true, "Start a new meeting"},
        {true, false, false,
         "Update needed for new recordings. Install a supported version to start new recordings."},
        {false, true, false, "Agree to the updated Terms of Use to record new calls."},
        {true, true, false, "Agree to the updated Terms of Use to record new calls."},
    };
    for (const auto& c : starts) {
        EXPECT_EQ(L::startButtonTooltip(c.update, c.terms), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(L::startButtonEnabled(c.update, c.terms), c.enabled);
    }

    EXPECT_FALSE(L::showsList(false, false, false));
    EXPECT_TRUE(L::showsList(true, false, false));
    EXPECT_TRUE(L::showsList(false, true, false));
    EXPECT_TRUE(L::showsList(false, false, true));

    const auto withStatuses = [](std::initializer_list<Status> statuses) {
        QList<CallSession> sessions;
        for (const Status& status : statuses) {
            CallSession session;
            session.id = QUuid::createUuid();
            session.status = status;
            sessions.append(session);
        }
        return sessions;
    };
    EXPECT_FALSE(L::exportAllEnabled({}));
    EXPECT_FALSE(L::exportAllEnabled(withStatuses(
        {Status::recording(), Status::paused(), Status::queued(), Status::processing()})));
    EXPECT_TRUE(L::exportAllEnabled(withStatuses({Status::queued(), Status::done()})));
    EXPECT_TRUE(L::exportAllEnabled(withStatuses({Status::failed("x")})));

    for (const Status& status : {Status::recording(), Status::paused(), Status::queued(),
                                 Status::processing(), Status::done(), Status::failed("x")}) {
        EXPECT_EQ(L::isFinished(status),
                  status == Status::done() || status.kind() == Status::Kind::failed);
        EXPECT_EQ(L::opensLivePanel(status), status.isCapturing());
    }
    EXPECT_EQ(L::deleteAlertTitle("Q3 \"pricing\""), "Delete \"Q3 \"pricing\"\"?");
}

} // namespace
