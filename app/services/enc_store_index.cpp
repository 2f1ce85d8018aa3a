// The encrypted note index: loading, saving with snapshots, recovery, and the
// record operations built on them.

#include "services/enc_store.h"

#include "services/enc_store_index_file.h"
#include "services/enc_store_internal.h"
#include "services/note_id.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

#include <algorithm>

namespace skerrow {

using namespace encstore;

namespace {

QString shortIds(const QList<IndexRecord>& records) {
    QStringList ids;
    for (const IndexRecord& r : records) ids.push_back(r.id.left(8));
    return ids.join(QStringLiteral(", "));
}

}  // namespace

// ---- reading and writing the index file ----

void EncryptedRepo::loadIndex() {
    const QString text = readText(indexEnc_);
    loadIndexFrom(text, looksLikeSecretBoxJson(text));
}

void EncryptedRepo::loadIndexFrom(const QString& text, bool secretBoxShape) {
    QString plain;
    if (secretBoxShape) {
        if (!masterKey_) throw vaultNotUnlocked();
        try {
            plain = crypto::decryptTextWithDek(*masterKey_, text);
        } catch (const std::exception&) {
            masterKey_.reset();
            throw StateError(localized(QStringLiteral("Master key incorrect, cannot unlock index"),
                                       QStringLiteral("主口令不正确，无法解锁索引")));
        }
    } else {
        plain = decodeOlderIndexText(text);
    }
    installLoadedRecords(recordsFromIndexJson(plain, QStringLiteral("loadIndex")));
}

void EncryptedRepo::installLoadedRecords(QList<IndexRecord> loaded) {
    QList<IndexRecord> kept;
    if (!pendingInserts_.isEmpty()) {
        QSet<QString> loadedIds;
        loadedIds.reserve(loaded.size());
        for (const IndexRecord& r : loaded) loadedIds.insert(r.id);
        for (const IndexRecord& r : std::as_const(records_))
            if (pendingInserts_.contains(r.id) && !loadedIds.contains(r.id)) kept.push_back(r);
    }
    if (kept.isEmpty()) {
        records_ = std::move(loaded);
    } else {
        log::info(kLogEncStore, QStringLiteral("loadIndex: preserving %1 pending insert(s) not yet on disk: %2")
                                    .arg(kept.size())
                                    .arg(shortIds(kept)));
        records_ = kept + loaded;
        scheduleDetachedSave();
    }
    recordsChanged();
}

void EncryptedRepo::scheduleDetachedSave() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<EncryptedRepo> owner = weak_from_this();
    QMetaObject::invokeMethod(
        app,
        [this, alive, owner] {
            if (alive.expired()) return;
            auto keep = owner.lock();
            runDetachedSave();  // runs on by itself; nobody waits for it
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> EncryptedRepo::runDetachedSave() {
    auto keep = keepAlive();
    try {
        co_await saveIndex();
    } catch (const std::exception&) {
        // Reported to nobody: the records stay pending and the next save writes them.
    }
}

QCoro::Task<void> EncryptedRepo::saveIndex() {
    auto keep = keepAlive();
    if (!masterKey_) throw vaultNotUnlocked();
    // A save that starts while another one waits its turn joins it: that one
    // serialises the records after this caller's changes anyway.
    if (queuedSave_) {
        std::shared_ptr<SaveRound> round = queuedSave_;
        co_await *round;
        co_return;
    }
    auto round = std::make_shared<SaveRound>();
    queuedSave_ = round;
    auto guard = co_await saveMutex_.lock();
    if (queuedSave_ == round) queuedSave_.reset();
    try {
        co_await saveIndexNow();
    } catch (...) {
        round->finish(std::current_exception());
        throw;
    }
    round->finish(nullptr);
}

QCoro::Task<void> EncryptedRepo::saveIndexNow() {
    if (!masterKey_) throw vaultNotUnlocked();
    // {"version":1,"items":[...]} written straight from the records: a large
    // index is not built as a JSON tree first.
    std::string text;
    text.reserve(std::size_t(lastIndexBytes_) + 4096);
    text += "{\"version\":1,\"items\":[";
    bool first = true;
    for (IndexRecord& r : records_) {
        r.hasNp = r.hasWrap("np");
        if (!first) text.push_back(',');
        first = false;
        r.appendJson(text);
    }
    text += "]}";
    lastIndexBytes_ = qsizetype(text.size());
    const QString sealed =
        crypto::encryptBytesWithDek(*masterKey_, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    const quint64 writtenUpTo = insertSeq_;

    // The snapshot holds the file as it was; it is read now and written while the new index is.
    QCoro::Task<void> snapshot = snapshotIndex();
    co_await sealMkIfChanged();
    std::exception_ptr failure;
    try {
        co_await writeInside(indexEnc_, sealed);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await snapshot;
    if (failure) std::rethrow_exception(failure);

    // Only the inserts that this save wrote stop being pending.
    for (auto it = pendingInserts_.begin(); it != pendingInserts_.end();) {
        if (it.value() <= writtenUpTo)
            it = pendingInserts_.erase(it);
        else
            ++it;
    }
}

QCoro::Task<void> EncryptedRepo::snapshotIndex() {
    auto keep = keepAlive();
    try {
        if (!QFileInfo::exists(indexEnc_)) co_return;
        const QByteArray bytes = fileio::readAll(indexEnc_);
        const QString target =
            snapshotsDir() + QLatin1Char('/') + localStamp(Clock::current().nowMs()) + QStringLiteral(".enc");
        fileio::requireNoLinkBelow(root_, snapshotsDir());
        co_await fileio::writeAtomic(target, bytes);
        pruneIndexSnapshots();
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("_snapshotIndex failed: ") + errorText(e));
    }
}

void EncryptedRepo::pruneIndexSnapshots() {
    // Listings refuse a linked folder, so pruning never reaches outside the vault.
    const qint64 cutoff = Clock::current().nowMs() - kSnapshotMaxAgeMs;
    for (const DirEntry& s : listIndexSnapshots(snapshotsDir()))
        if (s.mtimeMs < cutoff) removeFile(s.path);
    const QList<DirEntry> remaining = listIndexSnapshots(snapshotsDir());
    for (qsizetype i = kSnapshotsKept; i < remaining.size(); ++i) removeFile(remaining[i].path);
}

QCoro::Task<bool> EncryptedRepo::recoverIndexFromSnapshot() {
    auto keep = keepAlive();
    try {
        auto guard = co_await saveMutex_.lock();
        const std::optional<crypto::SecretKey> key = masterKey_;
        std::vector<const crypto::SecretKey*> keys;
        if (key) keys.push_back(&*key);
        // Each candidate is tried in memory; only one that loads replaces the index file.
        std::optional<LoadedSnapshot> snapshot = newestLoadableSnapshot(snapshotsDir(), keys);
        if (!snapshot) co_return false;
        co_await writeInside(indexEnc_, snapshot->text);
        installLoadedRecords(std::move(snapshot->records));
        log::info(kLogKeyguard, QStringLiteral("✅ Recovered index from snapshot: ") + snapshot->name);
        co_return true;
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("recoverIndexFromSnapshot failed: ") + errorText(e));
    }
    co_return false;
}

QCoro::Task<void> EncryptedRepo::atomicSave(QString path, QString text) {
    auto keep = keepAlive();
    co_await atomicWrite_(path, text);
}

// ---- record lookup ----

const IndexRecord* EncryptedRepo::findRecord(const QString& noteId) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!idIndexValid_) {
            idIndex_.clear();
            idIndex_.reserve(records_.size());
            // Walking backwards leaves the first record of each id in the map.
            for (qsizetype i = records_.size() - 1; i >= 0; --i) idIndex_[records_[i].id] = i;
            idIndexValid_ = true;
        }
        auto it = idIndex_.constFind(noteId);
        if (it == idIndex_.constEnd()) return nullptr;
        if (it.value() < records_.size() && records_[it.value()].id == noteId) return &records_[it.value()];
        idIndexValid_ = false;  // an id changed in place; look again
    }
    return nullptr;
}

