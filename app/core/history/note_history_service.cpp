#include "core/history/note_history_service.h"

#include "config/settings_service.h"
#include "core/history/canonical_serialization.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("NoteHistoryService");
const QString kMetaFile = QStringLiteral("meta.json.enc");
const QString kSnapshotSuffix = QStringLiteral(".hist.enc");
const QString kTmpSuffix = QStringLiteral(".tmp");
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// Names tried after a taken one before giving up (one per second).
constexpr int kMaxNameProbes = 3600;

// A snapshot file name as the list may hold it: one plain name of ours, never a path.
bool isSnapshotName(const QString& name) {
    return name.endsWith(kSnapshotSuffix) && name.size() > kSnapshotSuffix.size() && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString snapshotPath(const QString& noteDir, const QString& filename) {
    if (!isSnapshotName(filename)) throw ArgumentError(QStringLiteral("Invalid snapshot file name: ") + filename.left(80));
    return noteDir + QLatin1Char('/') + filename;
}

// A regular file of that path, not a link.
bool isPlainFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

qint64 sumOfSizes(const QList<SnapshotMeta>& snapshots) {
    qint64 total = 0;
    for (const SnapshotMeta& s : snapshots) total += s.size;
    return total;
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The bucket a snapshot of that age falls in, as its key: a day, a week or a month.
enum class Bucket { day, week, month };
std::pair<Bucket, QString> bucketOf(const QDateTime& timestamp, qint64 ageDays) {
    const QDate date = timestamp.date();
    if (ageDays < 7)
        return {Bucket::day, QStringLiteral("%1-%2-%3").arg(date.year()).arg(two(date.month()), two(date.day()))};
    if (ageDays < 30) {
        const qint64 week = QDate(date.year(), 1, 1).startOfDay().msecsTo(timestamp) / kDayMs / 7;
        return {Bucket::week, QStringLiteral("%1-W%2").arg(date.year()).arg(two(int(week)))};
    }
    return {Bucket::month, QStringLiteral("%1-%2").arg(date.year()).arg(two(date.month()))};
}

// Newest first.
void sortNewestFirst(QList<SnapshotMeta>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const SnapshotMeta& a, const SnapshotMeta& b) { return a.timestamp > b.timestamp; });
}

StateError unreadableList(const QString& noteId, const HistoryRead& read) {
    return StateError(QStringLiteral("History of %1 cannot be read: %2").arg(noteId, read.error));
}

}  // namespace

QByteArray HistoryVault::encryptBytes(const QString& noteId, QByteArray plaintext) {
    QString text = QString::fromUtf8(plaintext);
    plaintext = QByteArray();
    return utf8Bytes(encrypt(noteId, text));
}

void NoteHistoryService::setVault(std::shared_ptr<HistoryVault> vault) { vault_ = std::move(vault); }

HistoryVault& NoteHistoryService::vault() const {
    if (!vault_) throw StateError(QStringLiteral("Note history has no vault"));
    return *vault_;
}

AsyncMutex& NoteHistoryService::lockFor(const QString& noteId) {
    auto& lock = locks_[noteId];
    if (!lock) lock = std::make_shared<AsyncMutex>();
    return *lock;
}

QString NoteHistoryService::historyDir(const QString& vaultRoot, const QString& noteId) {
    return vaultRoot + QStringLiteral("/history/") + noteId;
}

QString NoteHistoryService::checkedNoteDir(const QString& vaultRoot, const QString& noteId) const {
    vault().checkAccess(vaultRoot, noteId);
    const QString dir = historyDir(vaultRoot, noteId);
    fileio::requireNoLinkBelow(vaultRoot, dir);
    return dir;
}

QString NoteHistoryService::formatFilename(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1%2%3_%4%5%6")
               .arg(d.year())
               .arg(two(d.month()), two(d.day()), two(t.hour()), two(t.minute()), two(t.second())) +
           kSnapshotSuffix;
}

