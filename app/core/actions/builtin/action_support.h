#pragma once

// Small rules the built-in families share: the guard on a note under its own password, the
// answer budget of a text the AI rewrites, and the AI's error text as a failure shows it.

#include "core/actions/builtin/action_vault.h"
#include "core/actions/workspace_context.h"

#include <QString>
#include <algorithm>
#include <exception>

namespace skerrow {

inline const QString kNoteLockedMessage = QStringLiteral("Note is locked. Please unlock first.");

// Nothing of a note under its own password reaches the AI, entered or not (as in the pane).
inline bool hasOwnPassword(const WorkspaceContext& context, const QString& noteId) {
    return !noteId.isEmpty() && context.vault && context.vault->hasOwnPassword && context.vault->hasOwnPassword(noteId);
}
inline bool currentNoteGuarded(const WorkspaceContext& context) {
    return context.currentNoteId && hasOwnPassword(context, *context.currentNoteId);
}

// Twice the text's length, kept within 256 to 4096 tokens.
inline int answerTokensFor(qsizetype chars) { return int(std::clamp<qsizetype>(chars * 2, 256, 4096)); }

// The error's text with keys and tokens masked.
QString aiErrorText(const std::exception_ptr& error);

}  // namespace skerrow
