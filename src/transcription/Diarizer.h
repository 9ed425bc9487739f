#pragma once

namespace quillmere::Diarizer {

// One stretch of one speaker in the system-audio recording, in seconds from its start.
struct Segment
{
    double start = 0;
    double end = 0;
    int speaker = 0;
    friend bool operator==(const Segment&, const Segment&) = default;
};

} // namespace quillmere::Diarizer
