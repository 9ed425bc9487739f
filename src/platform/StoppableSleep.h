#pragma once

#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>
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
        struct Awaiter
        {
            StoppableSleep& sleep;
            bool await_ready() const noexcept { return sleep.stop_.stop_requested(); }
            bool await_suspend(std::coroutine_handle<> waiting) { return sleep.suspend(waiting); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    struct Wake
    {
        StoppableSleep* sleep;
        void operator()() const noexcept { sleep->wake(); }
    };
    bool suspend(std::coroutine_handle<> waiting);
    void wake() noexcept;

    std::chrono::milliseconds duration_;
    std::stop_token stop_;
    QTimer timer_;
    std::coroutine_handle<> waiting_;
    bool suspended_ = false;
    bool stoppedEarly_ = false;
    std::optional<std::stop_callback<Wake>> onStop_;
};

} // namespace quillmere
