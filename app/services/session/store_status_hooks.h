#pragma once

// What the services layer gives the status readers of core: the migration status's vault and
// the diagnostic package's note count, both over the store of the open vault.

#include <QString>
#include <functional>
#include <memory>

namespace skerrow {

class EncryptedRepo;
class MigrationService;

// The vault session's store while it is open; StateError (locked) once it closed.
using OpenStore = std::function<std::shared_ptr<EncryptedRepo>()>;

// Installs both over the store the vault session hands in (asked at each call: once the session
// closed, core reports that no vault is open, as the store itself would): the session's migration
// status reads it, and the diagnostic package asks that status while the session lives.
// holdsNotePassword tells whether a note's password was entered in this session.
void installStoreStatusHooks(const std::shared_ptr<MigrationService>& migration, OpenStore store,
                             std::function<bool(const QString&)> holdsNotePassword);

}  // namespace skerrow
