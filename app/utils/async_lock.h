#pragma once

// An asynchronous exclusive lock for coroutines on the UI thread: not
// re-entrant, waiters served in arrival order.

#include <coroutine>
#include <deque>

namespace skerrow {

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
        Guard(Guard&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                mutex_ = other.mutex_;
                other.mutex_ = nullptr;
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release() {
            if (mutex_) mutex_->unlock();
            mutex_ = nullptr;
        }
        // Lets go of a mutex that went with its owner, without touching it.
        void abandon() { mutex_ = nullptr; }

    private:
        AsyncMutex* mutex_ = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& mutex) : mutex_(mutex) {}
        bool await_ready() noexcept { return mutex_.tryLockRaw(); }
        void await_suspend(std::coroutine_handle<> h) { mutex_.waiters_.push_back(h); }
        Guard await_resume() noexcept { return Guard(&mutex_); }

    private:
        AsyncMutex& mutex_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // co_await mutex.lock() gives a Guard that unlocks when it goes away.
    LockAwaiter lock() { return LockAwaiter(*this); }
    bool isLocked() const { return locked_; }
    int waiting() const { return int(waiters_.size()); }

private:
    friend class Guard;
    bool tryLockRaw() {
        if (locked_) return false;
        locked_ = true;
        return true;
    }
    void unlock();

    bool locked_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

}  // namespace skerrow
