// Correction of recognised words against detected speech.

#include "transcription/WhisperTranscriber.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillmere;
using WhisperTranscriber::correctAgainstSpeechActivity;
using WhisperTranscriber::Word;
using Intervals = QList<SpeechActivityDetector::Interval>;

// Calls correctAgainstSpeechActivity with hand-made words and speech intervals, so no program or
// audio file takes part. Words near speech are kept, with a start that may move later; their
// neighbours can be rescued and moved next to them; the rest are dropped. Absent intervals mean
// that nothing is known about speech and leave the words alone, whereas an empty list means that
// there was none and drops them all.
TEST(WordCorrection, AbsentIntervalsKeepWordsEmptyIntervalsDropThem)
{
    const QList<Word> words = {{" hello", 1.0, 1.5}, {" world", 1.75, 2.0}};
    EXPECT_EQ(correctAgainstSpeechActivity(words, std::nullopt), words);
    EXPECT_TRUE(correctAgainstSpeechActivity(words, Intervals{}).isEmpty());
    EXPECT_TRUE(correctAgainstSpeechActivity({}, Intervals{{0.0, 5.0}}).isEmpty());
}

// A word of up to 2 s needs an interval close by; a longer one needs enough overlap, where 0.5 s
// in total suffices and 0.25 s does not. A kept word starts no earlier than 0.4 s before its
// earliest near interval: with speech at 2.0, a start of 1.0 moves to 1.6, but 1.75 stays. The end
// never changes.
TEST(WordCorrection, EdgesOfDirectSupportAndAdjustedStart)
{
    // Gaps and overlaps are multiples of 0.25 s, which a double holds exactly, so rounding cannot
    // push a case over a limit.
    const struct
    {
        const char* why;
        Word word;
        Intervals speech;
        std::optional<Word> expected;
    } cases[] = {
        {"ends 0.25 s before speech", {" a", 1.0, 1.5}, {{1.75, 3.0}}, Word{" a", 1.75 - 0.4, 1.5}},
        {"ends 0.5 s before speech", {" a", 1.0, 1.5}, {{2.0, 3.0}}, std::nullopt},
        {"starts 0.5 s after speech", {" a", 3.5, 4.0}, {{1.0, 3.0}}, std::nullopt},
        {"long word, 0.25 s overlap", {" a", 0.0, 2.5}, {{2.25, 4.0}}, std::nullopt},
        {"long word, 0.5 s overlap", {" a", 0.0, 2.5}, {{2.0, 4.0}}, Word{" a", 2.0 - 0.4, 2.5}},
        {"long word, overlap summed over intervals",
         {" a", 0.0, 2.5},
         {{0.5, 0.75}, {2.25, 4.0}},
         Word{" a", 0.5 - 0.4, 2.5}},
        {"2 s word needs only a near interval",
         {" a", 0.0, 2.0},
         {{2.25, 3.0}},
         Word{" a", 2.25 - 0.4, 2.0}},
        {"starts 1 s before speech", {" a", 1.0, 2.5}, {{2.0, 4.0}}, Word{" a", 2.0 - 0.4, 2.5}},
        {"starts 0.25 s before speech", {" a", 1.75, 2.5}, {{2.0, 4.0}}, Word{" a", 1.75, 2.5}},
        {"earliest near interval decides",
         {" a", 1.0, 4.0},
         {{3.0, 5.0}, {2.5, 2.75}},
         Word{" a", 2.5 - 0.4, 4.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QList<Word> result = correctAgainstSpeechActivity({c.word}, c.speech);
        if (c.expected) {
            ASSERT_EQ(result.size(), 1);
            EXPECT_EQ(result[0].text, c.expected->text);
            EXPECT_DOUBLE_EQ(result[0].start, c.expected->start);
            EXPECT_DOUBLE_EQ(result[0].end, c.expected->end);
        } else {
            EXPECT_TRUE(result.isEmpty());
        }
    }
}

// An unsupported word is rescued if its gap to a kept neighbour is at most 0.5 s in the original
// times. It is then moved against that neighbour and cut to 0.6 s. In the second case the gap is
// 1.5 - 1.0, " b" is corrected to start at 1.85, and " a" becomes 1.25 to 1.85. Rescue from the
// following word goes first, so " b" in the last case ends at 2.5 instead of starting at 1.0.
TEST(WordCorrection, RescuesNeighboursOfSupportedWords)
{
    const struct
    {
        const char* why;
        QList<Word> words;
        Intervals speech;
        QList<Word> expected;
    } cases[] = {
        {"gap of 0.5 s before a supported word",
         {{" a", 0.75, 1.25}, {" b", 1.75, 2.5}},
         {{2.0, 3.0}},
         {{" a", 1.25, 1.75}, {" b", 1.75, 2.5}}},
        {"placed before the supported word's corrected start, at most 0.6 s long",
         {{" a", 0.0, 1.0}, {" b", 1.5, 2.0}},
         {{2.25, 3.0}},
         {{" a", 1.25, 1.85}, {" b", 1.85, 2.0}}},
        {"gap of 0.75 s", {{" a", 0.5, 1.0}, {" b", 1.75, 2.5}}, {{2.0, 3.0}}, {{" b", 1.75, 2.5}}},
        {"overlapping words are never rescued",
         {{" a", 1.0, 2.05}, {" b", 2.0, 2.75}},
         {{2.5, 3.0}},
         {{" b", 2.5 - 0.4, 2.75}}},
        {"forward after a supported word",
         {{" a", 0.0, 1.0}, {" b", 1.5, 2.5}},
         {{0.0, 1.0}},
         {{" a", 0.0, 1.0}, {" b", 1.0, 1.6}}},
        {"between two supported words the backward pass places it",
         {{" a", 0.0, 1.0}, {" b", 1.5, 2.0}, {" c", 2.5, 3.0}},
         {{0.0, 1.0}, {2.5, 3.0}},
         {{" a", 0.0, 1.0}, {" b", 2.0, 2.5}, {" c", 2.5, 3.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QList<Word> result = correctAgainstSpeechActivity(c.words, c.speech);
        ASSERT_EQ(result.size(), c.expected.size());
        for (qsizetype i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].text, c.expected[i].text);
            // Moved times come from several additions and subtractions, so they can differ from
            // the literals in the last digits.
            EXPECT_NEAR(result[i].start, c.expected[i].start, 1e-12);
            EXPECT_NEAR(result[i].end, c.expected[i].end, 1e-12);
        }
    }
}

// A rescued word can rescue the next one. Gaps and the eight seconds are measured on original
// times: after moving, " w10" ends at 3.5, but its original end of 8.5 is what counts against 9.0.
// " w11" would end at 9.25 and breaks the chain, so " w12" is lost with it.
TEST(WordCorrection, ChainRescueStopsEightSecondsAfterItsAnchor)
{
    // A supported word, then 0.25 s words each 0.5 s after the previous one.
    QList<Word> words = {{" s", 0.0, 1.0}};
    for (int k = 0; k < 12; ++k)
        words.append({QStringLiteral(" w%1").arg(k + 1), 1.5 + 0.75 * k, 1.75 + 0.75 * k});
    const QList<Word> result = correctAgainstSpeechActivity(words, Intervals{{0.0, 1.0}});

    // Word k ends at 1.75 + 0.75 (k - 1); it is rescued while that is at most 9.0 (k <= 10).
    ASSERT_EQ(result.size(), 11);
    EXPECT_EQ(result.last().text, " w10");
    for (int k = 1; k <= 10; ++k) {
        // Index 0 holds the supported word, so result[k] is word k. The rescued words lie back to
        // back from 1.0, each keeping its 0.25 s.
        EXPECT_DOUBLE_EQ(result[k].start, 1.0 + 0.25 * (k - 1));
        EXPECT_DOUBLE_EQ(result[k].end, 1.25 + 0.25 * (k - 1));
    }
}

TEST(WordCorrection, ResultIsASubsequenceWithTextsUnchanged)
{
    // The engine's sequence is fixed by the standard but the distributions' is not, so the checks
    // below hold for general properties and not for exact values.
    std::mt19937 random(7); // NOLINT(bugprone-random-generator-seed): the same data every run
    std::uniform_real_distribution<double> step(0.0, 1.2), length(0.05, 2.6);
    QList<Word> words;
    double at = 0;
    for (int i = 0; i < 400; ++i) {
        at += step(random);
        words.append({QStringLiteral(" w%1").arg(i), at, at + length(random)});
    }
    Intervals speech;
    double next = 0;
    while (next < at) {
        // Speech lasts at most 2.6 s and the next stretch starts at least 3.0 s later, so
        // intervals are in order and at least 0.4 s apart.
        speech.append({next, next + length(random)});
        next += 3.0 + step(random);
    }

    const QList<Word> result = correctAgainstSpeechActivity(words, speech);
    // Some words must be kept and some dropped, or the loop below would prove little.
    ASSERT_FALSE(result.isEmpty());
    ASSERT_LT(result.size(), words.size());
    qsizetype from = 0;
    for (const Word& kept : result) {
        // The search only moves forward and steps past each match, so a reordered, repeated or
        // altered text runs off the end and fails.
        while (from < words.size() && words[from].text != kept.text)
            ++from;
        ASSERT_LT(from, words.size()) << "not in input order: " << qPrintable(kept.text);
        EXPECT_LE(kept.start, kept.end + 1e-9);
        ++from;
    }
}
