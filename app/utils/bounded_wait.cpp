#include "utils/bounded_wait.h"

#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <memory>

namespace skerrow {

namespace {

QCoro::Task<void> finishInto(QCoro::Task<void> task, Completion<bool> done, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("Wait"), what, e);
    }
    done.complete(true);
}

}  // namespace

QCoro::Task<bool> waitAtMost(QCoro::Task<void> task, qint64 ms, QString what) {
    Completion<bool> done;
    finishInto(std::move(task), done, what);  // runs on by itself past the limit
    if (done.isDone()) co_return true;
    auto timer = std::make_shared<Timer>();
    timer->start(ms, [done]() mutable { done.complete(false); });
    const bool inTime = co_await done;
    timer->stop();
    if (!inTime) log::error(QStringLiteral("Wait"), what + QStringLiteral(" did not end within %1 ms").arg(ms));
    co_return inTime;
}

}  // namespace skerrow
