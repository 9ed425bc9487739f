#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmere {

class PulsePlaybackStream;

// Plays a short mono sound file once through the sound server, on a thread of its own. The
// player lives as long as the sound should: destroying it stops the sound.
class TestTonePlayer
{
public:
    // None when the file cannot be read as audio.
    static std::unique_ptr<TestTonePlayer> open(const QString& path);
    ~TestTonePlayer();
    TestTonePlayer(const TestTonePlayer&) = delete;
    TestTonePlayer& operator=(const TestTonePlayer&) = delete;

    // Starts playing from the beginning; a sound server that cannot be reached plays nothing.
    void play();

private:
    TestTonePlayer(std::vector<float> samples, int rate);
    void run();

    std::vector<float> samples_;
    int rate_;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    PulsePlaybackStream* stream_ = nullptr; // while playing, under mutex_
};

} // namespace quillmere