std::optional<QDateTime> NoteHistoryService::lastSnapshotTime(const QString& noteId) const {
    const auto it = lastSnapshot_.constFind(noteId);
    if (it == lastSnapshot_.cend()) return std::nullopt;
    return *it;
}

void NoteHistoryService::resetForTesting() { lastSnapshot_.clear(); }

// ---- the list ----

QCoro::Task<HistoryRead> NoteHistoryService::loadMeta(QString noteId, QString noteDir) {
    const QString path = noteDir + QLatin1Char('/') + kMetaFile;
    HistoryRead read{HistoryMeta::empty(noteId), HistoryListState::missing, {}};
    const QFileInfo info(path);
    const bool present = info.exists() || info.isSymLink();
    if (present) try {
        if (info.isSymLink() || !info.isFile()) throw FormatError(QStringLiteral("not a regular file"));
        QString text;
        try {
            text = QString::fromUtf8(fileio::readAll(path));
            std::shared_ptr<HistoryVault> access = vault_;
            if (!access) throw StateError(QStringLiteral("Note history has no vault"));
            text = co_await access->decrypt(noteId, text);
        } catch (const StateError& e) {
            read.state = HistoryListState::locked;
            read.error = e.message();
        } catch (const IoError& e) {
            read.state = HistoryListState::locked;  // may read next time; never written over
            read.error = e.message();
        }
        if (read.state == HistoryListState::missing) {
            read.meta = HistoryMeta::fromJson(json::parseObject(text));
            read.state = HistoryListState::loaded;
        }
    } catch (const std::exception& e) {
        read.state = HistoryListState::damaged;
        read.error = errorText(e);
    }
    if (!read.readable()) {
        read.meta = HistoryMeta::empty(noteId);
        log::error(kTag, QStringLiteral("Failed to load meta for %1: %2").arg(noteId, read.error));
    }
    if (read.state == HistoryListState::missing || read.state == HistoryListState::damaged) {
        read.damagedOnDisk = read.state == HistoryListState::damaged;
        try {
            if (std::optional<HistoryMeta> rebuilt = co_await rebuildMeta(noteId, noteDir)) {
                read.meta = std::move(*rebuilt);
                read.state = HistoryListState::loaded;
                read.rebuilt = true;
                log::info(kTag, QStringLiteral("History list of %1 rebuilt from %2 snapshot files")
                                    .arg(noteId)
                                    .arg(read.meta.snapshots.size()));
            }
        } catch (const StateError& e) {
            // Snapshots that cannot be opened now: nothing may start a list that would hide them.
            read.state = HistoryListState::locked;
            read.error = e.message();
            read.meta = HistoryMeta::empty(noteId);
        }
    }
    co_return read;
}

QCoro::Task<std::optional<HistoryMeta>> NoteHistoryService::rebuildMeta(QString noteId, QString noteDir) {
    if (!fileio::entryExists(noteDir)) co_return std::nullopt;
    QList<fileio::DirEntry> entries;
    try {
        entries = fileio::listDirNoFollow(noteDir);
    } catch (const IoError& e) {
        log::error(kTag, QStringLiteral("Cannot list the history of %1: %2").arg(noteId, e.message()));
        co_return std::nullopt;
    }
    static const QRegularExpression stamp(QStringLiteral(R"(^(\d{4,})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})\.hist\.enc$)"));
    QList<SnapshotMeta> snapshots;
    for (const fileio::DirEntry& e : entries) {
        if (!e.isRegularFile || !isSnapshotName(e.name)) continue;
        std::shared_ptr<HistoryVault> access = vault_;
        if (!access) throw StateError(QStringLiteral("Note history has no vault"));
        json::Object content;
        try {
            const QString text = QString::fromUtf8(fileio::readAll(e.path));
            content = json::parseObject(co_await access->decrypt(noteId, text));
        } catch (const StateError&) {
            throw;
        } catch (const std::exception& failed) {
            // A damaged snapshot stays on disk, unlisted.
            log::error(kTag, QStringLiteral("Snapshot %1 of %2 not listed: %3").arg(e.name, noteId, errorText(failed)));
            continue;
        }
        QDateTime time;
        if (const QRegularExpressionMatch m = stamp.match(e.name); m.hasMatch())
            time = QDateTime(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                             QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()));
        if (!time.isValid()) time = QDateTime::fromMSecsSinceEpoch(e.mtimeMs).toLocalTime();
        snapshots.push_back(SnapshotMeta{e.name, time, CanonicalSerializer::computeHash(content), e.size,
                                         QStringLiteral("rebuilt"), false, 0});
    }
    if (snapshots.isEmpty()) co_return std::nullopt;
    sortNewestFirst(snapshots);
    const qint64 total = sumOfSizes(snapshots);
    co_return HistoryMeta{noteId, std::move(snapshots), total, std::nullopt};
}

