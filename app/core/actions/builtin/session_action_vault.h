#pragma once

// The open vault as the built-in actions read it, through the session while it is open: writes go
// through the note catalogue and the tag service, searches through the derived and embedding
// indexes. The pane and the agent tool hand it to every turn.

#include "utils/app_api.h"

#include <memory>

namespace skerrow {

class VaultSession;
struct ActionVault;

SKERROW_APP_API std::shared_ptr<const ActionVault> actionVaultFor(std::weak_ptr<VaultSession> session);

}  // namespace skerrow
