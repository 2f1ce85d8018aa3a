#pragma once

// Runs a coroutine to completion in a nested event loop and hands back its
// result or raises its exception. For tools, benchmarks and tests only: the
// application itself always co_awaits.

#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace detail {
template <typename T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error, bool& done,
                            QEventLoop& loop) {
    try {
        out.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

template <typename T>
T waitForTask(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto driver = detail::driveVoid(std::move(task), error, done, loop);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        auto driver = detail::driveTask<T>(std::move(task), out, error, done, loop);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
        return std::move(*out);
    }
}

}  // namespace skerrow
