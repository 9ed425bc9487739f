// Times the demo runtime's speech recognizer (PocketSphinx in the whisper stand-ins) on half a
// minute of espeak-ng speech: processor time per second of audio, on the one thread that decodes,
// for the general language model, the demo's mix of it with a phrase list, and the phrase list
// alone. Live transcription keeps up with real time while this stays well under one second.

#include "SpeechRecognizer.h"

#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"

#include "support/SpokenAudio.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

const QStringList sentences = {
    "Hello, thanks for joining the call today.",
    "What is the price of the premium plan per seat?",
    "The premium plan costs forty nine dollars per seat per month.",
    "Do you offer a discount for a yearly contract?",
    "Yearly contracts get two months free.",
    "How many seats do we need for the whole team?",
    "We will send the contract on Friday.",
    "I will follow up by email next week.",
};

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);

    std::vector<float> audio;
    for (const QString& sentence : sentences) {
        const std::vector<float> spoken = test::spokenAudio(sentence, 16000, 0.3);
        if (spoken.empty()) {
            std::fprintf(stderr, "espeak-ng did not run\n");
            return 1;
        }
        audio.insert(audio.end(), spoken.begin(), spoken.end());
    }
    const double seconds = double(audio.size()) / 16000;
    std::printf("speech recognition: %.1f s of espeak-ng speech, 16 kHz\n", seconds);

    const struct
    {
        const char* name;
        const char* measure;
        QStringList directives;
    } setups[] = {
        {"general model", "cpu_per_audio_second_general", test::recognizerDirectives()},
        {"general model + phrases (demo)", "cpu_per_audio_second_with_phrases",
         test::recognizerDirectives(sentences, 0.3)},
        {"phrases only", "cpu_per_audio_second_phrases_only",
         test::recognizerDirectives(sentences, 1.0)},
    };
    std::vector<std::pair<const char*, double>> figures;
    for (const auto& setup : setups) {
        const QString model = test::testRoot() + "/model.bin";
        QFile file(model);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QString& directive : setup.directives)
            file.write("standin: " + directive.toUtf8() + '\n');
        file.close();

        QElapsedTimer loading;
        loading.start();
        const auto recognizer =
            standin::SpeechRecognizer::fromDirectives(standin::Directives::read(model));
        const double loadSeconds = double(loading.nsecsElapsed()) / 1e9;

        const qint64 before = threadCpuNs();
        QElapsedTimer wall;
        wall.start();
        const auto words = recognizer->recognize(audio, 16000);
        const double cpu = double(threadCpuNs() - before) / 1e9;
        std::printf("  %-32s load %.2f s, %3zu words, %.3f s processor (%.3f s wall) per second "
                    "of audio (target < 0.3)\n",
                    setup.name, loadSeconds, words.size(), cpu / seconds,
                    double(wall.nsecsElapsed()) / 1e9 / seconds);
        figures.emplace_back(setup.measure, cpu / seconds);
    }
    for (const auto& [measure, figure] : figures)
        bench::result(measure, figure, bench::Goal::below, 0.3, "s_per_s");
    return 0;
}
