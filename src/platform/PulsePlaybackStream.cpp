/*
 * Plays mono float samples on one sink and blocks the caller until they have been heard or
 * interrupt() is called from another thread. The stream's callbacks do nothing but signal the
 * loop, and connect() and play() re-check the stream's state and interrupted_ after each wake-up.
 * connect() must have succeeded before play().
 */
#include "platform/PulsePlaybackStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace quillmere {

PulsePlaybackStream::PulsePlaybackStream(PulseLoop& loop, const char* name, uint32_t rate)
    : loop_(loop)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, 1};
    PulseLoop::Locker locker(loop_);
    // On failure stream_ stays null: connect() then throws and index() returns PA_INVALID_INDEX.
    stream_ = pa_stream_new(loop_.context(), name, &spec, nullptr);
    if (!stream_)
        return;
    auto signal = [](pa_stream*, void* data) { static_cast<PulseLoop*>(data)->signal(); };
    pa_stream_set_state_callback(stream_, signal, &loop_);
    pa_stream_set_write_callback(
        stream_, [](pa_stream*, size_t, void* data) { static_cast<PulseLoop*>(data)->signal(); },
        &loop_);
}

PulsePlaybackStream::~PulsePlaybackStream()
{
    if (!stream_)
        return;
    PulseLoop::Locker locker(loop_);
    releaseStream(stream_);
}

void PulsePlaybackStream::connect(const QString& sink)
{
    PulseLoop::Locker locker(loop_);
    const QByteArray name = sink.toUtf8();
    if (!stream_ || pa_stream_connect_playback(stream_, name.isEmpty() ? nullptr : name.constData(),
                                               nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
        throw PulseError::fromContext(loop_.context());
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        // An interrupt also ends the wait without an error, so returning does not prove that the
        // stream is ready.
        if (state == PA_STREAM_READY || interrupted_)
            return;
        if (!PA_STREAM_IS_GOOD(state))
            throw PulseError::fromContext(loop_.context());
        loop_.wait();
    }
}

void PulsePlaybackStream::requireReady() const
{
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        throw PulseError::fromContext(loop_.context());
}

void PulsePlaybackStream::play(const float* samples, size_t count)
{
    PulseLoop::Locker locker(loop_);
    size_t written = 0;
    while (written < count) {
        if (interrupted_)
            return;
        requireReady();
        const size_t room = pa_stream_writable_size(stream_) / sizeof(float);
        // No room yet, or the error value of pa_stream_writable_size(), compared after the same
        // division. An error caused by a failed stream is thrown by requireReady() on the next
        // pass.
        if (room == 0 || room == static_cast<size_t>(-1) / sizeof(float)) {
            loop_.wait();
            continue;
        }
        // With 10000 samples and room for 4096 each time, the writes are 4096, 4096 and 1808.
        // Without a free callback libpulse copies the data.
        const size_t n = std::min(room, count - written);
        if (pa_stream_write(stream_, samples + written, n * sizeof(float), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            throw PulseError::fromContext(loop_.context());
        written += n;
    }
    requireReady();
    struct Drain
    {
        PulseLoop* loop;
        bool success = false;
    } drain{&loop_};
    pa_operation* op = pa_stream_drain(
        stream_,
        [](pa_stream*, int success, void* data) {
            auto* d = static_cast<Drain*>(data);
            d->success = success != 0;
            d->loop->signal();
        },
        &drain);
    if (!op)
        throw PulseError::fromContext(loop_.context());
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !interrupted_ &&
           loop_.isConnected())
        loop_.wait();
    const bool finished = pa_operation_get_state(op) == PA_OPERATION_DONE;
    // `drain` is on this stack, so its callback must not run after the return.
    if (!finished)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    if (interrupted_) {
        // Discards what is still buffered, so the sound stops now instead of playing out.
        pa_operation* flush = pa_stream_flush(stream_, nullptr, nullptr);
        if (flush)
            pa_operation_unref(flush);
        return;
    }
    if (!finished || !drain.success)
        throw PulseError::fromContext(loop_.context());
}

void PulsePlaybackStream::interrupt()
{
    PulseLoop::Locker locker(loop_);
    // Neither connect() nor play() clears the flag, so later calls to play() return without
    // playing.
    interrupted_ = true;
    loop_.signal();
}

uint32_t PulsePlaybackStream::index() const
{
    PulseLoop::Locker locker(loop_);
    return stream_ ? pa_stream_get_index(stream_) : PA_INVALID_INDEX;
}

} // namespace quillmere
