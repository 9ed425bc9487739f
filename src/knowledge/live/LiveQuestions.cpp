/*
 * Finds the questions in a spoken utterance with word lists and punctuation alone, in several
 * languages at once. split() breaks the utterance into sentences, tests each with
 * looksLikeQuestion(), has questionParts() cut the accepted ones at joining words, and pairs each
 * part with a query that carries the statements around it. joinContinuation() works across two
 * utterances instead, completing one that broke off shortly after a joining word. The functions
 * share only constant word sets and mark strings, so calls do not depend on each other.
 */
#include "knowledge/live/LiveQuestions.h"

#include <QTextBoundaryFinder>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <initializer_list>
#include <memory>

namespace quillmere::LiveQuestions {

namespace {

// The listed words must be lower-case, because callers lower-case a word before they look it up
// and the lookup itself respects case. A word listed twice is held once.
QSet<QString> wordSet(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* word : words)
        set.insert(QString::fromUtf8(word).normalized(QString::NormalizationForm_C));
    return set;
}

// Set members are stored precomposed, so a decomposed spelling of the same word must be
// composed before the lookup to count as equal.
bool contains(const QSet<QString>& set, const QString& word)
{
    return set.contains(word.normalized(QString::NormalizationForm_C));
}

const QString wordMarks = QStringLiteral(u"\u00BF\u00A1,.:;\"'");
// Built from wordMarks, so it must stay defined below it: constants of one source file are
// initialized in the order they appear.
const QString wordMarksWithQuestion = wordMarks + u'?';
const QString joinerMarks = QStringLiteral(",.;:");
const QString partEnds = QStringLiteral(" ,");
const QString sentenceEnds = QStringLiteral("?.!");

// Removes the given characters at both ends, never inside.
QString trimmedOf(const QString& text, const QString& characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text.at(begin)))
        ++begin;
    // Stopping at begin keeps text made of marks alone from crossing over; it gives an empty
    // string.
    while (end > begin && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Spoken text is split on the space character alone: tabs and newlines stay inside words.
QStringList words(const QString& text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

QString lowerWord(const QString& word, const QString& marks)
{
    // Only the ends are trimmed, so "What's," becomes "what's" and still matches its entry in
    // starters().
    return trimmedOf(word.toLower(), marks);
}

// A grapheme may span several UTF-16 units, such as a letter with a combining accent, and changing
// the case of its first unit alone could split it. On empty text the finder reports -1, which
// becomes 0 here.
qsizetype firstGraphemeEnd(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end < 0 ? text.size() : end;
}

QString upperFirst(const QString& text)
{
    const qsizetype end = firstGraphemeEnd(text);
    // The rest is taken from the original text, so it stays right even where upper-casing changes
    // the length of the first letter.
    return text.left(end).toUpper() + text.mid(end);
}

QString lowerFirst(const QString& text)
{
    const qsizetype end = firstGraphemeEnd(text);
    return text.left(end).toLower() + text.mid(end);
}

// The pieces follow each other without gaps and keep their trailing spaces, so split() trims them.
// Empty text gives no piece when the iterator is available.
QStringList sentences(const QString& text)
{
    QStringList result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        // Without sentence data the utterance is still worth looking at as one sentence.
        result.append(text);
        return result;
    }
    // The iterator keeps a reference to this string, so it must live until the loop below is done.
    // ICU counts in UTF-16 units as QString does, so its boundaries serve as QString positions
    // unchanged.
    const icu::UnicodeString unicodeText(reinterpret_cast<const UChar*>(text.utf16()),
                                         int32_t(text.size()));
    iterator->setText(unicodeText);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next())
        result.append(text.mid(start, end - start));
    return result;
}

} // namespace

// Words at which questionParts() may cut and joinContinuation() may join. Each is in leadIns()
// too, so a joined text opening with one can still pass as a question.
const QSet<QString>& joiners()
{
    static const QSet<QString> set = wordSet({"and", "och", "og", "und", "et", "y", "e", "ja"});
    return set;
}

// Words that may stand before the question word. They are skipped and never make a question by
// themselves.
const QSet<QString>& leadIns()
{
    static const QSet<QString> set = wordSet({
        // English
        "and",
        "also",
        "so",
        "then",
        "next",
        "plus",
        "but",
        "or",
        "first",
        "firstly",
        "second",
        "secondly",
        "third",
        "thirdly",
        "finally",
        "lastly",
        // Swedish
        "och",
        "också",
        "sen",
        "sedan",
        "så",
        "men",
        "eller",
        "först",
        "dessutom",
        "slutligen",
        // Norwegian and Danish
        "og",
        "også",
        "først",
        "deretter",
        "derefter",
        "endelig",
        // German
        "und",
        "auch",
        "dann",
        "aber",
        "oder",
        "erstens",
        "zweitens",
        "drittens",
        "schließlich",
        // Finnish
        "ja",
        "sekä",
        "myös",
        "sitten",
        // French
        "et",
        "puis",
        "ensuite",
        // Spanish
        "y",
        "también",
        "luego",
        // Portuguese
        "e",
        "também",
        // Italian
        "anche",
        "poi",
    });
    return set;
}