IndexRecord* EncryptedRepo::findRecord(const QString& noteId) {
    const IndexRecord* r = std::as_const(*this).findRecord(noteId);
    if (!r) return nullptr;
    return &records_[r - records_.constData()];
}

void EncryptedRepo::applyMutator(IndexRecord& record, const RecordMutator& mutator) {
    const QString before = record.id;
    if (mutator) mutator(record);
    if (record.id != before) recordsChanged();
}

void EncryptedRepo::markPending(const QString& noteId) { pendingInserts_[noteId] = ++insertSeq_; }

// ---- record operations ----

QCoro::Task<QList<IndexRecord>> EncryptedRepo::list() {
    auto keep = keepAlive();
    if (!masterKey_) {
        try {
            co_await ensureUnlocked(
                localized(QStringLiteral("Enter vault password to view notes"), QStringLiteral("请输入库密码以查看笔记")));
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Unlocking to list notes"), e);
        }
    }
    QList<IndexRecord> out;
    for (const IndexRecord& r : std::as_const(records_))
        if (!r.trashed) out.push_back(r);
    co_return out;
}

QCoro::Task<void> EncryptedRepo::updateIndexMeta(QString noteId, RecordMutator mutator) {
    auto keep = keepAlive();
    IndexRecord* r = findRecord(noteId);
    if (!r) co_return;
    applyMutator(*r, mutator);
    r->updated = Clock::current().nowMs();
    co_await saveIndex();
}

