#pragma once

// One exclusive operating-system lock per vault on "<vault>/.sync/lock", held for the length of
// a sync round and while the sync state is reset, so that no two of them (in this process or
// another one) touch a vault's sync state at once.

#include "utils/app_api.h"

#include <QString>
#include <map>

namespace skerrow {

class SKERROW_APP_API SyncSessionGuard {
public:
    static SyncSessionGuard& instance();
    ~SyncSessionGuard();

    // Returns at once when this process holds the vault's lock; otherwise creates the lock file
    // (and ".sync") and takes the lock without waiting. Raises when another holder has it or the
    // file cannot be made.
    void acquire(const QString& vaultDir);
    // Unlocks and closes the vault's lock when held; nothing otherwise. Never raises.
    void release(const QString& vaultDir);
    bool holds(const QString& vaultDir) const;

    // The folder's absolute path, cleaned, with "\" turned into "/"; lower-cased on Windows only.
    static QString lockKey(const QString& vaultDir);

private:
    SyncSessionGuard() = default;
    std::map<QString, int> held_;  // lock key → open descriptor
};

}  // namespace skerrow
