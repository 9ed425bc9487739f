#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace quillmere {

// One refresh per turn of the event loop, however often a screen's sources publish within one
// operation: the screen keeps one as a member and schedules it from every signal it follows,
// and the refresh then reads whatever the sources hold by then. The queued run goes with the
// owner: a screen destroyed before the loop turns is never called.
class CoalescedRefresh
{
public:
    CoalescedRefresh(QObject* owner, std::function<void()> refresh);
    CoalescedRefresh(const CoalescedRefresh&) = delete;
    CoalescedRefresh& operator=(const CoalescedRefresh&) = delete;

    // Queues a run, unless one is already waiting.
    void schedule();
    // Runs a waiting refresh at once; the queued run then finds nothing left to do.
    void runPendingNow();
    bool isPending() const { return pending_; }

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
    // Held by this object alone: a run still queued when this goes (before its owner) finds it
    // expired and does nothing.
    std::shared_ptr<int> alive_;
};

} // namespace quillmere
