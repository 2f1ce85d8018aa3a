#pragma once

// The settings dialog's door to the process's AI service: the settings re-applied with the
// configuration start-up builds from them, and the embedding test and model listing.

#include "utils/app_api.h"

#include <memory>

namespace skerrow {

class AiSettingsLink;

SKERROW_APP_API std::shared_ptr<AiSettingsLink> makeAiServiceSettingsLink();

}  // namespace skerrow
