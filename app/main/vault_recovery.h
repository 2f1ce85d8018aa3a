#pragma once

// Resetting a forgotten vault password with the vault's recovery key. The key gives the
// master key, under which the vault's keys are wrapped again for the new password (the old
// password and the spent recovery key open nothing afterwards), and a new recovery key is set
// up at once, so the vault is never left without one. The vault need not be open; the store
// used for it is never the window's.

#include "utils/app_api.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct RecoveryResetResult {
    std::optional<QString> error;  // the text to show; none when the password was reset or the user stopped
    QString newRecoveryKey;        // shown to the user once
    bool wrongKey = false;         // a well-formed key that opened nothing (counted in the throttle)
    bool cancelled = false;        // the key was right, but no new password was given: nothing changed
};

struct NewVaultPassword {
    QString password;
    std::optional<QString> hint;
};
// Asked only once the key has opened the vault; none stops the reset.
using AskNewVaultPassword = std::function<QCoro::Task<std::optional<NewVaultPassword>>()>;

// The unlock throttle's key for recovery-key tries on that vault, apart from its password tries:
// the SHA-256 hex of the UTF-8 of "recovery:" and the path.
SKERROW_APP_API QString recoveryThrottleKey(const QString& vaultPath);

// The key first: one that fails its checksum is refused without costing a try; a well-formed
// key that opens nothing counts in the throttle under recoveryThrottleKey, and a try during the
// wait that brings is refused before the vault is read. A key that opens the vault clears that
// count, and only then is the new password asked for; the vault is re-keyed to it, its hint
// replaced by the new one (or dropped) and a new recovery key set up.
SKERROW_APP_API QCoro::Task<RecoveryResetResult> resetVaultPasswordWithRecoveryKey(QString vaultPath,
                                                                                   QString recoveryKey,
                                                                                   AskNewVaultPassword askNewPassword);

}  // namespace skerrow
