#pragma once

// Small rules the built-in families share: the guard on a note under its own password, the AI as
// the vault port hands it in, and the answer budget of a text the AI rewrites.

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

inline bool aiConfigured(const WorkspaceContext& context) {
    return context.vault && context.vault->aiConfigured && context.vault->aiComplete && context.vault->aiConfigured();
}
// The AI's answer; throws "AI provider is not configured" without one, else the AI's error.
QCoro::Task<QString> askAi(const WorkspaceContext& context, ActionAiRequest request);

// Twice the text's length, kept within 256 to 4096 tokens.
inline int answerTokensFor(qsizetype chars) { return int(std::clamp<qsizetype>(chars * 2, 256, 4096)); }

QString failureText(const std::exception_ptr& error);

}  // namespace skerrow
