/*
 * Collects the capitalised words of the passages that read as names and uses them to repair
 * misheard words in a question. A rebuild stores the words the documents contain and a map from
 * sound key to names; correcting reads both, so it reflects the last rebuild and changes nothing
 * while the map is empty. Names are told from ordinary words by comparing how often a word occurs
 * capitalised and in lower case. Text is walked by user-perceived characters, so surrogate pairs
 * and combining marks stay with their letter.
 */
#include "knowledge/retrieval/NameIndex.h"

#include "knowledge/retrieval/Similarity.h"

#include <QLocale>
#include <QRegularExpression>

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <map>

namespace quillmere {
namespace {

// A user-perceived character, approximated as a code point with the combining marks and joiners
// that follow it; only its first code point decides what kind of character it is.
struct Character
{
    // Offsets count UTF-16 units from the start of the text, with `end` exclusive, so they can be
    // passed to sliced() directly.
    qsizetype begin;
    qsizetype end;
    char32_t first;
};

// Besides the three mark categories this accepts the zero-width joiner and the variation
// selectors.
bool continuesCharacter(char32_t c)
{
    const auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) || c == 0x200D ||
           (c >= 0xFE00 && c <= 0xFE0F);
}

// Clears and refills the caller's vector, so that a loop over many words can reuse its memory.
void appendCharacters(QStringView text, std::vector<Character>& result)
{
    result.clear();
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype begin = i;
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        ++i;
        // A mark at the very start of the text has nothing to attach to and becomes a character of
        // its own.
        if (!result.empty() && continuesCharacter(c) && result.back().end == begin) {
            result.back().end = i;
            continue;
        }
        result.push_back({begin, i, c});
    }
}

std::vector<Character> characters(QStringView text)
{
    std::vector<Character> result;
    appendCharacters(text, result);
    return result;
}

bool isLetter(char32_t c)
{
    return u_isUAlphabetic(UChar32(c));
}

// Wider than the decimal digits: characters such as "½" have a numeric type too.
bool isNumeric(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isPunctuationOrSymbol(char32_t c)
{
    const auto mask = U_GET_GC_MASK(c);
    return mask & (U_GC_P_MASK | U_GC_S_MASK);
}

// Maximal runs of letters and "-".
QStringList letterRuns(QStringView text)
{
    QStringList runs;
    // A negative begin means that no run is open. Runs are therefore never empty, though one may
    // consist of "-" alone.
    qsizetype runBegin = -1;
    qsizetype runEnd = -1;
    for (const Character& c : characters(text)) {
        if (isLetter(c.first) || c.first == U'-') {
            if (runBegin < 0)
                runBegin = c.begin;
            runEnd = c.end;
        } else if (runBegin >= 0) {
            runs.append(text.sliced(runBegin, runEnd - runBegin).toString());
            runBegin = -1;
        }
    }
    if (runBegin >= 0)
        runs.append(text.sliced(runBegin, runEnd - runBegin).toString());
    return runs;
}

bool isLineBreak(QChar c)
{
    const auto u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Lines cut at every newline character, then words cut at U+0020; empty pieces dropped.
// Lines cut at every newline character, then words cut at U+0020; empty pieces dropped. Each
// line starts with a call of `onLine`, each word is handed to `onWord`.
template <typename OnLine, typename OnWord>
void forEachSpaceWord(QStringView text, OnLine onLine, OnWord onWord)
{
    qsizetype lineBegin = 0;
    // Runs one step past the end, so that the end of the text closes the last line like a newline
    // would; the inner loop does the same for words.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        bool lineStarted = false;
        qsizetype wordBegin = lineBegin;
        for (qsizetype j = lineBegin; j <= i; ++j) {
            if (j < i && text[j] != u' ')
                continue;
            if (j > wordBegin) {
                // Announced with the first word rather than at the break, so blank lines cause no
                // call.
                if (!lineStarted)
                    onLine();
                lineStarted = true;
                onWord(text.sliced(wordBegin, j - wordBegin));
            }
            wordBegin = j + 1;
        }
        lineBegin = i + 1;
    }
}

// The counts that rank a name: `mid` for occurrences inside a sentence, `start` for those at a
// sentence start, which is zero when the word also occurs in lower case.
struct NameCandidate
{
    QString word;
    int mid;
    int start;
};

} // namespace

