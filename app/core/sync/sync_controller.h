#pragma once

// The window's one sync controller, as the home page and the vault centre see it. The home page
// hands it the callbacks below; every callback looks the page's state up when it is called, so
// one controller serves every vault the window opens. The engine behind it (transport, rounds,
// conflicts) implements the virtual operations: VaultSyncController below, unless a test
// installs a factory of its own.
//
// Two rules every round keeps, whatever the engine:
// - checkRemoteMkJson first: a remote "mk.json" that differs from the local one goes to
//   onMkJsonChanged, and the round stops unless that answered true;
// - pushPendingMkJson before any index upload: a "mk.json" that a password change could not
//   upload is pushed first, and while it still fails no index leaves this device (peers would get
//   entries wrapped under a key they cannot derive).

#include "config/app_settings.h"
#include "core/sync/action_applier.h"
#include "core/sync/conflict_store.h"
#include "core/sync/sync_activity_log.h"
#include "core/sync/sync_client.h"
#include "core/sync/sync_client_builders.h"
#include "core/sync/sync_crypto.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// The fourteen callbacks, in this order.
struct SyncControllerConfig {
    std::function<AppSettings()> getSettings;
    std::function<std::optional<QString>()> getRootDir;  // none: no vault, nothing to sync
    std::function<QCoro::Task<std::optional<QString>>(QString prompt)> askMasterPassword;
    std::function<std::optional<QString>(QString vaultPath)> takeSessionPasswordFor;
    std::function<QCoro::Task<QString>(QString folder)> fingerprintOf;
    std::function<bool()> isMounted;
    std::function<QCoro::Task<void>()> onAfterSync;
    std::function<std::optional<QByteArray>()> getMasterKey;  // the open store's key bytes, or none
    // Relative path, local, remote and base file: the merged file's bytes (none: conflict copy)
    // and how many blocks changed on both sides were taken from the newer version.
    std::function<QCoro::Task<BlockMergeAnswer>(QString relativePath, QString localFile, QString remoteFile,
                                                std::optional<QString> baseFile)>
        handleBlockLevelMerge;
    std::function<void(QString message)> onLog;
    std::function<void(QString message)> onError;
    std::function<void(int uploadsTotal, int downloadsTotal, int uploadsDone, int downloadsDone)> onProgress;
    std::function<json::Array()> exportIndexItems;
    std::function<QCoro::Task<void>(json::Array items)> mergeIndexBack;

    // Beyond the fourteen, since this layer reaches no service: the flush of pending note
    // writes before a round, the reminders reloaded after the first round, the vault's
    // cryptography and open key for the remote index, a remembered vault password (folder,
    // fingerprint), and the tag-file merge of a round (store, vault id, relative path, file).
    std::function<QCoro::Task<void>()> preSyncFlush;
    std::function<QCoro::Task<void>()> refreshReminders;
    std::shared_ptr<const SyncCrypto> crypto;
    std::function<SyncKeyPtr()> currentKey;
    std::function<QCoro::Task<std::optional<QString>>(QString folder, QString fingerprint)> rememberedPassword;
    std::function<QCoro::Task<bool>(std::shared_ptr<SyncClient> store, QString vaultId, QString relativePath,
                                    QString localFile)>
        tagFileMerge;
    // The vault files a round replaced (the open editors take them in).
    std::function<QCoro::Task<void>(QStringList relativePaths)> filesReplaced;
    // The open vault's checks of downloaded notes and its note write lock.
    std::shared_ptr<SyncNoteDoor> noteDoor;
};

class SKERROW_APP_API SyncController {
public:
    explicit SyncController(SyncControllerConfig config);
    virtual ~SyncController();
    SyncController(const SyncController&) = delete;
    SyncController& operator=(const SyncController&) = delete;

    // The engine that makes controllers; by default the real one (VaultSyncController).
    using Factory = std::function<std::unique_ptr<SyncController>(SyncControllerConfig)>;
    static void setFactory(Factory factory);
    static std::unique_ptr<SyncController> create(SyncControllerConfig config);

