#include "ui/meetings/TranscriptLogic.h"

#include <gtest/gtest.h>

using namespace quillmere;
namespace T = TranscriptLogic;

namespace {

TranscriptTurn turn(const QString& speaker, const QString& text = "…")
{
    TranscriptTurn t;
    t.speaker = speaker;
    t.text = text;
    return t;
}

TEST(TranscriptLogic, OnlyTheOtherSidesSpeakersCanBeRenamed)
{
    const struct
    {
        const char* label;
        bool pencil;
    } cases[] = {{"You", false},    {"Them", true},    {"Them B", true},
                 {"Dana", false},   {"them x", false}, {"The Them", false},
                 {"\u2014", false}, {"Themis", true},  {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(T::hasRenamePencil(QString::fromUtf8(c.label)), c.pencil);
    }
    EXPECT_EQ(T::pencilName("Them B"), "Rename Them B");
}

TEST(TranscriptLogic, ContentMarkersAndTheRenameButton)
{
    CallSession session;
    EXPECT_EQ(T::transcriptContent(session), T::Content::noSpeech);
    session.mergedTranscript = {turn("\u2014", "Recording paused")};
    EXPECT_EQ(T::transcriptContent(session), T::Content::turns) << "markers only";
    session.summaryOnly = false;
    EXPECT_EQ(T::transcriptContent(session), T::Content::turns);
    session.summaryOnly = true;
    EXPECT_EQ(T::transcriptContent(session), T::Content::notKept) << "whatever the turns";
    session.mergedTranscript.clear();
    EXPECT_EQ(T::transcriptContent(session), T::Content::notKept);

    EXPECT_TRUE(T::isMarker(turn("\u2014")));
    EXPECT_FALSE(T::isMarker(turn("-")));
    EXPECT_FALSE(T::isMarker(turn("\u2014 ")));
    EXPECT_EQ(T::markerText("Switched microphone"), "SWITCHED MICROPHONE");

    EXPECT_EQ(T::popoverTitle(QString("Them B")), "Rename Them B");
    EXPECT_EQ(T::popoverTitle(std::nullopt), "Rename speaker");

    const struct
    {
        const char* name;
        bool enabled;
    } names[] = {{"", false},        {"   ", false}, {"\t \t", false},
                 {"  Dana  ", true}, {"\n", true},   {"D", true}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(T::renameEnabled(QString::fromUtf8(c.name)), c.enabled);
    }
}

} // namespace
