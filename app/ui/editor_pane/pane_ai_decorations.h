#pragma once

// The decoration part of the actions' vault port: a note's stored decoration list edited
// through the note catalogue, library stickers copied into the vault before the write.

#include "core/actions/builtin/action_vault.h"
#include "utils/app_api.h"

#include <memory>

namespace skerrow {

class AiVault;
class VaultSession;

SKERROW_APP_API void fillDecorationPort(ActionVault& vault, std::weak_ptr<VaultSession> session,
                                        std::shared_ptr<AiVault> port);

}  // namespace skerrow
