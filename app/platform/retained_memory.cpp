#include "platform/retained_memory.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include "utils/clock.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace skerrow {

namespace {

constexpr int kQuietMs = 1500;                 // a burst's later steps come within this
constexpr int kOwnMappingBytes = 256 * 1024;   // blocks of this size or more are mapped alone
constexpr int kTrimBytes = 1024 * 1024;        // a free top past this goes back at once

std::atomic<int> releases = 0;
Clock* quietOn = nullptr;  // the clock the pending release waits on
Clock::TimerId quiet = 0;

void releaseNow() {
    QThreadPool::globalInstance()->start([] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        ++releases;
    });
}

void requestOnGuiThread() {
    Clock& clock = Clock::current();
    if (quiet && quietOn == &clock) clock.cancel(quiet);
    quietOn = &clock;
    quiet = clock.schedule(kQuietMs, [] {
        quiet = 0;
        releaseNow();
    });
}

}  // namespace

void limitRetainedMemory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimBytes);
#endif
}

void releaseRetainedMemorySoon() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread())
        requestOnGuiThread();
    else
        QMetaObject::invokeMethod(app, &requestOnGuiThread, Qt::QueuedConnection);
}

int retainedMemoryReleases() { return releases.load(); }

}  // namespace skerrow
