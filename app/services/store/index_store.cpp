#include "services/store/index_store.h"

#include "models/note_id.h"
#include "services/store/enc_store_index_bytes.h"
#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/event_turn.h"
#include "utils/heap_trim.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <limits>

namespace skerrow::encstore {

namespace {

QString shortIds(const QList<IndexRecord>& records) {
    QStringList ids;
    for (const IndexRecord& r : records) ids.push_back(r.id.left(8));
    return ids.join(QStringLiteral(", "));
}

}  // namespace

namespace {

// A round's waiters (many note writes join one save) each go on with their own work on the
// UI thread: they are resumed a few at a time, as long as the turn of the event loop has time
// left, so that the round's end does not hold the thread for all of them at once.
void resumeInSlices(std::shared_ptr<std::vector<std::coroutine_handle<>>> handles, std::size_t next) {
    while (next < handles->size()) {
        (*handles)[next++].resume();
        if (turnSpent()) break;
    }
    if (next >= handles->size()) return;
    inALaterTurn([handles, next] { resumeInSlices(handles, next); });
}

}  // namespace

void IndexStore::SaveRound::finish(std::exception_ptr e) {
    done = true;
    error = e;
    auto handles = std::make_shared<std::vector<std::coroutine_handle<>>>(std::move(waiters));
    waiters.clear();
    if (handles->empty()) return;
    if (QCoreApplication::instance()) {
        inALaterTurn([handles] { resumeInSlices(handles, 0); });
        return;
    }
    for (auto h : *handles) h.resume();
}

IndexStore::IndexStore(const MasterKeys& keys, Write write) : keys_(keys), write_(std::move(write)) {}

void IndexStore::open(QString root, QString indexFile, QString snapshotsDir) {
    root_ = std::move(root);
    indexFile_ = std::move(indexFile);
    snapshotsDir_ = std::move(snapshotsDir);
    journal_.path = QFileInfo(snapshotsDir_).path() + QStringLiteral("/index_journal");
}

// ---- records ----

const IndexRecord* IndexStore::find(const QString& noteId) const {
    // The table reads the ids from the records, so what it finds is that id's record (an id
    // changed in place outside mutate is found under neither name until the next change).
    const auto idAt = [this](qsizetype i) { return &records_[i].id; };
    if (!idIndexValid_) {
        idIndex_.build(records_.size(), idAt);  // the first record of each id
        idIndexValid_ = true;
    }
    const qsizetype i = idIndex_.find(noteId, idAt);
    return i >= 0 ? &records_[i] : nullptr;
}

IndexRecord* IndexStore::find(const QString& noteId) {
    const IndexRecord* r = std::as_const(*this).find(noteId);
    if (!r) return nullptr;
    return &records_[r - records_.constData()];
}

void IndexStore::mutate(IndexRecord& record, const RecordMutator& mutator) {
    const QString before = record.id;
    if (mutator) mutator(record);
    if (record.id != before) recordsChanged();
}

void IndexStore::insertPending(IndexRecord record) {
    pendingRemovals_.remove(record.id);
    pendingInserts_[record.id] = ++insertSeq_;
    records_.prepend(std::move(record));
    recordsChanged();
}

IndexRecord& IndexStore::append(IndexRecord record) {
    pendingRemovals_.remove(record.id);
    records_.push_back(std::move(record));
    recordsChanged();
    return records_.last();
}

qsizetype IndexStore::removeIf(const std::function<bool(const IndexRecord&)>& pick) {
    QStringList before;
    for (const IndexRecord& r : std::as_const(records_))
        if (pick(r)) before << r.id;
    const qsizetype removed = records_.removeIf(pick);
    if (removed == 0) return 0;
    recordsChanged();
    // A removed insert is no longer pending: a reload must not bring it back.
    for (auto it = pendingInserts_.begin(); it != pendingInserts_.end();) {
        if (!find(it.key()))
            it = pendingInserts_.erase(it);
        else
            ++it;
    }
    // Nor may a reload before the next save bring back a removed record from the file.
    const quint64 seq = ++insertSeq_;
    QSet<QString> present;
    for (const IndexRecord& r : std::as_const(records_)) present.insert(r.id);
    for (const QString& id : std::as_const(before))
        if (!present.contains(id)) pendingRemovals_[id] = seq;
    return removed;
}

void IndexStore::forEach(const std::function<void(IndexRecord&)>& change) {
    for (IndexRecord& r : records_) change(r);
    recordsChanged();
}

void IndexStore::replaceAll(QList<IndexRecord> records) {
    records_ = std::move(records);
    recordsChanged();
}

void IndexStore::install(QList<IndexRecord> loaded) {
    if (!pendingRemovals_.isEmpty()) {
        const qsizetype dropped =
            loaded.removeIf([this](const IndexRecord& r) { return pendingRemovals_.contains(r.id); });
        if (dropped > 0)
            log::info(kLogEncStore, QStringLiteral("loadIndex: leaving out %1 record(s) removed since the last save").arg(dropped));
    }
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
        if (saveRequest_) saveRequest_();
    }
    recordsChanged();
}

