#include "services/process/signal_service.h"

#include "utils/clock.h"
#include "utils/log.h"

#include <QCoreApplication>

namespace skerrow {

namespace {

int priority(SignalType type) {
    switch (type) {
    case SignalType::error: return 0;
    case SignalType::auth: return 1;
    case SignalType::warning: return 2;
    case SignalType::refactoring: return 10;
    case SignalType::saving: return 13;
    case SignalType::saved: return 20;
    case SignalType::info: return 21;
    case SignalType::idle: return 99;
    }
    return 99;
}

// How long a signal of the type stays before it returns to idle by itself; 0: until replaced.
qint64 resetAfterMs(SignalType type) {
    switch (type) {
    case SignalType::error:
    case SignalType::warning:
    case SignalType::auth: return 3500;
    case SignalType::saving: return 800;
    case SignalType::saved:
    case SignalType::info: return 2000;
    case SignalType::refactoring:
    case SignalType::idle: return 0;
    }
    return 0;
}

}  // namespace

QString signalTypeText(SignalType type) {
    static const char* const names[] = {"idle", "saving", "saved", "info", "warning", "error", "auth", "refactoring"};
    return QStringLiteral("SignalType.") + QLatin1String(names[int(type)]);
}

SignalService::SignalService() : current_(std::make_shared<SignalState>()) {}

SignalService& SignalService::instance() {
    static SignalService service;
    return service;
}

void SignalService::emitSignal(SignalType type, std::optional<QString> message, std::function<void()> onAction) {
    const SignalType now = current_->type;
    const bool blocked = type != SignalType::idle && now != SignalType::idle && priority(type) > priority(now) &&
                         (!(type == SignalType::saved || type == SignalType::info) || priority(now) <= 2);
    if (blocked) {
        log::info(QStringLiteral("Signal"), QStringLiteral("🚫 [Signal Ignored] %1 blocked by %2")
                                               .arg(signalTypeText(type), signalTypeText(now)));
        return;
    }
    auto state = std::make_shared<const SignalState>(SignalState{type, std::move(message), std::move(onAction)});
    current_ = state;
    log::info(QStringLiteral("Signal"), QStringLiteral("🚦 [Signal State] Changed to %1: %2")
                                           .arg(signalTypeText(type), state->message.value_or(QStringLiteral("null"))));
    if (auto* app = QCoreApplication::instance()) {
        std::weak_ptr<bool> alive = alive_;
        QMetaObject::invokeMethod(
            app,
            [this, alive, state] {
                if (alive.expired()) return;
                const auto listeners = listeners_;
                for (const auto& [id, listener] : listeners) listener(*state);
            },
            Qt::QueuedConnection);
    }
    if (const qint64 after = resetAfterMs(type); after > 0) {
        std::weak_ptr<const SignalState> weak = state;
        Clock::current().schedule(after, [this, weak] {
            // Only when this very signal is still showing.
            if (auto s = weak.lock(); s && s == current_) emitSignal(SignalType::idle);
        });
    }
}

int SignalService::addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void SignalService::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void SignalService::resetForTesting() { current_ = std::make_shared<SignalState>(); }

}  // namespace skerrow
