#pragma once

// A folder check (create or open location) run off the UI thread for the dialogs that name a
// vault folder: a network path that hangs cannot freeze the window. The check starts a short
// while after the last change of the path, on the clock facility, and a check that has not
// answered within two seconds reads as "Checking…" no more but as not checked in time.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

class SKERROW_APP_API VaultFolderCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 150;
    static constexpr int kTimeoutMs = 2000;
    // The refusal for a path, or nothing; runs on a worker, so it must touch no shared object.
    using Check = std::function<std::optional<QString>(QString)>;
    enum class State { idle, checking, done, timedOut };

    explicit VaultFolderCheck(Check check, QObject* parent = nullptr);

    // The (trimmed) path to check from now on; empty leaves the check idle.
    void setPath(const QString& path);
    // Starts the pending check at once (a submit that will wait for it).
    void checkNow();
    QString path() const { return path_; }
    State state() const { return state_; }
    // Valid while state() is done.
    const std::optional<QString>& refusal() const { return refusal_; }

    static QString checkingText();
    static QString timedOutText();

signals:
    void changed();

private:
    void start();
    void setState(State state);

    Check check_;
    QString path_;
    State state_ = State::idle;
    std::optional<QString> refusal_;
    quint64 generation_ = 0;
    bool started_ = false;
    Timer debounce_;
    Timer limit_;
};

}  // namespace skerrow
