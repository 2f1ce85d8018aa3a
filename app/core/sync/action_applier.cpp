#include "core/sync/action_applier.h"

#include "config/s.h"
#include "core/sync/conflict_store.h"
#include "core/sync/sync_scanner.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncApply");

const AppLocalizations& l10n() { return S::currentOrEnglish(); }

QString lastSegment(const QString& p) { return p.section(u'/', -1); }

bool isProtected(const QString& p) {
    return p.startsWith(QLatin1String(".sync/")) || p == u"vault.meta.json" || p == u"mk.json";
}

bool isNoteFile(const QString& p) {
    return p.startsWith(QLatin1String("notes/")) && p.endsWith(QLatin1String(".json.enc"));
}

bool isTagFile(const QString& p) {
    const QString name = lastSegment(p);
    return name == u"tag_graph_v2.json" || name == u"tag_styles_v2.json";
}

// The store's failure for a missing remote file, as each of the stores reports it.
bool isRemoteMissing(const std::exception& e) {
    if (dynamic_cast<const AuthRequired*>(&e)) return false;
    if (errorCode(e) == ErrorCode::notFound) return true;
    const QString text = errorText(e);
    return text.contains(QLatin1String("404")) || text.contains(QLatin1String("DropboxNotFound")) ||
           text.contains(QLatin1String("Remote file not found"));
}

void removeQuietly(const QString& path) {
    try {
        fileio::removeFile(path);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("removing a temporary file"), e);
    }
}

std::filesystem::path fsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Replaces to with from in one rename (never a half-written target).
void renameOver(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        throw IoError(QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, QString::fromStdString(ec.message())));
}

// A finished download over the local file; where the move fails the temporary goes too.
void takeDownload(const QString& tmp, const QString& local) {
    try {
        renameOver(tmp, local);
    } catch (...) {
        removeQuietly(tmp);
        throw;
    }
}

// Moves a file or folder; where a rename cannot (another file system), a file is copied and the
// original removed. A folder that cannot be renamed stays where it is (IoError).
void moveEntry(const QString& from, const QString& to, bool isFolder) {
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (!ec) return;
    if (isFolder)
        throw IoError(QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, QString::fromStdString(ec.message())));
    const auto bytes = fileio::readIfExistsNoFollow(from);
    if (!bytes) throw IoError(ErrorCode::notFound, QStringLiteral("Vanished before it was moved: ") + from);
    fileio::writeNewFileSync(to, *bytes);
    fileio::removeFile(from);
}

// The note id of "notes/<id>.json.enc" (or ".md.enc", ".json", ...): the name without its last
// extension, and once more when what remains ends in ".json" or ".md".
QString noteStem(const QString& p) {
    QString stem = lastSegment(p);
    const auto dropExt = [&stem] {
        const qsizetype dot = stem.lastIndexOf(u'.');
        if (dot >= 0) stem.truncate(dot);
    };
    dropExt();
    if (stem.endsWith(QLatin1String(".json")) || stem.endsWith(QLatin1String(".md"))) dropExt();
    return stem;
}

// The file copied in one pass that also hashes what it copies: its entry at the time given.
Idx copyHashing(const QString& from, const QString& to, qint64 ts) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw IoError(QStringLiteral("Cannot copy %1 to send it").arg(from));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    QByteArray chunk;
    while (!(chunk = in.read(256 * 1024)).isEmpty()) {
        hash.addData(chunk);
        if (out.write(chunk) != chunk.size()) throw IoError(QStringLiteral("Cannot copy %1 to send it").arg(from));
        size += chunk.size();
    }
    if (in.error() != QFileDevice::NoError || !out.flush())
        throw IoError(QStringLiteral("Cannot copy %1 to send it").arg(from));
    return Idx{ts, size, QString::fromLatin1(hash.result().toHex()), false};
}

// The download's temporary sibling: a short hidden name (the scan skips it), so a long note name
// still fits the file system's limit once the store adds its own suffix.
QString tempBeside(const QString& local) {
    const QFileInfo info(local);
    const QByteArray digest = QCryptographicHash::hash(info.fileName().toUtf8(), QCryptographicHash::Sha256).toHex();
    return info.path() + QStringLiteral("/.") + QString::fromLatin1(digest.left(16)) + QStringLiteral(".dl.tmp");
}

