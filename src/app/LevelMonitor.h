#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace quillmere {

// Carries the latest system-audio level from the system-audio capture's thread to the
// microphone capture's thread, which uses it to tell the other side leaking into the microphone
// from the user's own speech. The only state two capture threads share; the lock is held only
// for a copy.
class LevelMonitor
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds freshness{1000};

    explicit LevelMonitor(Clock clock = &std::chrono::steady_clock::now);

    // System-audio thread: the level of the buffer just converted.
    void store(float rms);
    // Microphone thread: the stored level while it is under a second old, else 0.
    float freshLevel() const;

private:
    Clock clock_;
    mutable std::mutex lock_;
    float storedRMS_ = 0.0f;
    std::optional<std::chrono::steady_clock::time_point> lastUpdate_;
};

} // namespace quillmere
