#include "platform/window_host.h"

#include "utils/clock.h"
#include "utils/completion.h"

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

StateError noWindow(WindowHost::WindowId id) {
    return StateError(ErrorCode::notFound, QStringLiteral("No window with id %1").arg(id));
}

}  // namespace

WindowHost& WindowHost::instance() {
    static WindowHost host;
    return host;
}

void WindowHost::setWindowFactory(WindowFactory factory) { factory_ = std::move(factory); }

WindowHost::WindowId WindowHost::createWindow(const QString& argument) {
    if (!factory_) throw StateError(QStringLiteral("No window factory installed"));
    const WindowId id = nextId_++;
    std::unique_ptr<Window> window = factory_(id, argument);
    if (!window) throw ArgumentError(QStringLiteral("Window argument refused: ") + argument);
    // The factory may have registered the window's handler already.
    windows_[id].window = std::move(window);
    return id;
}

void WindowHost::registerWindow(WindowId id, CallHandler handler) {
    windows_[id].handler = std::move(handler);
    if (id >= nextId_) nextId_ = id + 1;
}

void WindowHost::unregisterWindow(WindowId id) { windows_.remove(id); }

bool WindowHost::hasWindow(WindowId id) const { return windows_.contains(id); }

QList<WindowHost::WindowId> WindowHost::windowIds() const { return windows_.keys(); }

QList<WindowHost::WindowId> WindowHost::subWindowIds() const {
    QList<WindowId> ids = windows_.keys();
    ids.removeAll(kMainWindow);
    return ids;
}

WindowHost::Window& WindowHost::nativeOf(WindowId id) const {
    auto it = windows_.constFind(id);
    if (it == windows_.constEnd() || !it->window) throw noWindow(id);
    return *it->window;
}

void WindowHost::setFrame(WindowId id, const QRect& frame) { nativeOf(id).setFrame(frame); }

std::optional<QRect> WindowHost::frame(WindowId id) const {
    auto it = windows_.constFind(id);
    if (it == windows_.constEnd() || !it->window) return std::nullopt;
    return it->window->frame();
}

void WindowHost::setTitle(WindowId id, const QString& title) { nativeOf(id).setTitle(title); }

void WindowHost::show(WindowId id) { nativeOf(id).show(); }

void WindowHost::hide(WindowId id) { nativeOf(id).hide(); }

void WindowHost::close(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) throw noWindow(id);
    std::shared_ptr<Window> window = it->window;
    windows_.erase(it);
    if (!window) return;
    window->close();
    // Destroyed after the current step: the window may be closing itself from its own code.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [window]() mutable { window.reset(); }, Qt::QueuedConnection);
}

QCoro::Task<json::Value> WindowHost::invokeMethod(WindowId target, QString method, json::Value args, WindowId caller,
                                                  std::optional<qint64> timeoutMs) {
    if (!windows_.contains(target) || !windows_.value(target).handler) throw noWindow(target);
    Completion<json::Value> done;
    // Queued, as a call into another window is: the caller never runs the handler inside its
    // own step. The handler is looked up when the call runs, so a window closed meanwhile is
    // not called.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, target, method, args, caller, done]() mutable {
            auto it = windows_.constFind(target);
            if (it == windows_.constEnd() || !it->handler) {
                done.fail(std::make_exception_ptr(noWindow(target)));
                return;
            }
            runCall(it->handler, method, std::move(args), caller, done);
        },
        Qt::QueuedConnection);
    Timer timeout;
    if (timeoutMs) {
        timeout.start(*timeoutMs, [done, method, ms = *timeoutMs]() mutable {
            done.fail(std::make_exception_ptr(
                WindowCallTimeout(QStringLiteral("Window call %1 timed out after %2 ms").arg(method).arg(ms))));
        });
    }
    json::Value answer = co_await done;
    co_return answer;
}

void WindowHost::closeAll() {
    for (WindowId id : subWindowIds()) {
        std::shared_ptr<Window> window = windows_.value(id).window;
        windows_.remove(id);
        if (window) window->close();
    }
}

void WindowHost::resetForTesting() {
    closeAll();
    windows_.clear();
    factory_ = {};
}

}  // namespace skerrow
