#pragma once

// What the services layer gives the status readers of core: the migration status's vault and
// the diagnostic package's note count, both over the store of the open vault.

#include <QString>
#include <functional>
#include <memory>

namespace skerrow {

class EncryptedRepo;

// Installs both over the store the vault session hands in (held weakly: once the session let
// it go, core reports that no vault is open, as the store itself would). holdsNotePassword
// tells whether a note's password was entered in this session.
void installStoreStatusHooks(std::weak_ptr<EncryptedRepo> store, std::function<bool(const QString&)> holdsNotePassword);

}  // namespace skerrow
