#include "platform/PulseRecordStream.h"

#include <pulse/pulseaudio.h>

#include <sys/time.h>

#include <algorithm>
#include <utility>

namespace quillmere {

namespace {

// Where the first audio of a record stream began on the steady clock, from the server's timing:
// at the server's timestamp it was recording the sample as far into the stream as it had
// written to it, plus what the source still held, less what the output it monitors held (a
// monitor gets an output's audio as it is rendered, ahead of its playing). Audio the output
// has not played yet began no later than now, as the library itself counts it; and none began
// after it was there to read.
std::chrono::steady_clock::time_point
firstAudioBegan(const pa_timing_info& timing, const pa_sample_spec& spec,
                std::chrono::steady_clock::time_point readable)
{
    using namespace std::chrono;
    const auto usec = [](pa_usec_t value) { return static_cast<int64_t>(value); };
    const int64_t written = usec(
        pa_bytes_to_usec(static_cast<uint64_t>(std::max<int64_t>(timing.write_index, 0)), &spec));
    const int64_t recording =
        std::max<int64_t>(written + usec(timing.source_usec) - usec(timing.sink_usec), 0);
    timeval now{};
    gettimeofday(&now, nullptr);
    const auto steadyNow = steady_clock::now();
    const auto age = microseconds(pa_timeval_cmp(&now, &timing.timestamp) >= 0
                                      ? usec(pa_timeval_diff(&now, &timing.timestamp))
                                      : -usec(pa_timeval_diff(&timing.timestamp, &now)));
    const auto stamped = steadyNow - duration_cast<steady_clock::duration>(age);
    return std::min(stamped - duration_cast<steady_clock::duration>(microseconds(recording)),
                    readable);
}

} // namespace

PulseRecordStream::PulseRecordStream(PulseLoop& loop, const char* name, uint32_t rate,
                                     Reader reader, StartHandler startHandler)
    : loop_(loop), reader_(std::move(reader)), startHandler_(std::move(startHandler)), rate_(rate)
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
    if (timing_) {
        pa_operation_cancel(timing_);
        pa_operation_unref(timing_);
    }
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
    if (me->timing_)
        return; // the first delivery waits for the server's answer
    if (me->startHandler_) {
        // How much the first delivery holds tells nothing of when its audio began (an idle
        // output's monitor sends its first second at once): the server's timing does.
        me->firstReadable_ = std::chrono::steady_clock::now();
        me->timing_ = pa_stream_update_timing_info(stream, &PulseRecordStream::onTiming, me);
        if (me->timing_)
            return;
        std::exchange(me->startHandler_, nullptr)(std::nullopt);
    }
    me->readAll();
}

void PulseRecordStream::onTiming(pa_stream* stream, int success, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    pa_operation_unref(std::exchange(me->timing_, nullptr));
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    std::optional<std::chrono::steady_clock::duration> ago;
    if (timing && spec && !timing->write_index_corrupt)
        ago =
            std::chrono::steady_clock::now() - firstAudioBegan(*timing, *spec, me->firstReadable_);
    std::exchange(me->startHandler_, nullptr)(ago);
    me->readAll();
}

void PulseRecordStream::readAll()
{
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0)
            return; // nothing queued: there is no fragment to drop
        // A hole (data lost on the server side) has no samples; it is skipped, not zero-filled.
        if (data && reader_)
            reader_(static_cast<const float*>(data), bytes / sizeof(float));
        pa_stream_drop(stream_);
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
