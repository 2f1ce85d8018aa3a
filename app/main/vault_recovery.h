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

SKERROW_APP_API QCoro::Task<RecoveryResetResult> resetVaultPasswordWithRecoveryKey(QString vaultPath, QString recoveryKey,
                                                                                   QString newPassword);

}  // namespace skerrow
