#pragma once

// An asynchronous exclusive lock for coroutines on the UI thread: not
// re-entrant, waiters served in arrival order.
//
// A mutex often goes with the object it guards while a coroutine holds it or
// waits for it. A guard then lets go without touching it; a waiter of lock()
// is never resumed (its code would run on in the object that went), while a
// waiter of lockUnlessGone() is resumed with no guard, so that it can end.

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace skerrow {

class AsyncMutex {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool endsIfGone = false;  // resumed when the mutex goes (lockUnlessGone), else never
    };
    struct State {
        bool locked = false;
        bool gone = false;  // the mutex went; a waiter resumed from now on is told so
        std::deque<Waiter> waiters;
    };

public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept : state_(std::move(other.state_)) { other.state_.reset(); }
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                state_ = std::move(other.state_);
                other.state_.reset();
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release() {
            if (const std::shared_ptr<State> state = state_.lock()) unlock(*state);
            state_.reset();
        }

    private:
        friend class AsyncMutex;
        explicit Guard(const std::shared_ptr<State>& state) : state_(state) {}
        std::weak_ptr<State> state_;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& mutex) : state_(mutex.state_) {}
        bool await_ready() noexcept { return tryLock(*state_); }
        void await_suspend(std::coroutine_handle<> h) { state_->waiters.push_back({h, false}); }
        Guard await_resume() noexcept { return Guard(state_); }

    private:
        std::shared_ptr<State> state_;
    };

    class LockUnlessGoneAwaiter {
    public:
        explicit LockUnlessGoneAwaiter(AsyncMutex& mutex) : state_(mutex.state_) {}
        bool await_ready() noexcept { return tryLock(*state_); }
        void await_suspend(std::coroutine_handle<> h) { state_->waiters.push_back({h, true}); }
        // Also when the lock was handed to it and the mutex went before it resumed.
        std::optional<Guard> await_resume() noexcept {
            if (state_->gone) return std::nullopt;
            return Guard(state_);
        }

    private:
        std::shared_ptr<State> state_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;
    ~AsyncMutex();

    // co_await mutex.lock() gives a Guard that unlocks when it goes away.
    LockAwaiter lock() { return LockAwaiter(*this); }
    // The same, or no guard when the mutex went while this waited.
    LockUnlessGoneAwaiter lockUnlessGone() { return LockUnlessGoneAwaiter(*this); }
    bool isLocked() const { return state_->locked; }
    int waiting() const { return int(state_->waiters.size()); }

private:
    static bool tryLock(State& state) {
        if (state.locked) return false;
        state.locked = true;
        return true;
    }
    static void unlock(State& state);

    // Shared with the awaiters and held weakly by the guards, so that neither touches a mutex
    // that went.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace skerrow
