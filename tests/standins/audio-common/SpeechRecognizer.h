#pragma once

// The recognition mode of the whisper stand-ins: English speech recognized by PocketSphinx from
// the Debian packages, returned as cased, punctuated words with their times. Chosen by the model
// file:
//
//   standin: recognizer pocketsphinx    recognize the audio instead of answering from scripts
//   standin: acoustic-model <folder>    default: the en-us model of pocketsphinx-en-us
//   standin: dictionary <file>          default: its cmudict-en-us.dict
//   standin: language-model <file>      default: its general en-us.lm.bin
//   standin: phrase <text>              a phrase the calls are likely to hold (any number); the
//                                       phrases make a small bigram model mixed into the general
//                                       one, as a domain vocabulary would be
//   standin: phrase-weight <0..1>       the phrases' share of the mix (default 0.5; 1 = only them)

#include "StandinSupport.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

namespace standin {

struct RecognizedWord
{
    QString text; // cased, with the punctuation that ends its sentence
    double from = 0;
    double to = 0;
};

class SpeechRecognizer
{
public:
    // Nothing when the model file does not select the recognizer; exits with status 1 (as the
    // real programs do for a model they cannot load) when its files do not load.
    static std::unique_ptr<SpeechRecognizer> fromDirectives(const Directives& directives);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    // The words of mono audio at any rate; safe from several threads (one decodes at a time).
    std::vector<RecognizedWord> recognize(const std::vector<float>& samples, int sampleRate);

private:
    SpeechRecognizer() = default;
    std::vector<RecognizedWord> decode(const std::vector<int16_t>& samples, double offset);

    std::mutex mutex_;
    cmd_ln_s* config_ = nullptr;
    ps_decoder_s* decoder_ = nullptr;
};

// Joins recognized words into text, as whisper prints a segment.
QString joined(const std::vector<RecognizedWord>& words);

} // namespace standin