qsizetype IndexStore::mergeGiven(QList<IndexRecord> given) {
    QSet<QString> givenIds;
    for (const IndexRecord& r : std::as_const(given)) givenIds.insert(r.id);
    QList<IndexRecord> kept;
    for (const IndexRecord& r : std::as_const(records_))
        if (pendingInserts_.contains(r.id) && !givenIds.contains(r.id)) kept.push_back(r);
    records_ = kept + given;
    recordsChanged();
    return kept.size();
}

json::Array IndexStore::exportItems() const {
    json::Array out;
    out.reserve(std::size_t(records_.size()));
    for (const IndexRecord& r : records_) out.emplace_back(r.toJson());
    return out;
}

// ---- the file ----

IndexStore::LoadResult IndexStore::load() {
    QByteArray bytes = fileio::readAll(indexFile_);
    // The sealed form is opened from its bytes: a large index is never copied to UTF-16.
    if (bytesLookLikeSecretBoxJson(bytes)) {
        if (!keys_.master) throw vaultNotUnlocked();
        const qint64 baseBytes = bytes.size();
        std::optional<SealedIndexLoad> opened = loadSealedIndexBytes(std::move(bytes), *keys_.master);
        if (!opened || opened->keyRefused) return LoadResult::keyRefused;
        noteSaved(opened->content.saved);  // only what the key authenticates ranks saves
        std::vector<crypto::SecretKey> keys;
        for (const crypto::SecretKey* k : keys_.candidates()) keys.push_back(*k);
        installFromDisk(readJournalOnto(journal_.path, std::move(opened->content.records), opened->content.saved,
                                        baseBytes, keys),
                        *keys_.master);
        return LoadResult::loaded;
    }
    const qint64 baseBytes = bytes.size();
    const QString text = decodeUtf8Strict(bytes);
    bytes = QByteArray();
    IndexContent content = indexContentFromJson(decodeOlderIndexText(text), QStringLiteral("loadIndex"));
    // The older plain form has no journal: one beside it follows no file of this form.
    installFromDisk(readJournalOnto(journal_.path, std::move(content.records), std::nullopt, baseBytes, {}), std::nullopt);
    return LoadResult::loaded;
}

bool IndexStore::textOpensWith(const QString& text, const crypto::SecretKey& key) {
    if (looksLikeSecretBoxJson(text)) return crypto::tryDecryptBytes(key, text).has_value();
    const std::optional<QList<IndexRecord>> records = loadIndexText(text, nullptr);
    return records && firstMkWrapOpens(*records, key);
}

bool IndexStore::opensWith(const crypto::SecretKey& key) const {
    const std::optional<QString> text = readTextIfAny(indexFile_);
    return text && textOpensWith(*text, key);
}

QCoro::Task<AsyncMutex::Guard> IndexStore::lockSaves() { co_return co_await saveMutex_.lock(); }

QCoro::Task<void> IndexStore::save() {
    if (!keys_.master) throw vaultNotUnlocked();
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
        co_await saveNow();
    } catch (...) {
        round->finish(std::current_exception());
        throw;
    }
    round->finish(nullptr);
}

