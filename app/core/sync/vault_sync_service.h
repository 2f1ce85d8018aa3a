#pragma once

// The sync engine of one vault: built when sync starts for the vault, disposed when it stops or
// is configured anew. A facade over its collaborators: the round (sync_round), its scheduling
// (sync_scheduler), the vault's conflict records (conflict_store, shared with the conflict
// dialogs) and its activity log (sync_activity_log). It keeps what it is built from, the
// process-wide sync generation that stops every engine at once, and the link state that tells
// whether the next round is the pull-only first round. Everything runs on the UI thread.

#include "core/sync/conflict_store.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_activity_log.h"
#include "core/sync/sync_client.h"
#include "core/sync/sync_round.h"
#include "core/sync/sync_round_outcome.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// Everything the engine is built from, given by the sync controller.
struct VaultSyncInputs {
    std::shared_ptr<SyncClient> client;          // the vault's remote store
    std::shared_ptr<EncryptedIndexCodec> codec;  // seals the remote index and vault metadata
    QString deviceId;                            // this device, for the remote session
    // The open vault's index records, for the vault metadata sync.
    std::function<json::Array()> exportIndexItems;
    bool isEncrypted = false;  // the vault folder held "index.json.enc" when sync started
    // SHA-256 (hex) of the local "mk.json" text, empty when there is none.
    std::function<QCoro::Task<QString>()> mkFingerprint;
    // Merges records from the vault metadata sync back into the local index.
    std::function<QCoro::Task<void>(json::Array items)> mergeIndex;
    std::function<QCoro::Task<void>()> onAfterSync;  // after every successful heartbeat round
    // Every line a round reports goes to the engine's activity log first, then here.
    std::function<void(QString message)> onError;  // one failure line
    std::function<void(QString message)> onLog;    // one information line
    // The vault's activity log, shared with whoever lists it; none: the engine makes its own.
    std::shared_ptr<SyncActivityLog> activityLog;
    // A changed remote "mk.json": true when it was accepted.
    std::function<QCoro::Task<bool>(QString remoteMkJson)> onMkJsonChanged;
    std::function<QCoro::Task<void>()> preSyncFlush;  // writes every pending note edit
    std::function<void(int uploadsTotal, int downloadsTotal, int uploadsDone, int downloadsDone)> onProgress;
    qint64 heartbeatIntervalMs = 900'000;
    bool syncReminders = false;
    QString vaultId;   // the vault's folder name on the remote side
    QString vaultDir;  // the local vault folder
};

class SyncScheduler;

// An engine owned through a shared_ptr may be dropped during a round: the round keeps it alive
// until it ends at its stop check.
class SKERROW_APP_API VaultSyncService : public std::enable_shared_from_this<VaultSyncService> {
public:
    static constexpr qint64 kTombstoneKeepMs = 90LL * 24 * 60 * 60 * 1000;
    static constexpr qint64 kPushDelayMs = 8'000;
    static inline const QString kTrashFolder = QStringLiteral("skerrownotesBackups");

    // Creates ".sync" (with missing parents) and settles the link state before it returns.
    explicit VaultSyncService(VaultSyncInputs inputs);
    ~VaultSyncService();
    VaultSyncService(const VaultSyncService&) = delete;
    VaultSyncService& operator=(const VaultSyncService&) = delete;

    // The process-wide sync generation. Raising it stops every engine built before: each starts
    // nothing new and its running round ends at its next stop check.
    static quint64 syncGeneration();
    static void raiseSyncGeneration();

    // Final: timers cancelled, the engine starts nothing new and a running round ends at its
    // next stop check.
    void dispose();
    bool isDisposed() const { return disposed_; }
    // The stop check of rounds, the apply step and the scheduling: disposed, or the generation
    // moved on since the engine was built.
    bool isStopped() const { return disposed_ || generation_ != syncGeneration(); }
    quint64 generation() const { return generation_; }

    // The next round is the pull-only first round (a folder joining a remote vault).
    bool bootstrap() const { return bootstrap_; }
    // After the first round completed: {"state": "attached"}, and bootstrap off. A failed write
    // is logged; the engine is attached all the same until it is built again.
    void markAttached();

    // What rounds need beyond the inputs (the counted block merge, the tag-file merge); set
    // before the first round. A conflict store given here becomes the engine's.
    void setRoundHooks(SyncRoundHooks hooks);

    // Runs a round, or joins the running one; ends with that round's outcome, or fails with its
    // failure after the round reported it. A call during a round asks for one more after it.
    // With cloudDeletionsConfirmed (the user confirmed what the cloud-deletion valve stopped),
    // a running round is waited for and the confirmation lifts the valve for one new round.
    // Stopped: skipped "stopped" at once.
    QCoro::Task<SyncRoundOutcome> syncNow(bool cloudDeletionsConfirmed = false);
    // The controller's own round: syncNow with its outcome in the vault's status as a heartbeat
    // round's (synced, conflict with the count, "Authentication failed", the short error); the
    // back-off stays as it is and a failure, once shown, passes on.
    QCoro::Task<SyncRoundOutcome> syncNowReporting();
    // Failures back to 0 and the next heartbeat one interval from now.
    void startHeartbeat();
    // (Re)starts the push timer: a burst of local edits gives one round 8 s after the last.
    void schedulePushSoon();
    bool roundRunning() const;
    // Completes when no round runs (at once when none does), starting none; failures are not
    // passed on.
    QCoro::Task<void> waitForRounds();
    const SyncScheduler& scheduler() const { return *scheduler_; }

    // One round as the scheduler runs it; use syncNow, which keeps rounds from overlapping.
    // Ends once the round's lines are in the activity file.
    QCoro::Task<SyncRoundOutcome> runRound();
    // Lifts the cloud-deletion safety valve for the next round only (the user confirmed it).
    void confirmCloudDeletionsOnce();

    // The vault's conflict records, shared with the conflict dialogs.
    const std::shared_ptr<ConflictStore>& conflicts() const { return conflicts_; }
    int unresolvedConflictCount() const { return conflicts_->unresolvedCount(); }
    // The vault's activity log: every line of the engine's rounds.
    const std::shared_ptr<SyncActivityLog>& activityLog() const { return activityLog_; }
    // The short text the status shows for a failed round.
    static QString friendlyErrorMessage(const std::exception& error);

    const VaultSyncInputs& inputs() const { return inputs_; }
    QString syncDir() const;
    const QString& etagFile() const { return etagFile_; }
    const QString& linkStateFile() const { return linkStateFile_; }
    const QString& baseIndexFile() const { return baseIndexFile_; }
    const QString& conflictsFile() const { return conflictsFile_; }

private:
    void loadPersistedState();
    QCoro::Task<SyncRoundOutcome> roundKeepingEngine();
    bool hasLocalIndex() const;
    void writeLinkState(const char* state) const;
    SyncRound& round();

    VaultSyncInputs inputs_;
    bool disposed_ = false;
    quint64 generation_;
    bool bootstrap_ = false;
    QString etagFile_, linkStateFile_, baseIndexFile_, conflictsFile_;
    std::shared_ptr<SyncActivityLog> activityLog_;
    std::shared_ptr<ConflictStore> conflicts_;
    SyncRoundHooks roundHooks_;
    std::unique_ptr<SyncRound> round_;  // made at the first use; keeps the auth-reported flag
    std::unique_ptr<SyncScheduler> scheduler_;
};

}  // namespace skerrow
