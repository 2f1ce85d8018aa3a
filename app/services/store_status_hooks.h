#pragma once

// What the services layer gives the status readers of core: the migration status's vault and
// the diagnostic package's note count, both over the store of the open vault (currentStore at
// each call).

namespace skerrow {

// Installs both; every store calls it when it is made, so they are there whenever a vault can
// be open. Without a store core reports that no vault is open, as the store itself would.
void installStoreStatusHooks();

}  // namespace skerrow
