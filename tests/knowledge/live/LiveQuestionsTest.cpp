/*
 * Pins down how spoken text becomes questions for lookup, through tables of literal inputs and
 * expected results in several languages. The word sets come first, then the test for a question,
 * the cutting of one sentence into parts, the splitting of a whole utterance, and the joining of
 * two utterances. Results that carry context are Question values, where shown is the question by
 * itself and query is the same question with the surrounding statements in front. The tables share
 * no state, so a row can be added or moved freely.
 */
#include "knowledge/live/LiveQuestions.h"

#include <gtest/gtest.h>

using namespace quillmere;
using LiveQuestions::Question;

namespace quillmere::LiveQuestions {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// that declares Question. It also serves Question values inside a QList or a std::optional, so a
// failed comparison shows both texts instead of raw bytes.
void PrintTo(const Question& question, std::ostream* os)
{
    *os << "{shown: \"" << question.shown.toStdString() << "\", query: \""
        << question.query.toStdString() << "\"}";
}
} // namespace quillmere::LiveQuestions

namespace {

// Decodes a table's input as UTF-8, the same way QString reads the plain literals in the expected
// columns, so that "å" or "ß" compares equal on both sides. The text must end with a null
// character, as a string literal does.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Sizes are counted after duplicates collapse, so adding a new word to a list means raising its
// number here, while repeating a listed word leaves the number alone.
TEST(LiveQuestions, WordSetsHoldEveryListedWordOnce)
{
    // A typo or a lost entry in the lists changes these sizes ("was" is listed twice).
    EXPECT_EQ(LiveQuestions::joiners().size(), 8);
    EXPECT_EQ(LiveQuestions::leadIns().size(), 55);
    EXPECT_EQ(LiveQuestions::starters().size(), 163);
    // The sizes say nothing about spelling. This lookup has a non-ASCII letter, so it also fails
    // if the list is decoded with the wrong encoding.
    EXPECT_TRUE(LiveQuestions::leadIns().contains(q("schließlich")));
    EXPECT_TRUE(LiveQuestions::starters().contains(q("voisitteko")));
}

// A text passes by a final "?", by a starter word after a few skipped lead-ins, or by the same
// kind of start after an early comma. In "and so then how much is it" the three words "and so
// then" are skipped and "how" is the starter; a fourth lead-in, "also", uses up the allowance. The
// comma matters as well: "Okay, so how does it work" passes on the words after it, while "OKAY SO
// WHAT IS IT" has no comma and fails.
TEST(LiveQuestions, LooksLikeQuestion)
{
    const struct
    {
        // Kept as a plain C string so that the same field can feed both q() and the trace message.
        const char* text;
        bool expected;
    } cases[] = {
        {"", false},
        {"   \n ", false},
        {"how much is it", true},
        {"and so then how much is it", true},
        // only three lead-ins are skipped
        {"and so then also how much is it", false},
        {"The red one?", true},
        {"  The red one?  ", true},
        {"We use a CRM today.", false},
        {"Okay, so how does it work", true},
        // the comma must be on one of the first five words
        {"One two three four five, how does it work", true},
        {"One two three four five six, how does it work", false},
        // at most two lead-ins after the comma
        {"Right, and so how does it work", true},
        {"Right, and so then how does it work", false},
        {"Right,", false},
        // words are split on spaces only: a tab keeps "and\thow" one word
        {"and\thow much is it", false},
        {"\"How much is it\"", true},
        {"Vad kostar det", true},
        {"Okej, men hur lång tid tar det", true},
        {"Vi har femtio användare.", false},
        {"Hvor mange brugere kan vi have", true},
        {"Und wie lange dauert das", true},
        {"Wir haben schon ein CRM.", false},
        {"Paljonko se maksaa", true},
        {"Combien ça coûte", true},
        {"¿Cuánto cuesta la licencia.", true},
        {"E também como funciona", true},
        {"Anche, dove sono i dati", true},
        // decomposed "ä" equals the listed precomposed word
        {"Na\u0308r kan vi starta", true},
        {"OKAY SO WHAT IS IT", false},
        {"SO WHAT IS IT", true},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message. The trace lasts until the end of the loop body, so
        // it never leaks into the next row.
        SCOPED_TRACE(c.text);
        // EXPECT rather than ASSERT, so one failing row does not hide the results of the rows
        // after it.
        EXPECT_EQ(LiveQuestions::looksLikeQuestion(q(c.text)), c.expected);
    }
}

// A cut needs three things: at least three words before the joiner, at least three from the next
// word on, and a starter as that next word. "What does it cost and how much?" has four words
// before but two after, so it stays whole. On a cut the joiner and a comma before it go, the
// earlier part gains "?", and the later part gets a capital first letter. The last part keeps its
// own ending, which is why "Can we use SCIM today" has no question mark.
TEST(LiveQuestions, QuestionParts)
{
    const struct
    {
        const char* sentence;
        // A list of one entry means the sentence was not cut. Even then the text may change: in
        // the last row the double space shrinks to one, while the tab stays because words are
        // split on spaces.
        QStringList parts;
    } cases[] = {
        {"What does it cost and how long does the setup take?",
         {"What does it cost?", "How long does the setup take?"}},
        // fewer than three words after the joiner
        {"Is it and how", {"Is it and how"}},
        {"What does it cost and how much?", {"What does it cost and how much?"}},
        // only two words before the joiner
        {"It is and how long does it take", {"It is and how long does it take"}},
        // the word after the joiner must be a starter
        {"Does it cost a lot and the setup take long?",
         {"Does it cost a lot and the setup take long?"}},
        {"What does it cost and how long does it take and who runs the setup?",
         {"What does it cost?", "How long does it take?", "Who runs the setup?"}},
        {"Do you support SSO, and can we use SCIM today",
         {"Do you support SSO?", "Can we use SCIM today"}},
        {"Vad kostar licensen och hur lång tid tar installationen?",
         {"Vad kostar licensen?", "Hur lång tid tar installationen?"}},
        {"Was kostet das und wie lange dauert die Einrichtung?",
         {"Was kostet das?", "Wie lange dauert die Einrichtung?"}},
        {"Combien coûte la licence et où sont stockées les données ?",
         {"Combien coûte la licence?", "Où sont stockées les données ?"}},
        // the next word is trimmed of "¿" before the test, and the part keeps it
        {"Cuánto cuesta la licencia y ¿cuánto tarda la instalación?",
         {"Cuánto cuesta la licencia?", "¿cuánto tarda la instalación?"}},
        {"How  much\tis it", {"How much\tis it"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        // QStringList equality covers number, order and exact text, so a missing "?" or a wrong
        // capital fails the row.
        EXPECT_EQ(LiveQuestions::questionParts(q(c.sentence)), c.parts);
    }
}

// Statements before the first question are context for all later ones, while a statement between
// two questions goes to the next one. In the "fifty users" row the second query is built from the
// two leading statements, then "It has to be cheap.", then the question itself. The earlier
// question "How much is it?" is left out, so one question never leaks into another's query.
TEST(LiveQuestions, SplitFindsQuestionsWithTheirContext)
{
    const struct
    {
        const char* utterance;
        // Braces fill Question by position, shown first and query second. An empty list means that
        // the utterance holds no question, however many statements it has.
        QList<Question> expected;
    } cases[] = {
        {"", {}},
        {"     ", {}},
        {"We use a CRM today. It works well for us.", {}},
        {"We use a CRM today. Does it integrate? What does it cost?",
         {{"Does it integrate?", "We use a CRM today. Does it integrate?"},
          {"What does it cost?", "We use a CRM today. What does it cost?"}}},
        // later questions carry the leading statements and those since the previous question
        {"We have fifty users. We use Salesforce. How much is it? It has to be cheap. And does it "
         "support SSO?",
         {{"How much is it?", "We have fifty users. We use Salesforce. How much is it?"},
          {"And does it support SSO?",
           "We have fifty users. We use Salesforce. It has to be cheap. And does it support "
           "SSO?"}}},
        // the second part of a cut sentence carries only the leading statements
        {"We use a CRM today. What does it cost and how long does the setup take?",
         {{"What does it cost?", "We use a CRM today. What does it cost?"},
          {"How long does the setup take?", "We use a CRM today. How long does the setup take?"}}},
        {"Vi har femtio användare. Vad kostar det? Och hur lång tid tar installationen?",
         {{"Vad kostar det?", "Vi har femtio användare. Vad kostar det?"},
          {"Och hur lång tid tar installationen?",
           "Vi har femtio användare. Och hur lång tid tar installationen?"}}},
        {"Wir haben schon ein CRM. Wie lange dauert die Einrichtung",
         {{"Wie lange dauert die Einrichtung",
           "Wir haben schon ein CRM. Wie lange dauert die Einrichtung"}}},
        {"Meillä on viisikymmentä käyttäjää. Paljonko lisenssi maksaa?",
         {{"Paljonko lisenssi maksaa?",
           "Meillä on viisikymmentä käyttäjää. Paljonko lisenssi maksaa?"}}},
        {"Nous avons déjà un CRM. Combien coûte la licence ?",
         {{"Combien coûte la licence ?", "Nous avons déjà un CRM. Combien coûte la licence ?"}}},
        {"  Okay, so how does it work  ",
         {{"Okay, so how does it work", "Okay, so how does it work"}}},
        {"Vi har allerede et CRM-system. Hvordan fungerer integrasjonen? Og hva koster det?",
         {{"Hvordan fungerer integrasjonen?",
           "Vi har allerede et CRM-system. Hvordan fungerer integrasjonen?"},
          {"Og hva koster det?", "Vi har allerede et CRM-system. Og hva koster det?"}}},
        {"Vi er tyve sælgere. Hvad koster licensen",
         {{"Hvad koster licensen", "Vi er tyve sælgere. Hvad koster licensen"}}},
        {"Tenemos veinte vendedores. ¿Cuánto cuesta la licencia? ¿Y cómo funciona la integración?",
         {{"¿Cuánto cuesta la licencia?", "Tenemos veinte vendedores. ¿Cuánto cuesta la licencia?"},
          {"¿Y cómo funciona la integración?",
           "Tenemos veinte vendedores. ¿Y cómo funciona la integración?"}}},
        {"Usamos o Salesforce hoje. Quanto custa a licença?",
         {{"Quanto custa a licença?", "Usamos o Salesforce hoje. Quanto custa a licença?"}}},
        {"Abbiamo già un CRM. Come funziona l'integrazione?",
         {{"Come funziona l'integrazione?", "Abbiamo già un CRM. Come funziona l'integrazione?"}}},
        {"Yeah. Okay. Sounds good to me.", {}},
        // fillers and statements between questions only reach the next question
        {"Um. Uh huh. Right. What about support?",
         {{"What about support?", "Um. Uh huh. Right. What about support?"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utterance);
        // The order of the list matters too: questions are expected in the order they were spoken.
        EXPECT_EQ(LiveQuestions::split(q(c.utterance)), c.expected);
    }
}

// Covers a speaker who pauses after a joiner, so that one question arrives as two utterances. With
// "We need single sign-on and what about" and "audit logs", the text from the last joiner on is
// "and what about"; shown becomes "And what about audit logs", and query is the full previous
// utterance plus the next one. Two limits appear in the rows: up to three words may follow the
// joiner, and the next utterance may have eight words ("the onboarding for all our new sales
// staff?") but not nine.
TEST(LiveQuestions, JoinContinuation)
{
    const struct
    {
        const char* previous;
        const char* next;
        // std::nullopt means the two utterances do not belong together. Most refusals guard
        // against gluing a new question or a plain statement onto an earlier sentence.
        std::optional<Question> expected;
    } cases[] = {
        {"Can you tell me about pricing and", "Integration options?",
         Question{"And integration options?",
                  "Can you tell me about pricing and integration options?"}},
        {"We need single sign-on and what about", "audit logs",
         Question{"And what about audit logs", "We need single sign-on and what about audit logs"}},
        {"", "how long does it take", std::nullopt},
        {"What about pricing and", "   ", std::nullopt},
        {"We talked about pricing", "and how long does it take", std::nullopt},
        // the joiner is the first word
        {"and then", "how long does it take", std::nullopt},
        {"and then", "the pricing?", std::nullopt},
        {"What about pricing and", "the onboarding for all of our new sales staff?", std::nullopt},
        {"What about pricing and", "the onboarding for all our new sales staff?",
         Question{"And the onboarding for all our new sales staff?",
                  "What about pricing and the onboarding for all our new sales staff?"}},
        // a word after the joiner, and the next begins with a starter: a question of its own
        {"We talked about pricing and setup", "how long does it take", std::nullopt},
        {"We talked about pricing and", "how long does it take",
         Question{"And how long does it take",
                  "We talked about pricing and how long does it take"}},
        // the next begins with a lead-in while words follow the joiner
        {"We need SSO and what about", "also audit logs", std::nullopt},
        // more than three words after the joiner
        {"We need SSO and what about the audit", "logs", std::nullopt},
        {"We need SSO and what about it", "for the admins",
         Question{"And what about it for the admins",
                  "We need SSO and what about it for the admins"}},
        // only the first character of the next utterance is lower-cased
        {"Do you integrate with our CRM and", "ERP integration?",
         Question{"And eRP integration?", "Do you integrate with our CRM and eRP integration?"}},
        // neither a question nor a fragment that ended with "?"
        {"We use Salesforce and", "HubSpot today.", std::nullopt},
        {"Does it include training and?", "Support",
         Question{"And support", "Does it include training and support"}},
        {"Kan ni berätta om priset och", "Integrationerna?",
         Question{"Och integrationerna?", "Kan ni berätta om priset och integrationerna?"}},
        {"Wir brauchen SSO und was kostet", "die Einrichtung",
         Question{"Und was kostet die Einrichtung",
                  "Wir brauchen SSO und was kostet die Einrichtung"}},
        {"Entä hinnoittelu ja", "Integraatiot?",
         Question{"Ja integraatiot?", "Entä hinnoittelu ja integraatiot?"}},
        // the last joiner counts, and sentence ends after it are dropped
        {"Pricing and support and.", "Onboarding?",
         Question{"And onboarding?", "Pricing and support and onboarding?"}},
    };
    for (const auto& c : cases) {
        // The first operand is made a std::string because two character pointers cannot be added.
        // Both texts are needed in the trace, since several rows share the same previous
        // utterance.
        SCOPED_TRACE(std::string(c.previous) + " | " + c.next);
        // Compares optional with optional, so a join where none was expected fails just like a
        // wrong text.
        EXPECT_EQ(LiveQuestions::joinContinuation(q(c.previous), q(c.next)), c.expected);
    }
}
