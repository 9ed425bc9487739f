// Stand-in for sherpa-onnx-vad: voice-activity detection with a Silero model. It accepts the
// app's command line only, reads a 16 kHz mono float WAV, prints one "start -- end" line per
// stretch of sound on standard error and writes the audio to the output file.
//
// Directives in the model (.onnx) file:
//   standin: fail             exit 1
//   standin: badutf8          print the bytes FF FE on standard error
//   standin: noise            add malformed interval lines
//   standin: sleep=<seconds>  wait before doing anything

#include "StandinSupport.h"

#include <QFileInfo>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    standin::log({{"event", "argv"}, {"argv", standin::toJson(args.mid(1))}});
    if (args.size() != 6)
        standin::reject(QStringLiteral("expected 5 arguments, got %1").arg(args.size() - 1));
    const QString modelOption = QStringLiteral("--silero-vad-model=");
    if (!args[1].startsWith(modelOption))
        standin::reject(QStringLiteral("first argument is not ") + modelOption);
    if (args[2] != "--silero-vad-threshold=0.4" ||
        args[3] != "--silero-vad-min-speech-duration=0.1")
        standin::reject(QStringLiteral("unexpected threshold or minimum duration"));

    const QString model = args[1].mid(modelOption.size());
    if (!QFileInfo(model).isFile()) {
        std::fprintf(stderr, "Silero model '%s' does not exist\n", qPrintable(model));
        return 1;
    }
    const standin::Directives directives = standin::Directives::read(model);
    if (auto seconds = directives.value("sleep"))
        QThread::msleep(ulong(seconds->toDouble() * 1000));
    if (directives.has("fail"))
        return 1;

    const auto audio = standin::readWav(args[4]);
    if (!audio || audio->sampleRate != 16000 || audio->channels != 1 || !audio->isFloat) {
        standin::log({{"event", "bad-audio"}, {"file", args[4]}});
        std::fprintf(stderr, "Expected a 16 kHz mono float wave file: '%s'\n", qPrintable(args[4]));
        return 1;
    }
    std::fprintf(stderr, "VadModelConfig(silero_vad=SileroVadModelConfig(model=\"%s\"))\n",
                 qPrintable(model));
    std::fprintf(stderr, "Started\n");
    if (directives.has("badutf8"))
        std::fprintf(stderr, "\xff\xfe\n");
    if (directives.has("noise")) {
        std::fprintf(stderr, "0.500 -- 0.900 extra\n0.500 to 0.900\n2.000 -- 2.000\n");
        std::fprintf(stderr, "abc -- 1.0\n0.100 -- 0.200\r\n");
    }
    const auto bursts = standin::energyBursts(audio->samples, 16000, 0.02, 0.02, 0.25, 0.1);
    for (const auto& [start, end] : bursts)
        std::fprintf(stderr, "%.3f -- %.3f\n", start, end);
    if (!standin::writeWav(args[5], audio->samples, 16000))
        return 1;
    standin::log({{"event", "files"},
                  {"input_mode", standin::fileMode(args[4])},
                  {"output_mode", standin::fileMode(args[5])},
                  {"folder_mode", standin::fileMode(QFileInfo(args[5]).path())}});
    std::fprintf(stderr, "Saved to %s\n", qPrintable(args[5]));
    return 0;
}
