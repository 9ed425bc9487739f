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

// A fill lasts while audio is still owed to its gap: a server may hand over what it kept in
// pieces, with quiets shorter than the stall limit between them (a longer one is a new stall,
// whose gap carries on what this one still owes), or at a pace only a little faster than the
// clock. It is watched for this long and ten times as long as it owes at the most, which a
// handover at a tenth again the clock's pace makes up in time; the file bounds the audio it
// holds meanwhile.
constexpr auto shortestWatch = std::chrono::seconds(30);
// What runs ahead counts as grown only by more than a sound card's drift at a time, so that a
// device clock a little fast does not move the audio after the gap at every delivery.
constexpr double drift = 0.005;
// Audio at the clock's pace for this long is no handover: one at a tenth again the clock's pace,
// the slowest a fill waits for, runs half as much again as a drift ahead in that time.
constexpr double paceShows = 1.5 * drift / 0.1;

// A handover that ran ahead this short a while ago may still be going on, unless what came since
// kept up with the clock, and one whose audio since fell this far behind the clock is still
// handing over, in pieces with quiets between them or slower than the clock: live audio keeps up
// within a delivery or two.
constexpr auto moment = std::chrono::milliseconds(250);

double seconds(std::chrono::milliseconds span)
{
    return std::chrono::duration<double>(span).count();
}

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
    // the silence it still owes first, unless what came since its handover was live: the
    // server had handed over all it would, and the rest of that gap is lost. Nothing late goes
    // before a new stream's audio.
    afterNewStream_ = watch_ && watch_->most;
    carried_ = heldBack && watch_ && !afterNewStream_ && !isLive(*watch_, since)
                   ? std::max(watch_->owed - watch_->counted, 0.0)
                   : 0.0;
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
    // Nor is the recording's first audio watched across a pause.
    if (!open_)
        streamFrom_.reset();
    settle(now);
}

void RecordingGap::resume(TimePoint now)
{
    pausedAt_.reset();
    heard_ = 0.0;
    bounds_.clear();
    if (open_ && !unpausedSince_)
        unpausedSince_ = now;
    // What a new stream recorded while paused is not written, so none of it goes into the gap.
    if (streamFrom_)
        streamFrom_ = std::max(*streamFrom_, now);
}

void RecordingGap::addSilence(double seconds)
{
    if (open_)
        owed_ += seconds;
}

void RecordingGap::newStream(TimePoint madeAt)
{
    if (!open_ && heardAny_)
        return;
    streamFrom_ = madeAt;
    streamBegan_.reset();
    // What the stream before it held back never comes: the gap's silence, and what earlier
    // gaps still owe, stays silence.
    carried_ = 0.0;
}

void RecordingGap::streamBegan(TimePoint began)
{
    if (streamFrom_)
        streamBegan_ = began;
}

