#pragma once

// Runs CPU-heavy work on a background thread. The work receives its inputs by
// copy and returns its result by value; it must touch no shared object.
// An exception thrown by the work is raised again in the awaiting coroutine.

#include "utils/event_turn.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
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

// Runs the work on a thread of the given pool; same contract as runInWorker.
template <typename F, typename R = std::invoke_result_t<std::decay_t<F>>>
QCoro::Task<R> runInPool(QThreadPool* pool, F work) {
    // The outcome comes back through its own slot, not the future's result: awaiting a future
    // hands back a copy of its result (a long note's document held twice).
    auto slot = std::make_shared<detail::WorkerOutcome<R>>();
    QFuture<void> future = QtConcurrent::run(pool, [work = std::move(work), slot]() mutable {
        detail::WorkerOutcome<R>& outcome = *slot;
        // What the work holds is let go of here, before the caller resumes: a copy it
        // shared is the caller's own again (a change does not copy it), and a large one
        // the caller handed over is freed on this thread.
        std::decay_t<F> held = std::move(work);
        try {
            if constexpr (std::is_void_v<R>) {
                held();
            } else {
                outcome.value.emplace(held());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
    });
    co_await future;
    detail::WorkerOutcome<R> outcome = std::move(*slot);
    // Many workers ending together would resume all their callers in one turn of the UI thread.
    co_await YieldIfTurnSpent{};
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}

template <typename F, typename R = std::invoke_result_t<std::decay_t<F>>>
QCoro::Task<R> runInWorker(F work) {
    return runInPool<F, R>(QThreadPool::globalInstance(), std::move(work));
}

// Lets go of an object whose last holder is the caller on a background thread, so that
// freeing a large document does not hold up the UI thread. The object must be safe to destroy
// on any thread (no Qt object, nothing bound to the UI thread).
template <typename T>
void releaseInWorker(std::shared_ptr<T> last) {
    if (!last || last.use_count() != 1) return;  // someone else frees it, or keeps it
    QThreadPool::globalInstance()->start([held = std::move(last)]() mutable { held.reset(); });
}

}  // namespace skerrow