namespace {

// Which key the files are under, without holding the key past a lock.
QByteArray keyIdOf(const crypto::SecretKey& key) {
    return QCryptographicHash::hash(key.bytes(), QCryptographicHash::Sha256);
}

}  // namespace

IndexStore::DiskIndex IndexStore::readJournalOnto(const QString& journalPath, QList<IndexRecord> records,
                                                  std::optional<qint64> baseSaved, qint64 baseBytes,
                                                  const std::vector<crypto::SecretKey>& keys) {
    DiskIndex out;
    std::vector<const crypto::SecretKey*> keyRefs;
    for (const crypto::SecretKey& k : keys) keyRefs.push_back(&k);
    out.replay = replayJournal(journalPath, records, baseSaved, keyRefs);
    out.records = std::move(records);
    out.baseSaved = baseSaved;
    out.baseBytes = baseBytes;
    out.digests = digestRecords(out.records);
    return out;
}

void IndexStore::installFromDisk(DiskIndex disk, std::optional<crypto::SecretKey> baseKey) {
    Journal& j = journal_;
    j.digests = std::make_shared<const std::vector<RecordDigest>>(std::move(disk.digests));
    j.baseSaved = disk.baseSaved;
    j.baseBytes = disk.baseBytes;
    j.keyId = baseKey ? keyIdOf(*baseKey) : QByteArray();
    j.baseLook = lookOf(indexFile_);
    j.bytes = 0;
    j.seq = 0;
    j.compactDue = false;
    const QFileInfo file(j.path);
    j.fileSize = file.exists() ? file.size() : 0;
    const JournalReplay& replay = disk.replay;
    switch (replay.state) {
    case JournalReplay::State::none:
        break;
    case JournalReplay::State::stale:
        // Everything it holds is in the base; the next record starts the file again.
        log::info(kLogEncStore, QStringLiteral("Index journal: it follows an older index file and is not read"));
        break;
    case JournalReplay::State::applied:
        j.bytes = replay.goodBytes;
        j.seq = replay.lastSeq;
        noteSaved(replay.saved);
        if (replay.tornTail)
            log::info(kLogEncStore, QStringLiteral("Index journal: a record cut short at its end (a save that did not "
                                                   "finish) was dropped after %1 record(s)")
                                        .arg(replay.applied));
        // Under the other key of a password change, or long: the next save writes the whole index.
        if (replay.keyIndex != 0 || j.bytes > std::max<qint64>(j.compactFrom, j.baseBytes / 4)) j.compactDue = true;
        break;
    case JournalReplay::State::damaged: {
        log::error(kLogEncStore, QStringLiteral("Index journal does not read (%1 record(s) applied): ").arg(replay.applied) +
                                     replay.problem);
        j.compactDue = true;
        const QString base = j.path + QStringLiteral(".damaged-") + localStamp(Clock::current().nowMs());
        QString kept = base;
        for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
            kept = base + QLatin1Char('-') + QString::number(n);
        try {
            renameReplacing(j.path, kept);
            j.keptAs = QFileInfo(kept).fileName();
            j.fileSize = 0;
            log::error(kLogEncStore, QStringLiteral("Index journal kept aside as ") + j.keptAs);
        } catch (const std::exception& e) {
            j.blocked = true;
            log::error(kLogEncStore, QStringLiteral("Index journal could not be kept aside, and is left alone: ") + errorText(e));
        }
        // What it held up to the damage is in memory only until the index is written whole.
        if (saveRequest_) saveRequest_();
        break;
    }
    }
    install(std::move(disk.records));
}

bool IndexStore::canAppend(const crypto::SecretKey& key) const {
    const Journal& j = journal_;
    if (j.compactDue || j.blocked || !j.digests || !j.baseSaved || j.keyId.isEmpty() || j.keyId != keyIdOf(key))
        return false;
    if (j.baseBytes < j.from) return false;
    // Either file changed by another hand: the whole index is written, which holds everything.
    if (!j.baseLook || lookOf(indexFile_) != j.baseLook) return false;
    const QFileInfo file(j.path);
    if (file.isSymLink()) return false;
    return (file.exists() ? file.size() : 0) == j.fileSize;
}

