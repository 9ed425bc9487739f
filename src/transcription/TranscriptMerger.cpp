/*
 * Turns the timed words of both call sides into one ordered list of speaker turns. merge first
 * moves words, segments and markers onto one clock, since later steps compare times across the
 * sides. The system side's words then get speaker labels, and the microphone's words lose what
 * they echo from that side. Both are grouped twice, the second time with the other side's turn
 * starts as extra cuts, then filtered, joined by marker turns and sorted. Nothing is kept between
 * calls.
 */
#include "transcription/TranscriptMerger.h"
#include "platform/PlainText.h"

#include "transcription/TranscriptMergerInternal.h"

#include <algorithm>
#include <limits>

namespace quillmere::TranscriptMerger {

using WhisperTranscriber::Word;

namespace {

// A silence longer than this many seconds ends a turn by itself; a gap of exactly 1.5 does not.
constexpr double turnGap = 1.5;
// Least silence, in seconds, that lets a pause marker cut a turn, so a marker inside running
// speech cuts nothing.
constexpr double pauseGap = 0.3;
// A turn must have run this many seconds before the other side's start can cut it, which keeps
// short interjections from chopping it into fragments.
constexpr double hardBreakAge = 3.0;
constexpr double labelCarry = 1.5;

const QString you = QStringLiteral("You");
const QString them = QStringLiteral("Them");
const QString markerSpeaker = QStringLiteral("\u2014");

QList<Word> shifted(QList<Word> words, double offset)
{
    for (Word& word : words) {
        word.start += offset;
        word.end += offset;
    }
    return words;
}

QList<double> shiftedAndSorted(QList<double> times, double offset)
{
    for (double& time : times)
        time += offset;
    std::sort(times.begin(), times.end());
    return times;
}

QList<LabelledWord> labelledAs(const QList<Word>& words, const QString& label)
{
    QList<LabelledWord> result;
    result.reserve(words.size());
    for (const Word& word : words)
        result.append({word, label});
    return result;
}

QList<double> startsOf(const QList<TranscriptTurn>& turns)
{
    QList<double> starts;
    starts.reserve(turns.size());
    for (const TranscriptTurn& turn : turns)
        starts.append(turn.start);
    return starts;
}

} // namespace

const QString& speakerLetters()
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return letters;
}

// Speakers count from 0: 0 gives A, 25 gives Z, and 26 falls back to the number 27.
QString label(int speaker)
{
    const QString mark = speaker >= 0 && speaker < speakerLetters().size()
                             ? QString(speakerLetters()[speaker])
                             : QString::number(speaker + 1);
    return QStringLiteral("Them (Speaker %1)").arg(mark);
}

// Judges each word by its midpoint. The shortest segment around it wins, so a brief interjection
// inside a long segment keeps its own speaker: with 0 to 10 for speaker 0 and 4 to 5 for speaker
// 1, a word from 4.2 to 4.6 has its middle at 4.4 and goes to Speaker B.
QList<LabelledWord> speakerLabels(const QList<Word>& words,
                                  const QList<Diarizer::Segment>& segmentsByStart)
{
    if (segmentsByStart.isEmpty())
        return labelledAs(words, them);
    QList<LabelledWord> result;
    result.reserve(words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        const double middle = (word.start + word.end) / 2;
        const Diarizer::Segment* best = nullptr;
        for (const auto& segment : segmentsByStart) {
            if (segment.start <= middle && segment.end >= middle &&
                (!best || segment.end - segment.start < best->end - best->start))
                best = &segment;
        }
        if (best) {
            result.append({word, label(best->speaker)});
            continue;
        }
        // Between segments the previous word's label carries on, even if it was itself carried.
        // result.last() is that word's label because each pass appends exactly one entry.
        if (i > 0 && word.start - words[i - 1].end <= labelCarry) {
            result.append({word, result.last().second});
            continue;
        }
        // No segment around the word and no recent word: take the closest segment, the earlier in
        // the list on a tie. The early return for an empty list is what lets `best` be
        // dereferenced below.
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& segment : segmentsByStart) {
            const double distance = middle < segment.start ? segment.start - middle
                                    : middle > segment.end ? middle - segment.end
                                                           : 0.0;
            if (distance < nearest) {
                nearest = distance;
                best = &segment;
            }
        }
        result.append({word, label(best->speaker)});
    }
    return result;
}

