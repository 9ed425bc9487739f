#pragma once

#include <QCoroTask>

#include <utility>

namespace quillmere::test {

// Runs a coroutine to completion on the event loop and returns its result (or rethrows).
template<typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<void>&& task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace quillmere::test
