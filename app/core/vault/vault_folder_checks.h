#pragma once

// The file-system tests every dialog that names a vault folder relies on: whether a folder
// is a vault root, the label a vault is shown by, and whether a vault may be created at, or
// opened from, a location. All synchronous and shallow: the dialogs run them on every change
// of the path text.

#include "utils/app_api.h"

#include <QString>
#include <optional>

namespace skerrow {

// The vault's own markers directly inside: "mk.json" naming a salt and an iteration count, or
// the index file "index.json.enc". A folder named "notes" is no marker: users keep plain ones.
SKERROW_APP_API bool isVaultRoot(const QString& folder);
// Exactly 64 lower-case hexadecimal digits once trimmed: a stored vault id, not a label.
SKERROW_APP_API bool looksLikeVaultId(const QString& text);
// The trimmed ".sync/vault.label" unless empty or a vault id, else the folder's own name.
SKERROW_APP_API QString readVaultLabel(const QString& vaultPath);
// Why no vault may be created at this (trimmed, non-empty) location, or nothing.
SKERROW_APP_API std::optional<QString> validateCreateVaultPath(const QString& location);
// Why this path may not be opened as a vault, or nothing.
SKERROW_APP_API std::optional<QString> validateOpenVaultPath(const QString& path);

}  // namespace skerrow
