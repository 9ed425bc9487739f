#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace quillmere {

// After a recording loses its sound server or its input, a new connection is tried every
// `interval` (counted from the end of the try before) until `window` has passed, in real time
// from the loss. A try that has not answered within `attemptLimit` is given up.
struct ReconnectTiming
{
    std::chrono::milliseconds interval{500};
    std::chrono::milliseconds window{5000};
    std::chrono::milliseconds attemptLimit{1000};
};

// One try: it starts at once without waiting, and later calls `done(succeeded)` on the
// context's thread (a try given up on may still call it; the call is then ignored).
using ReconnectTry = std::function<void(std::function<void(bool succeeded)> done)>;

// Starts the tries on `context`'s thread, the first one interval from now, until one succeeds
// or `stillLost` says the loss is no longer the one being mended (a stop, a newer loss). A try
// that outlives its limit, or is still running when the window ends, is handed to `abandon`;
// when the window ends with neither success nor a change, `giveUp` is called. Nothing here
// waits on the calling thread.
void retryReconnect(QObject* context, ReconnectTiming timing, std::function<bool()> stillLost,
                    ReconnectTry attempt, std::function<void()> abandon,
                    std::function<void()> giveUp);

} // namespace quillmere
