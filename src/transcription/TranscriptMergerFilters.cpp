// The echo, self-repetition and loop filters of the transcript merge.

#include "transcription/TranscriptMergerInternal.h"

#include "records/TranscriptTurn.h"

#include <QHash>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace quillmere::TranscriptMerger {

using WhisperTranscriber::Word;

namespace {

// Words too common to show that two texts are the same. contentWords leaves them out, so a word
// such as "the" gets no token in the echo alignment.
const QSet<QString>& stopwords()
{
    static const QSet<QString> words = {
        "a",    "an",     "and",   "the",  "to",   "of",   "in",   "on",    "for",   "is",
        "it",   "its",    "that",  "this", "i",    "you",  "we",   "they",  "he",    "she",
        "so",   "but",    "or",    "if",   "then", "was",  "were", "be",    "been",  "are",
        "am",   "do",     "does",  "did",  "have", "has",  "had",  "with",  "as",    "at",
        "by",   "from",   "not",   "no",   "yes",  "okay", "ok",   "yeah",  "right", "just",
        "like", "really", "think", "know", "mean", "um",   "uh",   "well",  "there", "here",
        "what", "when",   "which", "who",  "how",  "can",  "will", "would", "could", "should",
        "get",  "got",    "going", "gonna"};
    return words;
}

// Each letter and the English word for how it is spoken, both ways round, so that a recogniser
// that wrote "see" on one side and "c" on the other still matches.
const QHash<QString, QString>& letterPhonetics()
{
    static const QHash<QString, QString> table = {
        {"a", "ay"},  {"b", "bee"},   {"c", "see"}, {"d", "dee"}, {"e", "ee"},      {"f", "eff"},
        {"g", "gee"}, {"h", "aitch"}, {"i", "eye"}, {"j", "jay"}, {"k", "kay"},     {"l", "ell"},
        {"m", "em"},  {"n", "en"},    {"o", "oh"},  {"p", "pee"}, {"q", "cue"},     {"r", "are"},
        {"s", "ess"}, {"t", "tee"},   {"u", "you"}, {"v", "vee"}, {"w", "doubleu"}, {"x", "ex"},
        {"y", "why"}, {"z", "zee"}};
    return table;
}

const QHash<QString, QString>& phoneticToLetter()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> reversed;
        for (auto it = letterPhonetics().begin(); it != letterPhonetics().end(); ++it)
            reversed.insert(it.value(), it.key());
        return reversed;
    }();
    return table;
}

// Calls `visit` with every code point of the text (not UTF-16 unit), so letters outside the
// Basic Multilingual Plane are classified as a whole.
template <typename Visit> void forEachCodePoint(const QString& text, Visit visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        visit(c, QStringView(text).mid(i, length));
        i += length;
    }
}

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

