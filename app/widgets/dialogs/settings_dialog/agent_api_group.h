#pragma once

// The "Agent API" group that ends the settings' AI section: the server switch (asking for
// consent once), port, token, restart, the permission switches, the per-vault switch, pause and
// the recent activity. It reaches the running server only through the link its host hands in.

#include "core/ai/agent_api/agent_api_audit.h"
#include "utils/app_api.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SettingsCard;
class SettingsDialog;
class SettingsPage;

class AgentApiSettingsLink {
public:
    virtual ~AgentApiSettingsLink() = default;
    // Stops the server and starts it with the settings as they are now; fails with the reason.
    virtual QCoro::Task<void> restart() = 0;
    // Stores a new token in the credential store; fails with the store's reason.
    virtual QCoro::Task<void> storeToken(QString token) = 0;
    // The SHA-256 fingerprint of the certificate served to the LAN, empty while none is loaded.
    virtual QString tlsFingerprint() const { return {}; }
    // Loads the LAN certificate from the credential store, making and storing one when there is
    // none, so that tlsFingerprint() has it before any restart; fails with the store's reason.
    virtual QCoro::Task<void> loadTlsIdentity() { co_return; }
    // The server's recent calls, oldest first.
    virtual QList<AuditLogEntry> activity() const = 0;
};

namespace ai_settings {

void buildAgentApiGroup(SettingsPage& page, SettingsCard* card);

// The error's text, cut to 77 characters and "..." when longer than 80.
SKERROW_APP_API QString truncateError(const QString& text);
// A vault path for its line: longer than 60 characters, "..." and its last 57.
SKERROW_APP_API QString shortVaultPath(const QString& path);
// The rows that end the "Connection" card: the skill prompts and the AI client menu.
void buildAiClientRows(SettingsPage& page, SettingsCard* card);
// Whether the interface speaks Chinese (the Chinese skill texts and messages).
SKERROW_APP_API bool isZh();
// A compiled-in skill prompt ("assets/skills/..."); IoError when there is none of that name.
SKERROW_APP_API QString skillText(const QString& assetPath);
// Copies the prompt and tells the user at the bottom of the window (or why it failed).
SKERROW_APP_API QCoro::Task<void> copySkillToClipboard(QPointer<SettingsDialog> d, QString assetPath, QString message);
// Writes the MCP entry into one client's file after the server, consent and token checks, and
// tells the outcome in a dialog named after the client.
SKERROW_APP_API QCoro::Task<void> connectToAiClient(QPointer<SettingsDialog> d, QString clientName,
                                                    QString configPath);
// The activity rows shown: newest first, at most 50.
SKERROW_APP_API QList<AuditLogEntry> recentActivity(const QList<AuditLogEntry>& entries);

}  // namespace ai_settings

}  // namespace skerrow