// Words that mark a question when they open it, even without a question mark. The language is not
// checked, so a word added for one language counts in utterances of all the others.
const QSet<QString>& starters()
{
    static const QSet<QString> set = wordSet({
        // English
        "who",
        "what",
        "when",
        "where",
        "why",
        "how",
        "is",
        "are",
        "do",
        "does",
        "did",
        "can",
        "could",
        "would",
        "will",
        "should",
        "has",
        "have",
        "was",
        "were",
        "may",
        "might",
        "must",
        "shall",
        "what's",
        "how's",
        "who's",
        "where's",
        "when's",
        "which's",
        "isn't",
        "aren't",
        "doesn't",
        "don't",
        "didn't",
        "can't",
        "won't",
        "wouldn't",
        "shouldn't",
        "hasn't",
        "haven't",
        // Swedish
        "vad",
        "vem",
        "vilka",
        "vilken",
        "vilket",
        "när",
        "var",
        "varför",
        "hur",
        "är",
        "finns",
        "kan",
        "kommer",
        "har",
        "ska",
        "skulle",
        "gör",
        "får",
        "måste",
        "behöver",
        "bör",
        "borde",
        "vill",
        "går",
        "fungerar",
        "stöder",
        "ingår",
        "gäller",
        "kostar",
        "erbjuder",
        "tar",
        "blir",
        "hade",
        "fanns",
        "kunde",
        // Norwegian and Danish
        "hva",
        "hvad",
        "hvem",
        "hvilke",
        "hvilken",
        "hvilket",
        "når",
        "hvornår",
        "hvor",
        "hvorfor",
        "hvordan",
        "er",
        "finnes",
        "findes",
        "skal",
        "vil",
        "gjør",
        "gør",
        // Finnish
        "mitä",
        "mikä",
        "kuka",
        "ketkä",
        "milloin",
        "missä",
        "miksi",
        "miten",
        "kuinka",
        "paljonko",
        "onko",
        "voiko",
        "voitteko",
        "voisitteko",
        "onks",
        // German
        "was",
        "wer",
        "wann",
        "wo",
        "warum",
        "wie",
        "welche",
        "welcher",
        "welches",
        "ist",
        "sind",
        "gibt",
        "können",
        "haben",
        "hat",
        "wird",
        "werden",
        // French
        "qui",
        "quoi",
        "quand",
        "où",
        "pourquoi",
        "comment",
        "quel",
        "quelle",
        "quels",
        "quelles",
        "combien",
        // Spanish
        "qué",
        "quién",
        "cuándo",
        "dónde",
        "cómo",
        "cuál",
        "cuánto",
        "cuánta",
        "puede",
        "pueden",
        "hay",
        // Portuguese
        "quem",
        "quando",
        "onde",
        "como",
        "qual",
        "quanto",
        "pode",
        "podem",
        // Italian
        "cosa",
        "chi",
        "dove",
        "perché",
        "come",
        "quale",
        "può",
        "possono",
    });
    return set;
}

bool looksLikeQuestion(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.endsWith(u'?'))
        return true;

    QStringList lowered = words(trimmed.toLower());
    // A word made of marks alone becomes empty but stays in the list, so positions here match
    // those in the untrimmed words used for the comma below.
    for (QString& word : lowered)
        word = trimmedOf(word, wordMarks);
    const qsizetype count = lowered.size();

    qsizetype i = 0;
    // At most three lead-ins are skipped: "and then how does it work" reaches "how" at 2.
    while (i < std::min<qsizetype>(3, count) && contains(leadIns(), lowered.at(i)))
        ++i;
    if (i < count && contains(starters(), lowered.at(i)))
        return true;

    // "Okay, so how does it work": a question may follow a short opening clause.
    const QStringList original = words(trimmed);
    // The first comma within the first five words ends the opening clause. In "Okay, so how does
    // it work" it is at 0, "so" is skipped, and "how" at 2 decides.
    qsizetype comma = -1;
    for (qsizetype k = 0; k < std::min<qsizetype>(5, original.size()); ++k) {
        if (original.at(k).endsWith(u',')) {
            comma = k;
            break;
        }
    }
    if (comma < 0)
        return false;
    qsizetype j = comma + 1;
    if (j >= count)
        return false;
    // At most two lead-ins are skipped after the comma.
    while (j < std::min<qsizetype>(count, comma + 3) && contains(leadIns(), lowered.at(j)))
        ++j;
    return j < count && contains(starters(), lowered.at(j));
}