void IndexStore::dropPendingUpTo(quint64 writtenUpTo) {
    // Only the inserts and removals that this save wrote stop being pending.
    for (auto it = pendingInserts_.begin(); it != pendingInserts_.end();) {
        if (it.value() <= writtenUpTo)
            it = pendingInserts_.erase(it);
        else
            ++it;
    }
    for (auto it = pendingRemovals_.begin(); it != pendingRemovals_.end();) {
        if (it.value() <= writtenUpTo)
            it = pendingRemovals_.erase(it);
        else
            ++it;
    }
}

QCoro::Task<void> IndexStore::appendNow(qint64 saved, const crypto::SecretKey& key) {
    struct Described {
        bool unchanged = false;
        QByteArray frame;
        std::vector<RecordDigest> digests;
    };
    auto describe = [records = records_, before = journal_.digests, seq = journal_.seq + 1, base = *journal_.baseSaved,
                     saved, key]() mutable -> Described {
        JournalChange change = describeChange(records, *before, seq, base, saved);
        QList<IndexRecord>().swap(records);
        Described out;
        out.unchanged = change.unchanged;
        out.digests = std::move(change.digests);
        if (!out.unchanged)
            out.frame = journalFrame(crypto::encryptBytesWithDekUtf8(
                key, QByteArray::fromRawData(change.plain.data(), qsizetype(change.plain.size()))));
        return out;
    };
    Described described = co_await runInWorker(std::move(describe));
    if (described.unchanged) co_return;
    if (beforeWrite_) co_await beforeWrite_();
    fileio::requireNoLinkBelow(root_, journal_.path);
    const qint64 at = journal_.bytes;
    const qint64 frameBytes = described.frame.size();
    auto appending = [path = journal_.path, at, frame = std::move(described.frame)] { appendJournalFrame(path, at, frame); };
    try {
        co_await runInWorker(std::move(appending));
    } catch (...) {
        // What reached the file is unknown: the next save writes the whole index.
        journal_.compactDue = true;
        throw;
    }
    Journal& j = journal_;
    j.bytes = at + frameBytes;
    j.fileSize = j.bytes;
    j.seq += 1;
    j.digests = std::make_shared<const std::vector<RecordDigest>>(std::move(described.digests));
    // Past a quarter of the base, the next save (asked for now, nobody waits for it) writes the
    // whole index and starts the journal again.
    if (j.bytes > std::max<qint64>(j.compactFrom, j.baseBytes / 4)) {
        j.compactDue = true;
        if (saveRequest_) saveRequest_();
    }
}

void IndexStore::journalAfterFullWrite(std::vector<RecordDigest> digests, qint64 saved, qint64 bytes,
                                       const crypto::SecretKey& key) {
    Journal& j = journal_;
    j.digests = std::make_shared<const std::vector<RecordDigest>>(std::move(digests));
    j.baseSaved = saved;
    j.baseBytes = bytes;
    j.keyId = keyIdOf(key);
    j.baseLook = lookOf(indexFile_);
    j.bytes = 0;
    j.seq = 0;
    j.compactDue = false;
    if (j.blocked) return;
    // The base holds everything the journal did (and a journal left behind by a kill here
    // follows an older base, so it is not read again).
    try {
        fileio::requireNoLinkBelow(root_, j.path);
        removeFile(j.path);
        j.fileSize = 0;
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Removing the index journal after a full save"), e);
        const QFileInfo file(j.path);
        j.fileSize = file.exists() ? file.size() : 0;
    }
}

