#pragma once

// The apply step of a sync round: carries out the three-way decision's action for every path
// against the remote store and the vault folder. Uploads and downloads, deletions into the
// vault's trash folder, block-level merges of notes and merges of the tag files through the
// callbacks the engine hands over, and for anything no merge settles a conflict copy with its
// record. Downloads land in a temporary sibling renamed over the file, so a failed transfer
// never leaves a torn file; every vault path is checked to stay inside the vault (no "..", no
// absolute path, no link on the way) before anything touches it.
//
// Uploads and downloads run several at a time (at most kMaxTransfersInFlight), as one request at
// a time leaves a first sync of thousands of notes waiting on round trips; deletes and conflicts
// run one at a time between them. Paths are distinct, so no two of these touch one file.

#include "core/sync/download_check.h"
#include "core/sync/merge_decision.h"
#include "core/sync/sync_client.h"
#include "core/sync/sync_index.h"
#include "utils/app_api.h"

#include "utils/completion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class ConflictStore;

// What a block-level merge of one note gave: the merged, encrypted note bytes (none: it could
// not merge, keep both versions) and how many blocks changed on both sides were taken from the
// newer document.
struct BlockMergeAnswer {
    std::optional<QByteArray> bytes;
    int lwwResolved = 0;
};

struct ActionApplierInputs {
    std::shared_ptr<SyncClient> client;
    QString vaultId;
    QString vaultDir;
    // Records conflict copies; the round and the conflict dialogs share one per vault.
    std::shared_ptr<ConflictStore> conflicts;
    // The round's path filter: false leaves the path untouched. Empty: every path takes part.
    std::function<bool(const QString& relativePath)> takesPart;
    // The stop check made before each path: true ends applying without failure.
    std::function<bool()> isStopped;
    std::function<void(QString message)> onLog;
    std::function<void(QString message)> onError;
    std::function<void(int uploadsTotal, int downloadsTotal, int uploadsDone, int downloadsDone)> onProgress;
    // A note changed on both sides: relative path, local file, downloaded remote file, base copy.
    std::function<QCoro::Task<BlockMergeAnswer>(QString relativePath, QString localFile, QString remoteFile,
                                                std::optional<QString> baseFile)>
        blockMerge;
    // A tag file changed on both sides: true when it was merged, written, uploaded and based.
    std::function<QCoro::Task<bool>(QString relativePath, QString localFile)> tagFileMerge;
    // The open vault's checks of note files; none: the sealed form alone, and no lock.
    std::shared_ptr<SyncNoteDoor> noteDoor;
    // The round's local scan: a download replaces a file only while it is still the one the
    // scan hashed, else the change made since is merged or kept as a conflict copy.
    std::optional<IdxMap> scanned;
    // Where the server's copy does not open, the local file is uploaded over it (a round that
    // merges; the pull-only round uploads nothing).
    bool mendsRemote = false;
    // A long upload leaves its progress on the server: after every checkpointEvery files sent
    // (0: never) this is handed what was sent so far and the uploads in all; one at a time, the
    // transfer that reached the mark waits for it. Its failures are its own.
    int checkpointEvery = 0;
    std::function<QCoro::Task<void>(IdxMap sentSoFar, int uploadsTotal)> checkpoint;
};

struct ApplyOutcome {
    bool stopped = false;  // the stop check ended applying before every path was handled
    int uploadsTotal = 0, downloadsTotal = 0, uploadsDone = 0, downloadsDone = 0;
};

class SKERROW_APP_API ActionApplier {
public:
    static inline const QString kTrashFolder = QStringLiteral("skerrownotesBackups");
    static constexpr int kMaxTransfersInFlight = 8;
    // A note file whose size the remote index does not give is cut past this.
    static constexpr qint64 kMaxUnsizedNoteBytes = 64LL * 1024 * 1024;
    // A transfer that timed out is tried this many times in all, waiting 1 s,
    // then 2 s, ... between tries: a busy machine slows a round instead of failing it.
    static constexpr int kTransferTries = 4;
    static constexpr qint64 kRetryBackoffMs = 1000;
    // The apply's deadline grows with what it moves: a base, a time per file and a floor rate.
    // Past it nothing more starts and the apply fails (a server that drips bytes ends too).
    static constexpr qint64 kDeadlineBaseMs = 10 * 60 * 1000;
    static constexpr qint64 kDeadlinePerFileMs = 2000;
    static constexpr qint64 kDeadlineFloorBytesPerSecond = 32 * 1024;

    explicit ActionApplier(ActionApplierInputs inputs);

    // Starts the entries in order; remote says which paths the remote index holds alive (a
    // delete sends a remote delete only for those). The stop check runs before each entry
    // starts. An upload failure, a download failure other than a missing remote file, a failed
    // conflict copy or a path leaving the vault starts nothing more and, once the transfers in
    // flight have ended, ends applying with that (the first) error; paths handled stay handled.
    // A stop likewise lets the transfers in flight end before it returns.
    QCoro::Task<ApplyOutcome> apply(MergeResult actions, IdxMap remote);

