#include "app/LiveLookupChain.h"

#include <QPointer>

namespace quillmere {

LiveLookupChain::LiveLookupChain(QObject* parent) : QObject(parent) {}

LiveLookupChain::~LiveLookupChain() = default;

void LiveLookupChain::enqueue(Operation operation)
{
    waiting_.push_back(std::move(operation));
    if (running_)
        return;
    running_ = true;
    // Later, not inline: the caller finishes its own step (publishing the new cards) first.
    QMetaObject::invokeMethod(
        this, [this] { runNext(); }, Qt::QueuedConnection);
}

QCoro::Task<void> LiveLookupChain::runNext()
{
    QPointer<LiveLookupChain> self(this);
    while (!waiting_.empty()) {
        Operation operation = std::move(waiting_.front());
        waiting_.pop_front();
        try {
            co_await operation();
        } catch (...) {
            // An operation that fails ends; the next one still runs.
        }
        if (!self)
            co_return;
    }
    running_ = false;
    Q_EMIT drained();
}

} // namespace quillmere
