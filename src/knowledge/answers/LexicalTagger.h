#pragma once

#include <QString>

namespace quillmere {

// A small word-list part-of-speech tagger: enough to tell whether the word after ", which" opens
// a relative clause ("which is cheaper", "which often fails") or names a thing ("which one").
namespace LexicalTagger {

enum class LexicalClass { verb, adverb, other };

// The class of one lower-case English word, taken without its sentence.
LexicalClass lexicalClass(const QString& word);

} // namespace LexicalTagger
} // namespace quillmere