// A failure that says the server or the link is gone (the round ends), not that one entry
// cannot be taken (skipped with a line).
bool endsRound(const std::exception& e) {
    if (dynamic_cast<const AuthRequired*>(&e)) return true;
    const ErrorCode code = errorCode(e);
    return code == ErrorCode::timeout || code == ErrorCode::unavailable || code == ErrorCode::refusedLink;
}

bool sameBytes(const QString& a, const QString& b) {
    const auto x = fileio::readIfExistsNoFollow(a);
    const auto y = fileio::readIfExistsNoFollow(b);
    return x && y && *x == *y;
}

}  // namespace

ActionApplier::ActionApplier(ActionApplierInputs inputs)
    : in_(std::move(inputs)), root_(QDir::cleanPath(QFileInfo(in_.vaultDir).absoluteFilePath())) {}

QString ActionApplier::fileInVault(const QString& p) const {
    const auto refuse = [&p] { return AppError(ErrorCode::refusedLink, l10n().sync_apply_path_refused(p)); };
    if (!isSafeRelativeKey(p) || QDir::isAbsolutePath(p)) throw refuse();
    const QString target = root_ + u'/' + p;
    if (QDir::cleanPath(target) != target) throw refuse();
    try {
        fileio::requireNoLinkBelow(root_, target);
    } catch (const std::exception&) {
        throw refuse();
    }
    return target;
}

void ActionApplier::say(const QString& line) const {
    if (in_.onLog) in_.onLog(line);
}

void ActionApplier::progress() const {
    if (in_.onProgress)
        in_.onProgress(counts_.uploadsTotal, counts_.downloadsTotal, counts_.uploadsDone, counts_.downloadsDone);
}

QCoro::Task<ApplyOutcome> ActionApplier::apply(MergeResult actions, IdxMap remote) {
    counts_ = {};
    remote_ = std::move(remote);
    handled_.clear();
    sent_.clear();
    received_.clear();
    settled_.clear();
    unreadable_.clear();
    notTaken_.clear();
    goneEverywhere_.clear();
    done_.clear();
    checkpointedAt_ = 0;
    checkpointing_ = false;
    inFlight_ = 0;
    firstFailure_ = nullptr;
    placeFreed_.reset();
    const auto takesPart = [this](const QString& p) { return !in_.takesPart || in_.takesPart(p); };
    for (const auto& [p, entry] : actions) {
        if (!takesPart(p)) continue;
        if (entry.action == MergeAction::upload) ++counts_.uploadsTotal;
        if (entry.action == MergeAction::download || entry.action == MergeAction::conflict) ++counts_.downloadsTotal;
    }
    progress();
    qint64 bytes = 0;
    int moving = 0;
    for (const auto& [p, entry] : actions) {
        if (entry.action == MergeAction::noop || !takesPart(p)) continue;
        bytes += std::max<qint64>(0, entry.idx.size);
        ++moving;
    }
    deadlineMs_ = Clock::current().nowMs() + kDeadlineBaseMs + qint64(moving) * kDeadlinePerFileMs +
                  bytes / kDeadlineFloorBytesPerSecond * 1000;
    const qint64 allowedMinutes = (deadlineMs_ - Clock::current().nowMs() + 59999) / 60000;

    // Past the deadline nothing more starts, and the apply ends with that failure.
    const auto deadlineHit = [this, allowedMinutes] {
        if (!pastDeadline()) return false;
        if (!firstFailure_)
            firstFailure_ =
                std::make_exception_ptr(IoError(ErrorCode::timeout, l10n().sync_round_deadline_passed(int(allowedMinutes))));
        return true;
    };
    const auto stopNow = [this] {
        if (in_.isStopped && in_.isStopped()) counts_.stopped = true;
        return counts_.stopped;
    };
    std::vector<QCoro::Task<void>> transfers;
    std::size_t order = 0;
    for (const auto& [p, entry] : actions) {
        if (firstFailure_ || stopNow() || deadlineHit()) break;
        const std::size_t at = order++;
        if (!takesPart(p) || entry.action == MergeAction::noop) continue;
        try {
            // Even a remote-only delete names a path in the vault's remote folder: a key leaving
            // it could reach another vault's files.
            if (!isSafeRelativeKey(p)) throw AppError(ErrorCode::refusedLink, l10n().sync_apply_path_refused(p));
            switch (entry.action) {
                case MergeAction::noop:
                    break;
                case MergeAction::upload:
                case MergeAction::download:
                    // A stop or a failure that came while this waited for a place starts nothing.
                    if (const bool waited = co_await waitForPlace(); waited && (firstFailure_ || stopNow() || deadlineHit())) break;
                    // Ended transfers go, so a vault of many thousand files keeps only a few.
                    if (transfers.size() >= std::size_t(4 * kMaxTransfersInFlight))
                        std::erase_if(transfers, [](const QCoro::Task<void>& t) { return t.isReady(); });
                    transfers.push_back(transfer(p, entry.action, at));
                    break;
                case MergeAction::delete_:
                    co_await remove(p, entry.idx, remote_);
                    done_.push_back({at, {p, true}});
                    break;
                case MergeAction::conflict:
                    co_await conflict(p);
                    done_.push_back({at, {p, false}});
                    break;
            }
        } catch (...) {
            if (!firstFailure_) firstFailure_ = std::current_exception();
        }
    }
    // Whatever ended the loop, the transfers in flight end first: none outlives the apply.
    for (QCoro::Task<void>& t : transfers) co_await t;
    transfers.clear();

    std::stable_sort(done_.begin(), done_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [at, step] : done_) handled_.push_back(std::move(step));
    done_.clear();
    if (firstFailure_) std::rethrow_exception(std::exchange(firstFailure_, nullptr));
    co_return ApplyOutcome(counts_);
}