    // The paths the last apply handled (noop ones left out) in the entries' order, for the base
    // copies.
    const std::vector<BaseCopyStep>& handled() const { return handled_; }
    // Paths whose file, not the decision's entry, is what both sides now hold (merged with a
    // change made during the round, or uploaded over a server's copy that did not open).
    const QStringList& settled() const { return settled_; }
    // Paths the server's copy of which did not open, or that could not be taken at all.
    const QStringList& unreadable() const { return unreadable_; }
    // Of those, the paths nothing was written for: the base keeps what it said of them.
    const QStringList& notTaken() const { return notTaken_; }
    // Paths to download that neither the server nor the vault holds: no index may keep them alive.
    const QStringList& goneEverywhere() const { return goneEverywhere_; }
    // After a completed apply: the base copies of the handled notes and tag files.
    void saveBaseCopies() const;
    // What the last apply sent and fetched, as the bytes really were: each upload sends a copy
    // of the file taken at its start, and its entry (the file's time then, the copy's size and
    // hash) is what the indexes must record, never a hash of the file read later. A fetched
    // file's entry is the hash of the bytes that arrived, which may differ from the remote
    // index's claim.
    const IdxMap& sent() const { return sent_; }
    const IdxMap& received() const { return received_; }

    // The absolute vault file of a relative path, refused (refusedLink) when the path would
    // lead outside the vault: an empty, "." or ".." segment, a leading "/", a "\\", or a link
    // in the way (the vault folder itself may be one).
    QString fileInVault(const QString& relativePath) const;

private:
    // One upload or download holding a place among those in flight.
    QCoro::Task<void> transfer(QString p, MergeAction action, std::size_t order);
    // Until fewer than the most are in flight (or one failed); true when it had to wait.
    QCoro::Task<bool> waitForPlace();
    QCoro::Task<void> upload(const QString& p);
    // The file's bytes as they are now, sent from a copy; their entry goes into sent().
    QCoro::Task<void> send(const QString& p, const QString& local);
    void noteReceived(const QString& p, const QString& file);
    // call, tried again after a time-out (kTransferTries in all, within the
    // deadline), each retry said in a line.
    QCoro::Task<void> retrying(const QString& p, std::function<QCoro::Task<void>()> call);
    bool pastDeadline() const;
    QCoro::Task<void> download(const QString& p);
    // The remote file into tmp beside local (its folder made), cut past the size its remote
    // entry gives: false when the store has none.
    QCoro::Task<bool> fetchBeside(const QString& p, const QString& local, const QString& tmp);
    enum class Fetched { fetched, missing, notTaken };
    // fetchBeside, with a failure that does not end the round told (a line) and noted.
    QCoro::Task<Fetched> fetchOrSkip(const QString& p, const QString& local, const QString& tmp);
    QCoro::Task<void> remove(const QString& p, const Idx& tombstone, const IdxMap& remote);
    QCoro::Task<void> conflict(const QString& p);
    // False when the downloaded note does not open: kept aside, the local file kept (and, in a
    // round that merges, uploaded over the server's copy).
    QCoro::Task<bool> admitted(const QString& p, const QString& local, const QString& tmp);
    // Runs work under the note's write lock (where the vault has one for the path).
    QCoro::Task<void> held(const QString& p, const std::function<void()>& work);
    bool changedSinceScan(const QString& p, const QString& local) const;
    QCoro::Task<bool> mergeWith(const QString& p, const QString& local, const QString& downloaded);
    QCoro::Task<bool> tryTagMerge(const QString& p, const QString& local);
    QCoro::Task<void> keepBoth(const QString& p, const QString& local, const QString& tmp, bool missing);
    void moveHistoryToTrash(const QString& p, qint64 ts);

    void say(const QString& line) const;
    void progress() const;

    ActionApplierInputs in_;
    QString root_;
    ApplyOutcome counts_;
    IdxMap remote_;  // the remote index of the apply
    qsizetype checkpointedAt_ = 0;  // how many were sent at the last checkpoint
    bool checkpointing_ = false;
    qint64 deadlineMs_ = 0;
    std::vector<BaseCopyStep> handled_;
    IdxMap sent_;
    IdxMap received_;
    quint64 copies_ = 0;
    QStringList settled_, unreadable_, notTaken_, goneEverywhere_;
    std::vector<std::pair<std::size_t, BaseCopyStep>> done_;  // by the entry's place in the order
    int inFlight_ = 0;
    std::exception_ptr firstFailure_;
    std::optional<Completion<void>> placeFreed_;  // set while apply waits for a place
};

}  // namespace skerrow
