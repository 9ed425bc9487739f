#pragma once

#include <chrono>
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

    // Audio stopped at `now`, with the recording paused or not. While the gap is still open (no
    // audio came since the last loss) it changes nothing.
    void begin(TimePoint now, bool paused);
    void pause(TimePoint now);
    void resume(TimePoint now);
    // Silence owed on top of the time, such as the second a switch of microphone adds.
    void addSilence(double seconds);
    bool isOpen() const { return open_; }
    // Audio came back at `now`: the seconds of silence the gap leaves, and it is over.
    double end(TimePoint now);

private:
    bool open_ = false;
    // The start of the gap's current unpaused stretch; none while paused.
    std::optional<TimePoint> unpausedSince_;
    double owed_ = 0.0;
};

} // namespace quillmere
