#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace quillmere {

// A stretch in which a recording got no audio (its sound server or input was lost), and how
// much silence the file must get for it so that it stays in step with the call's clock: the
// time the stretch lasted, less the time the recording was paused meanwhile (a pause's own
// second is written apart, as for any pause). Not thread-safe: its owner guards it.
class RecordingGap
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Audio stopped at `since`, with the recording paused now or not. A loss may be noticed only
    // a while after the last audio, and a pause under way may have begun in between: the
    // stretch before that pause is owed too (pauses that have ended since are the caller's to
    // leave out). While the gap is still open (no audio came since the last loss) it changes
    // nothing, but for `heldBack`: the stream's server goes on (it stalled, or the stream is
    // being built anew on it) and may still deliver what it held back for the stretch (see
    // keep()).
    void begin(TimePoint since, bool paused, bool heldBack = false);
    // Every pause and resume of the recording, whether a gap is open or not.
    void pause(TimePoint now);
    void resume(TimePoint now);
    // Silence owed on top of the time, such as the second a switch of microphone adds.
    void addSilence(double seconds);
    bool isOpen() const { return open_; }
    // Audio came back at `now`: the seconds of silence the gap leaves, and it is over.
    double end(TimePoint now);
    // Of `seconds` of audio that came at `now` and is to be written, how much to keep, from
    // its end. After a gap whose server may have held audio back, what it delivers late for
    // the stretch just written as silence would put the recording ahead of the clock since the
    // gap ended (a stream cannot deliver sooner than it records): that much goes, for as long
    // again as the gap lasted (at least a second). A server that went away and came back, or a
    // new microphone, holds nothing back, and all of its audio is kept.
    double keep(double seconds, TimePoint now);
    // The same for `frames` at `rate` frames a second: how many to keep, from their end.
    size_t keepFrames(size_t frames, double rate, TimePoint now);

private:
    // Adds what the unpaused stretch under way owes up to `now`, and ends that stretch.
    void settle(TimePoint now);

    // When the pause under way began; none while not paused.
    std::optional<TimePoint> pausedAt_;
    bool open_ = false;
    bool heldBack_ = false;
    // The start of the gap's current unpaused stretch; none while paused.
    std::optional<TimePoint> unpausedSince_;
    double owed_ = 0.0;
    // After a gap: when it ended, the audio kept since, and until when it is watched.
    struct Backlog
    {
        TimePoint since;
        double kept = 0.0;
        TimePoint until;
    };
    std::optional<Backlog> backlog_;
};

} // namespace quillmere
