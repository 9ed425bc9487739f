// Merging both sides' words into speaker turns.

#include "transcription/TranscriptMerger.h"
#include "transcription/TranscriptMergerInternal.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmere;
using TranscriptMerger::LabelledWord;
using WhisperTranscriber::Word;

namespace {

// Words of `text`, each 0.4 s long and 0.5 s after the previous one's start.
QList<Word> spoken(const QString& text, double start)
{
    // Each word ends 0.1 s before the next begins, far below the 1.5 s gap that splits a turn, so
    // one call's words stay together unless a marker or another speaker intervenes.
    QList<Word> words;
    for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts)) {
        words.append({u' ' + piece, start, start + 0.4});
        start += 0.5;
    }
    return words;
}

// Leaves out the turn's id, which expectTurns merely requires to be set.
struct Expected
{
    QString speaker;
    QString text;
    double start;
    double end;
};

void expectTurns(const QList<TranscriptTurn>& turns, const QList<Expected>& expected)
{
    // A failed ASSERT leaves this helper, not the calling test, and keeps the loop from indexing
    // past either list.
    ASSERT_EQ(turns.size(), expected.size());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(turns[i].speaker, expected[i].speaker);
        EXPECT_EQ(turns[i].text, expected[i].text);
        // Times are sums of steps and clock offsets that binary fractions cannot hold exactly,
        // hence the tolerance.
        EXPECT_NEAR(turns[i].start, expected[i].start, 1e-9);
        EXPECT_NEAR(turns[i].end, expected[i].end, 1e-9);
        EXPECT_FALSE(turns[i].id.isNull());
    }
}

QList<LabelledWord> labelled(const QList<Word>& words, const QString& label = "You")
{
    QList<LabelledWord> result;
    for (const Word& w : words)
        result.append({w, label});
    return result;
}

QStringList textsOf(const QList<TranscriptTurn>& turns)
{
    QStringList texts;
    for (const auto& turn : turns)
        texts << turn.text;
    return texts;
}

} // namespace

