#pragma once

// Waits in a coroutine for the next emission of a signal and resumes exactly once, on a later
// turn of the event loop. The signal is heard through a direct connection that is cut at the
// first emission, so a second emission in the same turn (a dialog closed twice, say) is not
// heard; the resumption is posted, so the coroutine never runs inside the emitter's own call.
// A waiter whose coroutine is destroyed first is never resumed. The resumption belongs to the
// sender: a sender destroyed before it emits, or before the posted resumption runs, leaves the
// coroutine suspended (the code after the wait may use what owned the sender).

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace skerrow {

namespace detail {
template <typename... Args>
struct EmissionValue {
    using type = std::tuple<std::decay_t<Args>...>;
    static type take(std::optional<type>* v) { return v && *v ? std::move(**v) : type{}; }
};
template <typename A>
struct EmissionValue<A> {
    using type = std::decay_t<A>;
    static type take(std::optional<type>* v) { return v && *v ? std::move(**v) : type{}; }
};
template <>
struct EmissionValue<> {
    using type = std::tuple<>;
    static void take(std::optional<type>*) {}
};
}  // namespace detail

template <typename Sender, typename Owner, typename... Args>
class NextEmission {
    using Value = detail::EmissionValue<Args...>;
    struct State {
        std::optional<typename Value::type> value;
        std::coroutine_handle<> waiter;
        QMetaObject::Connection connection;
        bool alive = true;
    };

public:
    NextEmission(Sender* sender, void (Owner::*signal)(Args...)) : sender_(sender), signal_(signal) {}
    // Moved only before it suspends (the task's await_transform takes it by value).
    NextEmission(NextEmission&&) noexcept = default;
    NextEmission& operator=(NextEmission&&) = delete;
    ~NextEmission() {
        if (!state_) return;
        state_->alive = false;
        QObject::disconnect(state_->connection);
    }

    // A sender already gone gives a default value at once.
    bool await_ready() const noexcept { return sender_.isNull(); }
    void await_suspend(std::coroutine_handle<> h) {
        state_ = std::make_shared<State>();
        state_->waiter = h;
        std::weak_ptr<State> weak = state_;
        QObject* context = sender_.data();
        state_->connection = QObject::connect(
            sender_.data(), signal_, context,
            [weak, context](const std::decay_t<Args>&... args) {
                auto s = weak.lock();
                if (!s || s->value) return;
                QObject::disconnect(s->connection);
                s->value.emplace(args...);
                QMetaObject::invokeMethod(
                    context,
                    [s] {
                        if (s->alive && s->waiter) std::exchange(s->waiter, {}).resume();
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    auto await_resume() { return Value::take(state_ ? &state_->value : nullptr); }

private:
    QPointer<Sender> sender_;
    void (Owner::*signal_)(Args...);
    std::shared_ptr<State> state_;
};

// co_await nextEmission(dialog, &QDialog::finished) gives the int; a signal without arguments
// gives nothing; one with several gives a tuple.
template <typename Sender, typename Owner, typename... Args>
    requires std::is_base_of_v<Owner, Sender>
NextEmission<Sender, Owner, Args...> nextEmission(Sender* sender, void (Owner::*signal)(Args...)) {
    return {sender, signal};
}

}  // namespace skerrow
