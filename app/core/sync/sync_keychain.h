#pragma once

// Secrets of sync accounts (a WebDAV password, the preset service's password, the Dropbox
// refresh token) in the operating system's credential store, never in the settings file. An
// entry is addressed by an account text: "<trimmed address>|<trimmed user>", "jianguoyun|<user>"
// or "dropbox_refresh_token". Its key is "sync_pwd_" and the SHA-256 of "sync:" + account in
// lower-case hex, so any change of the text (a trailing slash, letter case) is another entry.
//
// Entries saved under the earlier name ("sync-password:" + account) are moved to the key on
// their first read, so saved passwords keep working. Errors of the store reach the caller.

#include "utils/app_api.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class CredentialStore;

class SKERROW_APP_API SyncKeychain {
public:
    static SyncKeychain& instance();  // over the process-wide credential store
    explicit SyncKeychain(CredentialStore& store) : store_(store) {}

    static QString accountKey(const QString& url, const QString& user);
    // The store's key of an account text: 73 characters.
    static QString keyFor(const QString& account);

    QCoro::Task<void> savePassword(QString account, QString password);
    // The stored text (an empty one included), or none.
    QCoro::Task<std::optional<QString>> readPassword(QString account);
    // Removes the account's entry (under both names); nothing stored is no failure.
    QCoro::Task<void> deletePassword(QString account);

private:
    static QString legacyKeyFor(const QString& account);
    CredentialStore& store_;
};

}  // namespace skerrow
