/*
 * Checks the text steps around a generated answer: grouping passages into numbered material,
 * building the prompt, splitting the reply into answer and sources, and recognising a reply that
 * amounts to no match. The document numbers tie these steps together, since the material numbers
 * documents from 1 and splitSources() maps the cited numbers back to names by position. The choice
 * between an instant and a generated answer is tested on its own.
 */
#include "knowledge/answers/AnswerText.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

struct Passage
{
    QUuid documentID;
    QString source;
    QString text;
};

// Version 5 identifiers are derived from the name, so they are the same in each run and differ
// between "A" and "B".
const QUuid documentA = QUuid::createUuidV5(QUuid(), QStringLiteral("A"));
const QUuid documentB = QUuid::createUuidV5(QUuid(), QStringLiteral("B"));

} // namespace

TEST(AnswerText, MaterialGroupsPassagesByDocument)
{
    // Blocks are numbered by first appearance. The third passage belongs to the first document, so
    // it joins block 1 even though a passage of another document stands between them.
    const QList<std::pair<double, Passage>> passages{
        {0.9, {documentA, "Pricing.pdf", "[Pricing] Pro costs $20."}},
        {0.8, {documentB, "FAQ.md", "[FAQ] Trials last 14 days."}},
        {0.7, {documentA, "Pricing.pdf", "[Pricing] Basic costs $10."}},
    };
    const auto material = AnswerText::material(passages);
    EXPECT_EQ(material.documentNames, (QStringList{"Pricing.pdf", "FAQ.md"}));
    EXPECT_EQ(material.text,
              "[Document 1: Pricing.pdf]\n- [Pricing] Pro costs $20.\n- [Pricing] "
              "Basic costs $10.\n\n[Document 2: FAQ.md]\n- [FAQ] Trials last 14 days.");

    // Two documents with one display name are still two blocks.
    const QList<std::pair<double, Passage>> sameName{{0.9, {documentA, "Notes", "a"}},
                                                     {0.8, {documentB, "Notes", "b"}}};
    EXPECT_EQ(AnswerText::material(sameName).text,
              "[Document 1: Notes]\n- a\n\n[Document 2: Notes]\n- b");
}

TEST(AnswerText, PlainEnglishPrompt)
{
    const QString prompt =
        AnswerText::prompt({"What does Pro cost?", std::nullopt, "MATERIAL", false, std::nullopt});
    const QString head = "A user asked: \"What does Pro cost?\"";
    ASSERT_TRUE(prompt.startsWith(head));
    const auto material = prompt.indexOf("MATERIAL");
    // The gaps between known markers pin the length of the fixed wording, so a changed prompt
    // fails here even when its beginning and end still match.
    EXPECT_EQ(material - head.size(), 173);
    // Eight is the length of "MATERIAL", so the rest starts right after it.
    const QString rest = prompt.mid(material + 8);
    // Pieces 5, 7 and 9 follow with nothing in between.
    EXPECT_EQ(rest.size(), 525 + 468 + 204);
    EXPECT_TRUE(rest.startsWith("\n\nAnswer the user's question directly, using ONLY this"));
    EXPECT_EQ(rest.indexOf(" If answering requires"), 525);
    EXPECT_EQ(rest.indexOf("\n\nOn a final separate line"), 525 + 468);
    EXPECT_TRUE(prompt.endsWith("or \"SOURCES: none\" if the material doesn't answer it."));
}

TEST(AnswerText, SwedishYesNoPromptWithEnglishRendering)
{
    const QString writeIn = "Write your answer in Swedish.";
    const QString prompt = AnswerText::prompt(
        {"Har ni en gratisversion?", "Do you have a free version?", "M", true, writeIn});
    EXPECT_TRUE(prompt.startsWith("A user asked: \"Har ni en gratisversion?\"\n(In English: \"Do "
                                  "you have a free version?\")\n\nHere is"));
    // The yes/no piece comes directly before the connecting piece and is 267 characters long. The
    // plain prompt goes from its 525-character piece straight to the connecting one.
    const auto verdict = prompt.indexOf(" This is a yes/no question:");
    const auto connecting = prompt.indexOf(" If answering requires");
    EXPECT_EQ(connecting - verdict, 267);
    const auto language = prompt.indexOf(u' ' + writeIn);
    EXPECT_EQ(language - connecting, 468);
    // The extra 1 is the space before the language instruction. The 204 characters left are the
    // same closing length as in the plain prompt, so the instruction sits just before the sources
    // request.
    EXPECT_EQ(prompt.size() - language - 1 - writeIn.size(), 204);
}