QCoro::Task<void> EncryptedRepo::batchUpdateMeta(MutatorList mutators, bool preserveUpdatedMs) {
    auto keep = keepAlive();
    if (!masterKey_) throw modificationsProhibited();
    if (mutators.empty()) co_return;
    const qint64 now = Clock::current().nowMs();
    for (const auto& [id, mutator] : mutators) {
        IndexRecord* r = findRecord(id);
        if (!r) continue;
        applyMutator(*r, mutator);
        if (!preserveUpdatedMs) r->updated = now;
    }
    co_await saveIndex();
}

void EncryptedRepo::insertIndexRecord(IndexRecord record) {
    requireSafeNoteId(record.id);
    markPending(record.id);
    records_.prepend(std::move(record));
    recordsChanged();
}

QCoro::Task<void> EncryptedRepo::updateCreatedMs(QString noteId, QDate date) {
    auto keep = keepAlive();
    co_await ensureUnlocked(localized(QStringLiteral("Enter vault password to modify creation date"),
                                      QStringLiteral("请输入库密码以修改创建日期")));
    if (!date.isValid()) throw ArgumentError(QStringLiteral("Invalid creation date"));
    IndexRecord* r = findRecord(noteId);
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

QCoro::Task<int> EncryptedRepo::pruneOrphanedRecords() {
    auto keep = keepAlive();
    QSet<QString> orphans;
    int found = 0;
    for (const IndexRecord& r : std::as_const(records_)) {
        if (r.trashed) continue;
        bool present = false;
        for (const QString& suffix : kNoteSuffixes) {
            if (fileExists(notePath(r.id, suffix))) {
                present = true;
                break;
            }
        }
        if (!present) {
            orphans.insert(r.id);
            ++found;
        }
    }
    if (found == 0) co_return 0;
    records_.removeIf([&](const IndexRecord& r) { return orphans.contains(r.id); });
    recordsChanged();
    co_await saveIndex();
    co_return found;
}

QCoro::Task<void> EncryptedRepo::mergeIndexFromSync(json::Array items) {
    auto keep = keepAlive();
    QList<IndexRecord> given;
    given.reserve(qsizetype(items.size()));
    QSet<QString> givenIds;
    for (const json::Value& item : items) {
        IndexRecord r = IndexRecord::fromJson(json::asObject(item, "items"));
        if (!isSafeNoteId(r.id)) {
            log::error(kLogEncStore,
                       QStringLiteral("mergeIndexFromSync: skipping record with unsafe id: ") + printableNoteId(r.id));
            continue;
        }
        givenIds.insert(r.id);
        given.push_back(std::move(r));
    }
    QList<IndexRecord> kept;
    for (const IndexRecord& r : std::as_const(records_))
        if (pendingInserts_.contains(r.id) && !givenIds.contains(r.id)) kept.push_back(r);
    if (!kept.isEmpty())
        log::info(kLogEncStore, QStringLiteral("mergeIndexFromSync: preserving %1 pending insert(s)").arg(kept.size()));
    records_ = kept + given;
    recordsChanged();
    co_await saveIndex();
}

json::Array EncryptedRepo::exportIndexItemsForSync() const {
    json::Array out;
    out.reserve(std::size_t(records_.size()));
    for (const IndexRecord& r : records_) out.emplace_back(r.toJson());
    return out;
}

}  // namespace skerrow
