#pragma once

// A one-shot result that coroutines on the UI thread can wait for: completed
// once with a value or an error, awaited by any number of coroutines. Copies
// share the same state. Waiters are resumed inside complete()/fail(), so call
// them only where the caller's own state is consistent.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace skerrow {

namespace detail {
template <typename T>
struct CompletionValue {
    std::optional<T> value;
};
template <>
struct CompletionValue<void> {};
}  // namespace detail

template <typename T>
class Completion {
    struct State : detail::CompletionValue<T> {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion() : state_(std::make_shared<State>()) {}

    bool isDone() const { return state_->done; }

    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    void complete(U value) {
        if (state_->done) return;
        state_->value.emplace(std::move(value));
        finish();
    }
    template <typename U = T, typename = std::enable_if_t<std::is_void_v<U>>>
    void complete() {
        if (state_->done) return;
        finish();
    }
    void fail(std::exception_ptr error) {
        if (state_->done) return;
        state_->error = std::move(error);
        finish();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const {
            if (state->error) std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>) return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    void finish() {
        state_->done = true;
        auto keep = state_;
        auto waiters = std::exchange(keep->waiters, {});
        for (auto h : waiters) h.resume();
    }

    std::shared_ptr<State> state_;
};

}  // namespace skerrow
