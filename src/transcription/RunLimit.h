#pragma once

#include <chrono>
#include <optional>

class QProcess;

namespace quillmere {

// How long one post-call run of an auxiliary program over a recording may take before it counts
// as hung and is ended: a generous floor, or a multiple of the audio's length when that is more.
struct RunLimit
{
    std::chrono::milliseconds floor = std::chrono::minutes(10);
    // Seconds of running allowed per second of audio.
    double perAudioSecond = 4.0;

    // The limit for a recording of `audioSeconds`; the floor alone when the length is unknown.
    std::chrono::milliseconds forAudio(std::optional<double> audioSeconds) const;

    // The limit a run reads when it starts. The application keeps the default; tests shorten it.
    static RunLimit current();
    static void setCurrent(const RunLimit& limit);

    // Waits for a started program to end within `limit`. One still running then is killed and
    // waited for, and false is returned.
    static bool waitForFinished(QProcess& process, std::chrono::milliseconds limit);
};

} // namespace quillmere