// ASCII takes a quick path. Other text goes through ICU with the root locale, so the result does
// not depend on the user's language; the length is read from the ICU string because lower-casing
// can change it.
QString lowerCased(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    unicode.toLower(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

// Splits at every character that is neither letter nor number, and also adds the whole text with
// those characters taken out, so that "e-mail" and "email" meet: "e-mail" gives "e", "mail" and
// "email", then "ee" from the letter table.
QSet<QString> contentWords(const QString& text)
{
    const QString lower = lowerCased(text);
    QSet<QString> words;
    QString piece;
    QString compact;
    auto endPiece = [&] {
        if (!piece.isEmpty() && !stopwords().contains(piece))
            words.insert(piece);
        piece.clear();
    };
    forEachCodePoint(lower, [&](char32_t c, QStringView units) {
        if (QChar::isLetterOrNumber(c)) {
            piece += units;
            compact += units;
        } else {
            endPiece();
        }
    });
    endPiece();
    if (!compact.isEmpty() && !stopwords().contains(compact))
        words.insert(compact);

    // Folding looks only at what the text itself gave, never at what folding added.
    const QList<QString> found = words.values();
    // Stopwords were left out before this, yet folding may add one: "u" brings in "you", while a
    // written "you" is already gone and brings in nothing.
    for (const QString& word : found) {
        if (auto spoken = letterPhonetics().constFind(word); spoken != letterPhonetics().cend())
            words.insert(*spoken);
        if (auto letter = phoneticToLetter().constFind(word); letter != phoneticToLetter().cend())
            words.insert(*letter);
    }
    return words;
}

QString normalized(const QString& text)
{
    QString result;
    forEachCodePoint(lowerCased(text), [&](char32_t c, QStringView units) {
        if (QChar::isLetterOrNumber(c))
            result += units;
    });
    return result;
}

namespace {

struct Token
{
    // Position in the full word list. Words without content get no token, so token positions and
    // word positions differ.
    qsizetype index = 0;
    QSet<QString> content;
    Word word;
};

// What the alignment says of a microphone word: a neutral one has no content to judge, and one
// with content stays a mismatch until it is aligned. Only mismatches end a run.
enum class Signal { match, neutral, mismatch };

constexpr int searchWidth = 8;
constexpr double searchSpan = 10.0;
constexpr double unlockedBand = 4.0;
// Limits for taking the very next system token without confirmation: 2 s on the system side and 1
// s on the microphone side since the last match.
constexpr double acceptGap = 2.0;
constexpr double acceptPace = 1.0;
constexpr int missesToUnlock = 3;
constexpr int runMatches = 3;
constexpr int extension = 8;

QList<Token> tokens(const QList<Word>& words)
{
    QList<Token> result;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QSet<QString> content = contentWords(words[i].text);
        if (!content.isEmpty())
            result.append({i, std::move(content), words[i]});
    }
    return result;
}

bool shareContent(const Token& a, const Token& b)
{
    return a.content.intersects(b.content);
}

// Goes through the microphone tokens once and pairs them with system tokens in order, each system
// token at most once. It starts unlocked, searching by time; a confirmed match locks it, and from
// then on it searches onwards from the last match. walk must run once before the results are read;
// with no tokens on one side nothing is matched.
class EchoAlignment
{
public:
    EchoAlignment(QList<Token> mic, QList<Token> system, qsizetype micWords)
        : y_(std::move(mic)), t_(std::move(system)), signals_(size_t(micWords), Signal::neutral),
          alignedTo_(size_t(micWords))
    {
        for (const Token& token : y_)
            signals_[size_t(token.index)] = Signal::mismatch;
    }

    void walk()
    {
        if (y_.isEmpty() || t_.isEmpty())
            return;
        for (qsizetype yi = 0; yi < y_.size(); ++yi) {
            const Token& y = y_[yi];
            std::optional<qsizetype> candidate;
            double gap = std::numeric_limits<double>::infinity();
            if (locked_) {
                // locked_ is set only after next_ has become a matched position plus one, so next_
                // - 1 is a valid index.
                const double previousEnd = t_[next_ - 1].word.end;
                for (qsizetype p = next_; p < std::min(next_ + searchWidth, t_.size()); ++p) {
                    if (t_[p].word.start > previousEnd + searchSpan)
                        break;
                    if (shareContent(y, t_[p])) {
                        candidate = p;
                        gap = t_[p].word.start - previousEnd;
                        break;
                    }
                }
            } else {
                // Unlocked, only system words near in time count: for a word from 20.0 to 20.5,
                // those ending after 16.0 and starting before 24.5. cursor_ moves forward only, so
                // skipped words are not looked at again.
                const double s = y.word.start;
                while (cursor_ < t_.size() && t_[cursor_].word.end <= s - unlockedBand)
                    ++cursor_;
                for (qsizetype p = cursor_;
                     p < t_.size() && t_[p].word.start < y.word.end + unlockedBand; ++p) {
                    if (t_[p].word.end > s - unlockedBand && shareContent(y, t_[p])) {
                        candidate = p;
                        break;
                    }
                }
            }

            // The quick way needs an unbroken sequence. After a miss, and so whenever the
            // alignment is unlocked, needsConfirmation_ is set and the words that follow must
            // agree too, so that one word shared by chance is not enough.
            const bool accepted =
                candidate && ((!needsConfirmation_ && *candidate == next_ && gap <= acceptGap &&
                               y.word.start - lastEnd_ <= acceptPace) ||
                              confirmed(yi, *candidate));
            if (accepted) {
                signals_[size_t(y.index)] = Signal::match;
                alignedTo_[size_t(y.index)] = t_[*candidate].index;
                next_ = *candidate + 1;
                cursor_ = std::max(cursor_, next_);
                locked_ = true;
                needsConfirmation_ = false;
                misses_ = 0;
                lastEnd_ = y.word.end;
            } else {
                needsConfirmation_ = true;
                // One or two misses in a row keep the lock, so a word heard differently does not
                // lose the place; the third returns to the search by time.
                if (locked_ && ++misses_ >= missesToUnlock) {
                    locked_ = false;
                    cursor_ = std::max(cursor_, next_);
                }
            }
        }
    }

    const std::vector<Signal>& signalList() const { return signals_; }
    const std::vector<std::optional<qsizetype>>& alignedTo() const { return alignedTo_; }

private:
    // The next system token after `from`, within 8 tokens and 10 s of it, sharing content.
    std::optional<qsizetype> follower(qsizetype from, const Token& y) const
    {
        const double limit = t_[from].word.end + searchSpan;
        for (qsizetype p = from + 1; p <= from + searchWidth && p < t_.size(); ++p) {
            if (t_[p].word.start > limit)
                break;
            if (shareContent(y, t_[p]))
                return p;
        }
        return std::nullopt;
    }

    // A candidate holds when the next one or two microphone tokens follow it on the system side.
    bool confirmed(qsizetype yi, qsizetype candidate) const
    {
        // The last microphone token has nothing after it to confirm it, so it can match only the
        // quick way; the one before it needs just one follower.
        if (yi + 1 >= y_.size())
            return false;
        const auto first = follower(candidate, y_[yi + 1]);
        if (!first)
            return false;
        if (yi + 2 >= y_.size())
            return true;
        return follower(*first, y_[yi + 2]).has_value();
    }

    const QList<Token> y_;
    const QList<Token> t_;
    std::vector<Signal> signals_;
    std::vector<std::optional<qsizetype>> alignedTo_;
    bool locked_ = false;
    qsizetype next_ = 0;
    qsizetype cursor_ = 0;
    int misses_ = 0;
    bool needsConfirmation_ = true;
    double lastEnd_ = 0;
};

} // namespace

QList<Word> removeEchoedWords(const QList<Word>& mic, const QList<Word>& system)
{
    if (mic.isEmpty())
        return mic;
    EchoAlignment alignment(tokens(mic), tokens(system), mic.size());
    alignment.walk();
    const auto& signalList = alignment.signalList();
    const auto& alignedTo = alignment.alignedTo();

    std::vector<bool> dropped(size_t(mic.size()), false);
    auto sameText = [&](qsizetype m, qsizetype s) {
        return normalized(mic[m].text) == normalized(system[s].text);
    };
    // A run is the stretch between two mismatches. It counts as echo only with at least three
    // matches, and then everything from the first to the last goes, neutral words included. For
    // neutral, match, neutral, match, match, mismatch, words 1 to 4 are dropped, and word 0 only
    // if the extension below takes it.
    auto removeRun = [&](qsizetype from, qsizetype to) {
        std::vector<qsizetype> matches;
        for (qsizetype i = from; i < to; ++i)
            if (signalList[size_t(i)] == Signal::match)
                matches.push_back(i);
        if (matches.size() < size_t(runMatches))
            return;
        const qsizetype f = matches.front();
        const qsizetype k = matches.back();
        for (qsizetype i = f; i <= k; ++i)
            dropped[size_t(i)] = true;
        // The echo often starts or ends on words too short to align; take them while the texts
        // next to the aligned ones are the same.
        for (qsizetype step = 1; step <= extension; ++step) {
            const qsizetype m = f - step;
            // alignedTo holds positions in the full system list, not token positions, so the two
            // word lists can be stepped through side by side.
            const qsizetype s = *alignedTo[size_t(f)] - step;
            if (m < 0 || s < 0 || !sameText(m, s))
                break;
            dropped[size_t(m)] = true;
        }
        for (qsizetype step = 1; step <= extension; ++step) {
            const qsizetype m = k + step;
            const qsizetype s = *alignedTo[size_t(k)] + step;
            if (m >= mic.size() || s >= system.size() || !sameText(m, s))
                break;
            dropped[size_t(m)] = true;
        }
    };
    qsizetype runStart = 0;
    // Goes one past the last word so that the final run is closed too.
    for (qsizetype i = 0; i <= mic.size(); ++i) {
        if (i == mic.size() || signalList[size_t(i)] == Signal::mismatch) {
            removeRun(runStart, i);
            runStart = i + 1;
        }
    }

    QList<Word> kept;
    for (qsizetype i = 0; i < mic.size(); ++i)
        if (!dropped[size_t(i)])
            kept.append(mic[i]);
    return kept;
}

// Drops a turn when at least 70 % of its content words are in one earlier kept turn. The share is
// of the later turn's words, so a short repeat of part of a long turn goes, while a longer turn
// that contains a short one may stay.
QList<TranscriptTurn> removeSelfRepetitions(const QList<TranscriptTurn>& turns)
{
    constexpr double overlapShare = 0.7;
    constexpr int identicalKept = 2;

    QList<TranscriptTurn> sorted = turns;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });

    QList<TranscriptTurn> kept;
    QHash<QString, int> keyCounts;
    // For each content word, the kept turns that contain it: the overlap test then visits only
    // turns that share something, instead of every earlier turn of the call.
    QHash<QString, QList<qsizetype>> keptHaving;
    for (const TranscriptTurn& turn : sorted) {
        const QString key = lowerCased(turn.text).trimmed();
        // Turns with under three content words skip the overlap test and are limited by this count
        // alone: "Yeah." stays twice and goes from the third time on. Only kept turns are counted.
        if (keyCounts.value(key) >= identicalKept)
            continue;
        const QSet<QString> content = contentWords(turn.text);
        // The joined-up text counts as a content word as well. "Budget review" thus has three; an
        // earlier turn with both words among others shares 2 of 3, or 0.67, and the later turn
        // stays.
        if (content.size() >= 3) {
            QHash<qsizetype, int> shared;
            bool repeats = false;
            for (const QString& word : content) {
                for (qsizetype other : keptHaving.value(word)) {
                    if (double(++shared[other]) / double(content.size()) >= overlapShare)
                        repeats = true;
                }
            }
            if (repeats)
                continue;
        }
        // kept.size() is the index this turn is about to get, so this has to come before the
        // append.
        for (const QString& word : content)
            keptHaving[word].append(kept.size());
        kept.append(turn);
        ++keyCounts[key];
    }
    return kept;
}

