#include "platform/StoppableSignal.h"

namespace quillmere {

bool StoppableSignal::suspend(std::coroutine_handle<> waiting)
{
    waiting_ = waiting;
    // A stop requested before this point runs the callback here, at once: then no wait.
    onStop_.emplace(stop_, Wake{this});
    if (stoppedEarly_)
        return false;
    suspended_ = true;
    return true;
}

void StoppableSignal::wake() noexcept
{
    if (!suspended_) {
        stoppedEarly_ = true;
        return;
    }
    // Whichever comes first resumes; the coroutine may free this object as it goes on.
    if (const auto waiting = std::exchange(waiting_, nullptr))
        waiting.resume();
}

} // namespace quillmere