    const SyncControllerConfig& config() const { return config_; }

    // Set by the owner right after construction.
    std::function<QCoro::Task<void>(QString displayName, std::optional<QDateTime> changedAt)> onCloudDisplayName;
    std::function<QCoro::Task<QString>()> localMkHash;
    // The remote "mk.json" text; true when the vault was unlocked with the new key.
    std::function<QCoro::Task<bool>(QString remoteMkJson)> onMkJsonChanged;

    // (Re)starts syncing the vault getRootDir names, or stops it when sync is not configured.
    virtual QCoro::Task<void> configureSyncForCurrentVault() = 0;
    // Uploads the vault's "mk.json" to its remote folder; the transport's error when it fails.
    virtual QCoro::Task<void> pushMkJson(QString vaultPath) = 0;
    virtual QCoro::Task<void> refreshConflictPaths() { co_return; }
    virtual QCoro::Task<std::optional<ConflictRecord>> findConflictForNote(QString filePath);
    virtual std::optional<QDateTime> lastSyncTime() const { return std::nullopt; }
    // "syncing", "idle", "conflict", "error", or none, from the vault's published sync state.
    virtual std::optional<QString> statusString(const QString& vaultPath) const;
    // Raises the process-wide sync generation, so every engine of every window starts nothing
    // new and its running round ends at its next stop check; then the engine behind the
    // controller drops its own (stopEngines), no deferred configuration is left and the open
    // vault's status is disconnected until the next configuration.
    QCoro::Task<void> stopAllSyncsImmediate();
    virtual QCoro::Task<void> waitForActiveSyncToFinish() { co_return; }
    // The vault is about to lock: its engine stops (no round, heartbeat or push timer starts
    // again) and a round in flight has ended, or the limit passed, when this completes. The
    // next configuration starts the engine anew.
    virtual QCoro::Task<void> stopForLock() { co_return; }
    // A local edit was saved: the running engine pushes 8 s after the last one.
    virtual void localChangeMade() {}
    virtual QCoro::Task<void> dispose() { co_return; }

    // The next configuration starts after the next frame instead of at once.
    void setDeferSyncNextRun() { deferNextRun_ = true; }
    bool takeDeferSyncNextRun() { return std::exchange(deferNextRun_, false); }

    const QSet<QString>& conflictPaths() const { return conflictPaths_; }
    // Some conflict path ends the path or, with "/" turned into "\", occurs in it.
    bool hasConflict(const QString& filePath) const;
    // The sync activity of the vault getRootDir names now, read from its "activity.json" when
    // that vault is first asked for (memory only while there is none). The engine of that
    // vault is handed the same log (VaultSyncInputs::activityLog) and adds every round's lines.
    SyncActivityLog& activityLog() { return *sharedActivityLog(); }
    std::shared_ptr<SyncActivityLog> sharedActivityLog();
    // The one log of that vault's "activity.json" this controller keeps (another vault's
    // replaces it), so no line lands twice or overwrites another.
    std::shared_ptr<SyncActivityLog> activityLogFor(const QString& vaultDir);

    // After a password change wrote a new "mk.json": pushed now; a failure is logged and the
    // vault marked (".sync/mk_json.pending") so that the next round pushes it first. True when
    // it went up.
    QCoro::Task<bool> pushMkJsonOrMarkPending(QString vaultPath);
    static bool mkJsonPending(const QString& vaultPath);
    // The start of a round, before any index upload: the pending "mk.json" pushed (the mark
    // cleared); false while it still fails, and the round must then upload no index.
    QCoro::Task<bool> pushPendingMkJson(QString vaultPath);
    // The start of a round with the remote "mk.json" text (none: the remote has none): false
    // when it differs from the local one and onMkJsonChanged did not answer true.
    QCoro::Task<bool> checkRemoteMkJson(std::optional<QString> remoteMkJson);

protected:
    // The engine behind the controller disposes and forgets its engine and transport.
    virtual QCoro::Task<void> stopEngines() { co_return; }
    void setConflictPaths(QSet<QString> paths) { conflictPaths_ = std::move(paths); }
    QList<ConflictRecord> conflicts_;  // unresolved, as the engine last read them

private:
    SyncControllerConfig config_;
    QSet<QString> conflictPaths_;
    std::shared_ptr<SyncActivityLog> log_;
    bool deferNextRun_ = false;
    // Read by this class's own coroutines after each wait: a controller destroyed meanwhile is
    // not touched again.
    std::shared_ptr<bool> baseAlive_ = std::make_shared<bool>(true);
};

