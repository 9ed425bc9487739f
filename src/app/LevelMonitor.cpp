/*
 * Keeps one level and its time under a mutex; a value exactly `freshness` old, 1000 ms, already
 * counts as stale and reads 0.
 */
#include "app/LevelMonitor.h"

namespace quillmere {

LevelMonitor::LevelMonitor(Clock clock) : clock_(std::move(clock)) {}

void LevelMonitor::store(float rms)
{
    const auto now = clock_();
    std::lock_guard guard(lock_);
    storedRMS_ = rms;
    lastUpdate_ = now;
}

float LevelMonitor::freshLevel() const
{
    const auto now = clock_();
    std::lock_guard guard(lock_);
    if (!lastUpdate_ || now - *lastUpdate_ >= freshness)
        return 0.0f;
    return storedRMS_;
}

} // namespace quillmere
