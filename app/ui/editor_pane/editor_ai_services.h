#pragma once

// The editor's AI over the application's AI services, with retrieval over the pane's vault.

#include "core/ai/rag/rag_service.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/rich_doc_editor/editor_ai.h"

#include <memory>

namespace skerrow {

class VaultSession;

// Writing requests that ask for context draw on the notes of vault's session while it is the
// open one; without one they go on without retrieval.
SKERROW_APP_API std::shared_ptr<rich::EditorAi> serviceEditorAi(PaneVault vault = {});

// The session's search by meaning (its embedding index), unavailable once the session closed.
SKERROW_APP_API std::shared_ptr<RagSearch> sessionRagSearch(std::weak_ptr<VaultSession> session);
// The session's notes as retrieval reads them: their index records (a trashed note, or one with
// its own password, is none) and their primary document's text, the password asked again at
// the read.
SKERROW_APP_API RagNotes sessionRagNotes(std::weak_ptr<VaultSession> session);

}  // namespace skerrow
