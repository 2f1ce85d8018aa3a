#pragma once

// Waits in a coroutine for the next emission of a signal and resumes exactly once, on a later
// turn of the event loop. The signal is heard through a direct connection that is cut at the
// first emission, so a second emission in the same turn (a dialog closed twice, say) is not
// heard; the resumption is posted, so the coroutine never runs inside the emitter's own call.
// A waiter whose coroutine is destroyed first is never resumed. The resumption belongs to the
// sender: a sender destroyed before it emits, or before the posted resumption runs, leaves the
// coroutine suspended (the code after the wait may use what owned the sender).

#include <QCoreApplication>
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
        QMetaObject::Connection ended;
        bool alive = true;
        bool heard = false;
    };

public:
    NextEmission(Sender* sender, void (Owner::*signal)(Args...), bool orEnd = false)
        : sender_(sender), signal_(signal), orEnd_(orEnd) {}
    // Moved only before it suspends (the task's await_transform takes it by value).
    NextEmission(NextEmission&&) noexcept = default;
    NextEmission& operator=(NextEmission&&) = delete;
    ~NextEmission() {
        if (!state_) return;
        state_->alive = false;
        QObject::disconnect(state_->connection);
        QObject::disconnect(state_->ended);
    }

    // A sender already gone gives a default value at once.
    bool await_ready() const noexcept { return sender_.isNull(); }
    void await_suspend(std::coroutine_handle<> h) {
        state_ = std::make_shared<State>();
        state_->waiter = h;
        std::weak_ptr<State> weak = state_;
        // Resumed through an event of the sender's, or of the application's when the wait also
        // ends with the sender.
        QObject* context = orEnd_ ? static_cast<QObject*>(QCoreApplication::instance()) : sender_.data();
        auto resumeLater = [context](const std::shared_ptr<State>& s) {
            QObject::disconnect(s->connection);
            QObject::disconnect(s->ended);
            QMetaObject::invokeMethod(
                context,
                [s] {
                    if (s->alive && s->waiter) std::exchange(s->waiter, {}).resume();
                },
                Qt::QueuedConnection);
        };
        state_->connection = QObject::connect(
            sender_.data(), signal_, sender_.data(),
            [weak, resumeLater](const std::decay_t<Args>&... args) {
                auto s = weak.lock();
                if (!s || s->heard) return;
                s->heard = true;
                s->value.emplace(args...);
                resumeLater(s);
            },
            Qt::DirectConnection);
        if (orEnd_) {
            state_->ended = QObject::connect(sender_.data(), &QObject::destroyed, [weak, resumeLater] {
                auto s = weak.lock();
                if (!s || s->heard) return;
                s->heard = true;
                resumeLater(s);
            });
        }
    }
    auto await_resume() { return Value::take(state_ ? &state_->value : nullptr); }

private:
    QPointer<Sender> sender_;
    void (Owner::*signal_)(Args...);
    bool orEnd_ = false;
    std::shared_ptr<State> state_;
};

// co_await nextEmission(dialog, &QDialog::finished) gives the int; a signal without arguments
// gives nothing; one with several gives a tuple.
template <typename Sender, typename Owner, typename... Args>
    requires std::is_base_of_v<Owner, Sender>
NextEmission<Sender, Owner, Args...> nextEmission(Sender* sender, void (Owner::*signal)(Args...)) {
    return {sender, signal};
}

// The same, but a sender destroyed without emitting also ends the wait (with a default value),
// on a later turn: the code after the wait must check that what it uses is still there.
template <typename Sender, typename Owner, typename... Args>
    requires std::is_base_of_v<Owner, Sender>
NextEmission<Sender, Owner, Args...> nextEmissionOrEnd(Sender* sender, void (Owner::*signal)(Args...)) {
    return {sender, signal, true};
}

}  // namespace skerrow
