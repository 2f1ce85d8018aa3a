#pragma once

// The one status signal of the main window (saving, saved, an error...). A
// signal of lower precedence does not overwrite a more important one, and most
// signals return to idle by themselves. Listeners are told after the emitting
// call has returned.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow {

enum class SignalType { idle, saving, saved, info, warning, error, auth, refactoring };

QString signalTypeText(SignalType type);  // "SignalType.<name>"

struct SignalState {
    SignalType type = SignalType::idle;
    std::optional<QString> message;
    std::function<void()> onAction;
};

class SignalService {
public:
    using Listener = std::function<void(const SignalState&)>;

    static SignalService& instance();

    // ("emit" is a Qt keyword macro, hence the name.)
    void emitSignal(SignalType type, std::optional<QString> message = std::nullopt,
                    std::function<void()> onAction = {});
    const SignalState& current() const { return *current_; }

    int addListener(Listener listener);
    void removeListener(int id);

    // Back to idle, listeners kept (tests).
    void resetForTesting();

private:
    SignalService();

    std::shared_ptr<const SignalState> current_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
