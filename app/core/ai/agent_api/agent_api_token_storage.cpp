#include "core/ai/agent_api/agent_api_token_storage.h"

#include "config/app_settings.h"
#include "config/settings_service.h"
#include "platform/credential_store.h"
#include "platform/libcrypto.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <array>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("AgentApiTokenStorage");
}

QString AgentApiConfig::generateToken() {
    std::array<unsigned char, 32> bytes{};
    const LibCrypto& crypto = libcrypto();
    if (crypto.RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        throw StateError(QStringLiteral("The secure random source failed"));
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex());
    crypto.OPENSSL_cleanse(bytes.data(), bytes.size());
    return token;
}

QString AgentApiTokenStorage::entry() { return SettingsService::agentApiTokenEntry(); }

QCoro::Task<std::optional<QString>> AgentApiTokenStorage::read(CredentialStore& store) {
    try {
        std::optional<QString> token = co_await store.read(entry());
        if (!token || token->isEmpty()) co_return std::nullopt;
        co_return token;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("read failed: ") + errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<void> AgentApiTokenStorage::write(CredentialStore& store, QString token) {
    co_await store.write(entry(), token);
}

QCoro::Task<QString> AgentApiTokenStorage::migrateOrGenerate(CredentialStore& store, AppSettings& settings) {
    const std::optional<QString> stored = co_await read(store);
    if (stored) {
        settings.aiAgentApiToken = *stored;
        co_return *stored;
    }
    if (!settings.aiAgentApiToken.isEmpty()) {
        const QString legacy = settings.aiAgentApiToken;
        try {
            co_await write(store, legacy);
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("migrate write failed: ") + errorText(e));
        }
        co_return legacy;
    }
    const QString fresh = AgentApiConfig::generateToken();
    try {
        co_await write(store, fresh);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("generate write failed: ") + errorText(e));
    }
    settings.aiAgentApiToken = fresh;
    co_return fresh;
}

}  // namespace skerrow
