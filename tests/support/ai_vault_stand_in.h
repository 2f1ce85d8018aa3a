#pragma once

// A vault door over no vault: every read answers as the door of a closed vault does (nothing,
// or a refusal), except that it lists no note under its own password and every note it is asked
// about as listed. A test overrides what its case reads (the chat's notes, proposals, related
// notes, reminders).

#include "services/session/knowledge_vault_session.h"

namespace skerrow::test {

class AiVaultStandIn : public SessionKnowledgeVault {
public:
    AiVaultStandIn() : SessionKnowledgeVault(nullptr) {}
    bool hasOwnPassword(const QString&) const override { return false; }
    std::optional<qint64> noteUpdatedAt(const QString&) const override { return 0; }
    QString vaultPath() const override { return QStringLiteral("/v"); }
};

}  // namespace skerrow::test
