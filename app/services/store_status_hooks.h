#pragma once

// What the services layer gives the status readers of core: the migration status's vault and
// the diagnostic package's note count, both over the store of the open vault (currentStore at
// each call).

namespace skerrow {

// Installs both (they hold no state: each call asks for the open store). The vault session
// installs them when it opens; tools and tests that open a store by hand call it themselves.
// Without a store core reports that no vault is open, as the store itself would.
void installStoreStatusHooks();

}  // namespace skerrow
