/*
 * Decides whether a question wants yes or no for an answer. English is read clause by clause: a
 * clause opening with an auxiliary settles it, and a relative clause after a comma is passed over
 * with the help of LexicalTagger. The languages in the word table work the other way round, by the
 * absence of a question word in text that ends in a question mark. Both paths lower the case
 * first, since the patterns and lists are in lower case.
 */
#include "knowledge/answers/YesNoQuestion.h"

#include "knowledge/answers/LexicalTagger.h"

#include <QRegularExpression>
#include <QStringList>

namespace quillmere::YesNoQuestion {
namespace {

constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;

// Group 1 is empty at the start of the text and a comma elsewhere; group 2 is the opening word.
// The closing \b stops "is" from matching the start of "island".
const QRegularExpression& clauseStart()
{
    static const QRegularExpression expression(
        QStringLiteral("(^|,)\\s*(is|are|was|were|am|do|does|did|can|could|will|would|should|"
                       "shall|has|have|had|may|might|must|what|which|who|whom|whose|where|why|"
                       "how)\\b"),
        unicode);
    return expression;
}

// These words must also stand in clauseStart. One added there alone would be handled as a question
// word and give false.
const QRegularExpression& auxiliary()
{
    static const QRegularExpression expression(
        QStringLiteral("^(is|are|was|were|am|do|does|did|can|could|will|would|should|shall|has|"
                       "have|had|may|might|must)$"),
        unicode);
    return expression;
}

const QRegularExpression& nextWord()
{
    static const QRegularExpression expression(QStringLiteral("[a-z]+"));
    return expression;
}

// A character that is not a letter ends the word, so "wo?" yields "wo" and can match the lists.
QStringList letterWords(const QString& text)
{
    QStringList words;
    QString word;
    for (char32_t codePoint : text.toUcs4()) {
        if (QChar::isLetter(codePoint)) {
            word.append(QString::fromUcs4(&codePoint, 1));
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

} // namespace

const QHash<QString, QSet<QString>>& verbFirstQuestionWords()
{
    static const QHash<QString, QSet<QString>> words{
        {"sv",
         {"vad", "vem", "vems", "vilken", "vilket", "vilka", "var", "vart", "varifrån", "när",
          "hur", "varför"}},
        {"no",
         {"hva", "hvem", "hvis", "hvilken", "hvilket", "hvilke", "hvor", "hvordan", "hvorfor",
          "når"}},
        {"da",
         {"hvad", "hvem", "hvis", "hvilken", "hvilket", "hvilke", "hvor", "hvordan", "hvorfor",
          "hvornår", "når"}},
        {"de", {"was",     "wer",     "wem",  "wen",   "wessen", "welche", "welcher", "welches",
                "welchen", "welchem", "wo",   "wohin", "woher",  "wann",   "wie",     "warum",
                "weshalb", "wieso",   "wozu", "womit", "wofür",  "worüber"}},
    };
    return words;
}

bool isYesNoQuestion(const QString& text)
{
    const QString t = text.toLower().trimmed();
    auto matches = clauseStart().globalMatch(t);
    // In "the plan, which is cheaper, does it include support", the "which" is followed by a verb
    // and skipped, then ", does" gives true.
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString word = match.captured(2);
        if (auxiliary().match(word).hasMatch())
            return true;
        // A question word at the very start asks for a fact, not a verdict.
        if (match.captured(1).isEmpty())
            return false;
        if (word != u"which" && word != u"who" && word != u"whose")
            return false;
        const auto next = nextWord().match(t, match.capturedEnd());
        if (!next.hasMatch())
            return false;
        // ", which is cheaper," is a relative clause: look at the clause after it.
        const auto lexicalClass = LexicalTagger::lexicalClass(next.captured());
        if (lexicalClass == LexicalTagger::LexicalClass::other)
            return false;
    }
    return false;
}

bool isYesNoQuestion(const QString& text, const QString& language)
{
    if (language == u"en")
        return isYesNoQuestion(text);
    const auto words = verbFirstQuestionWords().find(language);
    if (words == verbFirstQuestionWords().end())
        return false;
    // Composed form, so that a decomposed "ä" stays one letter of its word.
    const QString t = text.toLower().trimmed().normalized(QString::NormalizationForm_C);
    if (!t.endsWith(u'?'))
        return false;
    // "Ist der Plan kostenlos?" passes; "Was kostet der Plan?" stops at "was".
    for (const QString& word : letterWords(t)) {
        if (words->contains(word))
            return false;
    }
    return true;
}

} // namespace quillmere::YesNoQuestion
