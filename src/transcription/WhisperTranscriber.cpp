/*
 * Runs whisper-cli as a child process to get timed words or the spoken language from a recording,
 * and checks such words against detected speech. The two task functions hand their blocking work
 * to runBlocking. A failed transcription throws, while a failed language detection gives nothing.
 * correctAgainstSpeechActivity is a separate step that neither of them calls: it drops words
 * without speech near them, rescues neighbours of confirmed words and corrects times.
 */
#include "transcription/WhisperTranscriber.h"
#include "platform/PlainText.h"

#include "platform/RunBlocking.h"
#include "records/JsonConventions.h"
#include "runtime/BackgroundSubprocesses.h"
#include "runtime/BundledRuntime.h"
#include "transcription/RunLimit.h"
#include "transcription/TemporaryFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace quillmere::WhisperTranscriber {

TranscriptionError::TranscriptionError(Kind kind)
    : UserFacingError(QStringLiteral("Whisper transcription failed to run.")), kind_(kind)
{}

namespace {

// Whether the recording is too short to be worth a run: under 0.1 s of audio, or, when it does
// not open as audio, under 1,024 bytes.
bool tooShort(const QString& filePath)
{
    SF_INFO info{};
    if (SNDFILE* file = sf_open(QFile::encodeName(filePath).constData(), SFM_READ, &info)) {
        sf_close(file);
        // At 16,000 Hz this means fewer than 1,600 frames.
        return double(info.frames) < info.samplerate / 10.0;
    }
    const QFileInfo fileInfo(filePath);
    // A missing file is not called short, so it does not pass for a recording without words.
    return fileInfo.exists() && fileInfo.size() < 1024;
}

// The recording's length in seconds, when it opens as audio.
std::optional<double> audioSeconds(const QString& filePath)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(filePath).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);
    if (info.samplerate <= 0)
        return std::nullopt;
    return double(info.frames) / info.samplerate;
}

// Texts that stand for no spoken word. They are cut out wherever they occur, but only in exactly
// this spelling, so "[Music]" stays.
const QStringList& nonSpeechMarks()
{
    static const QStringList marks = {"[BLANK_AUDIO]", "[SILENCE]", "[MUSIC]",
                                      "[NOISE]",       "(silence)", QStringLiteral("\u266A")};
    return marks;
}

QList<Word> wordsOfOutput(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw JsonError(
            QStringLiteral("The transcription output is not valid JSON: %1 at offset %2.")
                .arg(parseError.errorString())
                .arg(parseError.offset));
    if (!document.isObject())
        throw JsonError(QStringLiteral("The transcription output is not a JSON object."));

    QList<Word> words;
    for (const QJsonValue& value : Json::requireArray(document.object(), "transcription")) {
        if (!value.isObject())
            throw JsonError(QStringLiteral("A transcription entry is not a JSON object."));
        const QJsonObject entry = value.toObject();
        const QJsonObject offsets = Json::requireObject(entry, "offsets");
        const qint64 from = Json::requireInteger(offsets, "from");
        const qint64 to = Json::requireInteger(offsets, "to");
        QString text = Json::requireString(entry, "text");
        for (const QString& mark : nonSpeechMarks())
            text.remove(mark);
        // The trimmed text only decides whether anything is left. The word keeps its own spaces,
        // which matter to groupIntoTurns, as it joins texts without adding any. Offsets are in
        // milliseconds: 1200 and 1850 become 1.2 and 1.85.
        if (text.trimmed().isEmpty())
            continue;
        words.append({text, double(from) / 1000.0, double(to) / 1000.0});
    }
    return words;
}

QList<Word> runWhisper(const QString& filePath, const QString& modelPath,
                       const std::optional<QString>& language)
{
    if (tooShort(filePath))
        return {};
    // The output's name is on the command line for any local user to read: it lies in a folder
    // of ours, where nobody else can put a file of their own first.
    const TemporaryFiles::PrivateFolder folder(QStringLiteral("quillmere-whisper-"));
    if (!folder.isValid())
        throw TranscriptionError();
    const QString prefix = folder.filePath(QStringLiteral("transcript"));
    // -ml 1 with -sow asks for one word per entry, which gives each word its own times; -mc 0
    // carries no earlier text over as context; -oj writes JSON to the -of path with ".json" added.
    QStringList arguments = {"-m",  modelPath, "-f",   filePath, "--no-prints", "--suppress-nst",
                             "-ml", "1",       "-sow", "-mc",    "0",           "-oj",
                             "-of", prefix};
    // Models ending in ".en.bin" are English only and get no language option; others get the given
    // language or detect it.
    if (!modelPath.endsWith(QLatin1String(".en.bin")))
        arguments << "-l" << language.value_or(QStringLiteral("auto"));

    QProcess process;
    process.setProgram(BundledRuntime::programPath(QStringLiteral("whisper-cli")));
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The transcript it writes is the call's text.
    TemporaryFiles::makeChildFilesPrivate(process);
    try {
        BackgroundSubprocesses::launch(&process);
    } catch (...) {
        throw TranscriptionError();
    }
    // A hung run must not keep the meeting processing for ever.
    const bool finished =
        RunLimit::waitForFinished(process, RunLimit::current().forAudio(audioSeconds(filePath)));
    // Called whether or not the run ended in time, so it stands before the check that may throw.
    BackgroundSubprocesses::finished(&process);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw TranscriptionError();

    // Has to be read while `folder` is alive, because its destructor removes the file.
    const auto output = TemporaryFiles::readOwnFile(prefix + QStringLiteral(".json"));
    if (!output)
        throw TranscriptionError();
    return wordsOfOutput(*output);
}

