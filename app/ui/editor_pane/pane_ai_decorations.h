#pragma once

// The decoration part of the actions' services: library stickers copied into the vault before a
// decoration list is written, the built-in catalogue's suggestions and AI stickers.

#include "core/actions/builtin/action_services.h"
#include "utils/app_api.h"

#include <memory>

namespace skerrow {

class VaultSession;

SKERROW_APP_API void fillDecorationServices(ActionServices& services, std::weak_ptr<VaultSession> session);

}  // namespace skerrow
