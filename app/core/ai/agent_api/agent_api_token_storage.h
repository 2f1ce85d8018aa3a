#pragma once

// The Agent API's bearer token: made from the secure random source and kept in the
// credential store under "agent-api-token". It never goes to a log line, the settings file
// or an error text.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skerrow {

class AppSettings;
class CredentialStore;

// What the server starts with.
struct AgentApiConfig {
    int port = 9721;
    QString token;
    bool allowRemote = false;

    // 64 lower-case hexadecimal characters from 32 random bytes.
    static QString generateToken();
};

class AgentApiTokenStorage {
public:
    static QString entry();  // "agent-api-token"

    // The stored token; nothing when none (an empty one counts as none) or the store fails.
    static QCoro::Task<std::optional<QString>> read(CredentialStore& store);
    // Replaces the stored token; a failure of the store is raised.
    static QCoro::Task<void> write(CredentialStore& store, QString token);
    // The token to serve with, left in settings.aiAgentApiToken: the stored one, else the
    // settings' legacy one (copied into the store), else a new one (stored). Never raises.
    static QCoro::Task<QString> migrateOrGenerate(CredentialStore& store, AppSettings& settings);
};

}  // namespace skerrow
