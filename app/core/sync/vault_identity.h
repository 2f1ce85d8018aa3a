#pragma once

// A vault's identity as sync and the vault switcher see it: its display name (".sync/vault.label"
// with the time of its last change in ".sync/vault.label.meta") and the cloud vault it belongs to
// (".sync/active_vault_id").

#include "core/vault/vault_folder_checks.h"  // readVaultLabel
#include "utils/app_api.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

// Control characters and \ / : * ? " < > | removed, trimmed, cut to 100 characters; "Untitled"
// when nothing is left.
SKERROW_APP_API QString sanitizeVaultDisplayName(const QString& name);

SKERROW_APP_API QString vaultLabelPath(const QString& vaultPath);
SKERROW_APP_API QString vaultLabelMetaPath(const QString& vaultPath);
// The label as given (sanitised), replacing the file; IoError when it cannot be written.
SKERROW_APP_API void writeVaultLabel(const QString& vaultPath, const QString& name);
// {"displayNameUpdatedAt": <UTC ISO-8601 with fractional seconds>}; IoError when it cannot be written.
SKERROW_APP_API void writeVaultLabelMeta(const QString& vaultPath, const QDateTime& at);
// The time in the meta file, or none.
SKERROW_APP_API std::optional<QDateTime> readVaultLabelMeta(const QString& vaultPath);

// The path made absolute and clean, "\" turned into "/", lower-cased on Windows only (on Linux
// two folders that differ in case are two vaults): two paths name the same vault when these are
// equal.
SKERROW_APP_API QString canonVaultPath(const QString& path);

// The recent vaults whose folder exists, without the open one (the same text: a path that differs
// in letter case is another folder here), in the recent list's order.
SKERROW_APP_API QStringList otherExistingVaults(const QStringList& recents, const std::optional<QString>& openVault);

// The vault's fingerprint for the credential store and sync: ".sync/active_vault_id", else
// ".keyguard/vault_id", else the SHA-256 of "mk.json" in lower-case hex, else "".
SKERROW_APP_API QString vaultFingerprint(const QString& vaultPath);

}  // namespace skerrow