QCoro::Task<void> IndexStore::saveNow() {
    if (!keys_.master) throw vaultNotUnlocked();
    // {"version":1,"items":[...]} written straight from the records: a large
    // index is not built as a JSON tree first. Written and sealed on a worker from a copy of
    // the records (shared until the next change), so that a large vault's save does not hold
    // up the UI thread; changes made meanwhile go into the next save.
    // Written only where it differs: a write through the list would copy records still shared
    // with the last save's seal.
    for (qsizetype i = 0; i < records_.size(); ++i) {
        const bool hasNp = records_.at(i).hasWrap("np");
        if (records_.at(i).hasNp != hasNp) records_[i].hasNp = hasNp;
    }
    // "saved" ranks the snapshots by what they hold; readers of the items ignore it.
    const qint64 saved = nextSaveStamp();
    const std::size_t reserve = std::size_t(lastIndexBytes_) + 4096;
    const crypto::SecretKey key = *keys_.master;
    const quint64 writtenUpTo = insertSeq_;
    // The file this store wrote last, unchanged since and held by a snapshot: not read again.
    if (canAppend(key)) {
        co_await appendNow(saved, key);
        dropPendingUpTo(writtenUpTo);
        co_return;
    }
    const bool ownFile = ownSnapshottedWrite_ && lookOf(indexFile_) == ownSnapshottedWrite_;
    ownSnapshottedWrite_.reset();
    // The records are shared with the seal alone, and only while it writes them out: a change
    // made meanwhile copies them (10,000 records are tens of millions of instructions), and the
    // copy the seal held is freed on its worker, not here.
    auto seal = [records = records_, saved, reserve, key, file = indexFile_, ownFile]() mutable -> SealedIndex {
        SealedIndex out;
        // The file being replaced, for the snapshot: read here (it is megabytes in a large
        // vault), before the write below replaces it.
        try {
            if (!ownFile) out.current = readBytesIfAny(file);
        } catch (...) {
            out.unreadable = std::current_exception();
        }
        std::string text;
        text.reserve(reserve);
        text += "{\"version\":1,\"saved\":";
        text += std::to_string(saved);
        text += ",\"items\":[";
        bool first = true;
        out.digests.reserve(std::size_t(records.size()));
        for (const IndexRecord& r : records) {
            if (!first) text.push_back(',');
            first = false;
            const std::size_t start = text.size();
            r.appendJson(text);
            out.digests.push_back(digestOfJson(std::string_view(text).substr(start)));
        }
        text += "]}";
        // Let go of the records before sealing: a change on the UI thread meanwhile would copy
        // every one of them while they are still shared.
        QList<IndexRecord>().swap(records);
        out.plainSize = qsizetype(text.size());
        // One buffer for the file and its snapshot (shared, not copied).
        out.bytes = crypto::encryptBytesWithDekUtf8(key, QByteArray::fromRawData(text.data(), out.plainSize));
        return out;
    };
    SealedIndex result = co_await runInWorker(std::move(seal));
    lastIndexBytes_ = result.plainSize;

    // The newest snapshot holds the index as written, so a restore loses no save; it is
    // written while the index is.
    // The bytes handed over, so that they are freed where they are written.
    QByteArray written = result.bytes;
    const qint64 writtenBytes = written.size();
    QCoro::Task<bool> snapshotting =
        snapshot(std::move(result.bytes), std::move(result.current), result.unreadable, saved);
    if (beforeWrite_) co_await beforeWrite_();
    std::exception_ptr failure;
    try {
        co_await write_(indexFile_, std::move(written));
    } catch (...) {
        failure = std::current_exception();
    }
    const bool snapshotted = co_await snapshotting;
    if (failure) std::rethrow_exception(failure);
    if (snapshotted) ownSnapshottedWrite_ = lookOf(indexFile_);
    journalAfterFullWrite(std::move(result.digests), saved, writtenBytes, key);
    dropPendingUpTo(writtenUpTo);
}

// ---- snapshots ----

qint64 IndexStore::nextSaveStamp() {
    const qint64 next = lastSaved_ < std::numeric_limits<qint64>::max() ? lastSaved_ + 1 : lastSaved_;
    lastSaved_ = std::max(Clock::current().nowMs(), next);
    return lastSaved_;
}

void IndexStore::noteSaved(std::optional<qint64> saved) {
    if (saved) lastSaved_ = std::max(lastSaved_, *saved);
}

