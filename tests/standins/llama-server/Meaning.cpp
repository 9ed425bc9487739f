/*
 * Turns a text into the list of words by which two texts are compared, so that a question and a
 * passage worded differently can still share entries. loadMeanings fills one table for the whole
 * process from the model file, folding its entries just as contentWords later folds a text; if the
 * two differed, entries would stop matching. contentWords reads the table without a lock, so
 * loading has to be over before requests are served. With nothing loaded, words are still folded
 * and stop words dropped.
 */
#include "Meaning.h"

#include "Fixture.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace standin {

namespace {

// Compared with words before folding, so each form needs its own entry: "offers" is listed beside
// "offer", while "offering" counts as content.
const QSet<QString>& stopWords()
{
    static const QSet<QString> set = {
        "a", "an", "the", "is", "are", "was", "were", "be", "been", "of", "to", "in", "on", "at",
        "for", "by", "with", "and", "or", "but", "it", "its", "this", "that", "these", "those",
        "what", "which", "who", "whom", "how", "when", "where", "why", "do", "does", "did", "can",
        "could", "will", "would", "should", "shall", "may", "might", "i", "you", "we", "they", "he",
        "she", "me", "us", "them", "my", "your", "our", "their", "there", "here", "about", "from",
        "as", "if", "so", "then", "than", "too", "very", "just", "have", "has", "had", "get", "got",
        "any", "some", "all", "much", "many", "tell", "please", "know", "like", "also", "not", "no",
        "yes", "okay", "well", "um", "uh", "hello", "hi", "thanks", "thank", "s", "t", "ll", "re",
        "ve", "d", "m", "per", "each", "every", "more", "most", "before", "after", "anything",
        "something", "everything",
        // Verbs that only frame a question: "do you offer …", "can you give …".
        "offer", "offers", "provide", "provides", "give"};
    return set;
}

bool isVowel(QChar c)
{
    return QStringLiteral("aeiouy").contains(c);
}

// The words and phrases of the model file's "standin: same" lines, folded, each with the
// first of its line.
struct Meanings
{
    QHash<QString, QString> words;
    // Longest first, so that "single sign on" wins over "sign on".
    QList<std::pair<QStringList, QString>> phrases;
};

Meanings& meanings()
{
    static Meanings table;
    return table;
}

QStringList foldedWords(const QString& text)
{
    QStringList result;
    for (const QString& word : words(text))
        result << folded(word);
    return result;
}

} // namespace

QString folded(const QString& word)
{
    if (word.size() <= 3 ||
        std::any_of(word.begin(), word.end(), [](QChar c) { return !c.isLetter(); }))
        return word;
    QString w = word;
    // "policies" becomes "policy"; the length test leaves "ties" to the plain "s" rule, which
    // gives "tie".
    if (w.endsWith(QLatin1String("ies")) && w.size() > 4)
        w = w.chopped(3) + u'y';
    else if (w.endsWith(QLatin1String("sses")))
        w.chop(2);
    else if (w.endsWith(u's') && !w.endsWith(QLatin1String("ss")) &&
             !w.endsWith(QLatin1String("us")) && !w.endsWith(QLatin1String("is")))
        w.chop(1);
    // At most one ending goes, and only if at least four letters with a vowel among them remain:
    // "costing" gives "cost", but "string" stays whole.
    for (const QLatin1String suffix :
         {QLatin1String("ing"), QLatin1String("ed"), QLatin1String("ly")}) {
        if (w.endsWith(suffix) && w.size() - suffix.size() >= 4 &&
            std::any_of(w.begin(), w.end() - suffix.size(), isVowel)) {
            w.chop(suffix.size());
            break;
        }
    }
    // "planning" and "plan", "billing" and "bill" end alike.
    if (w.size() >= 4 && w[w.size() - 1] == w[w.size() - 2] && !isVowel(w.back()))
        w.chop(1);
    // Brings "price" to the "pric" that "pricing" leaves; the result is a key for comparing, not
    // always a real word.
    if (w.size() >= 5 && w.endsWith(u'e'))
        w.chop(1);
    return w;
}

void loadMeanings(const std::string& path)
{
    static std::once_flag once;
    // A file that cannot be opened uses up the one call too: the table stays empty and later calls
    // do nothing.
    std::call_once(once, [&] {
        QFile file(QFile::decodeName(path.c_str()));
        if (!file.open(QIODevice::ReadOnly))
            return;
        Meanings& table = meanings();
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw.trimmed());
            if (!line.startsWith(QLatin1String("standin: same ")))
                continue;
            QString first;
            for (const QString& entry : line.mid(14).split(u',', Qt::SkipEmptyParts)) {
                const QStringList entryWords = foldedWords(entry);
                if (entryWords.isEmpty())
                    continue;
                if (first.isEmpty())
                    first = entryWords.join(u' ');
                // A word named on two lines takes the later meaning, as insert replaces; a
                // repeated phrase keeps the earlier one, since the sort below is stable and the
                // first match wins.
                if (entryWords.size() == 1)
                    table.words.insert(entryWords.first(), first);
                else
                    table.phrases.append({entryWords, first});
            }
        }
        std::stable_sort(
            table.phrases.begin(), table.phrases.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    });
}

QStringList contentWords(const QString& text)
{
    const Meanings& table = meanings();
    const QStringList raw = words(text);
    QStringList forms;
    for (const QString& word : raw)
        forms << folded(word);
    QStringList result;
    // Phrases are tried before stop words are dropped, or "how much" could never match. With it
    // listed under "price", "how much is support" gives "pric" and "support".
    for (qsizetype i = 0; i < raw.size();) {
        bool matched = false;
        for (const auto& [phrase, meaning] : table.phrases) {
            if (i + phrase.size() <= forms.size() && forms.mid(i, phrase.size()) == phrase) {
                // A meaning of several words is added as one entry, so it is equal only to the
                // whole meaning.
                result << meaning;
                i += phrase.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (!stopWords().contains(raw[i]))
            result << table.words.value(forms[i], forms[i]);
        ++i;
    }
    return result;
}

} // namespace standin