void NoteHistoryService::prepareListWrite(const QString& noteDir, const HistoryRead& read) {
    if (read.damagedOnDisk) setAsideDamagedList(noteDir);
}

QCoro::Task<void> NoteHistoryService::saveMeta(QString noteId, QString noteDir, HistoryMeta meta) {
    const QString cipherText = vault().encrypt(noteId, json::write(meta.toJson()));
    co_await fileio::writeAtomic(noteDir + QLatin1Char('/') + kMetaFile, cipherText.toUtf8());
}

void NoteHistoryService::setAsideDamagedList(const QString& noteDir) {
    const QString path = noteDir + QLatin1Char('/') + kMetaFile;
    const QString target = path + QStringLiteral(".damaged-") +
                           Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        if (errno == ENOENT) return;  // already set aside
        fileio::failWithErrno(QStringLiteral("Cannot set aside"), path, errno);
    }
    log::error(kTag, QStringLiteral("Damaged history list kept as ") + QFileInfo(target).fileName());
}

QCoro::Task<HistoryRead> NoteHistoryService::readHistory(QString vaultRoot, QString noteId) {
    const QString dir = checkedNoteDir(vaultRoot, noteId);
    co_return co_await loadMeta(noteId, dir);
}

QCoro::Task<HistoryMeta> NoteHistoryService::getHistory(QString vaultRoot, QString noteId) {
    HistoryRead read = co_await readHistory(vaultRoot, noteId);
    co_return std::move(read.meta);
}

// ---- taking a snapshot ----

QCoro::Task<bool> NoteHistoryService::saveHistorySnapshot(json::Object content, QString noteId, QString trigger,
                                                          QString vaultRoot, bool isManualSave) {
    return saveHistorySnapshot(std::make_shared<const json::Object>(std::move(content)), std::move(noteId),
                               std::move(trigger), std::move(vaultRoot), isManualSave);
}

QCoro::Task<bool> NoteHistoryService::saveHistorySnapshot(std::shared_ptr<const json::Object> content, QString noteId,
                                                          QString trigger, QString vaultRoot, bool isManualSave) {
    if (!content) throw ArgumentError(QStringLiteral("No document to take a snapshot of"));
    const AppSettings settings = SettingsService::instance().readApp();
    if (!settings.historyEnabled) co_return false;
    const QString hash = CanonicalSerializer::computeHash(*content);
    AsyncMutex& lock = lockFor(noteId);
    auto guard = co_await lock.lock();
    co_return co_await saveSnapshotLocked(hash, std::move(content), isManualSave, noteId, settings, trigger, vaultRoot);
}

bool NoteHistoryService::shouldThrottle(const QString& noteId, const AppSettings& settings) const {
    const auto last = lastSnapshotTime(noteId);
    if (!last) return false;
    const qint64 elapsedSeconds = last->msecsTo(Clock::current().now()) / 1000;
    // A clock set back behind the last snapshot does not hold snapshots back until it catches up.
    return elapsedSeconds >= 0 && elapsedSeconds < settings.historyMinIntervalSeconds;
}

