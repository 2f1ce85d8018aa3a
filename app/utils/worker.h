#pragma once

// Runs CPU-heavy work on a background thread. The work receives its inputs by
// copy and returns its result by value; it must touch no shared object.
// An exception thrown by the work is raised again in the awaiting coroutine.

#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace skerrow {

namespace detail {
template <typename T>
struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};
template <>
struct WorkerOutcome<void> {
    std::exception_ptr error;
};
}  // namespace detail

template <typename F, typename R = std::invoke_result_t<std::decay_t<F>>>
QCoro::Task<R> runInWorker(F work) {
    auto future = QtConcurrent::run([work = std::move(work)]() mutable {
        detail::WorkerOutcome<R> outcome;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
            } else {
                outcome.value.emplace(work());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    detail::WorkerOutcome<R> outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}

}  // namespace skerrow
