#pragma once

// Turns the application settings and the stored sync secrets into the store a vault syncs
// with, and afterwards records the synced vault where other devices find it: the cloud
// registry of a WebDAV server, or the sync-root file of a local or shared folder. Owned by the
// sync controller; everything runs on the UI thread.
//
// Every builder failure is a missing store with one "[SyncCtrl] buildClient(...)" log line; only
// a failure of the credential store itself is raised. Addresses are logged without their user
// part, query and fragment, so a "user:password@" address never puts a password in the log.
//
// A builder destroyed while one of its coroutines waits (its controller went during a keyring
// read or a request) is never touched again: that coroutine ends with nothing built, installs
// no store and writes nothing to the server.

#include "config/app_settings.h"
#include "core/sync/dropbox_client.h"
#include "core/sync/sync_client.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SyncKeychain;
class WebDavClient;

// Why the last build gave no store, for the user: what is missing or unusable in the set-up.
enum class SyncSetupGap {
    none,
    noAddress,
    noUser,
    noPassword,
    noFolder,
    folderMissing,
    folderTooLong,
    folderNotWritable,
    noAppKey,
    noToken,
    unknownProvider
};
// The gap as the user reads it, in the interface language; empty for none.
SKERROW_APP_API QString syncSetupGapText(SyncSetupGap gap);

struct SyncStoreBuilderInputs {
    std::function<AppSettings()> getSettings;
    SyncKeychain* keychain = nullptr;      // none: the process-wide one
    std::function<QString()> deviceId;     // none: this profile's preferences
    std::optional<QString> dropboxAppKey;  // none: the build's
    DropboxEndpoints dropboxEndpoints;
    // A WebDAV store replaced the one built before: the engine that used it must go.
    std::function<void()> onWebDavReplaced;
};

// The registry's name of a vault and the time it was last renamed.
struct CloudDisplayName {
    QString name;
    std::optional<QDateTime> updatedAt;
};

class SKERROW_APP_API SyncStoreBuilder {
public:
    static inline const QString kPresetDavUrl = QStringLiteral("https://dav.jianguoyun.com/dav/");
    static inline const QString kVaultRoot = QStringLiteral("FernVaults/");
    static inline const QString kDropboxTokenAccount = QStringLiteral("dropbox_refresh_token");
    static inline const QString kSentinelFile = QStringLiteral(".skerrow_sync_root.json");
    static inline const QString kWriteTestFile = QStringLiteral(".skerrow_write_test");
    static constexpr int kMaxFolderPathChars = 220;

    explicit SyncStoreBuilder(SyncStoreBuilderInputs inputs);
    ~SyncStoreBuilder();
    SyncStoreBuilder(const SyncStoreBuilder&) = delete;
    SyncStoreBuilder& operator=(const SyncStoreBuilder&) = delete;

    // Full-width URL punctuation replaced, "\" made "/", trimmed, a "/" at the end.
    static QString normalizeBaseUrl(const QString& url);
    // The address as the log shows it: no user part, query or fragment, at most 30 characters
    // and "..."; "(empty)" for none.
    static QString urlForLog(const QString& url);

    // The store for the settings' provider, or none (unknown provider, missing secret,
    // unusable folder, no app key). Raises only when the credential store fails.
    QCoro::Task<std::shared_ptr<SyncClient>> buildSyncClientFromSettings();
    // Why the last buildSyncClientFromSettings gave none (none when it gave a store).
    SyncSetupGap lastGap() const { return gap_; }
    // The collection the vaults of a WebDAV address live in: the address normalised, then
    // "FernVaults/" (the one layout of the program and the tools).
    static QString vaultCollectionUrl(const QString& url);
    // A new client on the registry's collection for "webdav" and "jianguoyun", else none.
    QCoro::Task<std::shared_ptr<WebDavClient>> buildRegistryClient();

    // Creates or updates the vault's registry entry and registers this device; nothing for a
    // provider without a registry. Failures reach the caller, the client closed first.
    QCoro::Task<void> registerVaultInCloud(QString displayName, std::optional<QDateTime> displayNameUpdatedAt,
                                           QString vaultId, bool isEncrypted = true);
    // The registry's name of the vault; none when unlisted, without a registry, or on failure.
    QCoro::Task<std::optional<CloudDisplayName>> pullCloudDisplayName(QString vaultId);

    // The sync-root file written when missing (an existing one is left untouched).
    void ensureSentinelFile(const QString& folder);
    // The vault's member of the sync-root file set; other keys kept. IoError or TypeError on
    // failure.
    void updateSentinelRegistry(const QString& folder, const QString& vaultId, const QString& displayName,
                                bool isEncrypted);

    QString deviceId();

    // The WebDAV client of the store in use, and the store in use.
    const std::shared_ptr<WebDavClient>& webDavClient() const { return webDav_; }
    const std::shared_ptr<SyncClient>& syncClient() const { return store_; }
    // Closes the WebDAV client and forgets it and the store.
    void closeStore();

private:
    QCoro::Task<std::optional<QString>> secret(QString account);
    QCoro::Task<std::shared_ptr<SyncClient>> buildWebDav(AppSettings s);
    QCoro::Task<std::shared_ptr<SyncClient>> buildPreset(AppSettings s);
    QCoro::Task<std::shared_ptr<SyncClient>> buildDropbox();
    std::shared_ptr<SyncClient> buildLocalFolder(const AppSettings& s);
    QCoro::Task<std::shared_ptr<SyncClient>> buildWebDavAdapter(QString url, QString user, QString password,
                                                                bool skipCertVerification, QString pinnedSha256);

    SyncStoreBuilderInputs in_;
    std::shared_ptr<WebDavClient> webDav_;
    std::shared_ptr<SyncClient> store_;
    std::optional<QString> deviceId_;
    SyncSetupGap gap_ = SyncSetupGap::none;
    // Read by every coroutine after each wait; false from the start of the destructor on.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
