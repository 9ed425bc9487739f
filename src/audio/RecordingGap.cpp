#include "audio/RecordingGap.h"

#include <algorithm>
#include <utility>

namespace quillmere {

namespace {

double secondsBetween(RecordingGap::TimePoint from, RecordingGap::TimePoint to)
{
    return to > from ? std::chrono::duration<double>(to - from).count() : 0.0;
}

// How far a stream's audio may run ahead of the clock without being held back: what one
// delivery holds, as the first one after a gap comes at the end of its own stretch.
constexpr double deliverySlack = 0.1;

// How far back deliveries bound where the audio ends: long enough to take in a thread kept
// waiting, short enough that a sound card's clock, never quite the system's, cannot drift.
constexpr auto boundsKept = std::chrono::seconds(2);

// A handover is over once what runs ahead has not grown by more than a sound card's drift for
// this long (a server hands over what it held as fast as it can), and at the latest after the
// longest: the fill keeps its audio in memory until then.
constexpr auto settled = std::chrono::seconds(1);
constexpr auto longestFill = std::chrono::seconds(30);
constexpr double drift = 0.005;

} // namespace

void RecordingGap::begin(TimePoint since, bool paused, bool heldBack)
{
    // Lost again before any audio came back: the gap goes on, with all it owes so far.
    heldBack_ = (open_ && heldBack_) || heldBack;
    if (open_)
        return;
    // The time a delivery came counts a thread kept waiting as audio; where the audio ends does
    // not, and the end of the gap is counted the same way (see arrive()).
    if (const auto end = audioEnd(); heldBack && end)
        since = std::min(since, *end);
    heard_ = 0.0;
    bounds_.clear();
    // The fill of an earlier gap keeps what it placed; what comes late after this one fills
    // the silence it still owes first.
    carried_ = heldBack && watch_ ? std::max(watch_->owed - watch_->ahead, 0.0) : 0.0;
    watch_.reset();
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
    // The pause's own second goes on the end of the file: what comes after it is in order.
    watch_.reset();
    carried_ = 0.0;
    heard_ = 0.0;
    bounds_.clear();
    if (!pausedAt_)
        pausedAt_ = now;
    settle(now);
}

void RecordingGap::resume(TimePoint now)
{
    pausedAt_.reset();
    heard_ = 0.0;
    bounds_.clear();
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
    watch_.reset();
    if (std::exchange(heldBack_, false))
        watch_ = Watch{now, silence + carried_, 0.0, 0.0, now, 0.0};
    carried_ = 0.0;
    return silence;
}

double RecordingGap::owed(TimePoint now) const
{
    if (!open_)
        return 0.0;
    return owed_ + (unpausedSince_ ? secondsBetween(*unpausedSince_, now) : 0.0);
}

std::optional<RecordingGap::Fill> RecordingGap::arrive(double seconds, TimePoint now)
{
    heard_ += std::max(seconds, 0.0);
    // A delivery bounds the end more tightly than one before it that came as late or later for
    // the audio up to it; none of more than two seconds ago counts.
    const auto lateness = [](const Delivery& d) {
        return std::chrono::duration<double>(d.at.time_since_epoch()).count() - d.heard;
    };
    const Delivery delivery{now, heard_};
    while (!bounds_.empty() && lateness(bounds_.back()) >= lateness(delivery))
        bounds_.pop_back();
    bounds_.push_back(delivery);
    while (bounds_.front().at < now - boundsKept)
        bounds_.pop_front();
    if (!watch_)
        return std::nullopt;
    Watch& w = *watch_;
    w.delivered += std::max(seconds, 0.0);
    // Measured at every delivery: a capture thread that runs late sees its deliveries late, and
    // only ever less ahead than they are.
    w.ahead = std::max(w.ahead, w.delivered - secondsBetween(w.since, now));
    if (w.ahead > w.grewTo + drift) {
        w.grewTo = w.ahead;
        w.grewAt = now;
    }
    const bool over = now - w.grewAt >= settled || now - w.since >= longestFill;
    const Fill fill{std::max(w.ahead - deliverySlack, 0.0), w.ahead,
                    w.delivered - std::min(w.ahead, w.owed), over};
    if (over)
        watch_.reset();
    return fill;
}

std::optional<RecordingGap::TimePoint> RecordingGap::audioEnd() const
{
    if (bounds_.empty())
        return std::nullopt;
    const Delivery& tightest = bounds_.front();
    return tightest.at + std::chrono::duration_cast<TimePoint::duration>(
                             std::chrono::duration<double>(heard_ - tightest.heard));
}

void RecordingGap::settle(TimePoint now)
{
    if (open_ && unpausedSince_)
        owed_ += secondsBetween(*unpausedSince_, now);
    unpausedSince_.reset();
}

} // namespace quillmere
