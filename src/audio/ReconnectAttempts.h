#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace quillmere {

// After a recording loses its sound server or its input, a new connection is tried every
// `interval` until `window` has passed.
struct ReconnectTiming
{
    std::chrono::milliseconds interval{500};
    std::chrono::milliseconds window{5000};
};

// Calls `attempt` on `context`'s thread after each interval of `timing` until it succeeds or
// `stillLost` says the loss is no longer the one being mended (a stop, a newer loss); when the
// window has passed without either, calls `giveUp`.
void retryReconnect(QObject* context, ReconnectTiming timing, std::function<bool()> stillLost,
                    std::function<bool()> attempt, std::function<void()> giveUp);

} // namespace quillmere
