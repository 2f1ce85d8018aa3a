// The trash: a trashed note's files live in ".trash" and its record stays in
// the index, flagged, until it is restored or deleted for good.

#include "services/store/enc_store.h"

#include "models/note_id.h"
#include "services/store/enc_store_internal.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace skerrow {

using namespace encstore;

void EncryptedRepo::requireUnlockedForChange() const {
    if (!keys_.master) throw modificationsProhibited();
}

IndexRecord EncryptedRepo::makePlaceholder(const QString& noteId, qint64 now, bool withTitle) const {
    IndexRecord r;
    r.id = noteId;
    r.kind = QStringLiteral("note");
    r.title = withTitle ? noteId.left(8) : QString();
    r.created = now;
    r.updated = now;
    r.trashed = true;
    if (!index_.records().isEmpty())
        if (const std::optional<json::Object> mk = index_.records().first().wrap("mk")) r.wraps.emplace("mk", *mk);
    return r;
}

void EncryptedRepo::moveOneToTrash(const QString& noteId, qint64 now, bool reloadWhenMissing) {
    requireSafeNoteId(noteId);
    if (!index_.find(noteId)) {
        if (reloadWhenMissing) loadIndex();
        if (!index_.find(noteId)) index_.append(makePlaceholder(noteId, now, true));
    }
    for (const QString& suffix : kNoteSuffixes) {
        const QString from = notePath(noteId, suffix);
        if (fileExists(from)) renameReplacing(from, trashPath(noteId, suffix));
    }
    IndexRecord* r = index_.find(noteId);
    if (!r) r = &index_.append(makePlaceholder(noteId, now, false));
    r->trashed = true;
    r->updated = now;
}

void EncryptedRepo::deleteNoteFiles(const QString& noteId, bool alsoNotesFolder) {
    for (const QString& suffix : kNoteSuffixes) {
        removeFile(trashPath(noteId, suffix));
        // Without its record nobody can decrypt a copy left in "notes" either.
        if (alsoNotesFolder) removeFile(notePath(noteId, suffix));
    }
    // Nor its attachments, which are under the same key.
    if (alsoNotesFolder) attachments_.deleteNoteFolder(noteId);
}

void EncryptedRepo::deleteHistoryDir(const QString& noteId) {
    const QString path = historyDir(noteId);
    const QFileInfo info(path);
    if (info.isSymLink())
        QFile::remove(path);  // never follow a link out of the vault
    else if (info.isDir())
        QDir(path).removeRecursively();
}

QCoro::Task<void> EncryptedRepo::moveToTrash(QString noteId) {
    auto keep = keepAlive();
    requireUnlockedForChange();
    requireSafeNoteId(noteId);
    const NoteLock lock = co_await lockNote(noteId);
    moveOneToTrash(noteId, Clock::current().nowMs(), true);
    co_await saveIndex();
}

QCoro::Task<TrashBatchReport> EncryptedRepo::batchMoveToTrash(QStringList noteIds) {
    auto keep = keepAlive();
    requireUnlockedForChange();
    const qint64 now = Clock::current().nowMs();
    // One reload before any change: reloading between ids would drop the
    // flags already set for earlier ids while their files sit in the trash.
    for (const QString& id : std::as_const(noteIds)) {
        if (isSafeNoteId(id) && !index_.find(id)) {
            loadIndex();
            break;
        }
    }
    TrashBatchReport report;
    for (const QString& id : std::as_const(noteIds)) {
        if (!isSafeNoteId(id)) {
            report.failedIds.push_back(id);
            continue;
        }
        const NoteLock lock = co_await lockNote(id);
        try {
            moveOneToTrash(id, now, false);
            ++report.moved;
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Moving a note to the trash"), e);
            report.failedIds.push_back(id);
        }
    }
    if (report.moved > 0) co_await saveIndex();
    co_return report;
}

QCoro::Task<void> EncryptedRepo::restoreFromTrash(QString noteId) {
    auto keep = keepAlive();
    requireUnlockedForChange();
    requireSafeNoteId(noteId);
    const NoteLock lock = co_await lockNote(noteId);
    if (!index_.find(noteId)) throw missingRecord(noteId);
    bool found = false;
    for (const QString& suffix : kNoteSuffixes) {
        const QString from = trashPath(noteId, suffix);
        if (!fileExists(from)) continue;
        renameReplacing(from, notePath(noteId, suffix));
        found = true;
    }
    if (!found) throw StateError(ErrorCode::notFound, QStringLiteral("Trash file missing for id=") + noteId);
    IndexRecord* r = index_.find(noteId);
    if (!r) throw missingRecord(noteId);
    r->trashed = false;
    r->updated = Clock::current().nowMs();
    co_await saveIndex();
}

QCoro::Task<void> EncryptedRepo::deleteForever(QString noteId) {
    auto keep = keepAlive();
    requireUnlockedForChange();
    requireSafeNoteId(noteId);
    const NoteLock lock = co_await lockNote(noteId);
    if (!index_.find(noteId)) throw missingRecord(noteId);
    deleteNoteFiles(noteId, true);  // a failure keeps the record, so the note can be deleted again
    try {
        deleteHistoryDir(noteId);
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Deleting the history of a note"), e);
    }
    index_.removeIf([&](const IndexRecord& r) { return r.id == noteId; });
    co_await saveIndex();
}

QCoro::Task<int> EncryptedRepo::deleteAllTrashed() {
    auto keep = keepAlive();
    requireUnlockedForChange();
    QStringList trashedIds;
    QSet<QString> liveIds;
    for (const IndexRecord& r : index_.records()) {
        if (r.trashed)
            trashedIds.push_back(r.id);
        else
            liveIds.insert(r.id);
    }
    if (trashedIds.isEmpty()) co_return 0;
    int deleted = 0;
    QSet<QString> removed;
    for (const QString& id : std::as_const(trashedIds)) {
        if (removed.contains(id)) continue;
        const NoteLock lock = co_await lockNote(id);
        try {
            deleteNoteFiles(id, !liveIds.contains(id));
        } catch (const std::exception& e) {
            // Its record stays in the trash, so that the deletion can be tried again.
            log::swallowed(kLogEncStore, QStringLiteral("Deleting the files of a trashed note"), e);
            continue;
        }
        try {
            deleteHistoryDir(id);
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Deleting the history of a note"), e);
        }
        removed.insert(id);
        ++deleted;
    }
    index_.removeIf([&](const IndexRecord& r) { return r.trashed && removed.contains(r.id); });
    co_await saveIndex();
    co_return deleted;
}

QCoro::Task<QList<IndexRecord>> EncryptedRepo::listTrash() {
    auto keep = keepAlive();
    if (!keys_.master) {
        try {
            co_await ensureUnlocked(
                localized(QStringLiteral("Enter vault password to view trash"), QStringLiteral("请输入库密码以查看回收站")));
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Unlocking to list the trash"), e);
        }
    }
    QList<IndexRecord> out;
    for (const IndexRecord& r : index_.records())
        if (r.trashed) out.push_back(r);
    co_return out;
}

}  // namespace skerrow
