#include "ui/meetings/MeetingSectionsLogic.h"

#include <gtest/gtest.h>

using namespace quillmere;
namespace L = MeetingSectionsLogic;
using Status = CallSession::Status;
using Content = L::SummaryContent;

namespace {

TranscriptTurn turn(const char* speaker, const char* text)
{
    TranscriptTurn t;
    t.speaker = QString::fromUtf8(speaker);
    t.text = QString::fromUtf8(text);
    return t;
}

TEST(MeetingSectionsLogic, TheFirstSummaryRuleThatHoldsWins)
{
    const struct
    {
        const char* why;
        Status status;
        bool summary;
        bool transcript;
        bool summaryFailed;
        std::optional<bool> summaryOnly;
        Content content;
    } cases[] = {
        {"a summary, whatever else", Status::failed("x"), true, false, true, true, Content::text},
        {"failed without a transcript beats summary-only", Status::failed("No audio"), false, false,
         true, true, Content::noTranscript},
        {"failed without a transcript, nothing else", Status::failed("x"), false, false, false,
         std::nullopt, Content::noTranscript},
        {"summary-only and failed", Status::done(), false, false, true, true, Content::summaryOnly},
        {"summary-only absent counts as false", Status::done(), false, true, true, std::nullopt,
         Content::retry},
        {"summary-only false", Status::done(), false, true, true, false, Content::retry},
        {"failed with a transcript and the flag", Status::failed("x"), false, true, true, false,
         Content::retry},
        {"failed with a transcript, no flag: still generating", Status::failed("x"), false, true,
         false, false, Content::generating},
        {"queued", Status::queued(), false, false, false, std::nullopt, Content::generating},
        {"processing", Status::processing(), false, false, false, std::nullopt,
         Content::generating},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CallSession session;
        session.status = c.status;
        if (c.summary)
            session.meetingSummary = MeetingSummary{"Talked pricing", {}, {}, std::nullopt};
        if (c.transcript)
            session.mergedTranscript = {turn("You", "Hello")};
        session.summaryFailed = c.summaryFailed;
        session.summaryOnly = c.summaryOnly;
        EXPECT_EQ(L::summaryContent(session), c.content);
    }
}

TEST(MeetingSectionsLogic, ItemRowsShowTheirStateAndTags)
{
    const auto item = [](std::optional<QString> owner, std::optional<QString> due) {
        ActionItem i;
        i.text = "Send the deck";
        i.owner = owner;
        i.due = due;
        return i;
    };
    const struct
    {
        const char* why;
        ActionItem item;
        bool showDue;
        QStringList tags;
    } cases[] = {
        {"owner and due", item("Ann", "next Friday, 5 pm"), true, {"Ann", "Due next Friday, 5 pm"}},
        {"due only, as stored", item(std::nullopt, " 3/4 "), true, {"Due  3/4 "}},
        {"neither", item(std::nullopt, std::nullopt), true, {}},
        {"an empty owner is still a tag", item(QString(""), std::nullopt), true, {""}},
        {"the action items screen leaves the due out", item("Ann", "Friday"), false, {"Ann"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(L::actionItemTags(c.item, c.showDue), c.tags);
    }

    EXPECT_EQ(L::doneBox(true),
              (L::DoneBox{"checkmark.square.fill", QMColor::Token::textMuted, "Mark not done"}));
    EXPECT_EQ(L::doneBox(false), (L::DoneBox{"square", QMColor::Token::borderStrong, "Mark done"}));

    EXPECT_FALSE(L::dividerAfter(0, 1));
    EXPECT_TRUE(L::dividerAfter(0, 2));
    EXPECT_FALSE(L::dividerAfter(1, 2));
    EXPECT_FALSE(L::dividerAfter(0, 0));

    ActionItem quoted;
    quoted.text = "Ask about \"tier 2\" <b>pricing</b>";
    EXPECT_EQ(L::actionItemDeleteTitle(quoted), "Delete \"Ask about \"tier 2\" <b>pricing</b>\"?");
    EXPECT_EQ(L::actionItemDeleteTitle(std::nullopt), "Delete \"\"?");
}

} // namespace
