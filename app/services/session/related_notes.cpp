#include "services/session/related_notes.h"

#include "services/session/embedding_index.h"
#include "services/session/vault_session.h"

namespace skerrow {

std::shared_ptr<RelatedNotes> relatedNotesOf(const VaultSession& session) { return session.embeddingsShared(); }

}  // namespace skerrow
