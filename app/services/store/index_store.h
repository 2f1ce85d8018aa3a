#pragma once

// The note index of one vault: the records in memory, "index.json.enc" under
// the master key, the queue of its saves, and the snapshots in
// ".keyguard/index_snapshots" that a damaged or missing index is restored from.
// Records inserted since the last save are "pending": a reload of the file
// keeps them until a save has written them.
//
// The vault store owns one and lends it the vault's keys; it writes through
// the store's write callback, so every link check and write order holds.

#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_write.h"
#include "services/store/index_journal.h"
#include "services/store/index_record.h"
#include "utils/position_index.h"
#include "services/store/master_keys.h"
#include "utils/async_lock.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::encstore {

class IndexStore {
public:
    // Replaces the whole file with the bytes; writes of one path apply in call order.
    using Write = StoreAtomicWrite;
    // Runs before each write of the index (the store seals a changed "mk.json" there).
    using BeforeWrite = std::function<QCoro::Task<void>()>;
    // Asks the owner for a save that nobody waits for.
    using SaveRequest = std::function<void()>;
    using RecordMutator = std::function<void(IndexRecord&)>;

    IndexStore(const MasterKeys& keys, Write write);
    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;

    // The vault folder, the index file and the snapshot folder; nothing is touched yet.
    void open(QString root, QString indexFile, QString snapshotsDir);
    void setBeforeWrite(BeforeWrite hook) { beforeWrite_ = std::move(hook); }
    void setSaveRequest(SaveRequest request) { saveRequest_ = std::move(request); }
    const QString& filePath() const { return indexFile_; }
    const QString& snapshotsDir() const { return snapshotsDir_; }

    // ---- records ----

    // In index order, trashed ones included.
    const QList<IndexRecord>& records() const { return records_; }
    // The first record of the id, or nothing.
    const IndexRecord* find(const QString& noteId) const;
    IndexRecord* find(const QString& noteId);
    // Changes one record in place (its id may change).
    void mutate(IndexRecord& record, const RecordMutator& mutator);
    // Puts the record first and keeps it across reloads until a save writes it.
    void insertPending(IndexRecord record);
    // Adds the record at the end; the added record.
    IndexRecord& append(IndexRecord record);
    // Removes the records the predicate picks (a reload before the next save leaves them out);
    // how many.
    qsizetype removeIf(const std::function<bool(const IndexRecord&)>& pick);
    // Changes every record in place (ids stay as they are).
    void forEach(const std::function<void(IndexRecord&)>& change);
    // The records become exactly these.
    void replaceAll(QList<IndexRecord> records);
    // Records read from a file or snapshot become the index; pending inserts that they
    // lack stay in front, and a save is requested for them.
    void install(QList<IndexRecord> loaded);
    // Records given by a sync become the index; pending inserts that they lack stay in front.
    // The number of pending inserts kept.
    qsizetype mergeGiven(QList<IndexRecord> given);
    json::Array exportItems() const;

    // ---- the file ----

    // The base file's records with the journal applied, read on any thread.
    struct DiskIndex {
        QList<IndexRecord> records;
        std::optional<qint64> baseSaved;
        qint64 baseBytes = 0;
        JournalReplay replay;
        std::vector<RecordDigest> digests;  // of the records as the files hold them
    };
    static DiskIndex readJournalOnto(const QString& journalPath, QList<IndexRecord> records,
                                     std::optional<qint64> baseSaved, qint64 baseBytes,
                                     const std::vector<crypto::SecretKey>& keys);
    // The index as read by readJournalOnto becomes the records (see install); baseKey opened
    // the base file (none for the older plain form). A journal that did not read is moved
    // aside and the next save writes the whole index.
    void installFromDisk(DiskIndex disk, std::optional<crypto::SecretKey> baseKey);
    const QString& journalPath() const { return journal_.path; }
    // The file name a journal that did not read was kept as since the last call; empty when none.
    QString takeJournalKeptAs() { return std::exchange(journal_.keptAs, QString()); }
    // Saves of an index of at least this many bytes append to the journal (tests lower it).
    void setJournalFrom(qint64 bytes) { journal_.from = bytes; }
    // A journal longer than this and than a quarter of the base is compacted (tests lower it).
    void setJournalCompactFrom(qint64 bytes) { journal_.compactFrom = bytes; }

