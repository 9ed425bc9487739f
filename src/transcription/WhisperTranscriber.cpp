#include "transcription/WhisperTranscriber.h"

#include <algorithm>
#include <vector>

namespace quillmere::WhisperTranscriber {

TranscriptionError::TranscriptionError(Kind kind)
    : UserFacingError(QStringLiteral("Whisper transcription failed to run.")), kind_(kind)
{}

namespace {

constexpr double nearWindow = 0.4;
constexpr double longWord = 2.0;
constexpr double longWordOverlap = 0.3;
constexpr double rescueGap = 0.5;
constexpr double rescueReach = 8.0;
constexpr double rescuedLength = 0.6;

struct WordState
{
    bool supported = false;
    bool rescued = false;
    std::optional<double> adjustedStart;
    std::optional<double> anchor;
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
        if (first >= intervals_.size() || !(intervals_[first].start < to))
            return std::nullopt;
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
        const double earliest = *speechStart - nearWindow;
        if (words[i].start < earliest)
            state[i].adjustedStart = std::min(words[i].end, earliest);
    }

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
