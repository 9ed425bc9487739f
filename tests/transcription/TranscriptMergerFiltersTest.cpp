// The echo, repetition and loop filters of the transcript merge.

#include "transcription/TranscriptMergerInternal.h"

#include <gtest/gtest.h>

using namespace quillmere;
using WhisperTranscriber::Word;

namespace {

// Words of `text`, each 0.4 s long and 0.5 s after the previous one's start, with the
// recogniser's leading space.
QList<Word> spoken(const QString& text, double start)
{
    // Words starting at 10.0 run 10.0 to 10.4, 10.5 to 10.9 and so on. Skipping empty parts makes
    // an empty text give an empty list, which the cases without words rely on.
    QList<Word> words;
    for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts)) {
        words.append({u' ' + piece, start, start + 0.4});
        start += 0.5;
    }
    return words;
}

QString textOf(const QList<Word>& words)
{
    QString text;
    for (const Word& w : words)
        text += w.text;
    return text.trimmed();
}

QSet<QString> set(std::initializer_list<const char*> words)
{
    QSet<QString> result;
    for (const char* w : words)
        result.insert(QString::fromUtf8(w));
    return result;
}

} // namespace

// A text gives its words in lower case plus all of them run together, so "Hello, World!" also
// yields "helloworld". Words that sound like a letter bring that letter and the reverse: "see"
// adds "c", and the "t" split off "don't" adds "tee". Stop words are left out, but "is it" still
// leaves the joined "isit".
TEST(TranscriptFilters, ContentWords)
{
    const struct
    {
        const char* text;
        QSet<QString> expected;
    } cases[] = {
        {"Hello, World!", set({"hello", "world", "helloworld"})},
        {"don't", set({"don", "t", "dont", "tee"})},
        {"see", set({"see", "c"})},
        {"C", set({"c", "see"})},
        {"eye", set({"eye", "i"})},
        {"u", set({"u", "you"})},
        {"I", set({})},
        {"the", set({})},
        {"  ...  ", set({})},
        {"is it", set({"isit"})},
        {"ÉCOLE Straße", set({"école", "straße", "écolestraße"})},
        {"2024 plan", set({"2024", "plan", "2024plan"})},
        {"𝐀bc", set({"𝐀bc"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TranscriptMerger::contentWords(QString::fromUtf8(c.text)), c.expected);
    }
    // Punctuation and spaces vanish without splitting the word, unlike in contentWords, where the
    // apostrophe separates "don" and "t".
    EXPECT_EQ(TranscriptMerger::normalized(QStringLiteral(" Don't!")), QStringLiteral("dont"));
    EXPECT_EQ(TranscriptMerger::lowerCased(QStringLiteral("İSTANBUL ΣΑΣ")),
              QString::fromUtf8("i̇stanbul σας"));
}

TEST(TranscriptFilters, EchoOfTheOtherSideIsDroppedOwnSpeechKept)
{
    const QList<Word> system = spoken("our pricing starts at ninety dollars per seat", 10.0);
    QList<Word> mic = spoken("our pricing starts at ninety dollars per seat", 10.2);
    const QList<Word> own = spoken("I think the pricing is fine", 40.0);
    mic += own;

    // "the pricing is" in the own speech shares "pricing" with the other side, but some 30 s
    // later. Comparing whole words also shows that the kept ones retain their times.
    EXPECT_EQ(TranscriptMerger::removeEchoedWords(mic, system), own);
}

// Stop words neither count towards the three matches nor break a run: "alpha the bravo" has two
// and stays, while adding "charlie" makes three and drops "the" as well. A foreign word between
// two pairs leaves two runs of two, so both stay. Once a run qualifies, it grows outwards over
// neighbours that are equal on both sides.
TEST(TranscriptFilters, EchoRunsNeedThreeMatches)
{
    const struct
    {
        const char* why;
        const char* system;
        const char* mic;
        const char* kept;
    } cases[] = {
        {"two matches stay", "alpha the bravo", "alpha the bravo", "alpha the bravo"},
        {"three matches drop with the neutral words between", "alpha the bravo charlie",
         "alpha the bravo charlie", ""},
        {"a mismatch splits two pairs", "alpha bravo charlie delta zulu",
         "alpha bravo zulu charlie delta", "alpha bravo zulu charlie delta"},
        {"only stop words", "alpha bravo charlie", "the and is it", "the and is it"},
        {"no system words", "", "alpha bravo charlie", "alpha bravo charlie"},
        {"edges taken while the texts agree", "Um, alpha bravo charlie. Yes!",
         "Um, alpha bravo charlie. Yes!", ""},
        {"edges end at the first difference", "well um alpha bravo charlie",
         "so um alpha bravo charlie", "so"},
        {"no microphone words", "alpha bravo charlie delta", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QList<Word> system = spoken(QString::fromUtf8(c.system), 5.0);
        const QList<Word> mic = spoken(QString::fromUtf8(c.mic), 5.2);
        EXPECT_EQ(textOf(TranscriptMerger::removeEchoedWords(mic, system)),
                  QString::fromUtf8(c.kept));
    }

    const QList<Word> system = spoken("alpha bravo charlie delta", 5.0);
    // The same words 15 s later are not an echo, so matching depends on time as well as text.
    const QList<Word> late = spoken("alpha bravo charlie delta", 20.0);
    EXPECT_EQ(TranscriptMerger::removeEchoedWords(late, system), late);
}

// Both repetition and its share of the text matter. Three rounds of "a b c d" make up 12 of 16
// words in one case and count as a loop; in the other they are 12 of 30 and do not. Case and
// punctuation are ignored, so four variants of "no" count as the same word, while three times "go"
// is too short.
TEST(TranscriptFilters, RepetitionLoops)
{
    const struct
    {
        const char* text;
        bool loop;
    } cases[] = {
        {"thank you thank you thank you", true},
        {"go go go", false},
        {"no. No! no? no,", true},
        {"we will we will go home", false},
        {"a b c d x1 a b c d x2 a b c d x3 x4", true},
        {"a b c d f1 f2 f3 f4 f5 f6 a b c d f7 f8 f9 f10 f11 f12 a b c d f13 f14 f15 f16 f17 f18",
         false},
        {"one two three four five six", false},
        {"I said it . . . .", true},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TranscriptMerger::isLikelyRepetitionLoop(QString::fromUtf8(c.text)), c.loop);
    }
}