QCoro::Task<bool> ActionApplier::waitForPlace() {
    bool waited = false;
    while (inFlight_ >= kMaxTransfersInFlight && !firstFailure_) {
        Completion<void> freed;
        placeFreed_ = freed;
        waited = true;
        co_await freed;
    }
    co_return waited;
}

QCoro::Task<void> ActionApplier::transfer(QString p, MergeAction action, std::size_t order) {
    ++inFlight_;
    try {
        if (action == MergeAction::upload)
            co_await upload(p);
        else
            co_await download(p);
        done_.push_back({order, {p, false}});
    } catch (...) {
        if (!firstFailure_) firstFailure_ = std::current_exception();
    }
    --inFlight_;
    if (placeFreed_) std::exchange(placeFreed_, std::nullopt)->complete();
}

bool ActionApplier::pastDeadline() const { return deadlineMs_ > 0 && Clock::current().nowMs() > deadlineMs_; }

QCoro::Task<void> ActionApplier::retrying(const QString& p, std::function<QCoro::Task<void>()> call) {
    for (int attempt = 1;; ++attempt) {
        std::optional<QString> why;
        try {
            QCoro::Task<void> once = call();
            co_await std::move(once);
            co_return;
        } catch (const std::exception& e) {
            // A time-out (a busy machine or server); a refused or lost link fails at once.
            const bool transient = !dynamic_cast<const AuthRequired*>(&e) && errorCode(e) == ErrorCode::timeout;
            const bool stopping = in_.isStopped && in_.isStopped();
            if (!transient || attempt >= kTransferTries || stopping || pastDeadline()) throw;
            why = errorText(e);
        }
        say(l10n().sync_log_transfer_retry(p, *why, attempt + 1, kTransferTries));
        co_await sleepFor(kRetryBackoffMs << (attempt - 1));
    }
}

QCoro::Task<void> ActionApplier::upload(const QString& p) {
    const QString local = fileInVault(p);
    if (QFileInfo(local).isFile()) {
        const std::function<QCoro::Task<void>()> sendIt = [this, p, local] { return send(p, local); };
        co_await retrying(p, sendIt);
        say(QStringLiteral("↑ ") + p);
    }
    ++counts_.uploadsDone;
    progress();
}

