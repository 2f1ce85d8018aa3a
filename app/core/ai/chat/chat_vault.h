#pragma once

// What the chat reads of the open vault, all through the AI side's one door: the notes as the
// all-notes questions list them, the reminders as the reminder assistants read them, and search
// by meaning with its note reader for retrieval. A locked note gives its title at most.

#include "core/vault/ai_vault.h"
#include "core/ai/rag/rag_service.h"
#include "models/note_model.h"
#include "utils/app_api.h"

#include <QList>
#include <memory>

namespace skerrow {

// The vault's notes in list order, each with the start of its indexed text within the notes
// library's budget; a locked note is flagged (masked, with its own password) and has no text.
// Empty without a vault.
SKERROW_APP_API QList<std::shared_ptr<NoteEntry>> chatNotesOf(const AiVault* vault);
// The vault's reminders as Markdown tables: the notes' unfired ones, then the reminder store's
// (when loaded), none of a locked note. Empty when there is no row at all.
SKERROW_APP_API QString chatReminderContext(const AiVault& vault, qint64 nowMs);
// Search by meaning through the door; never available without a vault.
SKERROW_APP_API std::shared_ptr<RagSearch> chatRagSearch(std::shared_ptr<AiVault> vault);
// The notes retrieval may quote: a listed note not locked, read through the door.
SKERROW_APP_API RagNotes chatRagNotes(std::shared_ptr<AiVault> vault);

}  // namespace skerrow
