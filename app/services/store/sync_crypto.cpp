#include "services/store/sync_crypto.h"

#include "utils/errors.h"

namespace skerrow {

namespace {

class StoreKey final : public SyncKey {
public:
    explicit StoreKey(crypto::SecretKey k) : key(std::move(k)) {}
    crypto::SecretKey key;
};

const crypto::SecretKey& keyOf(const SyncKey& key) {
    const auto* k = dynamic_cast<const StoreKey*>(&key);
    if (!k) throw ArgumentError(QStringLiteral("a sync key that the store did not make"));
    return k->key;
}

}  // namespace

SyncKeyPtr StoreSyncCrypto::wrap(crypto::SecretKey key) { return std::make_shared<const StoreKey>(std::move(key)); }

QString StoreSyncCrypto::encryptText(const SyncKey& key, const QString& text) const {
    return crypto::encryptTextWithDek(keyOf(key), text);
}

std::optional<QString> StoreSyncCrypto::decryptText(const SyncKey& key, const QString& secretBoxJson) const {
    const auto bytes = crypto::tryDecryptBytes(keyOf(key), secretBoxJson);
    if (!bytes) return std::nullopt;
    QString text = QString::fromUtf8(*bytes);
    if (text.toUtf8() != *bytes) return std::nullopt;  // not UTF-8: not a text we wrote
    return text;
}

QCoro::Task<SyncKeyPtr> StoreSyncCrypto::keyFromMkJson(QString mkJsonText, QString password) const {
    const crypto::MkKdfParams params = crypto::MkKdfParams::fromJson(json::parseObject(mkJsonText));
    crypto::SecretKey key = co_await crypto::deriveMk(password, params);
    co_return wrap(std::move(key));
}

}  // namespace skerrow