double RecordingGap::end(TimePoint now)
{
    if (!open_)
        return 0.0;
    settle(now);
    open_ = false;
    const double silence = std::exchange(owed_, 0.0);
    watch_.reset();
    // What a server hands over while paused is not written, and a pause ends a fill.
    const bool heldBack = std::exchange(heldBack_, false);
    if (streamFrom_ && !pausedAt_) {
        // A server that went on may give a new stream its input's audio from before it was made,
        // as far back as the gap began, and what it gives beyond that is dropped; on one that
        // went away, a new stream's audio begins no earlier than it was made, and what runs
        // further ahead (a source quicker than the clock) goes on in order.
        const double most =
            heldBack ? silence : std::min(silence, secondsBetween(*streamFrom_, now));
        watch_ = newStreamWatch(now, silence, most, heldBack);
    } else if (heldBack && !pausedAt_) {
        Watch w;
        w.since = w.grewAt = w.steadySince = w.lastAt = now;
        w.owed = silence + carried_;
        watch_ = w;
    }
    streamFrom_.reset();
    streamBegan_.reset();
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
    if (streamFrom_ && !open_) {
        // The recording's first audio: no gap to end, but it began where its server said.
        const double reach = secondsBetween(*streamFrom_, now);
        watch_ = newStreamWatch(now, reach, reach, false);
        streamFrom_.reset();
        streamBegan_.reset();
    }
    heardAny_ = true;
    seconds = std::max(seconds, 0.0);
    // What a new stream's audio began further back than its gap left, and than one delivery
    // holds, is of a time the file already holds.
    double drop = 0.0;
    if (watch_ && watch_->most) {
        drop = std::min(watch_->toDrop, seconds);
        // Within a frame: the sums of a few tenths are not exact.
        watch_->toDrop = watch_->toDrop - drop > 1e-6 ? watch_->toDrop - drop : 0.0;
    }
    seconds -= drop;
    heard_ += seconds;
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
    if (w.most) {
        // Nothing of it is late: the gap ends where its audio began, and the audio goes on in
        // order from there, once what began too far back is dropped.
        w.delivered += seconds;
        const Fill fill{0.0, w.counted, w.delivered - w.counted, w.toDrop <= 0.0, drop};
        if (fill.over)
            watch_.reset();
        return fill;
    }
    // How far the audio had fallen behind the clock since the deliveries at its pace began,
    // as this one came.
    const double behind = secondsBetween(w.steadySince, now) - (w.delivered - w.deliveredAtSteady);
    w.delivered += seconds;
    // Measured at every delivery: a capture thread that runs late sees its deliveries late, and
    // only ever less ahead than they are.
    w.ahead = std::max(w.ahead, w.delivered - secondsBetween(w.since, now));
    w.lastAt = now;
    const bool grew = w.ahead > w.counted + drift;
    if (grew) {
        w.counted = w.ahead;
        w.grewAt = now;
        w.deliveredThen = w.delivered;
    }
    // A handover that runs ahead, or one faster than the clock, or a quiet between its pieces
    // (longer than the stretch one delivery holds, by more than a sound card's drift), is no
    // audio at the clock's pace: the deliveries at its pace begin anew after it.
    const double quicker = (w.delivered - w.deliveredAtSteady) - secondsBetween(w.steadySince, now);
    if (grew || quicker > drift || behind > deliverySlack + drift) {
        w.steadySince = now;
        w.deliveredAtSteady = w.delivered;
    }
    const auto longest = shortestWatch + std::chrono::duration_cast<TimePoint::duration>(
                                             std::chrono::duration<double>(10 * w.owed));
    const bool filled = w.ahead >= w.owed - drift;
    const bool lost = now - w.steadySince >= moment && isLive(w, now);
    const bool over = filled || lost || now - w.since >= longest;
    // A fill that is over places all that ran ahead, however little its last growth; one that
    // made up its gap to within a sound card's drift leaves none of its silence.
    const double placed = filled ? std::max(w.ahead, w.owed) : over ? w.ahead : w.counted;
    const Fill fill{std::max(placed - deliverySlack, 0.0), placed,
                    w.delivered - std::min(placed, w.owed), over, drop};
    if (over)
        watch_.reset();
    return fill;
}

std::optional<RecordingGap::Cut> RecordingGap::cut(TimePoint now)
{
    if (!watch_)
        return std::nullopt;
    const Watch w = *std::exchange(watch_, std::nullopt);
    // A new stream hands over nothing late: its audio stays where its fill has it.
    if (w.most)
        return Cut{{0.0, w.counted, w.delivered - w.counted, true}, 0.0};
    const double lag = secondsBetween(w.grewAt, now) - (w.delivered - w.deliveredThen);
    // Audio that came since at the clock's pace, running no further ahead, is live: the server
    // got to the end of what it kept, or lost the rest of it, and the gap's silence goes before.
    const bool handingOver = (now - w.grewAt < moment && !isLive(w, now)) || lag > seconds(moment);
    if (!handingOver)
        return Cut{{std::max(w.ahead - deliverySlack, 0.0), w.ahead,
                    w.delivered - std::min(w.ahead, w.owed), true},
                   0.0};
    // A server hands over what it kept oldest first, and had not got to the end of it: all of
    // what came is late, from the gap's start, and the time it leaves is silence after it.
    const double elapsed = secondsBetween(w.since, now);
    const double left = std::max(w.owed - w.ahead, 0.0);
    return Cut{{w.delivered, w.ahead, elapsed, true},
               std::max(w.owed + elapsed - w.delivered - left, 0.0)};
}

RecordingGap::Watch RecordingGap::newStreamWatch(TimePoint since, double owed, double most,
                                                 bool drops) const
{
    // Its first audio is of the time it came unless its server said it began before.
    const double told = streamBegan_ ? secondsBetween(*streamBegan_, since) : 0.0;
    Watch w;
    w.since = w.grewAt = w.steadySince = w.lastAt = since;
    w.owed = owed;
    w.most = most;
    w.ahead = w.counted = std::min(told, most);
    w.toDrop = drops ? std::max(told - most - deliverySlack, 0.0) : 0.0;
    return w;
}

bool RecordingGap::isLive(const Watch& w, TimePoint now)
{
    // The deliveries since it began span long enough for a handover to show, none brought more
    // than the time they span, and none is overdue.
    const double came = w.delivered - w.deliveredAtSteady;
    const double spanned = secondsBetween(w.steadySince, w.lastAt);
    // Nor did the handover before it fall behind the clock by more than a moment: after pieces
    // with quiets between them, what the server kept and live audio look alike.
    const double lagBefore =
        secondsBetween(w.grewAt, w.steadySince) - (w.deliveredAtSteady - w.deliveredThen);
    return !w.most && spanned >= paceShows && came - spanned <= drift &&
           secondsBetween(w.steadySince, now) - came <= deliverySlack &&
           lagBefore <= std::chrono::duration<double>(moment).count();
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
