/*
 * Decodes a sound file to mono samples up front, then plays them from a worker thread that first
 * waits for the sound server to answer. The destructor sets stopping_ and wakes the thread from
 * whichever wait it is in, the connection or the playback, then joins it. The loop's lock covers
 * the connection's answer, while mutex_ covers the pointer to the playing stream.
 */
#include "app/TestTonePlayer.h"

#include "platform/PulseLoop.h"
#include "platform/PulsePlaybackStream.h"

#include <QFile>

#include <sndfile.h>

namespace quillmere {

std::unique_ptr<TestTonePlayer> TestTonePlayer::open(const QString& path,
                                                     std::chrono::milliseconds connectLimit)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    std::vector<float> frames(size_t(info.frames) * size_t(std::max(info.channels, 1)));
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    // The channel count is checked only here, so the buffer above is sized for at least one
    // channel.
    if (read <= 0 || info.channels < 1)
        return nullptr;
    // Mixed down to one channel.
    std::vector<float> samples(static_cast<size_t>(read));
    // Frames are interleaved: in stereo, channel 1 of frame 2 is at 2 * 2 + 1 = 5. Averaging keeps
    // the level in range: 0.5 and 0.1 give 0.3.
    for (size_t i = 0; i < samples.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[i * size_t(info.channels) + size_t(c)];
        samples[i] = sum / float(info.channels);
    }
    return std::unique_ptr<TestTonePlayer>(
        new TestTonePlayer(std::move(samples), info.samplerate, connectLimit));
}

TestTonePlayer::TestTonePlayer(std::vector<float> samples, int rate,
                               std::chrono::milliseconds connectLimit)
    : samples_(std::move(samples)), rate_(rate), connectLimit_(connectLimit)
{}

TestTonePlayer::~TestTonePlayer()
{
    {
        // Under the same lock as the stream's hand-over in run(): either run() sees the flag and
        // never plays, or the stream is already known here and gets interrupted.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (stream_)
            stream_->interrupt();
    }
    if (loop_) {
        PulseLoop::Locker locker(*loop_);
        loop_->signal(); // a wait for the connection ends now
    }
    if (thread_.joinable())
        thread_.join();
    // Only after the join, as run() uses the loop until it returns.
    loop_.reset();
}

void TestTonePlayer::play()
{
    // The thread stays joinable after the sound has ended, so a player plays once and later calls
    // do nothing.
    if (thread_.joinable())
        return;
    loop_ = std::make_unique<PulseLoop>("Quillmere");
    thread_ = std::thread([this] { run(); });
}

void TestTonePlayer::run()
{
    {
        PulseLoop::Locker locker(*loop_);
        // The answer, or the limit, may come while the player lets go of loop_, which is empty
        // by then: it reaches the loop itself, which ends the attempt before it goes.
        loop_->connectAsync(connectLimit_,
                            [this, loop = loop_.get()](std::optional<PulseError> error) {
                                connected_ = !error;
                                loop->signal();
                            });
        // Empty means no answer yet; false means the connection failed, which ends the wait too.
        while (!connected_ && !stopping_)
            loop_->wait();
        // No sound server: the test hears nothing, which is its answer.
        if (stopping_ || !*connected_)
            return;
    }
    try {
        PulsePlaybackStream stream(*loop_, "Quillmere test sound", uint32_t(rate_));
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            stream_ = &stream;
        }
        // Errors are caught here so that stream_ is cleared before the stream it points to is
        // destroyed.
        try {
            stream.connect();
            stream.play(samples_.data(), samples_.size());
        } catch (const PulseError&) {
        }
        std::lock_guard lock(mutex_);
        stream_ = nullptr;
    } catch (const PulseError&) {
    }
}

} // namespace quillmere
