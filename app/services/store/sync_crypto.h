#pragma once

// The sync engine's cryptography over the store's: AES-256-GCM SecretBox text and PBKDF2 master
// keys, exactly as the vault's own files use them.

#include "core/sync/sync_crypto.h"
#include "services/store/crypto_core.h"

namespace skerrow {

class StoreSyncCrypto final : public SyncCrypto {
public:
    // Wraps a key of the store (the open vault's master key) for the engine.
    static SyncKeyPtr wrap(crypto::SecretKey key);

    QString encryptText(const SyncKey& key, const QString& text) const override;
    std::optional<QString> decryptText(const SyncKey& key, const QString& secretBoxJson) const override;
    QCoro::Task<SyncKeyPtr> keyFromMkJson(QString mkJsonText, QString password) const override;
};

}  // namespace skerrow