namespace {

// What a save's snapshot step hashes: the file being replaced (when it was read) and, the first
// time for a store, every kept snapshot. A large index takes hundreds of milliseconds of hashing:
// done on a worker. The bytes a save writes are not hashed: the next save knows its own file by
// its look (ownSnapshottedWrite_), and a file it must read again counts as unheld at worst, so
// it is kept once more.
struct SnapshotHashes {
    std::optional<QSet<QString>> held;  // the kept snapshots' hashes, when asked for
    QString current;                    // of the file being replaced (empty without one)
};

// The hashes of every kept snapshot's bytes.
QSet<QString> hashHeldSnapshots(const QString& snapshotsDir) {
    QSet<QString> held;
    for (const DirEntry& s : listIndexSnapshots(snapshotsDir))
        if (const std::optional<QByteArray> bytes = readBytesIfAny(s.path)) held.insert(sha256Hex(*bytes));
    return held;
}

SnapshotHashes hashForSnapshot(const QString& snapshotsDir, bool readHeld, const std::optional<QByteArray>& current) {
    SnapshotHashes out;
    if (readHeld) out.held = hashHeldSnapshots(snapshotsDir);
    if (current) out.current = sha256Hex(*current);
    return out;
}

}  // namespace

QCoro::Task<void> IndexStore::prepareSnapshots() {
    auto guard = co_await saveMutex_.lock();
    if (!keys_.master) co_return;
    try {
        fileio::requireNoLinkBelow(root_, snapshotsDir_);
        // A save that ran before this took the lock has read them already.
        if (!snapshotHashes_) {
            auto hashing = [dir = snapshotsDir_] { return hashHeldSnapshots(dir); };
            snapshotHashes_ = co_await runInWorker(std::move(hashing));
        }
        co_await proveUncheckedSnapshots();
    } catch (const std::exception& e) {
        // The first save reads them itself.
        log::error(kLogKeyguard, QStringLiteral("Preparing the index snapshots failed: ") + errorText(e));
    }
}

std::optional<IndexStore::FileLook> IndexStore::lookOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink()) return std::nullopt;
    return FileLook{info.size(), info.lastModified().toMSecsSinceEpoch(), info.metadataChangeTime().toMSecsSinceEpoch()};
}

QCoro::Task<bool> IndexStore::snapshot(QByteArray bytes, std::optional<QByteArray> current,
                                       std::exception_ptr unreadable, qint64 saved) {
    // The key the text was just sealed under (the task starts before anything can change it).
    const std::optional<crypto::SecretKey> sealedWith = keys_.master;
    try {
        if (unreadable) std::rethrow_exception(unreadable);
        fileio::requireNoLinkBelow(root_, snapshotsDir_);
        const QString stamp = localStamp(Clock::current().nowMs());
        auto hashing = [dir = snapshotsDir_, readHeld = !snapshotHashes_.has_value(), current] {
            return hashForSnapshot(dir, readHeld, current);
        };
        SnapshotHashes hashes = co_await runInWorker(std::move(hashing));
        // Saves are serialised, so no other snapshot step filled the set meanwhile.
        if (!snapshotHashes_) snapshotHashes_ = std::move(hashes.held).value_or(QSet<QString>());
        // The file being replaced, when no snapshot holds it: written by an older version or
        // put in place outside this store.
        if (current && !snapshotHashes_->contains(hashes.current)) {
            co_await fileio::writeAtomic(snapshotsDir_ + QLatin1Char('/') + stamp + QStringLiteral("-before.enc"),
                                         *current);
            snapshotHashes_->insert(hashes.current);
        }
        const QString name = stamp + QStringLiteral(".enc");
        co_await fileio::writeAtomic(snapshotsDir_ + QLatin1Char('/') + name, std::move(bytes));
        lastSaved_ = std::max(lastSaved_, saved);
        // This save sealed the snapshot under the master key with its own stamp: that is what
        // opening it would prove, so it is not opened again.
        const std::vector<const crypto::SecretKey*> keys = checkingKeys();
        if (sealedWith && !keys.empty() && keys.front()->equals(*sealedWith))
            for (const DirEntry& s : listIndexSnapshots(snapshotsDir_))
                if (s.name == name) {
                    checkedSnapshots_.insert(name, CheckedSnapshot{s.size, s.mtimeMs, SnapshotProof{0, true, saved, saved}});
                    break;
                }
        co_await proveUncheckedSnapshots();
        pruneSnapshots();
        co_return true;
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("_snapshotIndex failed: ") + errorText(e));
    }
    co_return false;
}

