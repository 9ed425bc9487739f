/*
 * Has espeak-ng write speech to a temporary WAV file, reads it back, resamples it with soxr and
 * puts silence around it; a failed run, an unusable file or failed resampling gives an empty
 * result. Separate helpers build the recognizer's directives and reduce text to comparable words.
 */
#include "support/SpokenAudio.h"

#include "support/TestEnvironment.h"
#include "support/WavFile.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <soxr.h>

namespace quillmere::test {

std::vector<float> spokenAudio(const QString& text, int rate, double pad, const QString& voice)
{
    const QString path = testRoot() + QStringLiteral("/spoken-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + ".wav";
    QProcess espeak;
    // The "--" ends the options, so text that begins with a dash is still spoken.
    espeak.start(QStringLiteral("espeak-ng"), {"-v", voice, "-s", "130", "-w", path, "--", text});
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0)
        return {};
    const WavFile wav = readWav(path);
    QFile::remove(path);
    if (!wav.valid || wav.channels != 1 || wav.samples.empty())
        return {};

    // One second at 22050 Hz brought to 16000 Hz gets room for 16000 + 64 frames; the resize below
    // trims that to what was produced.
    std::vector<float> speech(size_t(double(wav.samples.size()) * rate / wav.sampleRate) + 64);
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // soxr returns an error string, or null on success, so a non-null result means failure.
    if (soxr_oneshot(wav.sampleRate, rate, 1, wav.samples.data(), wav.samples.size(), nullptr,
                     speech.data(), speech.size(), &produced, &io, nullptr, nullptr))
        return {};
    speech.resize(produced);
    const std::vector<float> quiet(size_t(pad * rate), 0.0f);
    std::vector<float> samples = quiet;
    samples.insert(samples.end(), speech.begin(), speech.end());
    samples.insert(samples.end(), quiet.begin(), quiet.end());
    return samples;
}

QStringList recognizerDirectives(const QStringList& phrases, double phraseWeight)
{
    QStringList directives{QStringLiteral("recognizer pocketsphinx")};
    for (const QString& phrase : phrases)
        directives << QStringLiteral("phrase ") + phrase;
    if (!phrases.isEmpty())
        directives << QStringLiteral("phrase-weight %1").arg(phraseWeight);
    return directives;
}

QStringList plainWords(const QString& text)
{
    // Apostrophes stay inside words: "Don't stop!" gives "don't" and "stop".
    static const QRegularExpression word(QStringLiteral("[a-z0-9']+"));
    QStringList words;
    for (auto it = word.globalMatch(text.toLower()); it.hasNext();)
        words << it.next().captured();
    return words;
}

} // namespace quillmere::test
