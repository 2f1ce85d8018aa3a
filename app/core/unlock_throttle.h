#pragma once

// Counts failed unlock attempts per vault and says how long the password
// prompts must wait before the next attempt. The counts survive restarts in
// "unlock_throttle.json" in the application data folder; only a success
// clears a vault's count. The throttle refuses nothing itself: the prompts ask
// it before they open and report every attempt.

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace skerrow {

struct ThrottleState {
    qint64 failCount = 0;
    qint64 remainingMs = 0;  // how long the caller must still wait; 0 when no wait applies

    bool mustWait() const { return remainingMs > 0; }
};

class UnlockThrottle {
public:
    static UnlockThrottle& instance();

    static constexpr int kShortWaitFails = 5;
    static constexpr int kLongWaitFails = 10;
    static constexpr qint64 kShortWaitMs = 5'000;
    static constexpr qint64 kLongWaitMs = 30'000;

    // The key is the caller's text: a vault folder's path as a rule.
    ThrottleState getState(const QString& key);
    // Counts one failure now, saves, and returns the new state.
    ThrottleState recordFail(const QString& key);
    // Forgets the key's failures and saves.
    void recordSuccess(const QString& key);

    // Forgets the records in memory, so the next call loads the file again (tests).
    void resetForTests();

private:
    UnlockThrottle() = default;

    struct VaultRecord {
        qint64 failCount = 0;
        qint64 lastFailMs = 0;
    };

    static QString hashPath(const QString& path);
    void ensureLoaded();
    static QString file();
    void save() const;
    static ThrottleState buildState(const VaultRecord& record);

    VaultRecord* find(const QString& hash);

    // Kept in order of first insertion, so the file keeps its member order.
    std::vector<std::pair<QString, VaultRecord>> records_;
    bool loaded_ = false;
};

}  // namespace skerrow
