#pragma once

// "Sync Conflicts" over the page's open vault, for every place that offers it (the vault
// centre's "View Conflicts", the sidebar's conflict signal): the running engine's conflict store
// when it serves this vault, so that its status follows a resolution, else one over the vault
// folder. Notes are named by their titles.

#include "main/vault_centre_host.h"
#include "utils/app_api.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class ConflictStore;

// None without an open vault.
SKERROW_APP_API std::shared_ptr<ConflictStore> conflictStoreFor(const VaultCentreHost::Page& page);
// Completes when the dialog closes; nothing without an open vault.
SKERROW_APP_API QCoro::Task<void> openConflictManager(VaultCentreHost::Page& page);

}  // namespace skerrow
