#pragma once

// One asynchronous lock per key (a note id, say), made when first asked for
// and dropped when nobody holds or waits for it, so that operations on one
// key keep their call order while others run on.

#include "utils/async_lock.h"

#include <QHash>
#include <QString>

#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow::encstore {

class KeyedLocks {
public:
    class Lock {
    public:
        Lock() = default;
        Lock(Lock&& other) noexcept
            : mutex_(std::move(other.mutex_)),
              guard_(std::move(other.guard_)),
              key_(std::move(other.key_)),
              owner_(std::exchange(other.owner_, nullptr)) {}
        Lock& operator=(Lock&&) = delete;
        ~Lock();

    private:
        friend class KeyedLocks;
        std::shared_ptr<AsyncMutex> mutex_;
        AsyncMutex::Guard guard_;
        QString key_;
        KeyedLocks* owner_ = nullptr;
    };

    KeyedLocks() = default;
    KeyedLocks(const KeyedLocks&) = delete;
    KeyedLocks& operator=(const KeyedLocks&) = delete;

    // Waits for the key's lock; it is held until the Lock goes away.
    QCoro::Task<Lock> lock(QString key);
    // Keys held or waited for now (diagnostics and tests).
    int size() const { return int(slots_.size()); }

private:
    QHash<QString, std::pair<std::shared_ptr<AsyncMutex>, int>> slots_;  // key -> (lock, holders and waiters)
};

}  // namespace skerrow::encstore
