#pragma once

// The window's one sync controller, as the home page and the vault centre see it. The home page
// hands it the callbacks below; every callback looks the page's state up when it is called, so
// one controller serves every vault the window opens. The engine behind it (transport, rounds,
// conflicts) implements the virtual operations; without an engine installed no controller is
// made and nothing syncs.
//
// Two rules every round keeps, whatever the engine:
// - checkRemoteMkJson first: a remote "mk.json" that differs from the local one goes to
//   onMkJsonChanged, and the round stops unless that answered true;
// - pushPendingMkJson before any index upload: a "mk.json" that a password change could not
//   upload is pushed first, and while it still fails no index leaves this device (peers would get
//   entries wrapped under a key they cannot derive).

#include "config/app_settings.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

enum class SyncActivityType { upload, download, merge, conflict, remove, error, info, syncComplete };

// "upload", …, "delete" for remove, "syncComplete".
SKERROW_APP_API QString syncActivityTypeName(SyncActivityType type);
// The type of an engine's log line: "↑" upload, "↓" download, "🔀" merge, "⚠" conflict, "🗑"
// delete, "同步完成" anywhere or a leading "Sync complete" syncComplete, else info.
SKERROW_APP_API SyncActivityType classifySyncMessage(const QString& message);

struct SyncActivityEntry {
    QDateTime at;
    SyncActivityType type = SyncActivityType::info;
    QString msg;
    std::optional<QString> path;
};

// The newest 100 entries of the vault's sync activity, oldest first.
class SKERROW_APP_API SyncActivityLog {
public:
    static constexpr int kKept = 100;
    void add(SyncActivityEntry entry);
    const QList<SyncActivityEntry>& entries() const { return entries_; }

private:
    QList<SyncActivityEntry> entries_;
};

struct ConflictRecord {
    QString originalPath;
    QString conflictPath;
    QDateTime detectedAt;
};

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
    // Relative path, local, remote and base file: the merged file's bytes, or none (conflict copy).
    std::function<QCoro::Task<std::optional<QByteArray>>(QString relativePath, QString localFile, QString remoteFile,
                                                         std::optional<QString> baseFile)>
        handleBlockLevelMerge;
    std::function<void(QString message)> onLog;
    std::function<void(QString message)> onError;
    std::function<void(int uploadsTotal, int downloadsTotal, int uploadsDone, int downloadsDone)> onProgress;
    std::function<json::Array()> exportIndexItems;
    std::function<QCoro::Task<void>(json::Array items)> mergeIndexBack;
};

class SKERROW_APP_API SyncController {
public:
    explicit SyncController(SyncControllerConfig config);
    virtual ~SyncController();
    SyncController(const SyncController&) = delete;
    SyncController& operator=(const SyncController&) = delete;

    // The engine that makes controllers; none by default (nothing syncs).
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
    virtual QCoro::Task<void> stopAllSyncsImmediate() { co_return; }
    virtual QCoro::Task<void> waitForActiveSyncToFinish() { co_return; }
    virtual QCoro::Task<void> dispose() { co_return; }

    // The next configuration starts after the next frame instead of at once.
    void setDeferSyncNextRun() { deferNextRun_ = true; }
    bool takeDeferSyncNextRun() { return std::exchange(deferNextRun_, false); }

    const QSet<QString>& conflictPaths() const { return conflictPaths_; }
    // Some conflict path ends the path or, with "/" turned into "\", occurs in it.
    bool hasConflict(const QString& filePath) const;
    SyncActivityLog& activityLog() { return log_; }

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
    void setConflictPaths(QSet<QString> paths) { conflictPaths_ = std::move(paths); }
    QList<ConflictRecord> conflicts_;  // unresolved, as the engine last read them

private:
    SyncControllerConfig config_;
    QSet<QString> conflictPaths_;
    SyncActivityLog log_;
    bool deferNextRun_ = false;
};

}  // namespace skerrow