QList<TranscriptTurn> groupIntoTurns(const QList<LabelledWord>& words, QList<double> pauseMarkers,
                                     QList<double> hardMarkers)
{
    std::sort(pauseMarkers.begin(), pauseMarkers.end());
    std::sort(hardMarkers.begin(), hardMarkers.end());
    QList<TranscriptTurn> turns;
    std::optional<TranscriptTurn> open;
    double previousEnd = 0;
    qsizetype nextPause = 0;
    qsizetype nextHard = 0;

    auto flush = [&] {
        if (!open)
            return;
        open->text = PlainText::trimmedSpacesAndTabs(open->text);
        if (!open->text.isEmpty())
            turns.append(*open);
        open.reset();
    };

    for (qsizetype i = 0; i < words.size(); ++i) {
        const auto& [word, label] = words[i];
        const double s = word.start;
        const bool first = i == 0;
        const bool gapBreak = !first && s - previousEnd > turnGap;

        bool pauseBreak = false;
        // Markers already reached are spent even when they cut nothing, so an old one cannot cut
        // at a later word.
        if (nextPause < pauseMarkers.size() && pauseMarkers[nextPause] <= s) {
            while (nextPause < pauseMarkers.size() && pauseMarkers[nextPause] <= s)
                ++nextPause;
            pauseBreak = !first && s - previousEnd >= pauseGap;
        }
        bool hardBreak = false;
        if (nextHard < hardMarkers.size() && hardMarkers[nextHard] <= s) {
            while (nextHard < hardMarkers.size() && hardMarkers[nextHard] <= s)
                ++nextHard;
            // With a turn open since 10.0 and a marker at 11.0, a word at 12.0 is only 2 s in: no
            // cut, and the marker is gone for the words after it.
            hardBreak = open && s - open->start >= hardBreakAge;
        }

        if (!open || label != open->speaker || gapBreak || pauseBreak || hardBreak) {
            flush();
            open = TranscriptTurn{QUuid::createUuid(), label, QString(), s, s};
        }
        open->text += word.text;
        open->end = word.end;
        previousEnd = word.end;
    }
    flush();
    return turns;
}

QList<TranscriptTurn> merge(const QList<Word>& youWords, double youStartedAt,
                            const QList<Word>& themWords, double themStartedAt,
                            const QList<Diarizer::Segment>& diarizationSegments,
                            const QList<double>& pauseMarkers,
                            const QList<double>& deviceSwitchMarkers)
{
    // The earlier start becomes zero: sides started at 100.0 and 102.5 get the offsets 0 and 2.5.
    const double base = themStartedAt < youStartedAt ? themStartedAt : youStartedAt;
    const double youOffset = std::max(0.0, youStartedAt - base);
    const double themOffset = std::max(0.0, themStartedAt - base);

    const QList<Word> mic = shifted(youWords, youOffset);
    const QList<Word> system = shifted(themWords, themOffset);
    const QList<double> pauses = shiftedAndSorted(pauseMarkers, youOffset);
    const QList<double> switches = shiftedAndSorted(deviceSwitchMarkers, youOffset);
    QList<double> splits = pauses + switches;
    std::sort(splits.begin(), splits.end());

    QList<Diarizer::Segment> segments = diarizationSegments;
    for (auto& segment : segments) {
        segment.start += themOffset;
        segment.end += themOffset;
    }
    std::stable_sort(segments.begin(), segments.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });

    const QList<LabelledWord> themLabelled = speakerLabels(system, segments);
    const QList<LabelledWord> youLabelled = labelledAs(removeEchoedWords(mic, system), you);

    // Each side's first grouping only tells the other side where a new turn began, so that a
    // long turn is cut where the other party spoke.
    const QList<TranscriptTurn> youFirst = groupIntoTurns(youLabelled, splits, {});
    const QList<TranscriptTurn> themFirst = groupIntoTurns(themLabelled, splits, {});
    const QList<TranscriptTurn> youTurns = groupIntoTurns(youLabelled, splits, startsOf(themFirst));
    const QList<TranscriptTurn> themTurns =
        groupIntoTurns(themLabelled, splits, startsOf(youFirst));

    // Each side is filtered alone, so one party repeating the other's sentence is not taken for a
    // repetition.
    QList<TranscriptTurn> turns =
        removeSelfRepetitions(youTurns) + removeSelfRepetitions(themTurns);
    turns.removeIf([](const TranscriptTurn& turn) { return isLikelyRepetitionLoop(turn.text); });
    // Marker turns join only after the filters, which would otherwise drop a second "Recording
    // paused" as a repeat.
    for (double at : pauses)
        turns.append(
            {QUuid::createUuid(), markerSpeaker, QStringLiteral("Recording paused"), at, at});
    for (double at : switches)
        turns.append(
            {QUuid::createUuid(), markerSpeaker, QStringLiteral("Switched microphone"), at, at});
    // Stable, so turns with equal starts keep the order microphone, system side, pauses, switches.
    std::stable_sort(turns.begin(), turns.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    return turns;
}

} // namespace quillmere::TranscriptMerger
