// The record operations of the note index; its records, file, save queue and
// snapshots are the IndexStore's (services/store/index_store).

#include "services/store/enc_store.h"

#include "models/note_id.h"
#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

#include <algorithm>

namespace skerrow {

using namespace encstore;

// ---- the index file (kept by the IndexStore) ----

void EncryptedRepo::loadIndex() {
    if (index_.load() == IndexStore::LoadResult::loaded) return;
    keys_.master.reset();
    throw StateError(ErrorCode::wrongPassword, localized(QStringLiteral("Master key incorrect, cannot unlock index"),
                               QStringLiteral("主口令不正确，无法解锁索引")));
}

void EncryptedRepo::scheduleDetachedSave() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<EncryptedRepo> owner = weak_from_this();
    ++indexSaves_;  // counted from now, so a close before it runs waits for it too
    QMetaObject::invokeMethod(
        app,
        [this, alive, owner] {
            if (alive.expired()) return;
            auto keep = owner.lock();
            runDetachedSave();  // runs on by itself; settleIndexSaves() waits for it
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> EncryptedRepo::runDetachedSave() {
    auto keep = keepAlive();
    try {
        co_await saveIndex();
    } catch (const std::exception& e) {
        // The records stay pending and the next save writes them.
        log::swallowed(kLogEncStore, QStringLiteral("Saving the index for pending inserts"), e);
    }
    indexSaveEnded();
}

void EncryptedRepo::indexSaveEnded() {
    if (--indexSaves_ > 0 || !indexSavesIdle_) return;
    Completion<void> idle = *std::exchange(indexSavesIdle_, std::nullopt);
    idle.complete();
}

QCoro::Task<void> EncryptedRepo::settleIndexSaves() {
    auto keep = keepAlive();
    if (indexSaves_ == 0) co_return;
    if (!indexSavesIdle_) indexSavesIdle_.emplace();
    const Completion<void> idle = *indexSavesIdle_;
    co_await idle;
}

QCoro::Task<void> EncryptedRepo::prepareIndexSnapshots() {
    auto keep = keepAlive();
    co_await index_.prepareSnapshots();
}

QCoro::Task<void> EncryptedRepo::saveIndex() {
    auto keep = keepAlive();
    ++indexSaves_;
    std::exception_ptr failure;
    try {
        co_await index_.save();
    } catch (...) {
        failure = std::current_exception();
    }
    indexSaveEnded();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> EncryptedRepo::recoverIndexFromSnapshot() {
    auto keep = keepAlive();
    const bool recovered = co_await index_.recoverFromSnapshot();
    if (recovered) reportNotesWithoutRecord();
    co_return recovered;
}

QCoro::Task<void> EncryptedRepo::atomicSave(QString path, QString text) {
    auto keep = keepAlive();
    co_await atomicWrite_(path, text);
}

// ---- record operations ----

std::optional<IndexRecord> EncryptedRepo::findRecord(const QString& noteId) const {
    if (const IndexRecord* r = index_.find(noteId)) return *r;
    return std::nullopt;
}

QCoro::Task<QList<IndexRecord>> EncryptedRepo::list() {
    auto keep = keepAlive();
    if (!keys_.master) {
        try {
            co_await ensureUnlocked(
                localized(QStringLiteral("Enter vault password to view notes"), QStringLiteral("请输入库密码以查看笔记")));
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Unlocking to list notes"), e);
        }
    }
    QList<IndexRecord> out;
    for (const IndexRecord& r : index_.records())
        if (!r.trashed) out.push_back(r);
    co_return out;
}

QCoro::Task<void> EncryptedRepo::updateIndexMeta(QString noteId, RecordMutator mutator) {
    auto keep = keepAlive();
    IndexRecord* r = index_.find(noteId);
    if (!r) co_return;
    index_.mutate(*r, mutator);
    r->updated = Clock::current().nowMs();
    co_await saveIndex();
}

QCoro::Task<void> EncryptedRepo::batchUpdateMeta(MutatorList mutators, bool preserveUpdatedMs) {
    auto keep = keepAlive();
    if (!keys_.master) throw modificationsProhibited();
    if (mutators.empty()) co_return;
    const qint64 now = Clock::current().nowMs();
    for (const auto& [id, mutator] : mutators) {
        IndexRecord* r = index_.find(id);
        if (!r) continue;
        index_.mutate(*r, mutator);
        if (!preserveUpdatedMs) r->updated = now;
    }
    co_await saveIndex();
}

void EncryptedRepo::insertIndexRecord(IndexRecord record) {
    requireSafeNoteId(record.id);
    index_.insertPending(std::move(record));
}

QCoro::Task<void> EncryptedRepo::updateCreatedMs(QString noteId, QDate date) {
    auto keep = keepAlive();
    co_await ensureUnlocked(localized(QStringLiteral("Enter vault password to modify creation date"),
                                      QStringLiteral("请输入库密码以修改创建日期")));
    if (!date.isValid()) throw ArgumentError(QStringLiteral("Invalid creation date"));
    IndexRecord* r = index_.find(noteId);
    if (!r) throw missingRecord(noteId);
    QTime timeOfDay(0, 0);
    if (r->created > 0) timeOfDay = QDateTime::fromMSecsSinceEpoch(r->created).time();
    qint64 ms = QDateTime(date, timeOfDay).toMSecsSinceEpoch();
    const qint64 earliest = QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 latest = QDateTime(QDate(2100, 1, 1), QTime(0, 0)).toMSecsSinceEpoch() - 1;
    ms = std::clamp(ms, earliest, latest);
    r->created = ms;
    r->updated = Clock::current().nowMs();
    co_await saveIndex();
}

namespace {

// The ids of the note files in the notes folder (each name less its note suffix), listed on a
// worker: a stat of each record's files on the UI thread holds it for a large vault, and so did
// a lookup of every record's file names there. A link counts when it leads to a file, as
// fileExists has it.
QSet<QString> noteFileIds(const QString& notesDir) {
    QSet<QString> ids;
    const QList<fileio::DirName> entries = fileio::listNamesNoFollow(notesDir);
    ids.reserve(entries.size());
    for (const fileio::DirName& e : entries) {
        for (const QString& suffix : kNoteSuffixes) {
            if (!e.name.endsWith(suffix) || e.name.size() == suffix.size()) continue;
            if (e.isRegularFile || (!e.isDir && fileExists(notesDir + QLatin1Char('/') + e.name)))
                ids.insert(e.name.chopped(suffix.size()));
            break;
        }
    }
    return ids;
}

}  // namespace

QCoro::Task<int> EncryptedRepo::pruneOrphanedRecords() {
    auto keep = keepAlive();
    // A record counts as orphaned only against a notes folder that is there and lists: a
    // folder that is missing, unmounted or unreadable would make every record look orphaned.
    QSet<QString> listed;
    try {
        if (!QFileInfo(notesDir_).isDir()) {
            log::info(kLogEncStore, QStringLiteral("pruneOrphanedRecords: notes folder missing, nothing pruned"));
            co_return 0;
        }
        fileio::requireNoLinkBelow(root_, notesDir_);
        auto listing = [dir = notesDir_] { return noteFileIds(dir); };
        listed = co_await runInWorker(std::move(listing));
    } catch (const AppError& e) {
        log::error(kLogEncStore, QStringLiteral("pruneOrphanedRecords: notes folder does not list, nothing pruned: ") +
                                     e.message());
        co_return 0;
    }
    QSet<QString> orphans;
    int found = 0;
    for (const IndexRecord& r : index_.records()) {
        if (r.trashed) continue;
        requireSafeNoteId(r.id);
        bool present = listed.contains(r.id);
        // The listing is a moment old: what it lacks is looked up again now, as the files are.
        for (const QString& suffix : kNoteSuffixes) {
            if (present) break;
            present = fileExists(notePath(r.id, suffix));
        }
        if (!present) {
            orphans.insert(r.id);
            ++found;
        }
    }
    if (found == 0) co_return 0;
    index_.removeIf([&](const IndexRecord& r) { return orphans.contains(r.id); });
    co_await saveIndex();
    co_return found;
}

QCoro::Task<void> EncryptedRepo::mergeIndexFromSync(json::Array items) {
    auto keep = keepAlive();
    QList<IndexRecord> given;
    given.reserve(qsizetype(items.size()));
    for (const json::Value& item : items) {
        IndexRecord r = IndexRecord::fromJson(json::asObject(item, "items"));
        if (!isSafeNoteId(r.id)) {
            log::error(kLogEncStore,
                       QStringLiteral("mergeIndexFromSync: skipping record with unsafe id: ") + printableNoteId(r.id));
            continue;
        }
        given.push_back(std::move(r));
    }
    if (const qsizetype kept = index_.mergeGiven(std::move(given)); kept > 0)
        log::info(kLogEncStore, QStringLiteral("mergeIndexFromSync: preserving %1 pending insert(s)").arg(kept));
    co_await saveIndex();
}

json::Array EncryptedRepo::exportIndexItemsForSync() const { return index_.exportItems(); }

QCoro::Task<void> EncryptedRepo::reloadIndexFromDisk() {
    auto keep = keepAlive();
    co_await settleIndexSaves();
    loadIndex();
}

}  // namespace skerrow
