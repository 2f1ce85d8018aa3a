#include "utils/heap_trim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace skerrow {

namespace {

constexpr int kDelayMs = 1000;
constexpr int kOwnMappingBytes = 256 * 1024;
constexpr int kTrimBytes = 1024 * 1024;

void trimNow() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Lives on the application's thread; restarted by every request.
QTimer* trimTimer() {
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kDelayMs);
        QObject::connect(timer, &QTimer::timeout, timer, trimNow);
    }
    return timer;
}

}  // namespace

void releaseFreedMemorySoon() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [] { releaseFreedMemorySoon(); }, Qt::QueuedConnection);
        return;
    }
    trimTimer()->start();
}

void releaseFreedMemoryNow() {
#if defined(__GLIBC__)
    static std::atomic<bool> running{false};
    if (running.exchange(true)) return;  // one trim at a time: the running one takes this request's pages too
    std::thread([] {
        malloc_trim(0);
        running = false;
    }).detach();
#endif
}

void limitFreedMemoryKept() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimBytes);
#endif
}

}  // namespace skerrow
