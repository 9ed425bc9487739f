#include "audio/RecordingGap.h"

#include <utility>

namespace quillmere {

namespace {

double secondsBetween(RecordingGap::TimePoint from, RecordingGap::TimePoint to)
{
    return to > from ? std::chrono::duration<double>(to - from).count() : 0.0;
}

} // namespace

void RecordingGap::begin(TimePoint since, bool paused)
{
    // Lost again before any audio came back: the gap goes on, with all it owes so far.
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
    return std::exchange(owed_, 0.0);
}

void RecordingGap::settle(TimePoint now)
{
    if (open_ && unpausedSince_)
        owed_ += secondsBetween(*unpausedSince_, now);
    unpausedSince_.reset();
}

} // namespace quillmere
