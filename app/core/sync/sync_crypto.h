#pragma once

// What the sync engine needs of the vault's cryptography, so that core/sync never reaches the
// store: SecretBox text under a key, and the key from "mk.json" and a password. The store's
// implementation lives in services/store/sync_crypto.

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// An opaque key; the implementation holds the bytes (and wipes them).
class SyncKey {
public:
    virtual ~SyncKey() = default;
};
using SyncKeyPtr = std::shared_ptr<const SyncKey>;

class SyncCrypto {
public:
    virtual ~SyncCrypto() = default;
    // SecretBox JSON of the text's UTF-8 bytes; fails only for an unusable key.
    virtual QString encryptText(const SyncKey& key, const QString& text) const = 0;
    // The text, or none when the key does not open it (wrong key, damaged or malformed text).
    virtual std::optional<QString> decryptText(const SyncKey& key, const QString& secretBoxJson) const = 0;
    // The master key from the text of "mk.json" and a password, derived off the UI thread;
    // malformed key-derivation parameters fail.
    virtual QCoro::Task<SyncKeyPtr> keyFromMkJson(QString mkJsonText, QString password) const = 0;
};

}  // namespace skerrow