TEST(AnswerText, SplitSources)
{
    const QStringList names{"A", "B"};
    // With two names, 1 means A and 2 means B. "2, 1, 2" therefore gives B, A in the order of
    // first mention, and 0, 3 and a number too large to parse are skipped without losing the valid
    // ones beside them.
    const struct
    {
        const char* why;
        const char* reply;
        const char* answer;
        QStringList used;
    } cases[] = {
        {"numbers mapped, repeats dropped",
         "It costs $20.\nSOURCES: 2, 1, 2",
         "It costs $20.",
         {"B", "A"}},
        {"out of range only", "It costs $20.\nSources: 3", "It costs $20.", {}},
        {"no sources line", "  It costs $20.\n", "It costs $20.", {}},
        {"only the last line counts",
         "SOURCES: 1\nMore text.\nsources: 2",
         "SOURCES: 1\nMore text.",
         {"B"}},
        {"text after the first colon", "Yes.\nSOURCES: see 1: and 2", "Yes.", {"A", "B"}},
        {"overflowing run skipped", "X\nSOURCES: 99999999999999999999999, 1", "X", {"A"}},
        {"none", "SOURCES: none", "", {}},
        {"zero", "X\nSOURCES: 0", "X", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto split = AnswerText::splitSources(c.reply, names);
        EXPECT_EQ(split.answer, QString(c.answer));
        EXPECT_EQ(split.usedSources, c.used);
    }
}

TEST(AnswerText, DeclaredNoMatchAndBareVerdicts)
{
    const QStringList names{"A"};
    // The same reply, "Yes." with a source, is an answer to a yes/no question but no match for any
    // other. "1, none" still counts as an answer because a real source is cited, and "Yesterday"
    // must not be taken for a bare "Yes".
    const struct
    {
        const char* reply;
        bool yesNo;
        bool noMatch;
    } cases[] = {
        {"SOURCES: none", false, true},
        {"The material doesn't say.\nsources:  NONE", false, true},
        {"Yes.\nSOURCES: 1", true, false},
        {"Yes.\nSOURCES: 1", false, true},
        {"", false, true},
        {"\u00A1No!", false, true},
        {"Pro costs $20.\nSOURCES: 1", false, false},
        {"Pro costs $20.\nSOURCES: 1, none", false, false},
        {"Yesterday it was.", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const QString reply = QString::fromUtf8(c.reply);
        const auto split = AnswerText::splitSources(reply, names);
        EXPECT_EQ(AnswerText::declaresNoMatch(reply, split, c.yesNo), c.noMatch);
    }
    // Quotes, spaces and punctuation around the word are ignored, but a second word makes it more
    // than a verdict.
    EXPECT_TRUE(AnswerText::isBareVerdict(" \"No.\"\n"));
    EXPECT_FALSE(AnswerText::isBareVerdict("No way"));
}

TEST(AnswerText, Tier)
{
    // Either score can be enough for an instant answer: 0.6 for the first, or 0.99 for the second
    // when the first falls short at 0.59. A missing second score never helps.
    EXPECT_EQ(AnswerText::tier(0.6, std::nullopt), QueryPath::tier1Instant);
    EXPECT_EQ(AnswerText::tier(0.59, 0.99), QueryPath::tier1Instant);
    EXPECT_EQ(AnswerText::tier(0.59, 0.98), QueryPath::tier2Generated);
    EXPECT_EQ(AnswerText::tier(0.59, std::nullopt), QueryPath::tier2Generated);
    EXPECT_EQ(queryPathText(QueryPath::tier2Generated), "TIER2_3_GENERATED");
    EXPECT_EQ(queryPathFromText("TIER1_INSTANT"), QueryPath::tier1Instant);
    EXPECT_EQ(queryPathFromText("NO_MATCH"), QueryPath::noMatch);
    // Stored text is matched with its exact case, and unknown text gives no value instead of a
    // default path.
    EXPECT_FALSE(queryPathFromText("no_match"));
}