    enum class LoadResult { loaded, keyRefused };
    // Reads the file (either form) into the records; keyRefused when the master key
    // does not open it (records unchanged). StateError when locked and the file is
    // sealed; the reader's error when the file does not load.
    LoadResult load();
    // Whether the key opens the index file (the older plain form: its first master-key wrap).
    bool opensWith(const crypto::SecretKey& key) const;
    static bool textOpensWith(const QString& text, const crypto::SecretKey& key);

    // Writes the records now under the master key, after snapshotting the file as it was.
    // A save that starts while another waits its turn joins it. StateError when locked.
    QCoro::Task<void> save();
    // While the guard lives no save runs and no snapshot is taken.
    QCoro::Task<AsyncMutex::Guard> lockSaves();

    // ---- snapshots ----

    // Reads what the first save's snapshot step would otherwise read before that save can end:
    // the kept snapshots' hashes and what each proves under the master key. Run once the vault
    // is unlocked; saves wait for it while it runs.
    QCoro::Task<void> prepareSnapshots();
    // Puts back the newest snapshot that the master key opens and that loads; false when none does.
    QCoro::Task<bool> recoverFromSnapshot();
    struct Restored {
        QString snapshotName;
        QString damagedKeptAs;  // file name of the damaged index kept beside it; empty when there was none
        int keyIndex = 0;       // which of the given keys opened the snapshot
    };
    // The newest snapshot that one of the keys opens and that loads becomes the index; the
    // file it replaces is kept as "index.json.enc.damaged-<stamp>". Nothing when none loads.
    QCoro::Task<std::optional<Restored>> restoreNewestSnapshot(std::vector<const crypto::SecretKey*> keys);
    // The two halves of it: the snapshot a restore would take (reads only), and putting it in place.
    std::optional<LoadedSnapshot> findRestorable(const std::vector<const crypto::SecretKey*>& keys) const;
    // The journal is applied to the snapshot when it follows it; journalKeys open it (the
    // vault's keys when empty).
    QCoro::Task<Restored> restoreFrom(LoadedSnapshot found, std::vector<crypto::SecretKey> journalKeys = {});
    // Moves the index file aside as "index.json.enc.damaged-<stamp>"; its new name, or empty when there is none.
    QString keepFileAside() { return keepDamagedFile(); }
    // A save time read from an index text, so that later saves rank after it.
    void noteSaved(std::optional<qint64> saved);

private:
    // One shared completion for saves that join a queued save.
    struct SaveRound {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        void finish(std::exception_ptr e);
        struct Awaiter {
            SaveRound& round;
            bool await_ready() const noexcept { return round.done; }
            void await_suspend(std::coroutine_handle<> h) { round.waiters.push_back(h); }
            void await_resume() const {
                if (round.error) std::rethrow_exception(round.error);
            }
        };
        Awaiter operator co_await() { return Awaiter{*this}; }
    };