QString NoteHistoryService::freeFilename(const QString& noteDir, const HistoryMeta& meta, QDateTime time) {
    for (int probe = 0; probe < kMaxNameProbes; ++probe, time = time.addSecs(1)) {
        const QString name = formatFilename(time);
        const QFileInfo info(noteDir + QLatin1Char('/') + name);
        const bool listed = std::any_of(meta.snapshots.begin(), meta.snapshots.end(),
                                        [&name](const SnapshotMeta& s) { return s.filename == name; });
        if (!listed && !info.exists() && !info.isSymLink()) return name;
    }
    throw StateError(QStringLiteral("No free snapshot file name"));
}

QCoro::Task<void> NoteHistoryService::writeSnapshotAtomic(QByteArray plaintext, QString noteId, QString target) {
    // The plaintext goes once sealed; the file's bytes are made from the sealed bytes, no text between.
    QByteArray bytes = vault().encryptBytes(noteId, std::move(plaintext));
    co_await fileio::writeAtomic(target, std::move(bytes));
}

QCoro::Task<bool> NoteHistoryService::saveSnapshotLocked(QString hash, std::shared_ptr<const json::Object> content,
                                                         bool isManualSave, QString noteId, AppSettings settings,
                                                         QString trigger, QString vaultRoot) {
    HistoryMeta stored;
    QString dir;
    try {
        dir = checkedNoteDir(vaultRoot, noteId);
        fileio::ensureDirBelow(vaultRoot, dir);
        const HistoryRead read = co_await loadMeta(noteId, dir);
        if (read.state == HistoryListState::locked) throw unreadableList(noteId, read);
        prepareListWrite(dir, read);
        const HistoryMeta& meta = read.meta;

        if (!isManualSave && shouldThrottle(noteId, settings)) co_return false;
        if (const SnapshotMeta* latest = meta.latestSnapshot(); latest && latest->contentHash == hash) {
            if (!isManualSave) co_return false;
            QList<SnapshotMeta> list = meta.snapshots;
            list.front() = latest->copyWith(true, latest->manualSaveCount + 1);
            co_await saveMeta(noteId, dir, meta.copyWith(std::move(list)));
            co_return false;
        }

        const QDateTime now = Clock::current().now();
        const QString filename = freeFilename(dir, meta, now);
        // The document's bytes as its text would give them; this holder lets go of it at once.
        QByteArray plaintext = json::writeTextBytes(*content);
        content.reset();
        co_await writeSnapshotAtomic(std::move(plaintext), noteId, dir + QLatin1Char('/') + filename);
        const qint64 size = QFileInfo(dir + QLatin1Char('/') + filename).size();

        SnapshotMeta entry{filename, now, hash, size, trigger, isManualSave, isManualSave ? 1 : 0};
        QList<SnapshotMeta> list = meta.snapshots;
        list.prepend(std::move(entry));
        stored = meta.copyWith(std::move(list), meta.totalSize + size);
        co_await saveMeta(noteId, dir, stored);
        lastSnapshot_.insert(noteId, now);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to save snapshot: ") + errorText(e));
        co_return false;
    }
    // The snapshot is written and listed; a failed clean-up is retried after the next one.
    try {
        co_await pruneIfNeeded(noteId, dir, stored, settings);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Pruning the history of ") + noteId, e);
    }
    co_return true;
}