const QSet<QString>& NameIndex::calendarWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        const auto add = [&](const QString& name) {
            const QString lower = name.toLower();
            if (lower.isEmpty())
                return;
            set.insert(lower);
            // Covers the genitive or plural with a plain "s", such as "mondays".
            set.insert(lower + u's');
        };
        for (const char* code : {"en", "sv", "nb", "da", "fi", "de", "fr", "es", "pt", "it"}) {
            const QLocale locale(QString::fromLatin1(code));
            for (int month = 1; month <= 12; ++month) {
                add(locale.monthName(month, QLocale::LongFormat));
                add(locale.standaloneMonthName(month, QLocale::LongFormat));
            }
            for (int day = 1; day <= 7; ++day) {
                add(locale.dayName(day, QLocale::LongFormat));
                add(locale.standaloneDayName(day, QLocale::LongFormat));
            }
        }
        return set;
    }();
    return words;
}

size_t NameIndex::StringHash::operator()(const QString& text) const noexcept
{
    return std::hash<std::u16string_view>()(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

QStringList NameIndex::documentNames(const QStringList& passages, qsizetype limit)
{
    // Capitalised words are counted apart by position, because a capital at a sentence start says
    // little about whether the word is a name.
    WordMap<int> mid;
    WordMap<int> start;
    WordMap<int> lower;

    std::vector<Character> chars;
    for (const QString& passage : passages) {
        bool atStart = true;
        const QString text = Similarity::withoutLabel(passage);
        forEachSpaceWord(
            text, [&] { atStart = true; },
            [&](QStringView word) {
                appendCharacters(word, chars);
                const bool hasLetter =
                    std::any_of(chars.begin(), chars.end(),
                                [](const Character& c) { return isLetter(c.first); });
                // Numbers and signs are not counted. A table bar or a closing full stop, as in
                // "2.", makes the next word a sentence start; otherwise the state stays as it was.
                if (!hasLetter) {
                    if (word.contains(u'|') || word.endsWith(u'.'))
                        atStart = true;
                    return;
                }
                size_t first = 0;
                size_t last = chars.size();
                // Strips quotes, brackets and hyphens at both ends, so "(Kvantify)," counts as
                // "Kvantify".
                while (first < last && isPunctuationOrSymbol(chars[first].first))
                    ++first;
                while (last > first && isPunctuationOrSymbol(chars[last - 1].first))
                    --last;
                // Needs three characters, a letter first, and nothing but letters, numbers and
                // hyphens inside; a word with an inner apostrophe or slash is not counted.
                const bool wellFormed =
                    last - first >= 3 && isLetter(chars[first].first) &&
                    std::all_of(
                        chars.begin() + first, chars.begin() + last, [](const Character& c) {
                            return isLetter(c.first) || isNumeric(c.first) || c.first == U'-';
                        });
                if (wellFormed) {
                    const QString w =
                        word.sliced(chars[first].begin, chars[last - 1].end - chars[first].begin)
                            .toString();
                    if (u_isupper(UChar32(chars[first].first)))
                        ++(atStart ? start : mid)[w];
                    else
                        ++lower[w];
                }
                // Looks at the unstripped word, whose closing punctuation has to be seen here.
                const QChar end = word.back();
                atStart = end == u'.' || end == u'?' || end == u'!' || end == u':' || end == u'|';
            });
    }

    WordSet words;
    for (const auto& [word, count] : mid)
        words.insert(word);
    for (const auto& [word, count] : start)
        words.insert(word);
    const auto countOf = [](const WordMap<int>& counts, const QString& word) {
        const auto found = counts.find(word);
        return found == counts.end() ? 0 : found->second;
    };

    QList<NameCandidate> candidates;
    for (const QString& w : words) {
        const QString lowered = w.toLower();
        if (calendarWords().contains(lowered))
            continue;
        const int l = countOf(lower, lowered);
        const int m = countOf(mid, w);
        const int s = countOf(start, w);
        // Sentence starts count as evidence only if the lower-case form never occurs. With mid 2,
        // start 3 and lower 2, 5 > 4 holds and the word is kept with start 0; with mid 0, start 5
        // and lower 1 it is dropped, as nothing is left of the evidence.
        const int sPrime = l == 0 ? s : 0;
        if (m + sPrime >= 1 && m + s > 2 * l)
            candidates.append({w, m, sPrime});
    }

    // Computed once per word, since the comparator would otherwise normalise on every call.
    // Comparing by code point settles ties that the unordered set would leave in arbitrary order.
    std::map<QString, std::u32string> sortKeys;
    for (const NameCandidate& c : candidates) {
        const auto ucs4 = c.word.normalized(QString::NormalizationForm_C).toStdU32String();
        sortKeys.emplace(c.word, ucs4);
    }
    std::sort(candidates.begin(), candidates.end(),
              [&](const NameCandidate& a, const NameCandidate& b) {
                  const bool aMid = a.mid >= 1;
                  const bool bMid = b.mid >= 1;
                  // One occurrence inside a sentence outranks any number of occurrences at
                  // sentence starts.
                  if (aMid != bMid)
                      return aMid;
                  if (a.mid + a.start != b.mid + b.start)
                      return a.mid + a.start > b.mid + b.start;
                  return sortKeys.at(a.word) < sortKeys.at(b.word);
              });

    QStringList names;
    for (const NameCandidate& c : candidates) {
        if (names.size() >= limit)
            break;
        names.append(c.word);
    }
    return names;
}

void NameIndex::rebuild(const QStringList& passages)
{
    chunkCount_ = passages.size();

    WordSet words;
    WordSet lowerInitial;
    for (const QString& passage : passages) {
        for (const QString& run : letterRuns(Similarity::withoutLabel(passage))) {
            // Lower-cased, because correcting looks its words up in lower case.
            words.insert(run.toLower());
            const char32_t first = run.toUcs4().front();
            if (u_islower(UChar32(first)))
                lowerInitial.insert(run);
        }
    }
    documentWords_ = std::move(words);

    nameKeys_.clear();
    for (const QString& name : documentNames(passages, std::numeric_limits<qsizetype>::max())) {
        // Drops short names and those whose lower-case spelling occurs as a run in the passages,
        // as ordinary speech could match them. Names sharing a key keep their best-first order.
        if (characters(name).size() > 3 && !lowerInitial.contains(name.toLower()))
            nameKeys_[soundKey(name)].append(name);
    }
}

// Reduces a word to a rough spelling of its sound, so "Philipp" and "Filip" both give "filip".
// Stored names and question words must pass through the same steps, or their keys cannot meet.
QString NameIndex::soundKey(const QString& word)
{
    QString key = word.toLower();
    // Must come before the folding below, which would turn "ä" and "å" into "a".
    key.replace(u'ä', u'e').replace(u'æ', u'e');
    key.replace(u'å', u'o').replace(u'ö', u'o').replace(u'ø', u'o');

    // Diacritic folding: decompose, drop the combining marks, compose again.
    const QString decomposed = key.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    key = folded.normalized(QString::NormalizationForm_C);

    key.replace(QStringLiteral("ck"), QStringLiteral("c"));
    key.replace(QStringLiteral("ph"), QStringLiteral("f"));
    key.replace(u'k', u'c').replace(u'q', u'c').replace(u'w', u'v').replace(u'z', u's');
    key.remove(u'-');

    // Doubled letters count once. Hyphens are already gone, so equal letters on either side of one
    // merge as well.
    QString collapsed;
    collapsed.reserve(key.size());
    char32_t previous = 0;
    for (char32_t c : key.toUcs4()) {
        if (c != previous)
            collapsed.append(QString::fromUcs4(&c, 1));
        previous = c;
    }
    return collapsed;
}

// True for equal words and for one code point replaced, inserted or removed; two swapped
// neighbours count as two edits.
bool NameIndex::withinOneEdit(const QString& a, const QString& b)
{
    std::u32string longer = a.toStdU32String();
    std::u32string shorter = b.toStdU32String();
    if (longer.size() < shorter.size())
        std::swap(longer, shorter);
    if (longer.size() - shorter.size() > 1)
        return false;
    size_t i = 0;
    size_t j = 0;
    int mismatches = 0;
    while (i < longer.size() && j < shorter.size()) {
        if (longer[i] == shorter[j]) {
            ++i;
            ++j;
            continue;
        }
        if (++mismatches > 1)
            return false;
        // On a mismatch the longer word skips a code point; the shorter one moves along only at
        // equal length, where the edit is a replacement. "abcd" and "abd" differ at "c", then meet
        // again at "d".
        ++i;
        if (longer.size() == shorter.size())
            ++j;
    }
    // Adds what is left unread: "abcd" against "abc" ends the loop without a mismatch and leaves
    // one code point, which makes one edit.
    return mismatches + (longer.size() - i) + (shorter.size() - j) < 2;
}

QString NameIndex::correcting(const QString& question) const
{
    if (nameKeys_.isEmpty())
        return question;

    QString corrected = question;
    QStringList seen;
    for (const QString& w : letterRuns(question)) {
        // The replacement below changes all occurrences of a word at once, so a repeated word
        // needs no second turn.
        if (seen.contains(w))
            continue;
        seen.append(w);
        // A word that the documents contain is taken as heard correctly.
        if (characters(w).size() <= 3 || documentWords_.contains(w.toLower()))
            continue;

        const QString key = soundKey(w);
        QStringList names;
        const auto addNames = [&](const QStringList& list) {
            for (const QString& name : list) {
                if (!names.contains(name))
                    names.append(name);
            }
        };
        addNames(nameKeys_.value(key));
        const qsizetype keyLength = key.toUcs4().size();
        // Near keys are tried only without an exact match, and only for longer keys, where one
        // edit changes little of the word. "Quantify" gives "cuantify" and "Kvantify" gives
        // "cvantify": both have eight letters and differ in one, so the name is found here.
        if (names.isEmpty() && keyLength > 5) {
            for (auto it = nameKeys_.cbegin(); it != nameKeys_.cend(); ++it) {
                const QString& other = it.key();
                const qsizetype otherLength = other.toUcs4().size();
                if (std::abs(otherLength - keyLength) > 1 || !withinOneEdit(other, key))
                    continue;
                // Keys that differ only at the end, or extend one another, are other words
                // (plurals, endings), not a mishearing.
                if (other.chopped(1) == key.chopped(1) || other.startsWith(key) ||
                    key.startsWith(other))
                    continue;
                addNames(it.value());
            }
        }
        // Several possible names leave the word alone, as does a word that already begins with the
        // name.
        if (names.size() != 1 || w.toLower().startsWith(names.first().toLower()))
            continue;
        // The Unicode option lets the word boundaries recognise letters such as "å"; by default
        // they know ASCII only. The name can serve as replacement text because documentNames
        // admits no backslash, which would be read as a group reference.
        const QRegularExpression whole(QStringLiteral("\\b") + QRegularExpression::escape(w) +
                                           QStringLiteral("\\b"),
                                       QRegularExpression::UseUnicodePropertiesOption);
        corrected.replace(whole, names.first());
    }
    return corrected;
}

} // namespace quillmere