std::vector<const crypto::SecretKey*> IndexStore::checkingKeys() {
    // What a snapshot proved holds only for the keys it was checked with.
    const std::vector<const crypto::SecretKey*> keys = keys_.candidates();
    bool sameKeys = keys.size() == checkedWith_.size();
    for (size_t i = 0; sameKeys && i < keys.size(); ++i) sameKeys = keys[i]->equals(checkedWith_[i]);
    if (!sameKeys) {
        checkedSnapshots_.clear();
        checkedWith_.clear();
        for (const crypto::SecretKey* k : keys) checkedWith_.push_back(*k);
    }
    return keys;
}

QCoro::Task<void> IndexStore::proveUncheckedSnapshots() {
    checkingKeys();
    std::vector<DirEntry> unchecked;
    for (const DirEntry& s : listIndexSnapshots(snapshotsDir_)) {
        const auto it = checkedSnapshots_.constFind(s.name);
        if (it == checkedSnapshots_.constEnd() || it->size != s.size || it->mtimeMs != s.mtimeMs) unchecked.push_back(s);
    }
    if (unchecked.empty()) co_return;
    // Opening every kept snapshot of a large index takes seconds: off the UI thread, with copies
    // of the keys, and kept only if the keys are still those it was proved with.
    const std::vector<crypto::SecretKey> keyCopies = checkedWith_;
    auto prove = [unchecked, keyCopies] {
        std::vector<const crypto::SecretKey*> keys;
        for (const crypto::SecretKey& k : keyCopies) keys.push_back(&k);
        std::vector<std::pair<DirEntry, std::optional<SnapshotProof>>> proofs;
        for (const DirEntry& s : unchecked) {
            std::optional<SnapshotProof> proof;
            // From the file in slices: each snapshot is as large as the index.
            proof = proveSnapshotFile(s.path, keys);
            proofs.emplace_back(s, proof);
        }
        return proofs;
    };
    const auto proofs = co_await runInWorker(std::move(prove));
    releaseFreedMemorySoon();  // every snapshot was decrypted and parsed on the worker
    if (checkedWith_.size() != keyCopies.size()) co_return;
    for (size_t i = 0; i < keyCopies.size(); ++i)
        if (!checkedWith_[i].equals(keyCopies[i])) co_return;
    for (const auto& [entry, proof] : proofs) checkedSnapshots_.insert(entry.name, CheckedSnapshot{entry.size, entry.mtimeMs, proof});
}

void IndexStore::pruneSnapshots() {
    // Listings refuse a linked folder, so pruning never reaches outside the vault.
    const std::vector<const crypto::SecretKey*> keys = checkingKeys();

    // What each snapshot proves under the vault's keys; files it does not prove rank after
    // every one it does, so files planted with new times never push out the real snapshots.
    struct Ranked {
        DirEntry entry;
        std::optional<SnapshotProof> proof;
    };
    QList<Ranked> proven;
    QList<Ranked> others;
    QSet<QString> present;
    for (const DirEntry& s : listIndexSnapshots(snapshotsDir_)) {
        present.insert(s.name);
        auto it = checkedSnapshots_.find(s.name);
        if (it == checkedSnapshots_.end() || it->size != s.size || it->mtimeMs != s.mtimeMs) {
            CheckedSnapshot checked{s.size, s.mtimeMs, std::nullopt};
            checked.proof = proveSnapshotFile(s.path, keys);
            it = checkedSnapshots_.insert(s.name, checked);
        }
        (it->proof ? proven : others).push_back(Ranked{s, it->proof});
    }
    for (auto it = checkedSnapshots_.begin(); it != checkedSnapshots_.end();)
        it = present.contains(it.key()) ? std::next(it) : checkedSnapshots_.erase(it);
    std::sort(proven.begin(), proven.end(), [](const Ranked& a, const Ranked& b) {
        return provesNewer(*a.proof, a.entry.mtimeMs, a.entry.name, *b.proof, b.entry.mtimeMs, b.entry.name);
    });

    const qint64 cutoff = Clock::current().nowMs() - kSnapshotMaxAgeMs;
    const QList<Ranked> ranked = proven + others;
    for (qsizetype i = 0; i < ranked.size(); ++i) {
        const Ranked& s = ranked[i];
        // The newest snapshots the vault's key opens are what a restore needs: never pruned.
        if (s.proof && i < kSnapshotsAlwaysKept) continue;
        if (i >= kSnapshotsKept || s.entry.mtimeMs < cutoff) {
            try {
                removeFile(s.entry.path);
                checkedSnapshots_.remove(s.entry.name);
            } catch (const std::exception& e) {
                log::swallowed(kLogKeyguard, QStringLiteral("Pruning an index snapshot"), e);
            }
        }
    }
}

