#pragma once

#include <QObject>

#include <coroutine>
#include <optional>
#include <stop_token>

namespace quillmere {

// Awaits a signal of `sender` (or the sender's destruction), or less: a stop requested meanwhile
// resumes the waiting coroutine at once, from inside the request, so that the wait ends even when
// no event loop is left to end it (as its owner goes, at exit) and its coroutine is freed. The
// signal resumes it from the event loop, never from inside the emission. Already stopped, it does
// not wait at all. Main thread only; await it as a named local:
//     StoppableSignal finished(reply, &QNetworkReply::finished, stop);
//     co_await finished;
class StoppableSignal
{
public:
    template <typename Sender, typename Signal>
    StoppableSignal(const Sender* sender, Signal signal, std::stop_token stop)
        : stop_(std::move(stop))
    {
        QObject::connect(
            sender, signal, &context_, [this] { wake(); }, Qt::QueuedConnection);
        QObject::connect(
            sender, &QObject::destroyed, &context_, [this] { wake(); }, Qt::QueuedConnection);
    }
    StoppableSignal(const StoppableSignal&) = delete;
    StoppableSignal& operator=(const StoppableSignal&) = delete;

    auto operator co_await() noexcept
    {
        struct Awaiter
        {
            StoppableSignal& wait;
            bool await_ready() const noexcept { return wait.stop_.stop_requested(); }
            bool await_suspend(std::coroutine_handle<> waiting) { return wait.suspend(waiting); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    struct Wake
    {
        StoppableSignal* wait;
        void operator()() const noexcept { wait->wake(); }
    };
    bool suspend(std::coroutine_handle<> waiting);
    void wake() noexcept;

    std::stop_token stop_;
    // Receives the signals: a queued one still on its way when this goes is dropped with it.
    QObject context_;
    std::coroutine_handle<> waiting_;
    bool suspended_ = false;
    bool stoppedEarly_ = false;
    std::optional<std::stop_callback<Wake>> onStop_;
};

} // namespace quillmere