// A turn ends when the speaker changes or the silence exceeds 1.5 s. Markers can split it sooner,
// under conditions of their own: a pause needs a large enough gap around it, and a hard marker
// needs a turn that has lasted long enough.
TEST(TranscriptMerger, GroupingEdges)
{
    // The smallest double above 2.0, which makes the gap after 0.5 exceed 1.5 by the least
    // possible amount. The other values are exact in binary, so the two first cases sit precisely
    // on either side of the limit.
    const double justOver = std::nextafter(2.0, 3.0);
    const struct
    {
        const char* why;
        QList<LabelledWord> words;
        // A pause at 0.5 splits words 0.5 s apart but not 0.25 s apart. Pauses at or before the
        // first word are used up without effect, and several inside one gap are used up together,
        // so the next gap does not split again. A hard marker splits 3.0 s into the turn, even
        // across a 0.5 s gap, but not at 2.5 s.
        QList<double> pauses, hard;
        QStringList turns;
    } cases[] = {
        {"gap of exactly 1.5 s", labelled({{" a", 0, 0.5}, {" b", 2.0, 2.5}}), {}, {}, {"a b"}},
        {"gap just over 1.5 s",
         labelled({{" a", 0, 0.5}, {" b", justOver, 2.5}}),
         {},
         {},
         {"a", "b"}},
        {"pause crossed with a 0.5 s gap",
         labelled({{" a", 0, 0.25}, {" b", 0.75, 1.0}}),
         {0.5},
         {},
         {"a", "b"}},
        {"pause crossed with a 0.25 s gap",
         labelled({{" a", 0, 0.25}, {" b", 0.5, 1.0}}),
         {0.5},
         {},
         {"a b"}},
        {"pause at the first word",
         labelled({{" a", 1.0, 1.25}, {" b", 1.75, 2.0}}),
         {0.5, 1.0},
         {},
         {"a b"}},
        {"several pauses crossed at once count once",
         labelled({{" a", 0, 0.25}, {" b", 0.75, 1.0}, {" c", 1.5, 1.75}}),
         {0.3, 0.4, 0.5},
         {},
         {"a", "b c"}},
        {"hard marker 3.0 s into the turn",
         labelled({{" a", 0, 0.5}, {" b", 1.0, 1.5}, {" c", 2.0, 2.5}, {" d", 3.0, 3.5}}),
         {},
         {3.0},
         {"a b c", "d"}},
        {"hard marker 2.5 s into the turn",
         labelled({{" a", 0, 0.5}, {" b", 1.0, 1.5}, {" c", 2.5, 3.0}}),
         {},
         {2.5},
         {"a b c"}},
        {"speaker change",
         {{{" a", 0, 0.5}, "You"}, {{" b", 0.6, 1.0}, "Them"}, {{" c", 1.1, 1.5}, "Them"}},
         {},
         {},
         {"a", "b c"}},
        {"texts joined as written, trimmed of spaces and tabs only",
         labelled({{"\thi", 0, 0.5}, {",", 0.5, 0.6}, {" there\n ", 0.7, 1.0}}),
         {},
         {},
         {"hi, there\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(textsOf(TranscriptMerger::groupIntoTurns(c.words, c.pauses, c.hard)), c.turns);
    }
}

TEST(TranscriptMerger, BlankTurnIsDroppedButItsWordsStillCount)
{
    // " b" is 0.25 s after the blank word, so it continues the blank turn, which began at 2.5.
    const auto turns = TranscriptMerger::groupIntoTurns(
        labelled({{" a", 0, 0.5}, {"  ", 2.5, 3.0}, {" b", 3.25, 3.5}}), {}, {});
    // The 2.0 s of silence after "a" starts the second turn at the blank word. Its joined text is
    // trimmed to "b", while its start stays at 2.5 rather than 3.25.
    expectTurns(turns, {{"You", "a", 0, 0.5}, {"You", "b", 2.5, 3.5}});
}

TEST(TranscriptMerger, SpeakerLabelsFromSegments)
{
    EXPECT_EQ(TranscriptMerger::label(0), "Them (Speaker A)");
    EXPECT_EQ(TranscriptMerger::label(25), "Them (Speaker Z)");
    // Letters cover speakers 0 to 25; beyond them the label is the index plus one.
    EXPECT_EQ(TranscriptMerger::label(26), "Them (Speaker 27)");

    // Start, end and speaker index. The first two overlap from 2 to 2.5, so that a word can fall
    // in both.
    const QList<Diarizer::Segment> segments = {{0, 3, 0}, {2, 2.5, 25}, {12, 14, 26}};
    const QList<Word> words = {
        {" long", 0.5, 1.0},  // only in the long segment
        {" short", 2.0, 2.5}, // midpoint in both: the shorter wins
        {" after", 3.0, 3.5}, // outside all, 0.5 s after the previous word: keeps its label
        {" gap", 5.25, 5.5},  // outside all, 1.75 s later: the nearest segment
        {" far", 20.0, 20.5}, // outside all: the nearest is the last one
    };
    // " after" has its midpoint at 3.25, nearer to speaker A's segment ending at 3 than to Z's
    // ending at 2.5, yet stays with Z because it follows closely. " gap" comes too late for that;
    // its midpoint at 5.375 is 2.375 s from A's segment and 2.875 s from Z's, so it goes to A.
    QStringList labels;
    for (const auto& [word, label] : TranscriptMerger::speakerLabels(words, segments))
        labels << label;
    EXPECT_EQ(labels, (QStringList{"Them (Speaker A)", "Them (Speaker Z)", "Them (Speaker Z)",
                                   "Them (Speaker A)", "Them (Speaker 27)"}));
}

TEST(TranscriptMerger, SelfRepetitions)
{
    auto turn = [](const char* text, double start) {
        return TranscriptTurn{QUuid::createUuid(), "You", text, start, start + 1};
    };
    const auto kept = TranscriptMerger::removeSelfRepetitions({
        turn("Yeah", 1),
        turn("yeah ", 5),
        turn("The pricing tiers include a discount", 3),
        turn("YEAH", 8),
        turn("Pricing tiers and the discount", 300),
        turn("pricing tiers and bundles", 400),
    });
    // The turns come back in order of start, not of input. "YEAH" directly follows "yeah " and
    // goes, while "yeah " has another turn between it and the first "Yeah" and stays. The turn at
    // 300 adds nothing but stop words to the one at 3 and goes, minutes later; "bundles" is new,
    // so the one at 400 stays.
    EXPECT_EQ(textsOf(kept), (QStringList{"Yeah", "The pricing tiers include a discount", "yeah ",
                                          "pricing tiers and bundles"}));
}

TEST(TranscriptMerger, CallWithEchoPauseAndSwitch)
{
    // The other side's recording started one second before the microphone's.
    const double youStartedAt = 1000.0;
    // The earlier start becomes time zero, so microphone times and both markers move by 1.0 s:
    // "Hello" goes from 2.5 to 3.5, the pause from 15.0 to 16.0 and the switch from 18.5 to 19.5.
    const double themStartedAt = 999.0;
    const QList<Word> them = spoken("Hi there thanks for joining", 0.0) +
                             spoken("our pricing starts at ninety dollars per seat", 6.0);
    // The pricing sentence is the echo: its 5.2 becomes 6.2 on the shared clock, 0.2 s after the
    // other side's 6.0. Echo matching therefore has to work on shifted times.
    const QList<Word> you = spoken("Hello glad to be here", 2.5) +
                            spoken("our pricing starts at ninety dollars per seat", 5.2) +
                            spoken("That sounds reasonable to me", 12.0) +
                            spoken("Sorry I am back", 15.3) + spoken("Can you hear me now", 18.6);

    const auto turns =
        TranscriptMerger::merge(you, youStartedAt, them, themStartedAt, {}, {15.0}, {18.5});
    // The last three microphone turns are only 0.9 s and 1.4 s apart, under the 1.5 s limit, so it
    // is the markers that divide them. A marker appears as a turn of its own with a dash as
    // speaker and equal start and end.
    expectTurns(turns, {
                           {"Them", "Hi there thanks for joining", 0.0, 2.4},
                           {"You", "Hello glad to be here", 3.5, 5.9},
                           {"Them", "our pricing starts at ninety dollars per seat", 6.0, 9.9},
                           {"You", "That sounds reasonable to me", 13.0, 15.4},
                           {"\u2014", "Recording paused", 16.0, 16.0},
                           {"You", "Sorry I am back", 16.3, 18.2},
                           {"\u2014", "Switched microphone", 19.5, 19.5},
                           {"You", "Can you hear me now", 19.6, 22.0},
                       });
}

TEST(TranscriptMerger, OrderOfTurnsStartingTogether)
{
    const auto turns = TranscriptMerger::merge({{" mine", 5.0, 5.5}}, 100.0,
                                               {{" theirs", 5.0, 5.5}}, 100.0, {}, {5.0}, {5.0});
    QStringList speakers;
    for (const auto& turn : turns)
        speakers << turn.speaker + ":" + turn.text;
    // With equal starts the order is fixed: microphone, other side, pause, then switch.
    EXPECT_EQ(speakers, (QStringList{"You:mine", "Them:theirs", "\u2014:Recording paused",
                                     "\u2014:Switched microphone"}));
    // The common recording start of 100.0 does not show in the times, which count from the earlier
    // recording's start.
    EXPECT_DOUBLE_EQ(turns[0].start, 5.0);
}

TEST(TranscriptMerger, SidesAreFilteredApartAndLoopsDropped)
{
    // The same sentence on both sides minutes apart is no repetition; a looping turn goes.
    const auto turns = TranscriptMerger::merge(
        spoken("pricing tiers and discounts", 10.0) + spoken("thank you thank you thank you", 30.0),
        0.0, spoken("pricing tiers and discounts", 200.0), 0.0, {}, {}, {});
    QStringList texts;
    for (const auto& turn : turns)
        texts << turn.speaker + ":" + turn.text;
    // Were the two sides pooled, the later sentence would be dropped as a self-repetition. The
    // "thank you" words start 18.1 s after the sentence before them, so they form their own turn
    // and can go without taking it along.
    EXPECT_EQ(texts,
              (QStringList{"You:pricing tiers and discounts", "Them:pricing tiers and discounts"}));
    // No words and no markers give an empty list rather than a blank turn.
    EXPECT_TRUE(TranscriptMerger::merge({}, 0, {}, 0, {}, {}, {}).isEmpty());
}
