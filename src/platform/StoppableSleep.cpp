#include "platform/StoppableSleep.h"

namespace quillmere {

StoppableSleep::StoppableSleep(std::chrono::milliseconds duration, std::stop_token stop)
    : duration_(duration), stop_(std::move(stop))
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { wake(); });
}

bool StoppableSleep::suspend(std::coroutine_handle<> waiting)
{
    waiting_ = waiting;
    // A stop requested before this point runs the callback here, at once: then no wait.
    onStop_.emplace(stop_, Wake{this});
    if (stoppedEarly_)
        return false;
    suspended_ = true;
    timer_.start(duration_);
    return true;
}

void StoppableSleep::wake() noexcept
{
    if (!suspended_) {
        stoppedEarly_ = true;
        return;
    }
    timer_.stop();
    // Whichever comes first resumes; the coroutine may free this object as it goes on.
    if (const auto waiting = std::exchange(waiting_, nullptr))
        waiting.resume();
}

} // namespace quillmere