class VaultSyncService;

// The real controller: configures sync for the vault getRootDir names (its sync settings,
// the store built for the provider, the vault id), runs the vault's engine with its heartbeat
// and push-soon rounds, reports the first round to the sync status, records the vault in the
// cloud registry or the folder's sync-root file, and uploads "mk.json" when the remote lacks it.
// One engine at a time; everything on the UI thread.
class SKERROW_APP_API VaultSyncController final : public SyncController {
public:
    struct Options {
        SyncKeychain* keychain = nullptr;      // none: the process-wide one
        std::function<QString()> deviceId;     // none: this profile's preferences
        std::optional<QString> dropboxAppKey;  // none: the build's
        DropboxEndpoints dropboxEndpoints;
        // Runs the callback after the next frame is drawn; none: in a later turn of the loop.
        std::function<void(std::function<void()>)> afterNextFrame;
        // Replaces the builders (a test's own store); none: built from the settings.
        std::function<QCoro::Task<std::shared_ptr<SyncClient>>()> buildStore;
    };
    static constexpr qint64 kDeferredConfigureMs = 150;
    static constexpr qint64 kActiveSyncWaitMs = 10'000;

    explicit VaultSyncController(SyncControllerConfig config);
    VaultSyncController(SyncControllerConfig config, Options options);
    ~VaultSyncController() override;

    QCoro::Task<void> configureSyncForCurrentVault() override;
    QCoro::Task<void> startSyncForVault(QString vaultDir, QString vaultId, std::shared_ptr<SyncClient> store);
    QCoro::Task<void> pushMkJson(QString vaultPath) override;
    QCoro::Task<void> refreshConflictPaths() override;
    QCoro::Task<std::optional<ConflictRecord>> findConflictForNote(QString filePath) override;
    std::optional<QDateTime> lastSyncTime() const override;
    QCoro::Task<void> waitForActiveSyncToFinish() override;
    QCoro::Task<void> stopForLock() override;
    QCoro::Task<void> dispose() override;
    void localChangeMade() override;

    const std::shared_ptr<VaultSyncService>& activeService() const { return active_; }
    const std::optional<QString>& currentVaultPath() const { return currentVaultPath_; }
    const std::optional<QString>& currentVaultId() const { return currentVaultId_; }
    // A configuration under way, the cloud registration after its first round included.
    bool configuring() const { return configuring_; }
    SyncStoreBuilder& builders() { return builders_; }

    // The sync password: the one typed at unlock, else a remembered one, else asked for.
    QCoro::Task<std::optional<QString>> passwordForSync(QString vaultDir);

protected:
    QCoro::Task<void> stopEngines() override;

private:
    QCoro::Task<void> doConfigure();
    QCoro::Task<QString> settleVaultId(QString vaultDir);
    QCoro::Task<void> afterFirstRound(QString vaultDir, QString vaultId, std::shared_ptr<SyncClient> store,
                                      bool isEncrypted);
    QCoro::Task<void> registerVault(QString vaultDir, QString vaultId, bool isEncrypted);
    void scheduleDeferredConfigure();
    void disposeActive();
    bool mounted() const { return !config().isMounted || config().isMounted(); }

    Options options_;
    SyncStoreBuilder builders_;
    std::shared_ptr<VaultSyncService> active_;
    std::optional<QString> currentVaultPath_;
    std::optional<QString> currentVaultId_;
    std::shared_ptr<SyncClient> syncClient_;  // the store in use, as built
    bool configuring_ = false;
    bool configureQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
