#pragma once

// Resetting a forgotten vault password with the vault's recovery key. The key gives the
// master key, under which the vault's keys are wrapped again for the new password (the old
// password and the spent recovery key open nothing afterwards), and a new recovery key is set
// up at once, so the vault is never left without one. The vault need not be open; the store
// used for it is never the window's.

#include "utils/app_api.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct RecoveryResetResult {
    std::optional<QString> error;  // the text to show; none when the password was reset
    QString newRecoveryKey;        // shown to the user once
};

// The unlock throttle's key for recovery-key tries on that vault, apart from its password tries:
// the SHA-256 hex of the UTF-8 of "recovery:" and the path.
SKERROW_APP_API QString recoveryThrottleKey(const QString& vaultPath);

// A key that fails its checksum is refused without costing a try; a well-formed key that opens
// nothing counts in the throttle under recoveryThrottleKey, and a try during the wait that
// brings is refused before the vault is read.
SKERROW_APP_API QCoro::Task<RecoveryResetResult> resetVaultPasswordWithRecoveryKey(QString vaultPath,
                                                                                   QString recoveryKey,
                                                                                   QString newPassword);

}  // namespace skerrow
