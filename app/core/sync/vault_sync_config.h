#pragma once

// Whether sync runs for one vault and how often, in "<vault>/.sync/sync_config.json". Which
// service and account are used lives in the application settings, not here.
//
// The file is written atomically. A file that does not decode (not JSON, not an object, a field
// of the wrong type) is kept as "sync_config.json.damaged-<time>", with a line in the vault's
// sync activity log, before anything else is written; it then reads as the default record
// (sync off). A file that exists but cannot be read is never written over.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SyncActivityLog;

class SKERROW_APP_API VaultSyncConfig {
public:
    static constexpr int kDefaultIntervalSeconds = 900;
    // The interval a vault gets when sync is first switched on for it (no record yet), whichever
    // screen does it: the wizard's join and the vault centre's switch give the same.
    static constexpr int kFirstIntervalSeconds = 300;
    static const VaultSyncConfig& defaults();

    VaultSyncConfig() = default;  // the default record
    VaultSyncConfig(bool enabled, int intervalSeconds, std::optional<QString> remotePath, QString conflictPolicy,
                    bool syncReminders);

    bool enabled() const { return enabled_; }
    int intervalSeconds() const { return intervalSeconds_; }
    const std::optional<QString>& remotePath() const { return remotePath_; }  // kept, never used
    const QString& conflictPolicy() const { return conflictPolicy_; }         // kept, never used
    bool syncReminders() const { return syncReminders_; }

    // "<vault>/.sync/sync_config.json".
    static QString filePath(const QString& vaultDir);

    // Booleans and strings or absent, "intervalSeconds" any number (truncated toward zero);
    // a value of another type is a TypeError.
    static VaultSyncConfig fromJson(const json::Object& object);
    // "enabled", "intervalSeconds", "remotePath" (only when present), "conflictPolicy",
    // "syncReminders", in that order.
    json::Object toJson() const;
    // The file's text: toJson indented by two spaces, UTF-8.
    QByteArray toFileText() const;

    // The vault's record; the default one when there is no file or it cannot be read or decoded
    // (a damaged one set aside first, its activity line added to log, or to the vault's
    // file-backed log when none is given). Never throws.
    static VaultSyncConfig loadSync(const QString& vaultDir, SyncActivityLog* log = nullptr);
    // Creates ".sync" when missing and replaces the file atomically, setting a damaged one aside
    // first; IoError when the file system fails or the file there cannot be read.
    QCoro::Task<void> save(QString vaultDir, SyncActivityLog* log = nullptr) const;

    struct Changes {
        std::optional<bool> enabled;
        std::optional<int> intervalSeconds;
        std::optional<bool> syncReminders;
    };
    // The given fields replaced; the remote path and conflict policy always copied.
    VaultSyncConfig copyWith(const Changes& changes) const;
    // The changes that switch sync on for the vault: with kFirstIntervalSeconds when the vault
    // has no record yet, its own interval kept otherwise.
    static Changes switchedOn(const QString& vaultDir);

    // "VaultSyncConfig(enabled: <true|false>, interval: <n>s)".
    QString toString() const;

    bool operator==(const VaultSyncConfig&) const = default;

private:
    bool enabled_ = false;
    int intervalSeconds_ = kDefaultIntervalSeconds;
    std::optional<QString> remotePath_;
    QString conflictPolicy_ = QStringLiteral("keep_both");
    bool syncReminders_ = false;
};

}  // namespace skerrow
