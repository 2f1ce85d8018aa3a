#pragma once

// Small rules the built-in families share: the guard on a note under its own password, the AI as
// the vault port hands it in, and the answer budget of a text the AI rewrites.

#include "core/actions/builtin/action_services.h"
#include "core/actions/workspace_context.h"
#include "core/vault/ai_vault.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>
#include <type_traits>
#include <vector>

namespace skerrow {

inline const QString kNoteLockedMessage = QStringLiteral("Note is locked. Please unlock first.");

// Nothing of a note under its own password reaches the AI, entered or not (as in the pane).
inline bool hasOwnPassword(const WorkspaceContext& context, const QString& noteId) {
    return !noteId.isEmpty() && context.vault && context.vault->hasOwnPassword(noteId);
}
inline bool currentNoteGuarded(const WorkspaceContext& context) {
    return context.currentNoteId && hasOwnPassword(context, *context.currentNoteId);
}

inline bool aiConfigured(const WorkspaceContext& context) {
    const ActionServices* s = context.services.get();
    return s && s->aiConfigured && s->aiComplete && s->aiConfigured();
}
// The open vault the actions write through; StateError (locked) without one.
AiVault& vaultOf(const WorkspaceContext& context);
// The vault's live tags in its order; none while no vault is open.
std::vector<knowledge::KnowledgeTag> liveTagsOf(const WorkspaceContext& context);
// The write, then the window told (also when the write failed part-way: a rescan shows what is).
template <typename T>
QCoro::Task<T> writing(const WorkspaceContext& context, QCoro::Task<T> write) {
    const std::shared_ptr<const ActionServices> services = context.services;
    std::exception_ptr failed;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(write);
        } catch (...) {
            failed = std::current_exception();
        }
        if (services && services->notesWritten) services->notesWritten();
        if (failed) std::rethrow_exception(failed);
    } else {
        std::optional<T> out;
        try {
            out = co_await std::move(write);
        } catch (...) {
            failed = std::current_exception();
        }
        if (services && services->notesWritten) services->notesWritten();
        if (failed) std::rethrow_exception(failed);
        co_return std::move(*out);
    }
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
