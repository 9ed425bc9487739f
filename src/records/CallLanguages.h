#pragma once

#include "platform/LanguageRecognizer.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// The languages calls may be held in, the user's chosen call languages, and recognizing the
// language of a text. Languages are two-letter codes; "no" is Norwegian.
namespace CallLanguages {

struct Language
{
    QString code; // also its identity
    QString englishName;
    QString nativeName;

    friend bool operator==(const Language&, const Language&) = default;
};

// The catalog, in display order.
const QList<Language>& supported();

// The preference holding the chosen codes; the first is the user's own language.
inline constexpr char selectedKey[] = "com.quillmere.callLanguages";

// The chosen codes, in stored order, unknown ones dropped; never empty ("en" when nothing is left).
QStringList selected();
// Stores the catalog codes among `codes`, in order, even when none is left.
void setSelected(const QStringList& codes);

std::optional<Language> language(const QString& code);

// The sentence that tells a language model which language to write in; none for an unknown code
// and for English while English is the only chosen language.
std::optional<QString> writeIn(const QString& code);

// The recognizer's identifier for a catalog code, and back.
QString recognizerIdentifier(const QString& code);
QString codeOfRecognizerIdentifier(const QString& identifier);

// The language of `text`: a confident recognition of three or more words wins even when not
// allowed; otherwise one of `allowed` ("en" when there is none).
QString languageOfText(const QString& text, const QStringList& allowed,
                       const LanguageRecognizer& recognizer = LanguageRecognizer::standard());

// Whether `text` is clearly (probability 0.9 or more) in `code`'s language, judged among the
// `among` languages and `code` itself.
bool isClearly(const QString& code, const QString& text, const QStringList& among,
               const LanguageRecognizer& recognizer = LanguageRecognizer::standard());

// One detection result (language probabilities) turned into a code; none for an empty map.
std::optional<QString> choose(const QMap<QString, double>& probabilities,
                              const QStringList& allowed);
// One detected language and its probability turned into a code.
QString choose(const QString& detected, double probability, const QStringList& allowed);

// Fixes one side's language during a call once the evidence is strong or plentiful enough.
struct Lock
{
    std::optional<QString> code;    // set once, never changed
    QMap<QString, double> evidence; // raw sums of the reported probabilities
    int samples = 0;

    // The language to use now; never changes the lock.
    QString provisional(const QStringList& allowed) const;
    // Takes one chunk's detection result; chunks under three words are not counted.
    // Returns the locked code, if any.
    std::optional<QString> add(const QMap<QString, double>& probabilities, int words,
                               const QStringList& allowed);
};

} // namespace CallLanguages
} // namespace quillmere
