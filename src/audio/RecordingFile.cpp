#include "audio/RecordingFile.h"

#include <algorithm>

namespace quillmere {

void RecordingFile::open(const QString& path, int sampleRate)
{
    fill_.reset();
    file_.open(path, sampleRate);
}

void RecordingFile::close()
{
    fill_.reset();
    file_.close();
}

bool RecordingFile::write(const float* samples, size_t count)
{
    if (!fill_)
        return file_.write(samples, count);
    if (!file_.isOpen())
        return false;
    fill_->rest.insert(fill_->rest.end(), samples, samples + count);
    return place();
}

bool RecordingFile::writeSilence(size_t count)
{
    endFill();
    return file_.writeSilence(count);
}

void RecordingFile::beginFill(size_t silence)
{
    endFill();
    if (!file_.isOpen())
        return;
    fill_.emplace();
    fill_->start = file_.frames();
    fill_->silence = fill_->placedSilence = silence;
    file_.writeSilence(silence);
}

void RecordingFile::fill(size_t held, size_t silence)
{
    if (!fill_ || (held == fill_->held && silence == fill_->silence))
        return;
    fill_->held = held;
    fill_->silence = silence;
    place();
}

void RecordingFile::endFill()
{
    fill_.reset();
}

bool RecordingFile::place()
{
    Fill& f = *fill_;
    // Only audio already written can be placed, and none placed over the silence moves back.
    const size_t held = std::max(f.placedHeld, std::min(f.held, f.placedHeld + f.rest.size()));
    const size_t moved = held - f.placedHeld;
    bool ok = true;
    if (moved > 0)
        ok = file_.writeAt(f.start + f.placedHeld, f.rest.data(), moved) && ok;
    f.rest.erase(f.rest.begin(), f.rest.begin() + static_cast<std::ptrdiff_t>(moved));
    // Silence where the file held the audio after the old silence.
    const size_t silenceEnd = held + f.silence;
    const size_t oldSilenceEnd = f.placedHeld + f.placedSilence;
    if (silenceEnd > oldSilenceEnd) {
        const size_t from = std::max(held, oldSilenceEnd);
        const std::vector<float> zeros(silenceEnd - from, 0.0f);
        ok = file_.writeAt(f.start + from, zeros.data(), zeros.size()) && ok;
    }
    // The audio after the silence: all of it where it moved, else what is new of it.
    const size_t from = moved == 0 && silenceEnd == oldSilenceEnd ? f.restWritten : 0;
    ok = file_.writeAt(f.start + silenceEnd + from, f.rest.data() + from, f.rest.size() - from) &&
         ok;
    const size_t end = f.start + silenceEnd + f.rest.size();
    if (end < file_.frames())
        ok = file_.truncate(end) && ok;
    f.placedHeld = held;
    f.placedSilence = f.silence;
    f.restWritten = f.rest.size();
    return ok;
}

} // namespace quillmere
