#pragma once

// The editor's AI over the application's AI services.

#include "utils/app_api.h"
#include "widgets/rich_doc_editor/editor_ai.h"

#include <memory>

namespace skerrow {

SKERROW_APP_API std::shared_ptr<rich::EditorAi> serviceEditorAi();

}  // namespace skerrow
