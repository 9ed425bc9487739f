#include "transcription/SpeechActivityDetector.h"
#include "platform/PlainText.h"

#include "audio/AudioResampling.h"
#include "platform/RunBlocking.h"
#include "runtime/BackgroundSubprocesses.h"
#include "runtime/BundledRuntime.h"
#include "transcription/RunLimit.h"
#include "transcription/TemporaryFiles.h"

#include <QProcess>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace quillmere::SpeechActivityDetector {

DetectionError::DetectionError(Kind kind)
    : UserFacingError(QStringLiteral("Speech activity detection failed to run.")), kind_(kind)
{}

namespace {

// The whole piece as a plain decimal number in the C locale; a stray "\r" or unit fails.

QList<Interval> detectSync(const QString& filePath)
{
    // Both files hold the call's speech, and their names are on the command line for any local
    // user to read: they lie in a folder of ours, where nobody else can put a file first.
    const TemporaryFiles::PrivateFolder folder(QStringLiteral("quillmere-vad-"));
    if (!folder.isValid())
        throw DetectionError();
    const QString input = folder.filePath(QStringLiteral("input.wav"));
    const QString output = folder.filePath(QStringLiteral("output.wav"));
    // The copy holds the whole call: it is private before any audio goes into it.
    if (!TemporaryFiles::createPrivate(input))
        throw DetectionError();
    // Copied a block at a time: a call of hours would not fit in memory whole.
    const size_t samples = AudioResampling::copyMonoFloat32(filePath, 16000.0, input);

    QProcess process;
    process.setProgram(BundledRuntime::programPath(QStringLiteral("sherpa-onnx-vad")));
    process.setArguments({QStringLiteral("--silero-vad-model=") + BundledRuntime::vadModelPath(),
                          QStringLiteral("--silero-vad-threshold=0.4"),
                          QStringLiteral("--silero-vad-min-speech-duration=0.1"), input, output});
    process.setStandardOutputFile(QProcess::nullDevice());
    TemporaryFiles::makeChildFilesPrivate(process);
    try {
        BackgroundSubprocesses::launch(&process);
    } catch (...) {
        throw DetectionError();
    }
    // A hung run must not keep the meeting processing for ever.
    const bool finished =
        RunLimit::waitForFinished(process, RunLimit::current().forAudio(double(samples) / 16000.0));
    const QByteArray report = process.readAllStandardError();
    BackgroundSubprocesses::finished(&process);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw DetectionError();

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(report);
    if (decoder.hasError())
        throw DetectionError();
    return parse(text);
}

} // namespace

QCoro::Task<QList<Interval>> detect(QString filePath)
{
    return runBlocking([filePath = std::move(filePath)] { return detectSync(filePath); });
}

QList<Interval> parse(const QString& text)
{
    QList<Interval> intervals;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList pieces = line.split(u' ', Qt::SkipEmptyParts);
        if (pieces.size() != 3 || pieces[1] != QLatin1String("--"))
            continue;
        const auto start = PlainText::parseDecimal(pieces[0]);
        const auto end = PlainText::parseDecimal(pieces[2]);
        if (start && end && *start < *end)
            intervals.append({*start, *end});
    }
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const Interval& a, const Interval& b) { return a.start < b.start; });
    return intervals;
}

} // namespace quillmere::SpeechActivityDetector
