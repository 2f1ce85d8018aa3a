#pragma once

// Small rules the built-in families share: the guard on a note under its own password, the AI as
// the vault port hands it in, and the answer budget of a text the AI rewrites.

#include "core/actions/builtin/action_vault.h"
#include "core/actions/workspace_context.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>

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

// An integer parameter kept within low..high, the fallback when absent. The executor lets a whole
// number written as a real (10.0, 1e30) through, so it counts here too; any other kind throws.
inline std::int64_t wholeNumberWithin(const json::Object& params, std::string_view key, std::int64_t fallback,
                                      std::int64_t low, std::int64_t high) {
    const json::Value* v = params.if_contains(key);
    if (v && v->is_double() && std::isfinite(v->as_double()))
        return std::int64_t(std::clamp(std::trunc(v->as_double()), double(low), double(high)));
    return std::clamp(json::optInt(params, key).value_or(fallback), low, high);
}

}  // namespace skerrow