QCoro::Task<void> ActionApplier::send(const QString& p, const QString& local) {
    // A file written while it goes up (the editor saves every 2 s) would leave the index naming
    // bytes the server never got: the copy is what is sent and what is hashed.
    const QString dir = root_ + QStringLiteral("/.sync/upload_tmp");
    fileio::ensureDirBelow(root_, dir);
    const QString copy = dir + u'/' + QString::number(++copies_) + QStringLiteral(".tmp");
    removeQuietly(copy);
    const qint64 ts = QFileInfo(local).lastModified().toMSecsSinceEpoch();
    Idx entry;
    try {
        entry = copyHashing(local, copy, ts);
    } catch (...) {
        removeQuietly(copy);
        throw;
    }
    std::exception_ptr failure;
    try {
        co_await in_.client->uploadFile(in_.vaultId, p, copy);
        sent_.insert(p, entry);
    } catch (...) {
        failure = std::current_exception();
    }
    removeQuietly(copy);
    if (failure) std::rethrow_exception(failure);
    if (in_.checkpoint && in_.checkpointEvery > 0 && !checkpointing_ &&
        sent_.size() - checkpointedAt_ >= in_.checkpointEvery) {
        checkpointing_ = true;
        checkpointedAt_ = sent_.size();
        try {
            co_await in_.checkpoint(IdxMap(sent_), counts_.uploadsTotal);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("recording the upload's progress"), e);
        }
        checkpointing_ = false;
    }
}

void ActionApplier::noteReceived(const QString& p, const QString& file) {
    const QFileInfo info(file);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return;  // the rename reports the file's trouble
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&in)) return;
    received_.insert(p, Idx{info.lastModified().toMSecsSinceEpoch(), info.size(), QString::fromLatin1(hash.result().toHex()), false});
}

QCoro::Task<bool> ActionApplier::fetchBeside(const QString& p, const QString& local, const QString& tmp) {
    fileio::ensureDirBelow(root_, QFileInfo(local).path());
    removeQuietly(tmp);
    qint64 cap = -1;
    if (const Idx* r = remote_.find(p); r && r->alive() && r->size > 0)
        cap = r->size;
    else if (isSealedNotePath(p))
        cap = kMaxUnsizedNoteBytes;
    const std::function<QCoro::Task<void>()> fetch = [this, p, tmp, cap] {
        return cap >= 0 ? in_.client->downloadFileUpTo(in_.vaultId, p, tmp, cap)
                        : in_.client->downloadFile(in_.vaultId, p, tmp);
    };
    try {
        co_await retrying(p, fetch);
    } catch (const std::exception& e) {
        removeQuietly(tmp);
        if (!isRemoteMissing(e)) throw;
        co_return false;
    }
    co_return true;
}

QCoro::Task<ActionApplier::Fetched> ActionApplier::fetchOrSkip(const QString& p, const QString& local, const QString& tmp) {
    std::optional<QString> notTaken;
    try {
        const bool there = co_await fetchBeside(p, local, tmp);
        co_return there ? Fetched::fetched : Fetched::missing;
    } catch (const std::exception& e) {
        if (endsRound(e)) throw;
        notTaken = errorText(e);
    }
    // One entry the file system or the server will not give: the round goes on without it.
    unreadable_ << p;
    notTaken_ << p;
    say(l10n().sync_log_download_not_taken(p, *notTaken));
    co_return Fetched::notTaken;
}

QCoro::Task<void> ActionApplier::download(const QString& p) {
    const QString local = fileInVault(p);
    const QString tmp = tempBeside(local);
    const Fetched fetched = co_await fetchOrSkip(p, local, tmp);
    if (fetched == Fetched::missing) {
        say(l10n().sync_log_download_missing(p));
        if (!QFileInfo(local).isFile()) goneEverywhere_ << p;
    }
    bool opens = false;
    if (fetched == Fetched::fetched) opens = co_await admitted(p, local, tmp);
    if (opens) {
        bool changed = false;
        const std::function<void()> replace = [&] {
            changed = changedSinceScan(p, local);
            if (changed) return;
            noteReceived(p, tmp);
            takeDownload(tmp, local);
        };
        co_await held(p, replace);
        bool merged = false;
        if (changed && isNoteFile(p) && in_.blockMerge) merged = co_await mergeWith(p, local, tmp);
        if (!changed) {
            say(QStringLiteral("\u2193 ") + p);
        } else if (merged) {
            settled_ << p;
        } else {
            co_await keepBoth(p, local, tmp, false);
            co_return;  // counted there
        }
    }
    ++counts_.downloadsDone;
    progress();
}