// "How does it work and what does it cost?" becomes "How does it work?" and "What does it cost?".
// The joiner is dropped at a cut, and the last part keeps the sentence's own ending.
QStringList questionParts(const QString& sentence)
{
    const QStringList all = words(sentence);
    const qsizetype n = all.size();
    QStringList parts;
    QStringList current;
    for (qsizetype c = 0; c < n; ++c) {
        const QString word = lowerWord(all.at(c), joinerMarks);
        const QString next =
            c + 1 < n ? lowerWord(all.at(c + 1), wordMarksWithQuestion) : QString();
        // A cut needs a question word right after the joiner, at least three words after the
        // joiner and three since the last cut, so "Who and what is it?" stays whole.
        const bool cut = contains(joiners(), word) && contains(starters(), next) && c <= n - 4 &&
                         current.size() >= 3;
        if (cut) {
            parts.append(trimmedOf(current.join(u' '), partEnds) + u'?');
            current.clear();
        } else {
            current.append(all.at(c));
        }
    }
    parts.append(current.join(u' '));
    for (qsizetype p = 1; p < parts.size(); ++p)
        parts[p] = upperFirst(parts.at(p));
    return parts;
}

QList<Question> split(const QString& utterance)
{
    QList<Question> results;
    QStringList leading;
    QStringList recent;
    for (const QString& piece : sentences(utterance)) {
        const QString sentence = piece.trimmed();
        if (sentence.isEmpty())
            continue;
        if (!looksLikeQuestion(sentence)) {
            if (results.isEmpty())
                leading.append(sentence);
            recent.append(sentence);
            continue;
        }
        for (const QString& part : questionParts(sentence)) {
            // Until the first question, leading and recent hold the same statements, so recent
            // alone is used to avoid repeating them. Later queries get the opening statements plus
            // those since the previous question, but not the earlier questions.
            QStringList query = results.isEmpty() ? recent : leading + recent;
            query.append(part);
            results.append({part, query.join(u' ')});
            // Further parts of the same sentence therefore get only the opening statements.
            recent.clear();
        }
    }
    // Fallback for an utterance that passes only as a whole; a blank one gives an empty list.
    if (results.isEmpty() && looksLikeQuestion(utterance)) {
        const QString whole = utterance.trimmed();
        results.append({whole, whole});
    }
    return results;
}

// "Does it work with tablets and" followed by "Phones?" is shown as "And phones?", with the query
// "Does it work with tablets and phones?".
std::optional<Question> joinContinuation(const QString& previous, const QString& next)
{
    const QString trimmedPrevious = previous.trimmed();
    const QStringList before = words(trimmedPrevious);
    const qsizetype n = before.size();
    if (n == 0)
        return std::nullopt;

    qsizetype k = -1;
    for (qsizetype i = n - 1; i >= 0; --i) {
        if (contains(joiners(), lowerWord(before.at(i), wordMarksWithQuestion))) {
            k = i;
            break;
        }
    }
    // The last joiner needs something before it and at most three words after it; otherwise the
    // utterance did not break off there.
    if (k <= 0 || n - 1 - k > 3)
        return std::nullopt;

    const QString trimmedNext = next.trimmed();
    const QStringList after = words(trimmedNext);
    if (after.isEmpty() || after.size() > 8)
        return std::nullopt;

    // With words after the joiner, a next utterance that opens like a question is its own.
    if (k < n - 1) {
        const QString first = lowerWord(after.first(), wordMarksWithQuestion);
        if (contains(starters(), first) || contains(leadIns(), first))
            return std::nullopt;
    }

    // End marks are trimmed so that none is left in mid-sentence: "and the." with "Price?" gives
    // "and the price?".
    const QString joined =
        trimmedOf(before.mid(k).join(u' '), sentenceEnds) + u' ' + lowerFirst(trimmedNext);
    const QString shown = upperFirst(joined);
    // A question mark on the previous utterance is enough, since the trimming above may have
    // removed it from the joined text.
    if (!trimmedPrevious.endsWith(u'?') && !looksLikeQuestion(shown))
        return std::nullopt;

    // The joined text opens with the joiner itself, so taking the words before k neither loses nor
    // repeats one.
    QStringList query = before.mid(0, k);
    query.append(joined);
    return Question{shown, query.join(u' ')};
}

} // namespace quillmere::LiveQuestions
