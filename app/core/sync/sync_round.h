#pragma once

// One sync round of a vault: credentials probe, remote key-file check, flush of pending edits,
// the vault's lock and remote session, base, local scan and remote index, the three-way
// decision, the safety valves, apply, base copies, the remote index written under the tag it was
// read with (one retry after a concurrent write), the base index and the vault metadata. A vault
// joining a remote one first gets a pull-only round. Lines go to the engine's onLog and onError.

#include "core/sync/action_applier.h"
#include "core/sync/merge_decision.h"
#include "core/sync/remote_index_reader.h"
#include "core/sync/sync_index.h"
#include "core/sync/sync_round_outcome.h"
#include "core/sync/vault_meta_sync.h"
#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class ConflictStore;
class VaultSyncService;

// What the round needs beyond the engine's inputs.
struct SyncRoundHooks {
    // Records conflict copies; shared with the conflict dialogs. None: one of the round's own.
    std::shared_ptr<ConflictStore> conflicts;
    // A note changed on both sides: the merged bytes and how many blocks the newer side won.
    // None: every such note keeps a conflict copy.
    std::function<QCoro::Task<BlockMergeAnswer>(QString relativePath, QString localFile, QString remoteFile,
                                                std::optional<QString> baseFile)>
        blockMerge;
    // A tag file changed on both sides; none keeps both versions.
    std::function<QCoro::Task<bool>(QString relativePath, QString localFile)> tagFileMerge;
    // After an apply: the vault files a download or a settled conflict replaced, so the open
    // vault's editors take them in instead of writing their older documents over them.
    std::function<QCoro::Task<void>(QStringList relativePaths)> filesReplaced;
    // The open vault's checks of downloaded notes and its note write lock; none: the sealed form
    // alone.
    std::shared_ptr<SyncNoteDoor> noteDoor;
    // A round sending many files writes the remote index (and the base) after every so many
    // sent, where the store tells the tag its write got: a round cut off then resumes from what
    // arrived instead of finding no index and scanning the server.
    int uploadCheckpointEvery = 500;
};

// The safety valves over one decision. The first stops a round that would delete most local
// files while the remote holds almost nothing alive (an emptied remote or a wrong vault id); the
// second stops one that would delete more than 5 files from the cloud and more than half of the
// base's alive entries, unless the user confirmed it for this round. The stop line, or none.
// A delete counts only where it removes a file: one gone on both sides already (its tombstone
// kept) deletes nothing.
struct SafetyValveInput {
    const MergeResult* merged = nullptr;
    const IdxMap* local = nullptr;  // the local scan's files
    const IdxMap* remote = nullptr;
    const IdxMap* base = nullptr;
    bool cloudDeletesConfirmed = false;
};
SKERROW_APP_API std::optional<QString> safetyValveStop(const SafetyValveInput& input);
// How a valve stop ends the round: with the cloud deletions a confirmation would let through
// when only the cloud-deletion valve stopped it, else with none to confirm.
SKERROW_APP_API SyncRoundOutcome safetyValveOutcome(const SafetyValveInput& input);

// A remote with no index.json at all (a wrong address or root, a wiped server, a moved folder)
// while the base remembers files synced with it: not a deletion of every one of them, whatever
// the vault's size. The stop line, or none (a new remote, with no base, is uploaded to).
SKERROW_APP_API std::optional<QString> remoteMissingStop(const RemoteIndexResult& remote, const IdxMap& base);

// The pull-only first round's actions: each alive remote entry is nothing to do when the local
// file has the same hash, a conflict (copy and record before the remote version lands) when a
// local file is there otherwise, else a download. Remote tombstones give nothing.
SKERROW_APP_API MergeResult bootstrapActions(const IdxMap& localScan, const IdxMap& remote);

class SKERROW_APP_API SyncRound {
public:
    static constexpr int kValveMinFiles = 5;

    // The engine outlives the round.
    explicit SyncRound(VaultSyncService& engine, SyncRoundHooks hooks = {});

    // One round. Ends with how it ended; a failed step is reported through onError (unless the
    // engine was disposed) and raised after the lock and session are released.
    QCoro::Task<SyncRoundOutcome> run();

    // Lifts the cloud-deletion valve for the next round only (the user confirmed the deletions).
    void confirmCloudDeletionsOnce() { cloudDeletesConfirmed_ = true; }
    // A refused-credentials line was shown and no probe succeeded since.
    bool authReported() const { return authReported_; }

private:
    QCoro::Task<bool> keyFileAccepted();
    QCoro::Task<SyncRoundOutcome> locked(bool& sessionBegun, bool cloudDeletesConfirmed);
    QCoro::Task<SyncRoundOutcome> firstRound(const IdxMap& localScan, const IdxMap& remote,
                                             const std::optional<QString>& etag, bool fromScan,
                                             VaultMetaSync::RemoteMeta meta);
    VaultMetaSync metaSync() const;
    QCoro::Task<void> syncVaultMeta(const QString& failurePrefix, VaultMetaSync::RemoteMeta read);
    QCoro::Task<void> tellReplaced(const MergeResult& actions, const ActionApplier& applier);
    ActionApplierInputs applierInputs(bool merges, const IdxMap* scanned = nullptr) const;
    // The unreadable downloads of the round that completes: kept for the sync card, one line.
    void reportUnreadable(const QStringList& paths) const;
    bool stopped() const;
    void reportFailure(const std::exception_ptr& failure);
    void reportAuthRefused();
    void log(const QString& line) const;
    void error(const QString& line) const;

    VaultSyncService& engine_;
    SyncRoundHooks hooks_;
    bool authReported_ = false;
    bool cloudDeletesConfirmed_ = false;
    // The credentials probe's read of the remote index, with the base index's stamp before it:
    // the round reads the index from it while no round of this folder has ended since.
    std::optional<RemoteIndexRead> probed_;
    QString baseStampAtProbe_;
    // The index tag whose attachments probe is known to find nothing; what the round that ends
    // leaves for it (its own index write's tag is known only once its session ends).
    std::optional<QString> attachmentsCleanAt_;
    struct CleanAfter {
        bool known = false;   // the round got far enough to tell
        bool wrote = false;   // it wrote the index (the tag comes from the store)
        bool clean = false;   // the index it leaves lacks no attachment the server holds
        std::optional<QString> readTag;
    } cleanAfter_;
    void noteIndexLeft(const IdxMap& index, bool wrote, const RemoteIndexResult& read);
};

}  // namespace skerrow