QCoro::Task<void> ActionApplier::held(const QString& p, const std::function<void()>& work) {
    if (!in_.noteDoor) {
        work();
        co_return;
    }
    QCoro::Task<void> locked = in_.noteDoor->whileHeld(p, work);
    co_await std::move(locked);
}

bool ActionApplier::changedSinceScan(const QString& p, const QString& local) const {
    if (!in_.scanned) return false;
    const Idx* was = in_.scanned->find(p);
    const QFileInfo info(local);
    if (!info.isFile()) return false;  // gone since: nothing of the user's is replaced
    if (!was || !was->alive() || !was->hash) return true;
    return info.size() != was->size || sha256Of(local) != *was->hash;
}

QCoro::Task<bool> ActionApplier::admitted(const QString& p, const QString& local, const QString& tmp) {
    if (!in_.noteDoor || !isSealedNotePath(p)) co_return true;
    QCoro::Task<std::optional<QString>> check = in_.noteDoor->whyUnreadable(p, tmp);
    const std::optional<QString> why = co_await std::move(check);
    if (!why) co_return true;
    try {
        moveToQuarantine(root_, p, tmp, Clock::current().nowMs());
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("keeping an unreadable download aside"), e);
        removeQuietly(tmp);
    }
    unreadable_ << p;
    say(l10n().sync_log_download_unreadable(p, *why));
    if (!QFileInfo(local).isFile()) {
        notTaken_ << p;
    } else if (in_.mendsRemote) {
        co_await send(p, local);
        say(QStringLiteral("\u2191 ") + p);
        settled_ << p;
    }
    co_return false;
}

QCoro::Task<void> ActionApplier::remove(const QString& p, const Idx& tombstone, const IdxMap& remote) {
    if (!isProtected(p)) {
        const QString local = fileInVault(p);
        if (fileio::entryExists(local)) {
            const QString trash =
                root_ + u'/' + kTrashFolder + u'/' + p + QStringLiteral(".deleted_") + QString::number(tombstone.ts);
            fileio::ensureDirBelow(root_, QFileInfo(trash).path());
            moveEntry(local, trash, false);
            say(l10n().sync_log_local_trashed(p));
            moveHistoryToTrash(p, tombstone.ts);
        }
    }
    const Idx* there = remote.find(p);
    if (there && there->alive()) {
        try {
            co_await in_.client->deleteRemoteFile(in_.vaultId, p);
            say(l10n().sync_log_remote_deleted(p));
        } catch (const std::exception& e) {
            if (in_.onError) in_.onError(l10n().sync_log_remote_delete_failed(p, errorText(e)));
        }
    }
}

// The note's history goes beside its trash copy, never away: it is the only record of the
// versions the other device's delete would otherwise take with it.
void ActionApplier::moveHistoryToTrash(const QString& p, qint64 ts) {
    if (!p.startsWith(QLatin1String("notes/"))) return;
    const QString stem = noteStem(p);
    if (stem.isEmpty() || !isSafeRelativeKey(stem)) return;
    const QString history = root_ + QStringLiteral("/history/") + stem;
    try {
        fileio::requireNoLinkBelow(root_, history);
        if (!QFileInfo(history).isDir()) return;
        const QString trashDir = root_ + u'/' + kTrashFolder + QStringLiteral("/history");
        fileio::ensureDirBelow(root_, trashDir);
        moveEntry(history, trashDir + u'/' + stem + QStringLiteral(".deleted_") + QString::number(ts), true);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("moving the history of %1 to the trash: %2").arg(p, errorText(e)));
        if (in_.onError) in_.onError(l10n().sync_log_history_trash_failed(p, errorText(e)));
    }
}

QCoro::Task<void> ActionApplier::conflict(const QString& p) {
    const QString local = fileInVault(p);
    const bool hadLocal = QFileInfo(local).isFile();
    if (isTagFile(p) && hadLocal && in_.tagFileMerge) {
        if (co_await tryTagMerge(p, local)) co_return;
    }
    const QString tmp = tempBeside(local);
    const Fetched fetched = co_await fetchOrSkip(p, local, tmp);
    const bool missing = fetched == Fetched::missing;
    bool settled = fetched == Fetched::notTaken;
    if (fetched == Fetched::fetched) settled = !co_await admitted(p, local, tmp);
    if (!settled && !missing && hadLocal && isNoteFile(p) && in_.blockMerge) settled = co_await mergeWith(p, local, tmp);
    if (settled) {
        ++counts_.downloadsDone;
        progress();
        co_return;
    }
    co_await keepBoth(p, local, tmp, missing);
}

