/*
 * Checks how questions are recognised as yes/no questions in several languages, and the small word
 * tagger that helps to tell clauses apart. English is judged by its clauses, while Swedish,
 * Norwegian, Danish and German have word lists of their own. Other languages give false.
 */
#include "knowledge/answers/YesNoQuestion.h"
#include "knowledge/answers/LexicalTagger.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(YesNoQuestion, InEachLanguage)
{
    // English needs no question mark, but the Swedish question without one is rejected. After a
    // comma, "which is cheaper" and "which often fails" are skipped as side remarks and the clause
    // after them decides, whereas "which one is cheaper" is itself the question. The language code
    // is matched with its case, so "EN" gives false.
    const struct
    {
        const char* text;
        const char* language;
        bool yesNo;
    } cases[] = {
        {"Is it free for students?", "en", true},
        {"Does the Pro plan include support", "en", true},
        {"What does the Pro plan cost?", "en", false},
        {"How many seats are included?", "en", false},
        {"The Pro plan, is it cheaper?", "en", true},
        {"The plan, which is cheaper, does it include support?", "en", true},
        {"The plan, which often fails, can it be fixed?", "en", true},
        {"The plan, which one is cheaper?", "en", false},
        {"The plan, what does it cost?", "en", false},
        {"  CAN we pay yearly?\n", "en", true},
        {"We use a CRM today.", "en", false},
        {"", "en", false},
        {"Har ni en gratisversion?", "sv", true},
        {"Vad kostar det?", "sv", false},
        {"Har ni en gratisversion", "sv", false},
        {"Finns det något för var och en?", "sv", false},
        {"Gibt es eine Testversion?", "de", true},
        {"Wie viel kostet es?", "de", false},
        {"Worüber sprechen wir?", "de", false},
        {"Har dere en prøveversjon?", "no", true},
        {"Hvornår starter vi?", "da", false},
        {"Est-ce gratuit ?", "fr", false},
        {"Onko se ilmainen?", "fi", false},
        {"¿Es gratis?", "es", false},
        {"Is it free for students?", "EN", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YesNoQuestion::isYesNoQuestion(QString::fromUtf8(c.text), c.language), c.yesNo);
    }
}

TEST(YesNoQuestion, DecomposedLettersStayInTheirWord)
{
    // "När" with a combining diaeresis is still the question word "när".
    EXPECT_FALSE(YesNoQuestion::isYesNoQuestion(QString::fromUtf8("Na\u0308r börjar vi?"), "sv"));
    // The counterpart with a verb in first place shows that letters outside ASCII don't by
    // themselves turn the result to false.
    EXPECT_TRUE(YesNoQuestion::isYesNoQuestion(QString::fromUtf8("Börjar vi nu?"), "sv"));
}

TEST(YesNoQuestion, WordListsAreComplete)
{
    const auto& words = YesNoQuestion::verbFirstQuestionWords();
    // English is not among the four keys, so its rules don't come from this table.
    EXPECT_EQ(words.size(), 4);
    EXPECT_EQ(words.value("sv").size(), 12);
    EXPECT_EQ(words.value("no").size(), 10);
    EXPECT_EQ(words.value("da").size(), 11);
    EXPECT_EQ(words.value("de").size(), 22);
}

TEST(LexicalTagger, TellsRelativeClausesFromNames)
{
    using LexicalTagger::LexicalClass;
    // The class of the word after "which" separates the cases above: a verb or adverb, as in
    // "which is" or "which often", points to a side remark, and "one" does not. An ending in s is
    // not enough, since "costs" is a verb here and "features" is not.
    const struct
    {
        const char* word;
        LexicalClass lexicalClass;
    } cases[] = {
        {"is", LexicalClass::verb},        {"costs", LexicalClass::verb},
        {"includes", LexicalClass::verb},  {"supported", LexicalClass::verb},
        {"offers", LexicalClass::verb},    {"applies", LexicalClass::verb},
        {"usually", LexicalClass::adverb}, {"also", LexicalClass::adverb},
        {"one", LexicalClass::other},      {"plan", LexicalClass::other},
        {"features", LexicalClass::other}, {"the", LexicalClass::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(LexicalTagger::lexicalClass(c.word), c.lexicalClass);
    }
}
