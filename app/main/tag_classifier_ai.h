#pragma once

// The AI the tag classifier asks: one completion of the chat provider the user chose, with
// the classifier's prompts. Made here so that the tag code and the AI code stay apart.

#include "core/tags/ai_tag_classifier.h"
#include "utils/app_api.h"

namespace skerrow {

// None is answered when no chat provider is set up; a provider failure raises.
SKERROW_APP_API ClassifierAi tagClassifierAi();

}  // namespace skerrow
