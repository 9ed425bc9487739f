#pragma once

#include "platform/StoppableSignal.h"

#include <QTimer>

#include <chrono>
#include <stop_token>

namespace quillmere {

// Awaits a time, or less: a stop requested meanwhile resumes the waiting coroutine at once, from
// inside the request, so that the wait ends even when no event loop is left to end it (at exit)
// and its coroutine is freed. Already stopped, it does not wait at all. Main thread only; await
// it as a named local:
//     StoppableSleep pause(interval, stop);
//     co_await pause;
class StoppableSleep
{
public:
    StoppableSleep(std::chrono::milliseconds duration, std::stop_token stop);
    StoppableSleep(const StoppableSleep&) = delete;
    StoppableSleep& operator=(const StoppableSleep&) = delete;

    auto operator co_await() noexcept
    {
        timer_.start(duration_);
        return timeout_.operator co_await();
    }

private:
    std::chrono::milliseconds duration_;
    QTimer timer_;
    StoppableSignal timeout_; // after the timer, which it watches
};

} // namespace quillmere