// The downloaded remote version merged into the local file; the merged bytes land only while
// the local file is still the one merged (checked under the note's lock). tmp goes either way.
QCoro::Task<bool> ActionApplier::mergeWith(const QString& p, const QString& local, const QString& downloaded) {
    const QString name = lastSegment(p);
    bool merged = false;
    try {
        if (sameBytes(local, downloaded)) {
            // Both sides hold the same bytes: nothing to merge, copy or record.
            merged = true;
        } else {
            const QString basePath = root_ + QStringLiteral("/.sync/base_notes/") + name;
            std::optional<QString> base;
            if (QFileInfo(basePath).isFile()) base = basePath;
            const std::optional<QByteArray> before = fileio::readIfExistsNoFollow(local);
            const BlockMergeAnswer answer = co_await in_.blockMerge(p, local, downloaded, base);
            if (answer.bytes) {
                bool changed = false;
                const std::function<void()> write = [&] {
                    changed = fileio::readIfExistsNoFollow(local) != before;
                    if (!changed) fileio::writeAtomicSync(local, *answer.bytes, local + QStringLiteral(".merge.tmp"));
                };
                co_await held(p, write);
                if (!changed) {
                    co_await send(p, local);
                    say(l10n().sync_log_block_merge_done(p));
                    if (answer.lwwResolved > 0) say(l10n().sync_log_block_merge_newer(p, answer.lwwResolved));
                    merged = true;
                }
            }
        }
    } catch (const std::exception& e) {
        say(QStringLiteral("[BlockMerge] %1 merge attempt failed: %2").arg(p, errorText(e)));
    }
    if (merged) removeQuietly(downloaded);
    co_return merged;
}

QCoro::Task<bool> ActionApplier::tryTagMerge(const QString& p, const QString& local) {
    bool merged = false;
    try {
        merged = co_await in_.tagFileMerge(p, local);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("merging the tag file ") + p, e);
    }
    if (!merged) co_return false;
    ++counts_.downloadsDone;
    progress();
    co_return true;
}

QCoro::Task<void> ActionApplier::keepBoth(const QString& p, const QString& local, const QString& tmp, bool missing) {
    const bool hadLocal = QFileInfo(local).isFile();
    if (!missing && hadLocal && sameBytes(local, tmp)) {
        removeQuietly(tmp);
        ++counts_.downloadsDone;
        progress();
        co_return;
    }
    if (hadLocal) {
        // The copy comes first, of the bytes the download replaces (both under the note's lock):
        // when it cannot be made the file keeps the local version and the round fails with the
        // copy's error, so no version is lost.
        const qint64 t = Clock::current().nowMs();
        const QString copyName = conflictCopyName(p, t);
        const QString copyPath = root_ + QStringLiteral("/conflicts/") + copyName;
        const std::function<void()> keep = [&] {
            fileio::ensureDirBelow(root_, QFileInfo(copyPath).path());
            const auto bytes = fileio::readIfExistsNoFollow(local);
            if (!bytes) throw IoError(ErrorCode::notFound, QStringLiteral("Vanished before its copy: ") + local);
            fileio::writeNewFileSync(copyPath, *bytes);
            if (missing) return;
            noteReceived(p, tmp);
            takeDownload(tmp, local);
        };
        try {
            co_await held(p, keep);
        } catch (...) {
            removeQuietly(tmp);
            throw;
        }
        say(l10n().sync_log_conflict_copy_kept(copyName));
        if (in_.conflicts) co_await in_.conflicts->recordConflict(p, copyPath, t);
    } else if (!missing) {
        noteReceived(p, tmp);
        takeDownload(tmp, local);
    }
    say(missing ? l10n().sync_log_conflict_remote_missing(p) : l10n().sync_log_conflict_downloaded(p));
    ++counts_.downloadsDone;
    progress();
}

void ActionApplier::saveBaseCopies() const { skerrow::saveBaseCopies(root_, handled_); }

}  // namespace skerrow
