#include "utils/async_lock.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace skerrow {

void AsyncMutex::unlock() {
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    // Ownership passes straight to the next waiter; it resumes from the event
    // loop so that the releasing coroutine finishes its own step first.
    auto next = waiters_.front();
    waiters_.pop_front();
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [next] { next.resume(); }, Qt::QueuedConnection);
    } else {
        next.resume();
    }
}

}  // namespace skerrow
