#pragma once

// Runs background work that nobody waits on (a backup reads and compresses every file of the
// vault) on a thread of its own pool, at a lower CPU and I/O priority than the program's other
// threads, so that it does not slow the list, the editor or the workers they wait on. The
// pool's thread is lowered once and never raised again (an unprivileged thread cannot), which
// is why it is not a thread of the shared pool. Same contract as runInWorker.

#include "utils/worker.h"

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace skerrow {

namespace detail {

inline QThreadPool& lowPriorityPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // left for the process's end: a backup may still run then
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

inline void lowerThisThread() {
#if defined(Q_OS_LINUX)
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, 10);
    // The best-effort class's lowest level: below the other threads' reads, never starved.
    constexpr int kClassBestEffort = 2;
    constexpr int kClassShift = 13;
    constexpr int kWhoThread = 1;
    (void)::syscall(SYS_ioprio_set, kWhoThread, int(tid), (kClassBestEffort << kClassShift) | 7);
#endif
}

}  // namespace detail

template <typename F, typename R = std::invoke_result_t<std::decay_t<F>>>
QCoro::Task<R> runAtLowPriority(F work) {
    return runInPool(&detail::lowPriorityPool(), [work = std::move(work)]() mutable -> R {
        detail::lowerThisThread();
        return work();
    });
}

}  // namespace skerrow
