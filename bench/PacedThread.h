#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace quillmere::bench {

// Calls `step` with 0, 1, 2, ... once every `period` on a thread of its own, as a device's
// thread delivers, until stopped. The pace holds however long a step takes.
class PacedThread
{
public:
    PacedThread(std::chrono::milliseconds period, std::function<void(int)> step)
        : thread_([this, period, step = std::move(step)] {
              auto next = std::chrono::steady_clock::now();
              for (int i = 0; running_; ++i) {
                  step(i);
                  next += period;
                  std::this_thread::sleep_until(next);
              }
          })
    {}
    ~PacedThread() { stop(); }
    PacedThread(const PacedThread&) = delete;
    PacedThread& operator=(const PacedThread&) = delete;

    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

} // namespace quillmere::bench
