#include "audio/RecordingFile.h"

#include <algorithm>

namespace quillmere {

namespace {

// The audio that may still move, in seconds, and the gaps it may lie between: enough for a
// handover at half again the clock's pace to make up a stall of twenty seconds, and little
// enough that a fill costs the same whatever its gap's length (a longer one ends here).
constexpr size_t movableSeconds = 60;
constexpr size_t movableGaps = 16;

size_t lessOf(size_t value, size_t by)
{
    return value > by ? value - by : 0;
}

} // namespace

void RecordingFile::open(const QString& path, int sampleRate)
{
    close();
    file_.open(path, sampleRate);
    sampleRate_ = static_cast<size_t>(std::max(sampleRate, 1));
}

void RecordingFile::close()
{
    file_.close();
    base_ = 0;
    holes_.clear();
    audio_.clear();
    firstAudio_ = 0;
    gapOpen_ = false;
    gapSettled_ = 0;
    filling_ = false;
    ahead_ = late_ = placedLate_ = 0;
    placed_.clear();
}

bool RecordingFile::write(const float* samples, size_t count)
{
    if (!file_.isOpen())
        return false;
    if (holes_.empty())
        return file_.write(samples, count);
    if (gapOpen_) // the gap ended and began again before this came
        return appendSettled(samples, count);
    audio_.append(samples, count);
    holes_.back().audio += count;
    const bool ok = place();
    bound();
    return ok;
}

bool RecordingFile::writeSilence(size_t count)
{
    if (!file_.isOpen())
        return false;
    place();
    return appendSettled(nullptr, count);
}

bool RecordingFile::appendSettled(const float* samples, size_t count)
{
    settle();
    const bool inGap = gapOpen_;
    holes_.clear();
    const bool ok = samples ? file_.write(samples, count) : file_.writeSilence(count);
    base_ = file_.frames();
    if (inGap)
        holes_.emplace_back();
    return ok;
}

void RecordingFile::beginGap(bool carriesFill)
{
    if (!file_.isOpen() || gapOpen_)
        return;
    place();
    if (!carriesFill) {
        settle();
    } else if (filling_) {
        // The fill under way keeps its layout and what it still owes; what comes late after
        // this gap fills that first.
        Hole& last = holes_.back();
        last.silence = lessOf(last.silence, ahead_);
        filling_ = false;
        ahead_ = late_ = placedLate_ = 0;
    }
    if (holes_.empty()) {
        base_ = file_.frames();
        placed_.clear();
    }
    holes_.emplace_back();
    gapOpen_ = true;
    gapSettled_ = 0;
    bound();
}

bool RecordingFile::growGap(size_t frames)
{
    if (!file_.isOpen() || !gapOpen_)
        return file_.isOpen();
    const size_t owed = lessOf(frames, gapSettled_);
    if (owed <= holes_.back().silence)
        return true;
    holes_.back().silence = owed;
    return place();
}

bool RecordingFile::endGap(size_t frames, bool watched)
{
    if (!file_.isOpen())
        return false;
    if (!gapOpen_)
        beginGap(watched);
    holes_.back().silence = lessOf(frames, gapSettled_);
    gapOpen_ = false;
    gapSettled_ = 0;
    const bool ok = place();
    if (watched) {
        filling_ = true;
        ahead_ = late_ = placedLate_ = 0;
    } else {
        settle();
    }
    return ok;
}

bool RecordingFile::fill(size_t late, size_t ahead, bool over)
{
    if (!filling_)
        return true;
    late_ = std::max(late_, late);
    ahead_ = std::max(ahead_, ahead);
    const bool ok = place();
    if (over)
        settle();
    return ok;
}

void RecordingFile::endFill()
{
    if (!filling_)
        return;
    place();
    settle();
}

bool RecordingFile::place()
{
    if (holes_.empty() || !file_.isOpen())
        return true;
    // Late audio fills the oldest silence still owed: the audio after every earlier gap's
    // silence and the late audio join what lies before those gaps, and all the silence they
    // still owe follows it, less what the audio now runs ahead.
    Hole& last = holes_.back();
    const size_t take = filling_ ? std::min(lessOf(late_, placedLate_), last.audio) : 0;
    size_t joined = 0;
    if (take > 0) {
        for (auto hole = holes_.begin(); hole + 1 != holes_.end(); ++hole) {
            joined += hole->audio;
            last.silence += hole->silence;
        }
        joined += take;
        last.audio -= take;
        placedLate_ += take;
        holes_.erase(holes_.begin(), holes_.end() - 1);
    }
    std::vector<Extent> wanted;
    if (joined > 0)
        wanted.push_back({base_, joined, firstAudio_});
    const bool ok = writeChanges([&] {
        auto rest = layout();
        for (Extent& extent : rest) {
            extent.position += joined;
            if (extent.audio >= 0)
                extent.audio += static_cast<int64_t>(joined);
        }
        wanted.insert(wanted.end(), rest.begin(), rest.end());
        return wanted;
    }());
    if (joined > 0) {
        // What joined stays where it is now.
        base_ += joined;
        audio_.dropFront(joined);
        firstAudio_ += static_cast<int64_t>(joined);
        placed_.erase(placed_.begin());
    }
    return ok;
}

std::vector<RecordingFile::Extent> RecordingFile::layout() const
{
    std::vector<Extent> extents;
    size_t position = base_;
    int64_t audio = firstAudio_;
    for (size_t i = 0; i < holes_.size(); ++i) {
        const Hole& hole = holes_[i];
        const size_t silence =
            filling_ && i + 1 == holes_.size() ? lessOf(hole.silence, ahead_) : hole.silence;
        if (silence > 0)
            extents.push_back({position, silence, -1});
        position += silence;
        if (hole.audio > 0)
            extents.push_back({position, hole.audio, audio});
        position += hole.audio;
        audio += static_cast<int64_t>(hole.audio);
    }
    return extents;
}

bool RecordingFile::writeChanges(const std::vector<Extent>& wanted)
{
    // Only what differs from what the file holds is written: silence where audio lay, audio
    // where other audio or silence lay, and whatever lies past the file's end.
    const size_t end = file_.frames();
    bool ok = true;
    for (const Extent& want : wanted) {
        const size_t wantEnd = want.position + want.length;
        for (const Extent& held : placed_) {
            const size_t from = std::max(want.position, held.position);
            const size_t to = std::min(wantEnd, held.position + held.length);
            if (from >= to)
                continue;
            if (want.audio < 0) {
                if (held.audio >= 0)
                    ok = file_.writeSilenceAt(from, to - from) && ok;
                continue;
            }
            const bool same =
                held.audio >= 0 && held.audio - static_cast<int64_t>(held.position) ==
                                       want.audio - static_cast<int64_t>(want.position);
            if (!same)
                ok = writeAudio(from, want.audio + static_cast<int64_t>(from - want.position),
                                to - from) &&
                     ok;
        }
        if (wantEnd > end) {
            const size_t from = std::max(want.position, end);
            if (want.audio < 0)
                ok = file_.writeSilenceAt(from, wantEnd - from) && ok;
            else
                ok = writeAudio(from, want.audio + static_cast<int64_t>(from - want.position),
                                wantEnd - from) &&
                     ok;
        }
    }
    const size_t wantedEnd = wanted.empty() ? base_ : wanted.back().position + wanted.back().length;
    if (wantedEnd < file_.frames())
        ok = file_.truncate(wantedEnd) && ok;
    placed_ = wanted;
    return ok;
}

bool RecordingFile::writeAudio(size_t position, int64_t first, size_t count)
{
    const auto offset = static_cast<size_t>(first - firstAudio_);
    return audio_.forEachPiece(offset, count, [&](const float* samples, size_t n) {
        const bool ok = file_.writeAt(position, samples, n);
        position += n;
        return ok;
    });
}

void RecordingFile::settle()
{
    const size_t openSilence = gapOpen_ && !holes_.empty() ? holes_.back().silence : 0;
    base_ = file_.frames();
    firstAudio_ += static_cast<int64_t>(audio_.size());
    audio_.clear();
    holes_.clear();
    placed_.clear();
    filling_ = false;
    ahead_ = late_ = placedLate_ = 0;
    if (gapOpen_) {
        // The silence the gap under way has so far stays; the rest of it goes on the end.
        gapSettled_ += openSilence;
        holes_.emplace_back();
    }
}

void RecordingFile::bound()
{
    const size_t most = movableSeconds * sampleRate_;
    while ((audio_.size() > most || holes_.size() > movableGaps) && holes_.size() > 1) {
        // The oldest gap and its audio stay where they are.
        const Hole oldest = holes_.front();
        base_ += oldest.silence + oldest.audio;
        audio_.dropFront(oldest.audio);
        firstAudio_ += static_cast<int64_t>(oldest.audio);
        holes_.erase(holes_.begin());
        std::erase_if(placed_, [&](const Extent& e) { return e.position < base_; });
    }
    if (audio_.size() > most) {
        place();
        settle();
    }
}

} // namespace quillmere
