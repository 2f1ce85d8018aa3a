#pragma once

// Note history: per note, encrypted snapshots of its document in the vault folder
// "history/<note id>", listed newest first in "meta.json.enc". A snapshot equal to the newest
// one is not taken again, automatic snapshots are throttled, old ones are thinned to one per
// day, week and month and capped per note (important ones never go), and the listings are
// repaired after a crash.
//
// The service keeps no vault: every operation gets the vault folder and the note id. Files are
// encrypted with the note's own key through a HistoryVault that the layer owning the vault's
// store installs. Operations that change a note's list run one at a time per note.
//
// A list that exists but cannot be read is never written over: while it cannot be opened (a
// note password not entered in this session, a locked vault) snapshots are not taken and
// changes are refused. A list that is missing or damaged while snapshot files are there is
// rebuilt from them (the files carry everything but the marks and triggers); a damaged list
// is set aside as "meta.json.enc.damaged-<stamp>" before anything is written in its place.

#include "config/app_settings.h"
#include "core/history/history_models.h"
#include "utils/async_lock.h"
#include "utils/json.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// What history needs of the open vault.
class HistoryVault {
public:
    virtual ~HistoryVault() = default;
    // ArgumentError for a note id that may not name a folder of the vault; StateError when
    // vaultRoot is not the folder of the open vault (its keys would be the wrong ones).
    virtual void checkAccess(const QString& vaultRoot, const QString& noteId) const = 0;
    // The file text of a plaintext under the note's data key (StateError when the vault is locked).
    virtual QString encrypt(const QString& noteId, const QString& plaintext) = 0;
    // The same from the plaintext's UTF-8 bytes to the file's bytes, letting go of the plaintext
    // once sealed (a snapshot of a long note is tens of megabytes). By default through encrypt.
    virtual QByteArray encryptBytes(const QString& noteId, QByteArray plaintext);
    // The plaintext of a file text. A StateError means the file cannot be opened now (vault
    // locked, note password not entered in this session); any other error that it is damaged.
    virtual QCoro::Task<QString> decrypt(QString noteId, QString fileText) = 0;
};

// What reading a note's list found.
enum class HistoryListState {
    missing,   // no list yet: an empty history
    loaded,
    locked,    // exists but cannot be opened now; kept as it is
    damaged,   // opens but does not read; set aside by the next snapshot
};

struct HistoryRead {
    HistoryMeta meta;  // empty unless loaded
    HistoryListState state = HistoryListState::missing;
    QString error;     // why it could not be read
    // The list was missing or damaged and meta is rebuilt from the snapshot files (state loaded).
    bool rebuilt = false;
    // The list on disk is damaged: it goes aside before a list is written in its place.
    bool damagedOnDisk = false;
    bool readable() const { return state == HistoryListState::missing || state == HistoryListState::loaded; }
};

class NoteHistoryService {
public:
    NoteHistoryService() = default;
    NoteHistoryService(const NoteHistoryService&) = delete;
    NoteHistoryService& operator=(const NoteHistoryService&) = delete;

    // Installs the vault access (nullptr removes it; operations then fail with a StateError).
    void setVault(std::shared_ptr<HistoryVault> vault);
    bool hasVault() const { return vault_ != nullptr; }

