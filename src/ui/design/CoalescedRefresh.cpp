#include "ui/design/CoalescedRefresh.h"

namespace quillmere {

CoalescedRefresh::CoalescedRefresh(QObject* owner, std::function<void()> refresh)
    : owner_(owner), refresh_(std::move(refresh)), alive_(std::make_shared<int>(0))
{}

void CoalescedRefresh::schedule()
{
    if (pending_)
        return;
    pending_ = true;
    // Posted with the owner as context: Qt drops it when the owner is destroyed.
    QMetaObject::invokeMethod(
        owner_,
        [this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired())
                runPendingNow();
        },
        Qt::QueuedConnection);
}

void CoalescedRefresh::runPendingNow()
{
    if (!pending_)
        return;
    // Cleared first: a refresh that makes its sources publish again gets another turn.
    pending_ = false;
    refresh_();
}

} // namespace quillmere
