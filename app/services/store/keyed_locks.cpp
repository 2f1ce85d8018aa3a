#include "services/store/keyed_locks.h"

namespace skerrow::encstore {

KeyedLocks::Lock::~Lock() {
    guard_.release();
    if (!owner_) return;
    auto it = owner_->slots_.find(key_);
    if (it != owner_->slots_.end() && --it->second == 0) owner_->slots_.erase(it);
}

QCoro::Task<KeyedLocks::Lock> KeyedLocks::lock(QString key) {
    auto& slot = slots_[key];
    if (!slot.first) slot.first = std::make_shared<AsyncMutex>();
    ++slot.second;
    Lock lock;
    lock.mutex_ = slot.first;
    lock.key_ = key;
    lock.owner_ = this;
    lock.guard_ = co_await lock.mutex_->lock();
    co_return lock;
}

}  // namespace skerrow::encstore
