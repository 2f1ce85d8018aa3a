#pragma once
// The built-in actions through the real registry and executor, on a real vault in English, with
// the AI stand-in as the chat provider (reset `ai` for a run without one).

#include "core/actions/action_executor.h"
#include "core/actions/builtin/builtin_actions.h"

#include "ai_service_scope.h"
#include "ai_standin.h"
#include "test_support.h"
#include "test_vault.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace skerrow::test {

inline const QString kChat = QStringLiteral("/chat/completions");

// The chat answers the stand-in gives next: the text in pieces, or a whole reply.
inline QJsonObject says(const QString& text) { return AiStandIn::on(AiStandIn::pieces({text}), kChat); }
inline QJsonObject answers(int status, const QByteArray& body) {
    return AiStandIn::on(AiStandIn::answer(status, body), kChat);
}

inline std::shared_ptr<ActionExecutor> builtinActionExecutor() {
    auto registry = std::make_shared<ActionRegistry>();
    registry->registerAll(builtinActions());
    return std::make_shared<ActionExecutor>(std::make_shared<AuditLogger>(), registry);
}

class BuiltinActionsTest : public ::testing::Test {
protected:
    QList<AiStandIn::Request> chats() { return standIn.requestsTo(kChat); }

    ScopedLocalization english{QStringLiteral("en")};
    QTemporaryDir dir;
    TestVaultSession session{dir.path(), kTestVaultPassword};
    AiStandIn standIn;
    std::optional<AiServiceScope> ai{std::in_place, standIn};
    std::shared_ptr<ActionExecutor> executor = builtinActionExecutor();
};

}  // namespace skerrow::test