QCoro::Task<void> NoteHistoryService::pruneIfNeeded(QString noteId, QString noteDir, HistoryMeta meta,
                                                    AppSettings settings) {
    const QDateTime now = Clock::current().now();
    const QDateTime cutoff = now.addMSecs(-settings.historyRetentionDays * kDayMs);
    QList<SnapshotMeta> ordered = meta.snapshots;
    sortNewestFirst(ordered);

    QList<SnapshotMeta> keep, drop;
    QSet<QString> keys[3];
    for (const SnapshotMeta& s : ordered) {
        if (s.important) {
            keep.push_back(s);
            continue;
        }
        if (s.timestamp < cutoff) {
            drop.push_back(s);
            continue;
        }
        const qint64 ageMs = s.timestamp.msecsTo(now);
        if (ageMs < kDayMs) {
            keep.push_back(s);
            continue;
        }
        const auto [bucket, key] = bucketOf(s.timestamp, ageMs / kDayMs);
        QSet<QString>& seen = keys[int(bucket)];
        if (seen.contains(key)) {
            drop.push_back(s);
        } else {
            seen.insert(key);
            keep.push_back(s);
        }
    }

    if (keep.size() > settings.historyMaxEntriesPerNote) {
        std::stable_sort(keep.begin(), keep.end(),
                         [](const SnapshotMeta& a, const SnapshotMeta& b) { return a.timestamp < b.timestamp; });
        while (keep.size() > settings.historyMaxEntriesPerNote) {
            const auto it = std::find_if(keep.begin(), keep.end(), [](const SnapshotMeta& s) { return !s.important; });
            if (it == keep.end()) break;
            drop.push_back(*it);
            keep.erase(it);
        }
    }
    if (drop.isEmpty()) co_return;

    for (const SnapshotMeta& s : drop) {
        if (!isSnapshotName(s.filename)) {
            log::error(kTag, QStringLiteral("Pruning skips an entry with an unusable file name"));
            continue;
        }
        fileio::removeFile(noteDir + QLatin1Char('/') + s.filename);
    }
    sortNewestFirst(keep);
    const qint64 total = sumOfSizes(keep);
    co_await saveMeta(noteId, noteDir, meta.copyWith(std::move(keep), total, now));
}

// ---- reading and editing the list ----

QCoro::Task<json::Object> NoteHistoryService::loadSnapshot(QString filename, QString noteId, QString vaultRoot) {
    const QString path = snapshotPath(checkedNoteDir(vaultRoot, noteId), filename);
    if (!isPlainFile(path)) throw StateError(QStringLiteral("Snapshot not found: ") + filename);
    const QString text = QString::fromUtf8(fileio::readAll(path));
    std::shared_ptr<HistoryVault> access = vault_;
    if (!access) throw StateError(QStringLiteral("Note history has no vault"));
    const QString plain = co_await access->decrypt(noteId, text);
    co_return json::parseObject(plain);
}

QCoro::Task<void> NoteHistoryService::toggleSnapshotImportant(QString filename, bool important, QString noteId,
                                                              QString vaultRoot) {
    AsyncMutex& lock = lockFor(noteId);
    auto guard = co_await lock.lock();
    const QString dir = checkedNoteDir(vaultRoot, noteId);
    const HistoryRead read = co_await loadMeta(noteId, dir);
    if (!read.readable()) throw unreadableList(noteId, read);
    QList<SnapshotMeta> list = read.meta.snapshots;
    for (SnapshotMeta& s : list)
        if (s.filename == filename) s = s.copyWith(important);
    fileio::ensureDirBelow(vaultRoot, dir);
    prepareListWrite(dir, read);
    co_await saveMeta(noteId, dir, read.meta.copyWith(std::move(list)));
}

QCoro::Task<void> NoteHistoryService::deleteSnapshot(QString filename, QString noteId, QString vaultRoot) {
    AsyncMutex& lock = lockFor(noteId);
    auto guard = co_await lock.lock();
    const QString dir = checkedNoteDir(vaultRoot, noteId);
    const QString path = snapshotPath(dir, filename);
    if (!isPlainFile(path)) throw StateError(QStringLiteral("Snapshot not found: ") + filename);
    // The list first: a snapshot is never deleted from a list that cannot be rewritten.
    const HistoryRead read = co_await loadMeta(noteId, dir);
    if (!read.readable()) throw unreadableList(noteId, read);
    const qint64 size = QFileInfo(path).size();
    prepareListWrite(dir, read);
    fileio::removeFile(path);
    QList<SnapshotMeta> list;
    for (const SnapshotMeta& s : read.meta.snapshots)
        if (s.filename != filename) list.push_back(s);
    co_await saveMeta(noteId, dir, read.meta.copyWith(std::move(list), read.meta.totalSize - size));
}