    // True when a new snapshot file was written; false when history is disabled, the save was
    // throttled, the content equals the newest snapshot (a manual save then marks that one
    // important and counts it), or the locked step failed (logged). Settings that cannot be
    // read reach the caller.
    QCoro::Task<bool> saveHistorySnapshot(json::Object content, QString noteId, QString trigger, QString vaultRoot,
                                          bool isManualSave = false);
    // The same of a document shared with its other holders (the note cache): it is read, never copied.
    QCoro::Task<bool> saveHistorySnapshot(std::shared_ptr<const json::Object> content, QString noteId, QString trigger,
                                          QString vaultRoot, bool isManualSave = false);
    // The note's list; empty when it has none or it cannot be read. Takes no lock.
    QCoro::Task<HistoryMeta> getHistory(QString vaultRoot, QString noteId);
    // The same, telling a missing list from one that cannot be read.
    QCoro::Task<HistoryRead> readHistory(QString vaultRoot, QString noteId);
    // The snapshot's content; StateError "Snapshot not found: <name>" when the file is missing.
    QCoro::Task<json::Object> loadSnapshot(QString filename, QString noteId, QString vaultRoot);
    // Sets the mark on every entry of that file name. StateError when the list cannot be read.
    QCoro::Task<void> toggleSnapshotImportant(QString filename, bool important, QString noteId, QString vaultRoot);
    // Deletes the file and its entries. StateError "Snapshot not found: <name>" when the file is
    // missing, or when the list cannot be read (nothing is deleted then).
    QCoro::Task<void> deleteSnapshot(QString filename, QString noteId, QString vaultRoot);
    // Repairs every note folder under "history": stray ".tmp" files go, entries whose file is
    // gone are dropped. Never fails (logged).
    QCoro::Task<void> reconcileAll(QString vaultRoot);
    // Deletes every note folder under "history" whose name is not kept; the number deleted.
    // An empty set deletes nothing: it is what an index that did not load would give.
    QCoro::Task<int> purgeOrphans(QString vaultRoot, QSet<QString> keepNoteIds);

    // When this process last wrote a snapshot of the note (the throttle's memory).
    std::optional<QDateTime> lastSnapshotTime(const QString& noteId) const;
    // The snapshot file name of a local time: "YYYYMMDD_HHMMSS.hist.enc".
    static QString formatFilename(const QDateTime& time);
    // The note's history folder: vaultRoot/history/<note id> (not created).
    static QString historyDir(const QString& vaultRoot, const QString& noteId);

    // Tests: forgets the throttle's memory.
    void resetForTesting();

private:

    AsyncMutex& lockFor(const QString& noteId);
    HistoryVault& vault() const;
    // The note folder after the vault's checks, refusing links below the vault folder.
    QString checkedNoteDir(const QString& vaultRoot, const QString& noteId) const;
    QCoro::Task<HistoryRead> loadMeta(QString noteId, QString noteDir);
    // The list the folder's snapshot files give, newest first; nothing when there are none.
    // StateError when they cannot be opened now.
    QCoro::Task<std::optional<HistoryMeta>> rebuildMeta(QString noteId, QString noteDir);
    // Before a list is written: a damaged one on disk goes aside.
    static void prepareListWrite(const QString& noteDir, const HistoryRead& read);
    QCoro::Task<void> saveMeta(QString noteId, QString noteDir, HistoryMeta meta);
    bool shouldThrottle(const QString& noteId, const AppSettings& settings) const;
    QCoro::Task<void> writeSnapshotAtomic(QByteArray plaintext, QString noteId, QString target);
    QCoro::Task<bool> saveSnapshotLocked(QString hash, std::shared_ptr<const json::Object> content, bool isManualSave,
                                         QString noteId, AppSettings settings, QString trigger, QString vaultRoot);
    QCoro::Task<void> pruneIfNeeded(QString noteId, QString noteDir, HistoryMeta meta, AppSettings settings);
    QCoro::Task<void> reconcileNote(QString noteId, QString vaultRoot);
    // A file name of this time that neither the folder nor the list uses (the next free second).
    static QString freeFilename(const QString& noteDir, const HistoryMeta& meta, QDateTime time);
    // Keeps a damaged list beside the folder's files under a name of its own.
    static void setAsideDamagedList(const QString& noteDir);

    std::shared_ptr<HistoryVault> vault_;
    QHash<QString, std::shared_ptr<AsyncMutex>> locks_;
    QHash<QString, QDateTime> lastSnapshot_;
};

}  // namespace skerrow