QCoro::Task<bool> IndexStore::recoverFromSnapshot() {
    try {
        auto guard = co_await saveMutex_.lock();
        // Each candidate is tried in memory; only one that loads replaces the index file.
        std::vector<const crypto::SecretKey*> keys;
        if (keys_.master) keys.push_back(&*keys_.master);
        std::optional<LoadedSnapshot> found = newestLoadableSnapshot(snapshotsDir_, keys);
        if (!found) co_return false;
        const QByteArray bytes = found->text.toUtf8();
        co_await write_(indexFile_, bytes);
        noteSaved(found->saved);
        std::vector<crypto::SecretKey> journalKeys;
        for (const crypto::SecretKey* k : keys) journalKeys.push_back(*k);
        // The journal that follows this snapshot holds the saves made since; the next save
        // writes the whole index again.
        installFromDisk(readJournalOnto(journal_.path, std::move(found->records), found->saved, bytes.size(), journalKeys),
                        std::nullopt);
        log::info(kLogKeyguard, QStringLiteral("✅ Recovered index from snapshot: ") + found->name);
        co_return true;
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("recoverIndexFromSnapshot failed: ") + errorText(e));
    }
    co_return false;
}

QCoro::Task<std::optional<IndexStore::Restored>> IndexStore::restoreNewestSnapshot(
    std::vector<const crypto::SecretKey*> keys) {
    std::optional<LoadedSnapshot> found = findRestorable(keys);
    if (!found) co_return std::nullopt;
    Restored restored = co_await restoreFrom(std::move(*found));
    co_return restored;
}

std::optional<LoadedSnapshot> IndexStore::findRestorable(const std::vector<const crypto::SecretKey*>& keys) const {
    return newestLoadableSnapshot(snapshotsDir_, keys);
}

QCoro::Task<IndexStore::Restored> IndexStore::restoreFrom(LoadedSnapshot found, std::vector<crypto::SecretKey> journalKeys) {
    Restored restored;
    restored.snapshotName = found.name;
    restored.keyIndex = found.keyIndex;
    restored.damagedKeptAs = keepDamagedFile();
    const QByteArray bytes = found.text.toUtf8();
    co_await write_(indexFile_, bytes);
    if (snapshotHashes_) snapshotHashes_->insert(sha256Hex(bytes));
    noteSaved(found.saved);
    if (journalKeys.empty())
        for (const crypto::SecretKey* k : keys_.candidates()) journalKeys.push_back(*k);
    installFromDisk(readJournalOnto(journal_.path, std::move(found.records), found.saved, bytes.size(), journalKeys),
                    std::nullopt);
    co_return restored;
}

QString IndexStore::keepDamagedFile() {
    if (!fileExists(indexFile_)) return {};
    const QString base = indexFile_ + QStringLiteral(".damaged-") + localStamp(Clock::current().nowMs());
    QString kept = base;
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = base + QLatin1Char('-') + QString::number(n);
    renameReplacing(indexFile_, kept);
    return QFileInfo(kept).fileName();
}

}  // namespace skerrow::encstore
