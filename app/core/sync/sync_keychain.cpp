#include "core/sync/sync_keychain.h"

#include "platform/credential_store.h"

namespace skerrow {

SyncKeychain& SyncKeychain::instance() {
    static SyncKeychain k(CredentialStore::instance());
    return k;
}

QString SyncKeychain::accountKey(const QString& url, const QString& user) {
    return url.trimmed() + QLatin1Char('|') + user.trimmed();
}

QString SyncKeychain::entryFor(const QString& accountKey) { return QStringLiteral("sync-password:") + accountKey; }

QCoro::Task<void> SyncKeychain::savePassword(QString accountKey, QString password) {
    co_await store_.write(entryFor(accountKey), std::move(password));
}

QCoro::Task<std::optional<QString>> SyncKeychain::readPassword(QString accountKey) {
    std::optional<QString> p = co_await store_.read(entryFor(accountKey));
    co_return p;
}

QCoro::Task<void> SyncKeychain::deletePassword(QString accountKey) { co_await store_.remove(entryFor(accountKey)); }

}  // namespace skerrow
