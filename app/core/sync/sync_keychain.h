#pragma once

// Passwords of sync accounts in the operating system's credential store, under an account key
// ("<trimmed address>|<trimmed user>").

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
    QCoro::Task<void> savePassword(QString accountKey, QString password);
    QCoro::Task<std::optional<QString>> readPassword(QString accountKey);
    // Removes the account's entry; nothing stored is no failure.
    QCoro::Task<void> deletePassword(QString accountKey);

private:
    static QString entryFor(const QString& accountKey);
    CredentialStore& store_;
};

}  // namespace skerrow
