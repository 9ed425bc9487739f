#pragma once

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <functional>

namespace quillmere {

// The spoken lookups of a call, one at a time in the order they were handed in: each operation
// starts on a later turn of the main thread's event loop, once the one before it has finished.
// Main thread only. Destroying the chain drops the operations that have not started.
class LiveLookupChain final : public QObject
{
    Q_OBJECT
public:
    using Operation = std::function<QCoro::Task<void>()>;

    explicit LiveLookupChain(QObject* parent = nullptr);
    ~LiveLookupChain() override;

    void enqueue(Operation operation);
    // Operations handed in and not yet finished, the running one included.
    int pending() const { return int(waiting_.size()) + (running_ ? 1 : 0); }

Q_SIGNALS:
    // Every operation handed in has finished.
    void drained();

private:
    QCoro::Task<void> runNext();

    std::deque<Operation> waiting_;
    bool running_ = false;
};

} // namespace quillmere