    QCoro::Task<void> saveNow();
    // Whether this save may append its change to the journal rather than write every record.
    bool canAppend(const crypto::SecretKey& key) const;
    // Appends the change since the last save; false when nothing changed.
    QCoro::Task<void> appendNow(qint64 saved, const crypto::SecretKey& key);
    // The journal after a save wrote the whole index.
    void journalAfterFullWrite(std::vector<RecordDigest> digests, qint64 saved, qint64 bytes, const crypto::SecretKey& key);
    void dropPendingUpTo(quint64 writtenUpTo);
    // The index as sealed on a worker: its file's bytes (the snapshot's too), the size of the
    // plain JSON, and the file it replaces as read first (or why it was not).
    struct SealedIndex {
        QByteArray bytes;
        qsizetype plainSize = 0;
        std::vector<RecordDigest> digests;
        std::optional<QByteArray> current;
        std::exception_ptr unreadable;
    };
    // Keeps the bytes being written as the newest snapshot (and the file they replace, when
    // no snapshot holds it yet), then prunes.
    // current: the file being replaced as read before the write (unreadable: why it was not).
    // True when the bytes written are held as the newest snapshot.
    QCoro::Task<bool> snapshot(QByteArray bytes, std::optional<QByteArray> current, std::exception_ptr unreadable,
                               qint64 saved);
    void pruneSnapshots();
    std::vector<const crypto::SecretKey*> checkingKeys();
    QCoro::Task<void> proveUncheckedSnapshots();
    // A save time after every one this store has seen, so that snapshots rank in save order.
    qint64 nextSaveStamp();
    QString keepDamagedFile();
    void recordsChanged() { idIndexValid_ = false; }

    const MasterKeys& keys_;
    Write write_;
    BeforeWrite beforeWrite_;
    SaveRequest saveRequest_;
    QString root_;
    QString indexFile_;
    QString snapshotsDir_;

    QList<IndexRecord> records_;
    QHash<QString, quint64> pendingInserts_;  // id -> insert sequence
    // Records removed since the last save, which a reload of the file must leave out: another
    // lookup may reload while the save that drops them is still being written.
    QHash<QString, quint64> pendingRemovals_;  // id -> removal sequence
    quint64 insertSeq_ = 0;
    qsizetype lastIndexBytes_ = 0;  // size of the last index text, to reserve the next one
    mutable PositionIndex idIndex_;  // of records_, by id
    mutable bool idIndexValid_ = false;

    AsyncMutex saveMutex_;
    std::shared_ptr<SaveRound> queuedSave_;

    qint64 lastSaved_ = 0;  // the newest "saved" stamp read or written
    std::optional<QSet<QString>> snapshotHashes_;  // SHA-256 of each snapshot's bytes, once read
    // The index file as this store's last save left it (size, modification and status-change
    // times), set only when a snapshot holds those bytes: while the file still looks so, the
    // next save need not read and hash it to know a snapshot holds it. Any other writer, a
    // rename over it included, moves its status-change time, which no tool can set back.
    struct FileLook {
        qint64 size = -1;
        qint64 modifiedMs = -1;
        qint64 changedMs = -1;
        bool operator==(const FileLook&) const = default;
    };
    std::optional<FileLook> ownSnapshottedWrite_;
    static std::optional<FileLook> lookOf(const QString& path);
    // What each snapshot proved under the keys it was checked with, by name; a changed
    // size or time, or other keys, check it again.
    struct CheckedSnapshot {
        qint64 size = 0;
        qint64 mtimeMs = 0;
        std::optional<SnapshotProof> proof;
    };
    QHash<QString, CheckedSnapshot> checkedSnapshots_;
    std::vector<crypto::SecretKey> checkedWith_;

    // What the journal holds and how this store may go on writing it.
    struct Journal {
        QString path;
        qint64 from = 256 * 1024;  // base files smaller than this are written whole each save
        qint64 compactFrom = 64 * 1024;
        std::shared_ptr<const std::vector<RecordDigest>> digests;  // the list the files hold
        std::optional<qint64> baseSaved;
        qint64 baseBytes = 0;
        QByteArray keyId;  // SHA-256 of the key the base and the journal are under (never the key)
        std::optional<FileLook> baseLook;      // the base file as this store last read or wrote it
        qint64 bytes = 0;     // the journal up to its last good record
        qint64 fileSize = 0;  // the journal file's size as last seen
        quint64 seq = 0;      // its last record
        bool compactDue = false;
        bool blocked = false;  // a damaged journal could not be moved aside: never written over
        QString keptAs;
    };
    Journal journal_;
};

}  // namespace skerrow::encstore
