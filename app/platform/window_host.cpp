#include "platform/window_host.h"

#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <QCoreApplication>

namespace skerrow {

namespace {

QCoro::Task<void> runCall(WindowHost::CallHandler handler, QString method, json::Value args, WindowHost::WindowId caller,
                          Completion<json::Value> done) {
    try {
        json::Value answer = co_await handler(method, std::move(args), caller);
        done.complete(std::move(answer));
    } catch (...) {
        done.fail(std::current_exception());
    }
}

}  // namespace

WindowHost& WindowHost::instance() {
    static WindowHost host;
    return host;
}

void WindowHost::registerWindow(WindowId id, CallHandler handler) { handlers_.insert(id, std::move(handler)); }

void WindowHost::unregisterWindow(WindowId id) { handlers_.remove(id); }

QList<WindowHost::WindowId> WindowHost::windowIds() const { return handlers_.keys(); }

QList<WindowHost::WindowId> WindowHost::subWindowIds() const {
    QList<WindowId> ids = handlers_.keys();
    ids.removeAll(kMainWindow);
    return ids;
}

QCoro::Task<json::Value> WindowHost::invokeMethod(WindowId target, QString method, json::Value args, WindowId caller,
                                                  std::optional<qint64> timeoutMs) {
    auto it = handlers_.constFind(target);
    if (it == handlers_.constEnd()) throw StateError(QStringLiteral("No window with id %1").arg(target));
    Completion<json::Value> done;
    CallHandler handler = *it;
    // Queued, as a call into another window is: the caller never runs the handler inside its own step.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handler, method, args, caller, done] { runCall(handler, method, args, caller, done); }, Qt::QueuedConnection);
    Timer timeout;
    if (timeoutMs) {
        timeout.start(*timeoutMs, [done, method, ms = *timeoutMs]() mutable {
            done.fail(std::make_exception_ptr(
                StateError(QStringLiteral("Window call %1 timed out after %2 ms").arg(method).arg(ms))));
        });
    }
    json::Value answer = co_await done;
    co_return answer;
}

}  // namespace skerrow
