#include "core/actions/builtin/action_support.h"

#include "utils/errors.h"

namespace skerrow {

AiVault& vaultOf(const WorkspaceContext& context) {
    if (!context.vault) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    return *context.vault;
}

std::vector<knowledge::KnowledgeTag> liveTagsOf(const WorkspaceContext& context) {
    if (!context.vault) return {};
    try {
        return context.vault->liveTags();
    } catch (const StateError&) {
        return {};  // the vault closed
    }
}

QCoro::Task<QString> askAi(const WorkspaceContext& context, ActionAiRequest request) {
    if (!context.services || !context.services->aiComplete)
        throw AppError(ErrorCode::unavailable, QStringLiteral("AI provider is not configured"));
    QCoro::Task<QString> asking = context.services->aiComplete(std::move(request));
    QString answer = co_await std::move(asking);
    co_return answer;
}

QString failureText(const std::exception_ptr& error) { return errorText(error); }

}  // namespace skerrow
