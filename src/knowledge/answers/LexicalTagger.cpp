/*
 * Sorts a lower-case English word into verb, adverb or other by fixed word lists and a few
 * endings. lexicalClass tries the auxiliaries, then the verb list and its inflected forms, then
 * the adverbs; the first hit decides. The lists are sets built on first use and then shared
 * read-only. Matching is case-sensitive, so capitals have to be lowered before the call, and a
 * word that no rule recognises, or an empty one, is other.
 */
#include "knowledge/answers/LexicalTagger.h"

#include <QSet>

namespace quillmere::LexicalTagger {
namespace {

// Auxiliaries, modals and their negated and past forms: always verbs.
const QSet<QString>& auxiliaries()
{
    // Stems such as "isn" and "don" are what is left of "isn't" and "don't" when the word is cut
    // at the apostrophe, as YesNoQuestion does.
    static const QSet<QString> words{
        "is",     "are",     "was",   "were",  "am",    "be",     "been",   "being",
        "do",     "does",    "did",   "done",  "doing", "has",    "have",   "had",
        "having", "can",     "could", "will",  "would", "shall",  "should", "may",
        "might",  "must",    "isn",   "aren",  "wasn",  "weren",  "doesn",  "don",
        "didn",   "hasn",    "haven", "hadn",  "can't", "cannot", "couldn", "won",
        "wouldn", "shouldn", "mustn", "ought", "need",  "needs",  "dare"};
    return words;
}

// Base forms of verbs that commonly follow "which" or "who" in questions about a product or a
// deal; their -s, -es, -ed and -ing forms count too.
const QSet<QString>& verbBases()
{
    static const QSet<QString> words{
        "add",    "allow",   "apply",   "ask",     "become",    "begin",   "belong",  "buy",
        "call",   "change",  "charge",  "come",    "compare",   "connect", "contain", "cost",
        "cover",  "create",  "deliver", "depend",  "differ",    "enable",  "end",     "expire",
        "export", "fail",    "fit",     "get",     "give",      "go",      "handle",  "happen",
        "help",   "hold",    "import",  "include", "integrate", "keep",    "last",    "lead",
        "let",    "limit",   "look",    "make",    "manage",    "mean",    "meet",    "move",
        "offer",  "open",    "own",     "pay",     "provide",   "put",     "reach",   "remain",
        "renew",  "replace", "report",  "require", "run",       "say",     "seem",    "sell",
        "send",   "serve",   "set",     "show",    "sit",       "sound",   "start",   "stay",
        "stop",   "store",   "support", "sync",    "take",      "tell",    "tend",    "track",
        "turn",   "use",     "vary",    "want",    "work",      "write",   "mention", "list",
        "appear", "exist",   "matter",  "sign",    "ship",      "scale",   "save",    "feel"};
    return words;
}

// Irregular forms that the suffix rules below miss.
const QSet<QString>& irregularVerbForms()
{
    static const QSet<QString> words{"came",  "went",   "gone",   "got",     "gave",   "given",
                                     "held",  "kept",   "led",    "made",    "meant",  "met",
                                     "paid",  "ran",    "said",   "sold",    "sent",   "took",
                                     "taken", "told",   "wrote",  "written", "bought", "began",
                                     "begun", "became", "seemed", "felt",    "cost",   "costs"};
    return words;
}

// Words that can stand between "which" and its verb, as in "which often fails". A word in -ly
// needs no entry, because lexicalClass accepts that ending in words longer than three letters.
const QSet<QString>& adverbs()
{
    static const QSet<QString> words{
        "also",     "still",   "just",   "already", "often",     "never",     "always",
        "now",      "then",    "even",   "really",  "actually",  "currently", "usually",
        "probably", "perhaps", "again",  "soon",    "too",       "very",      "quite",
        "here",     "there",   "not",    "only",    "sometimes", "ever",      "once",
        "later",    "almost",  "rarely", "seldom",  "mostly",    "mainly",    "typically"};
    return words;
}

// Looks the word up as it stands, then strips an ending and looks up the remainder, so regular
// forms need no entry of their own. The length limits keep very short words from being stripped.
bool isVerbForm(const QString& word)
{
    if (verbBases().contains(word) || irregularVerbForms().contains(word))
        return true;
    const auto baseWithout = [&](qsizetype suffix) { return word.chopped(suffix); };
    // Three spellings of the -s form: "moves" gives "move", "reaches" gives "reach", and "applies"
    // gives "apply" once the y is restored.
    if (word.size() > 3 && word.endsWith(u's')) {
        if (verbBases().contains(baseWithout(1)))
            return true;
        if (word.endsWith(QStringLiteral("es")) && verbBases().contains(baseWithout(2)))
            return true;
        if (word.endsWith(QStringLiteral("ies")) && verbBases().contains(baseWithout(3) + u'y'))
            return true;
    }
    if (word.size() > 4 && word.endsWith(QStringLiteral("ing"))) {
        // "working" gives "work" directly; "making" gives "mak", which matches after its e is put
        // back.
        const QString base = baseWithout(3);
        if (verbBases().contains(base) || verbBases().contains(base + u'e'))
            return true;
    }
    // Regular past forms: "which changed", "who signed".
    return word.size() > 3 && word.endsWith(QStringLiteral("ed"));
}

} // namespace

LexicalClass lexicalClass(const QString& word)
{
    // Verbs come first because some also end in -ly: "apply" would otherwise be taken for an
    // adverb.
    if (auxiliaries().contains(word) || isVerbForm(word))
        return LexicalClass::verb;
    if (adverbs().contains(word) || (word.size() > 3 && word.endsWith(QStringLiteral("ly"))))
        return LexicalClass::adverb;
    return LexicalClass::other;
}

} // namespace quillmere::LexicalTagger
