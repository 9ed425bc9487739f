#pragma once

#include "platform/PulseLoop.h"

#include <QString>

#include <cstddef>
#include <cstdint>

struct pa_stream;

namespace quillmere {

// A playback stream of mono 32-bit float samples at a chosen rate, for short sounds such as the
// audio test's chime. connect() and play() wait on the server, so they are called from outside
// the loop's thread.
class PulsePlaybackStream
{
public:
    PulsePlaybackStream(PulseLoop& loop, const char* name, uint32_t rate);
    ~PulsePlaybackStream();
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    // Connects to `sink`, or to the default output when empty; throws PulseError. An
    // interrupt() ends the wait for the stream; play() then plays nothing.
    void connect(const QString& sink = {});
    // Hands every sample to the server and returns once they have been played; throws
    // PulseError when the stream fails meanwhile.
    void play(const float* samples, size_t count);
    // From another thread: makes a running or later connect() or play() return at once,
    // dropping what has not been played yet.
    void interrupt();
    uint32_t index() const;

private:
    void requireReady() const;

    PulseLoop& loop_;
    pa_stream* stream_ = nullptr;
    bool interrupted_ = false; // under the loop's lock
};

} // namespace quillmere