namespace {

QString trimPunctuation(const QString& piece)
{
    qsizetype from = 0;
    qsizetype to = piece.size();
    auto codePointAt = [&](qsizetype i, bool backwards) -> std::pair<char32_t, qsizetype> {
        if (backwards && i >= 1 && piece[i].isLowSurrogate() && i >= 1 &&
            piece[i - 1].isHighSurrogate())
            return {QChar::surrogateToUcs4(piece[i - 1], piece[i]), 2};
        if (!backwards && piece[i].isHighSurrogate() && i + 1 < piece.size() &&
            piece[i + 1].isLowSurrogate())
            return {QChar::surrogateToUcs4(piece[i], piece[i + 1]), 2};
        return {piece[i].unicode(), 1};
    };
    while (from < to) {
        const auto [c, length] = codePointAt(from, false);
        if (!QChar::isPunct(c))
            break;
        from += length;
    }
    while (to > from) {
        const auto [c, length] = codePointAt(to - 1, true);
        if (!QChar::isPunct(c))
            break;
        to -= length;
    }
    return piece.mid(from, to - from);
}

} // namespace

// Applies three tests in turn: one word four times at the very end, a phrase three times in a row,
// and a group of 4 to 6 words that fills much of the text. merge drops the whole turn when one of
// them holds.
bool isLikelyRepetitionLoop(const QString& text)
{
    // Pieces become small integers so that phrase and n-gram comparisons are cheap.
    QHash<QString, int> ids;
    std::vector<int> pieces;
    for (const QString& raw : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString piece = trimPunctuation(lowerCased(raw));
        auto id = ids.constFind(piece);
        if (id == ids.cend())
            id = ids.insert(piece, int(ids.size()));
        pieces.push_back(*id);
    }
    const qsizetype n = qsizetype(pieces.size());
    if (n < 4)
        return false;
    if (std::all_of(pieces.end() - 4, pieces.end(), [&](int id) { return id == pieces.back(); }))
        return true;
    if (n < 6)
        return false;

    auto sameBlock = [&](qsizetype a, qsizetype b, qsizetype length) {
        return std::equal(pieces.begin() + a, pieces.begin() + a + length, pieces.begin() + b);
    };
    // "thank you thank you thank you" has n = 6: with j = 2 the blocks at 0, 2 and 4 are the same,
    // so count reaches 3. The phrase may stand anywhere, and the loop bounds leave room for three
    // copies.
    for (qsizetype j = 2; j <= n / 3; ++j) {
        for (qsizetype start = 0; start <= n - 3 * j; ++start) {
            int count = 1;
            for (qsizetype at = start + j; at + j <= n && sameBlock(start, at, j); at += j)
                ++count;
            if (count >= 3)
                return true;
        }
    }

    // Finds repeats that have other words between them. A group must occur three times and its
    // occurrences make up at least half the pieces: with g = 4 and three occurrences, a text of 24
    // pieces passes as a loop and one of 25 does not. Overlapping occurrences each count in full.
    for (qsizetype g : {4, 5, 6}) {
        if (n < 3 * g)
            continue;
        std::map<std::vector<int>, int> counts;
        int highest = 0;
        for (qsizetype at = 0; at + g <= n; ++at) {
            const std::vector<int> gram(pieces.begin() + at, pieces.begin() + at + g);
            highest = std::max(highest, ++counts[gram]);
        }
        if (highest >= 3 && 2 * g * highest >= n)
            return true;
    }
    return false;
}

} // namespace quillmere::TranscriptMerger
