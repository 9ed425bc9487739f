#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillmere {

class PulseLoop;
class PulsePlaybackStream;

// Plays a short mono sound file once through the sound server, on a thread of its own. The
// player lives as long as the sound should: destroying it stops the sound at once, also while
// the thread still waits on a server that does not answer.
class TestTonePlayer
{
public:
    // How long a server may take to answer before the sound is given up.
    static constexpr std::chrono::milliseconds defaultConnectLimit{5000};

    // None when the file cannot be read as audio.
    static std::unique_ptr<TestTonePlayer>
    open(const QString& path, std::chrono::milliseconds connectLimit = defaultConnectLimit);
    ~TestTonePlayer();
    TestTonePlayer(const TestTonePlayer&) = delete;
    TestTonePlayer& operator=(const TestTonePlayer&) = delete;

    // Starts playing from the beginning; a sound server that cannot be reached plays nothing.
    void play();

private:
    TestTonePlayer(std::vector<float> samples, int rate, std::chrono::milliseconds connectLimit);
    void run();

    std::vector<float> samples_;
    int rate_;
    std::chrono::milliseconds connectLimit_;
    // The player's, not the thread's: the player wakes the thread from its wait for the
    // connection, and the loop outlives the thread, so a late answer still finds it.
    std::unique_ptr<PulseLoop> loop_;
    std::optional<bool> connected_; // under the loop's lock
    std::thread thread_;
    std::mutex mutex_;
    std::atomic<bool> stopping_ = false;
    PulsePlaybackStream* stream_ = nullptr; // while playing, under mutex_
};

} // namespace quillmere
