#pragma once

#include "platform/PulseLoop.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

struct pa_operation;
struct pa_stream;

namespace quillmere {

// A recording stream of mono 32-bit float samples at a chosen rate, on one source, on the
// monitor of one sink, or on a single playing stream (a sink input). Everything but the
// constructor happens with the loop's lock held or on the loop's thread; the reader and the
// state handler run on the loop's thread.
class PulseRecordStream
{
public:
    using Reader = std::function<void(const float* samples, size_t frames)>;
    // Called when the stream becomes ready (true) or fails or is ended by the server (false).
    using StateHandler = std::function<void(bool ready)>;
    // Called once, just before the first delivery: how long before now the stream's first audio
    // began, as the server tells it, or none when the server could not tell.
    using StartHandler =
        std::function<void(std::optional<std::chrono::steady_clock::duration> ago)>;

    // With a start handler, the first delivery waits for the server to tell where its audio
    // began, a round trip.
    PulseRecordStream(PulseLoop& loop, const char* name, uint32_t rate, Reader reader,
                      StartHandler startHandler = {});
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    struct Target
    {
        QString source;                           // empty: the server's choice
        std::optional<uint32_t> monitorSinkInput; // record only this playing stream
        bool dontMove = false;                    // the server must not move it elsewhere
    };

    // Starts connecting; the state handler reports the outcome. False when the server refused
    // at once.
    bool connectAsync(const Target& target, StateHandler handler);
    // Connects and waits until the stream is ready; throws PulseError. Not on the loop thread.
    // `ended`, when given, runs on the loop's thread if the ready stream later fails or is ended
    // by the server (its source gone, or the connection lost).
    void connect(const Target& target, std::function<void()> ended = {});

    bool isReady() const;
    uint32_t index() const;
    uint32_t rate() const;
    uint8_t channels() const;

private:
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    static void onState(pa_stream* stream, void* self);
    static void onTiming(pa_stream* stream, int success, void* self);
    void readAll();

    PulseLoop& loop_;
    pa_stream* stream_ = nullptr;
    Reader reader_;
    StartHandler startHandler_;
    // The question of where the first audio began, while its answer is awaited, and when the
    // first audio was there to read.
    pa_operation* timing_ = nullptr;
    std::chrono::steady_clock::time_point firstReadable_;
    StateHandler stateHandler_;
    uint32_t rate_;
};

} // namespace quillmere
