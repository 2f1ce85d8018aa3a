#include "utils/async_lock.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace skerrow {

namespace {

// From the event loop, so that the step that let the lock go (or deleted it) finishes first.
void resumeLater(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace

AsyncMutex::~AsyncMutex() {
    state_->gone = true;
    // Without an event loop nothing is resumed: the process is ending.
    if (!QCoreApplication::instance()) return;
    for (const Waiter& waiter : state_->waiters)
        if (waiter.endsIfGone) resumeLater(waiter.handle);
    state_->waiters.clear();
}

void AsyncMutex::unlock(State& state) {
    if (state.waiters.empty()) {
        state.locked = false;
        return;
    }
    // Ownership passes straight to the next waiter.
    const Waiter next = state.waiters.front();
    state.waiters.pop_front();
    if (QCoreApplication::instance())
        resumeLater(next.handle);
    else
        next.handle.resume();
}

}  // namespace skerrow
