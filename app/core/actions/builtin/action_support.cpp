#include "core/actions/builtin/action_support.h"

#include "utils/errors.h"

namespace skerrow {

QCoro::Task<QString> askAi(const WorkspaceContext& context, ActionAiRequest request) {
    if (!context.vault || !context.vault->aiComplete)
        throw AppError(ErrorCode::unavailable, QStringLiteral("AI provider is not configured"));
    QCoro::Task<QString> asking = context.vault->aiComplete(std::move(request));
    QString answer = co_await std::move(asking);
    co_return answer;
}

QString failureText(const std::exception_ptr& error) { return errorText(error); }

}  // namespace skerrow
