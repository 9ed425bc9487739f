#include "platform/PulseRecordStream.h"

#include <pulse/pulseaudio.h>

namespace quillmere {

PulseRecordStream::PulseRecordStream(PulseLoop& loop, const char* name, uint32_t rate,
                                     Reader reader)
    : loop_(loop), reader_(std::move(reader)), rate_(rate)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, 1};
    PulseLoop::Locker locker(loop_);
    stream_ = pa_stream_new(loop_.context(), name, &spec, nullptr);
    if (stream_) {
        pa_stream_set_read_callback(stream_, &PulseRecordStream::onRead, this);
        pa_stream_set_state_callback(stream_, &PulseRecordStream::onState, this);
    }
}

PulseRecordStream::~PulseRecordStream()
{
    PulseLoop::Locker locker(loop_);
    stateHandler_ = nullptr;
    if (stream_)
        releaseStream(stream_);
}

bool PulseRecordStream::connectAsync(const Target& target, StateHandler handler)
{
    if (!stream_)
        return false;
    stateHandler_ = std::move(handler);
    if (target.monitorSinkInput)
        pa_stream_set_monitor_stream(stream_, *target.monitorSinkInput);
    // About 50 ms per delivery: small enough for live levels, large enough to keep wake-ups few.
    // Without latency adjustment: asking the source itself for that latency makes a null sink's
    // monitor hold its first data back for seconds.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(rate_ / 20 * sizeof(float));
    const auto flags = target.dontMove ? PA_STREAM_DONT_MOVE : PA_STREAM_NOFLAGS;
    const QByteArray source = target.source.toUtf8();
    return pa_stream_connect_record(stream_, source.isEmpty() ? nullptr : source.constData(), &attr,
                                    flags) == 0;
}

void PulseRecordStream::connect(const Target& target, std::function<void()> ended)
{
    PulseLoop::Locker locker(loop_);
    if (!connectAsync(target, [this](bool) { loop_.signal(); }))
        throw PulseError::fromContext(loop_.context());
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            throw PulseError::fromContext(loop_.context());
        loop_.wait();
    }
    stateHandler_ = nullptr;
    if (ended)
        stateHandler_ = [ended = std::move(ended)](bool ready) {
            if (!ready)
                ended();
        };
}

bool PulseRecordStream::isReady() const
{
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

uint32_t PulseRecordStream::index() const
{
    return stream_ ? pa_stream_get_index(stream_) : PA_INVALID_INDEX;
}

uint32_t PulseRecordStream::rate() const
{
    const pa_sample_spec* spec = isReady() ? pa_stream_get_sample_spec(stream_) : nullptr;
    return spec ? spec->rate : 0;
}

uint8_t PulseRecordStream::channels() const
{
    const pa_sample_spec* spec = isReady() ? pa_stream_get_sample_spec(stream_) : nullptr;
    return spec ? spec->channels : 0;
}

void PulseRecordStream::onRead(pa_stream* stream, size_t, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return; // nothing queued: there is no fragment to drop
        // A hole (data lost on the server side) has no samples; it is skipped, not zero-filled.
        if (data && me->reader_)
            me->reader_(static_cast<const float*>(data), bytes / sizeof(float));
        pa_stream_drop(stream);
    }
}

void PulseRecordStream::onState(pa_stream* stream, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    me->loop_.signal();
    if (state == PA_STREAM_READY) {
        if (me->stateHandler_)
            me->stateHandler_(true);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        // The handler may let go of this stream, so nothing of it is touched afterwards.
        if (auto handler = std::move(me->stateHandler_))
            handler(false);
    }
}

} // namespace quillmere
