#include "audio/RecordingGap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillmere {

namespace {

double secondsBetween(RecordingGap::TimePoint from, RecordingGap::TimePoint to)
{
    return to > from ? std::chrono::duration<double>(to - from).count() : 0.0;
}

// How far a stream's audio may run ahead of the clock without being a backlog: what one
// delivery holds, as the first one after a gap comes at the end of its own stretch.
constexpr double deliverySlack = 0.1;

} // namespace

void RecordingGap::begin(TimePoint since, bool paused, bool heldBack)
{
    // Lost again before any audio came back: the gap goes on, with all it owes so far.
    heldBack_ = (open_ && heldBack_) || heldBack;
    if (open_)
        return;
    open_ = true;
    owed_ = 0.0;
    unpausedSince_.reset();
    if (!paused)
        unpausedSince_ = since;
    else if (pausedAt_)
        owed_ = secondsBetween(since, *pausedAt_); // the audio stopped before the pause
}

void RecordingGap::pause(TimePoint now)
{
    if (!pausedAt_)
        pausedAt_ = now;
    settle(now);
}

void RecordingGap::resume(TimePoint now)
{
    pausedAt_.reset();
    if (open_ && !unpausedSince_)
        unpausedSince_ = now;
}

void RecordingGap::addSilence(double seconds)
{
    if (open_)
        owed_ += seconds;
}

double RecordingGap::end(TimePoint now)
{
    if (!open_)
        return 0.0;
    settle(now);
    open_ = false;
    const double silence = std::exchange(owed_, 0.0);
    if (!std::exchange(heldBack_, false)) {
        backlog_.reset();
        return silence;
    }
    // The clock counts again from here, for as long as the watch of an earlier gap had still
    // to run if that is longer: gaps come close together while a server settles.
    const auto watched = std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::duration<double>(std::max(silence, 1.0)));
    const bool watching = backlog_ && now <= backlog_->until;
    backlog_ =
        Backlog{now, 0.0, watching ? std::max(backlog_->until, now + watched) : now + watched};
    return silence;
}

double RecordingGap::keep(double seconds, TimePoint now)
{
    if (!backlog_ || seconds <= 0.0)
        return seconds;
    if (now > backlog_->until) {
        backlog_.reset();
        return seconds;
    }
    const double ahead =
        backlog_->kept + seconds - (secondsBetween(backlog_->since, now) + deliverySlack);
    const double dropped = std::clamp(ahead, 0.0, seconds);
    backlog_->kept += seconds - dropped;
    return seconds - dropped;
}

size_t RecordingGap::keepFrames(size_t frames, double rate, TimePoint now)
{
    if (rate <= 0.0)
        return frames;
    return std::min(frames,
                    static_cast<size_t>(std::llround(keep(double(frames) / rate, now) * rate)));
}

void RecordingGap::settle(TimePoint now)
{
    if (open_ && unpausedSince_)
        owed_ += secondsBetween(*unpausedSince_, now);
    unpausedSince_.reset();
}

} // namespace quillmere