std::optional<DetectedLanguage> detectSync(const QString& filePath, const QString& modelPath,
                                           double offset)
{
    // Negative offsets count as 0. A value too large for qint64, or not a number, also becomes 0,
    // since converting it would be undefined; 2.5 gives 2500.
    const double milliseconds = std::max(offset, 0.0) * 1000.0;
    const qint64 offsetMs =
        milliseconds < double(std::numeric_limits<qint64>::max()) ? qint64(milliseconds) : 0;
    QProcess process;
    process.setProgram(BundledRuntime::programPath(QStringLiteral("whisper-cli")));
    process.setArguments(
        {"-m", modelPath, "-f", filePath, "-dl", "-l", "auto", "-ot", QString::number(offsetMs)});
    // Standard error is left connected, because the detection line is read from there.
    process.setStandardOutputFile(QProcess::nullDevice());
    try {
        BackgroundSubprocesses::launch(&process);
    } catch (...) {
        return std::nullopt;
    }
    // Detection listens to one short window whatever the recording's length: the floor alone.
    const bool finished = RunLimit::waitForFinished(process, RunLimit::current().floor);
    const QString report = QString::fromUtf8(process.readAllStandardError());
    BackgroundSubprocesses::finished(&process);
    if (!finished)
        return std::nullopt;

    static const QRegularExpression line(
        QStringLiteral("auto-detected language: (\\w+) \\(p = ([\\d.]+)\\)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = line.match(report);
    if (!match.hasMatch())
        return std::nullopt;
    // For "auto-detected language: en (p = 0.97)" the six pieces put "en" at 2 and "0.97)" at 5,
    // so the closing bracket has to come off before parsing.
    const QStringList pieces = match.captured(0).split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 6)
        return std::nullopt;
    QString probability = pieces[5];
    while (probability.startsWith(u')'))
        probability.remove(0, 1);
    while (probability.endsWith(u')'))
        probability.chop(1);
    const auto value = PlainText::parseDecimal(probability);
    if (!value)
        return std::nullopt;
    return DetectedLanguage{pieces[2], *value};
}

} // namespace

QCoro::Task<QList<Word>> transcribeRaw(QString filePath, QString modelPath,
                                       std::optional<QString> language)
{
    // The lambda owns its strings, so the work does not depend on the caller's arguments staying
    // alive.
    return runBlocking(
        [filePath = std::move(filePath), modelPath = std::move(modelPath),
         language = std::move(language)] { return runWhisper(filePath, modelPath, language); });
}

QCoro::Task<std::optional<DetectedLanguage>> detectLanguage(QString filePath, QString modelPath,
                                                            double offset)
{
    return runBlocking([filePath = std::move(filePath), modelPath = std::move(modelPath), offset] {
        return detectSync(filePath, modelPath, offset);
    });
}

