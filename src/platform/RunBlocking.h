#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillmere {

// Runs blocking work on the thread pool and awaits it; an exception thrown by the work is
// rethrown to the awaiting coroutine as itself (QtConcurrent would wrap it).
//
// g++ 12 destroys some objects of a coroutine twice (temporaries inside a co_await expression,
// parameter copies when an exception leaves the body), which corrupts shared Qt data. So the
// work is moved out of the parameter at once and every object is a named local here, and
// callers return this task (or name it before awaiting it) instead of awaiting a temporary.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> runBlocking(Work work)
{
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        auto job = [work = std::move(work)]() mutable -> std::exception_ptr {
            try {
                work();
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        };
        QFuture<std::exception_ptr> future = QtConcurrent::run(std::move(job));
        std::exception_ptr error = co_await future;
        if (error)
            std::rethrow_exception(error);
    } else {
        struct Outcome
        {
            std::optional<Result> value;
            std::exception_ptr error;
        };
        auto job = [work = std::move(work)]() mutable {
            Outcome result;
            try {
                result.value.emplace(work());
            } catch (...) {
                result.error = std::current_exception();
            }
            return result;
        };
        QFuture<Outcome> future = QtConcurrent::run(std::move(job));
        Outcome outcome = co_await future;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return std::move(*outcome.value);
    }
}

} // namespace quillmere