// ---- upkeep ----

QCoro::Task<void> NoteHistoryService::reconcileAll(QString vaultRoot) {
    QList<fileio::DirEntry> folders;
    try {
        if (vaultRoot.isEmpty()) throw ArgumentError(QStringLiteral("No vault folder"));
        const QString root = vaultRoot + QStringLiteral("/history");
        fileio::requireNoLinkBelow(vaultRoot, root);
        if (!QFileInfo::exists(root)) co_return;
        folders = fileio::listDirNoFollow(root);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Reconcile failed: ") + errorText(e));
        co_return;
    }
    for (const fileio::DirEntry& folder : folders) {
        if (!folder.isDir) continue;
        co_await reconcileNote(folder.name, vaultRoot);
    }
}

QCoro::Task<void> NoteHistoryService::reconcileNote(QString noteId, QString vaultRoot) {
    AsyncMutex& lock = lockFor(noteId);
    auto guard = co_await lock.lock();
    try {
        const QString dir = checkedNoteDir(vaultRoot, noteId);
        QSet<QString> snapshotFiles;
        for (const fileio::DirEntry& e : fileio::listDirNoFollow(dir)) {
            if (e.isDir) continue;
            if (e.name.endsWith(kTmpSuffix)) fileio::removeFile(e.path);
            else if (e.isRegularFile && e.name.endsWith(kSnapshotSuffix)) snapshotFiles.insert(e.name);
        }
        const HistoryRead read = co_await loadMeta(noteId, dir);
        if (read.state != HistoryListState::loaded) co_return;
        QList<SnapshotMeta> kept;
        for (const SnapshotMeta& s : read.meta.snapshots)
            if (snapshotFiles.contains(s.filename)) kept.push_back(s);
        // A rebuilt list is written, so that it is read rather than rebuilt from now on.
        if (kept.size() == read.meta.snapshots.size() && !read.rebuilt) co_return;
        const qint64 total = sumOfSizes(kept);
        prepareListWrite(dir, read);
        co_await saveMeta(noteId, dir, read.meta.copyWith(std::move(kept), total));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to reconcile note %1: %2").arg(noteId, errorText(e)));
    }
}

QCoro::Task<int> NoteHistoryService::purgeOrphans(QString vaultRoot, QSet<QString> keepNoteIds) {
    if (keepNoteIds.isEmpty()) {
        log::error(kTag, QStringLiteral("purgeOrphans skipped: no note ids to keep"));
        co_return 0;
    }
    struct Outcome {
        int deleted = 0;
        QStringList failures;  // logged back on the calling thread
    };
    auto work = [vaultRoot, keepNoteIds]() {
        Outcome out;
        try {
            if (vaultRoot.isEmpty()) throw ArgumentError(QStringLiteral("No vault folder"));
            const QString root = vaultRoot + QStringLiteral("/history");
            fileio::requireNoLinkBelow(vaultRoot, root);
            if (!QFileInfo::exists(root)) return out;
            for (const fileio::DirEntry& e : fileio::listDirNoFollow(root)) {
                if (e.isRegularFile || keepNoteIds.contains(e.name)) continue;
                try {
                    fileio::removeTreeNoFollow(e.path);
                    ++out.deleted;
                } catch (const std::exception& failed) {
                    out.failures << QStringLiteral("Cannot delete orphaned history folder: ") + errorText(failed);
                }
            }
        } catch (const std::exception& e) {
            out.failures << QStringLiteral("purgeOrphans failed: ") + errorText(e);
        }
        return out;
    };
    const Outcome outcome = co_await runInWorker(std::move(work));
    for (const QString& failure : outcome.failures) log::error(kTag, failure);
    co_return int(outcome.deleted);
}

}  // namespace skerrow