namespace {

// All of these are in seconds. Speech this close to either end of a word still counts as being at
// the word.
constexpr double nearWindow = 0.4;
constexpr double longWord = 2.0;
constexpr double longWordOverlap = 0.3;
constexpr double rescueGap = 0.5;
// Limits how far a chain of rescued words may stretch from the word that speech confirmed
// directly.
constexpr double rescueReach = 8.0;
constexpr double rescuedLength = 0.6;

struct WordState
{
    bool supported = false;
    bool rescued = false;
    std::optional<double> adjustedStart;
    // Edge of the directly confirmed word from which a chain of rescues began, handed along so
    // that the whole chain is measured from it.
    std::optional<double> anchor;
    // Set only for rescued words, where they replace the recogniser's times.
    std::optional<double> newStart;
    std::optional<double> newEnd;
};

// Intervals sorted by start, with the running maximum of their ends, so the first interval that
// reaches a word is found by binary search instead of a scan of the whole call.
class SpeechIndex
{
public:
    explicit SpeechIndex(QList<SpeechActivityDetector::Interval> intervals)
        : intervals_(std::move(intervals))
    {
        std::stable_sort(intervals_.begin(), intervals_.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
        maxEnd_.reserve(intervals_.size());
        double reach = -std::numeric_limits<double>::infinity();
        // Intervals 0 to 10, 2 to 3 and 12 to 14 give 10, 10 and 14. The values never fall, which
        // the binary search needs, though the ends themselves may be out of order.
        for (const auto& interval : intervals_)
            maxEnd_.push_back(reach = std::max(reach, interval.end));
    }

    // The smallest start among the intervals near the word, if its speech is real enough.
    std::optional<double> directSpeechStart(const Word& word) const
    {
        const double from = word.start - nearWindow;
        const double to = word.end + nearWindow;
        // Intervals from `first` on are the only ones whose end can be later than `from`.
        const auto first = std::upper_bound(maxEnd_.begin(), maxEnd_.end(), from) - maxEnd_.begin();
        // `first` is where the running maximum first passes `from`, so that interval itself ends
        // later than `from`. Starts are sorted, so it is also the earliest one near the word.
        if (first >= intervals_.size() || !(intervals_[first].start < to))
            return std::nullopt;
        // Closeness alone would pass a long word stretched over silence: beyond 2 s it needs 0.3 s
        // of speech within its own times, without the 0.4 s margin.
        if (word.end - word.start > longWord) {
            double overlap = 0;
            for (qsizetype i = first; i < intervals_.size() && intervals_[i].start < to; ++i) {
                if (intervals_[i].end > from)
                    overlap += std::max(0.0, std::min(word.end, intervals_[i].end) -
                                                 std::max(word.start, intervals_[i].start));
            }
            if (overlap < longWordOverlap)
                return std::nullopt;
        }
        return intervals_[first].start;
    }

private:
    QList<SpeechActivityDetector::Interval> intervals_;
    std::vector<double> maxEnd_;
};

} // namespace

QList<Word>
correctAgainstSpeechActivity(const QList<Word>& words,
                             const std::optional<QList<SpeechActivityDetector::Interval>>& activity)
{
    // Having no activity data leaves the words alone; data with no speech in it removes them all.
    if (!activity)
        return words;
    if (activity->isEmpty() || words.isEmpty())
        return {};

    const SpeechIndex speech(*activity);
    const qsizetype n = words.size();
    std::vector<WordState> state(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const auto speechStart = speech.directSpeechStart(words[i]);
        if (!speechStart)
            continue;
        state[i].supported = true;
        // A word from 5.0 to 9.0 with speech from 7.0 to 9.5 starts too early: its start moves to
        // 6.6, and in no case past its own end.
        const double earliest = *speechStart - nearWindow;
        if (words[i].start < earliest)
            state[i].adjustedStart = std::min(words[i].end, earliest);
    }

    // Corrected time at which word p begins, for the word before it to end on. A rescued word
    // gives its new start, so chained words lie end to end.
    auto backwardBoundary = [&](qsizetype p) -> std::optional<double> {
        if (state[p].rescued)
            return state[p].newStart;
        if (!state[p].supported)
            return std::nullopt;
        return state[p].adjustedStart.value_or(words[p].start);
    };
    auto forwardBoundary = [&](qsizetype p) -> std::optional<double> {
        if (state[p].rescued)
            return state[p].newEnd;
        if (!state[p].supported)
            return std::nullopt;
        return words[p].end;
    };

    if (n >= 2) {
        // Runs from last to first, so that a rescued word can rescue the one before it. An
        // unsupported word from 3.0 to 4.0 before a confirmed one starting at 4.2 becomes 3.6 to
        // 4.2: it ends where the next begins and keeps at most 0.6 s.
        for (qsizetype i = n - 2; i >= 0; --i) {
            const Word& word = words[i];
            const Word& after = words[i + 1];
            const double gap = after.start - word.end;
            const double anchor = state[i + 1].anchor.value_or(after.start);
            if (state[i].supported || !state[i + 1].supported || gap < 0 || gap > rescueGap ||
                anchor - word.start > rescueReach)
                continue;
            state[i].supported = state[i].rescued = true;
            state[i].anchor = anchor;
            state[i].newEnd = backwardBoundary(i + 1).value_or(after.start);
            state[i].newStart = *state[i].newEnd - std::min(word.end - word.start, rescuedLength);
        }
        // The same in the other direction: after a word confirmed until 10.0, an unsupported one
        // from 10.3 to 12.0 becomes 10.0 to 10.6. A word rescued by the first pass has a supported
        // word after it, so this pass never goes on from one and the two kinds of anchor do not
        // mix.
        for (qsizetype i = 0; i + 1 < n; ++i) {
            const Word& word = words[i];
            const Word& after = words[i + 1];
            const double gap = after.start - word.end;
            const double anchor = state[i].anchor.value_or(word.end);
            if (state[i + 1].supported || !state[i].supported || gap < 0 || gap > rescueGap ||
                after.end - anchor > rescueReach)
                continue;
            state[i + 1].supported = state[i + 1].rescued = true;
            state[i + 1].anchor = anchor;
            state[i + 1].newStart = forwardBoundary(i).value_or(word.end);
            state[i + 1].newEnd =
                *state[i + 1].newStart + std::min(after.end - after.start, rescuedLength);
        }
    }

    QList<Word> result;
    for (qsizetype i = 0; i < n; ++i) {
        if (!state[i].supported)
            continue;
        Word word = words[i];
        if (state[i].rescued) {
            word.start = state[i].newStart.value_or(word.start);
            word.end = state[i].newEnd.value_or(word.end);
        } else {
            word.start = state[i].adjustedStart.value_or(word.start);
        }
        result.append(std::move(word));
    }
    return result;
}

} // namespace quillmere::WhisperTranscriber
