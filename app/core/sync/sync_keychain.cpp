#include "core/sync/sync_keychain.h"

#include "platform/credential_store.h"
#include "utils/encoding.h"
#include "utils/log.h"

namespace skerrow {

SyncKeychain& SyncKeychain::instance() {
    static SyncKeychain k(CredentialStore::instance());
    return k;
}

QString SyncKeychain::accountKey(const QString& url, const QString& user) {
    return url.trimmed() + QLatin1Char('|') + user.trimmed();
}

QString SyncKeychain::keyFor(const QString& account) {
    return QStringLiteral("sync_pwd_") + sha256HexOfText(QStringLiteral("sync:") + account);
}

QString SyncKeychain::legacyKeyFor(const QString& account) { return QStringLiteral("sync-password:") + account; }

QCoro::Task<void> SyncKeychain::savePassword(QString account, QString password) {
    co_await store_.write(keyFor(account), std::move(password));
    // An entry left under the old name would come back after a delete of the new one.
    co_await store_.remove(legacyKeyFor(account));
}

QCoro::Task<std::optional<QString>> SyncKeychain::readPassword(QString account) {
    std::optional<QString> p = co_await store_.read(keyFor(account));
    if (p) co_return p;
    std::optional<QString> legacy = co_await store_.read(legacyKeyFor(account));
    if (!legacy) co_return std::nullopt;
    // Moved: written under the key first, so a failure on the way loses nothing.
    co_await store_.write(keyFor(account), *legacy);
    try {
        co_await store_.remove(legacyKeyFor(account));
    } catch (const CredentialStoreUnavailable& e) {
        log::swallowed(QStringLiteral("Sync"), QStringLiteral("removing a sync password's old entry"), e);
    }
    co_return legacy;
}

QCoro::Task<void> SyncKeychain::deletePassword(QString account) {
    co_await store_.remove(keyFor(account));
    co_await store_.remove(legacyKeyFor(account));
}

}  // namespace skerrow
