#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quillmere::test {

// Speech synthesized by espeak-ng at test time, as mono float samples at `rate`, with `pad`
// seconds of silence before and after. The default voice is one that PocketSphinx's US English
// model hears well. Empty when espeak-ng does not run.
std::vector<float> spokenAudio(const QString& text, int rate, double pad = 0.5,
                               const QString& voice = QStringLiteral("en-us+f2"));

// The directives of a model file that selects the stand-ins' speech recognizer, with `phrases`
// as the calls' likely phrases and their share of the language model.
QStringList recognizerDirectives(const QStringList& phrases = {}, double phraseWeight = 0.5);

// The lower-cased words of a text, without punctuation: what a test compares recognized speech
// by.
QStringList plainWords(const QString& text);

} // namespace quillmere::test
