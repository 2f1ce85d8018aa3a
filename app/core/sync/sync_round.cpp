#include "core/sync/sync_round.h"

#include "config/s.h"
#include "core/sync/conflict_store.h"
#include "core/sync/remote_index_reader.h"
#include "core/sync/sync_scanner.h"
#include "core/sync/sync_session_guard.h"
#include "core/sync/vault_meta_sync.h"
#include "core/sync/vault_sync_service.h"
#include "l10n/app_localizations.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/owned_coroutine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncRound");

const AppLocalizations& l10n() { return S::currentOrEnglish(); }

// The WebDAV answer, or the "ETag mismatch (412 equivalent)" of the other stores.
bool isPrecondition(const std::exception& e) { return errorText(e).contains(QStringLiteral("412")); }

IdxMap indexOf(const MergeResult& merged) {
    IdxMap index;
    index.reserve(merged.size());
    for (const auto& [p, entry] : merged) index.insert(p, entry.idx);
    return index;
}

// Whether two maps hold the same entries, whatever their order.
bool sameEntries(const IdxMap& a, const IdxMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [p, idx] : a) {
        const Idx* other = b.find(p);
        if (!other || !(*other == idx)) return false;
    }
    return true;
}

int aliveCount(const IdxMap& map) {
    int n = 0;
    for (const auto& [p, idx] : map) n += idx.alive() ? 1 : 0;
    return n;
}

void removeQuietly(const QString& path) {
    if (QFileInfo::exists(path)) QFile::remove(path);
}

// The base index file as it stands: every round that ends with a changed base writes it anew
// (a new file); one that changed nothing leaves it, and its remote index, as they were.
QString baseIndexStamp(const QString& vaultDir) {
    const QFileInfo f(vaultDir + QStringLiteral("/.sync/index.base.json"));
    if (!f.exists()) return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3")
        .arg(f.size())
        .arg(f.lastModified().toMSecsSinceEpoch())
        .arg(f.birthTime().isValid() ? f.birthTime().toMSecsSinceEpoch() : 0);
}

// A settled conflict leaves the local file as both sides now hold it (merged and uploaded, or
// the remote version fetched after its copy): the indexes name that file, not the version the
// decision saw, or the other device would take the merge for its own file and never fetch it.
void settleConflictEntries(IdxMap& index, const MergeResult& merged, const ActionApplier& applier) {
    QStringList paths;
    for (const BaseCopyStep& step : applier.handled()) {
        const MergeEntry* entry = merged.find(step.path);
        if (!step.deleted && entry && entry->action == MergeAction::conflict) paths << step.path;
    }
    paths << applier.settled();
    // A record whose file is missing on every side is never left alive in either index.
    const qint64 now = Clock::current().nowMs();
    for (const QString& p : applier.goneEverywhere()) index.insert(p, Idx::tombstone(now));
    for (const QString& p : paths) {
        const QString file = applier.fileInVault(p);
        const QFileInfo info(file);
        if (!info.isFile() || info.isSymLink()) continue;
        index.insert(p, Idx{info.lastModified().toMSecsSinceEpoch(), info.size(), sha256Of(file), false});
    }
}

// An upload sent a copy of the file taken when it started: the indexes name those bytes, not
// the file as the scan or a later read saw it (a file edited meanwhile is sent again next round).
void settleSentEntries(IdxMap& index, const ActionApplier& applier) {
    for (const auto& [p, idx] : applier.sent()) index.insert(p, idx);
}

// The base names what this side holds. A fetched file whose bytes are not those the remote
// index claims is recorded as it arrived, so the next scan does not take it for a change made
// here (which would send the server's stale bytes up as the newest version); the remote index
// keeps its claim, so the file counts as changed there, never as equal.
IdxMap baseWithReceived(IdxMap index, const ActionApplier& applier, const std::function<void(const QString&)>& log) {
    for (const auto& [p, got] : applier.received()) {
        const Idx* claimed = index.find(p);
        if (!claimed || !claimed->hash || !got.hash || *claimed->hash == *got.hash) continue;
        log(l10n().sync_log_remote_differs_from_index(p));
        index.insert(p, got);
    }
    return index;
}

// A remote entry refused for its numbers is taken as unchanged since the base (none: left out).
void keepRefusedAsBase(RemoteIndexResult& remote, const IdxMap& base) {
    for (const QString& p : remote.refused)
        if (const Idx* was = base.find(p)) remote.files.insert(p, *was);
}

// The base after a round: what was not taken (nothing written for it) keeps the old base's
// entry, so the next round tries it again instead of reading the missing file as a deletion.
IdxMap baseAfter(IdxMap index, const IdxMap& base, const ActionApplier& applier) {
    for (const QString& p : applier.notTaken()) {
        if (const Idx* was = base.find(p))
            index.insert(p, *was);
        else
            index.remove(p);
    }
    return index;
}

}  // namespace

namespace {

struct DeleteCounts {
    int deletes = 0;
    int cloudDeletes = 0;
};

DeleteCounts countDeletes(const SafetyValveInput& in) {
    DeleteCounts n;
    for (const auto& [p, entry] : *in.merged) {
        if (entry.action != MergeAction::delete_) continue;
        const Idx* remote = in.remote->find(p);
        const Idx* local = in.local->find(p);
        const bool inCloud = remote && remote->alive();
        if (inCloud || (local && local->alive())) ++n.deletes;
        if (inCloud) ++n.cloudDeletes;
    }
    return n;
}

}  // namespace

SyncRoundOutcome safetyValveOutcome(const SafetyValveInput& in) {
    SafetyValveInput confirmed = in;
    confirmed.cloudDeletesConfirmed = true;
    if (in.cloudDeletesConfirmed || safetyValveStop(confirmed)) return SyncRoundOutcome::valveStop(0);
    return SyncRoundOutcome::valveStop(countDeletes(in).cloudDeletes);
}

std::optional<QString> safetyValveStop(const SafetyValveInput& in) {
    const auto [deletes, cloudDeletes] = countDeletes(in);
    const int alive = aliveCount(*in.remote);
    const int localFiles = int(in.local->size());
    const int k = SyncRound::kValveMinFiles;
    if (deletes > k && localFiles > k && deletes * 2 > localFiles && alive < 3)
        return l10n().sync_round_valve_empty_remote(deletes, localFiles, alive);
    const int baseAlive = aliveCount(*in.base);
    if (!in.cloudDeletesConfirmed && cloudDeletes > k && cloudDeletes * 2 > baseAlive)
        return l10n().sync_round_valve_cloud_deletes(cloudDeletes, baseAlive);
    return std::nullopt;
}

std::optional<QString> remoteMissingStop(const RemoteIndexResult& remote, const IdxMap& base) {
    if (!remote.indexMissing) return std::nullopt;
    const int synced = aliveCount(base);
    if (synced == 0) return std::nullopt;
    return l10n().sync_round_valve_remote_missing(synced);
}

MergeResult bootstrapActions(const IdxMap& localScan, const IdxMap& remote) {
    MergeResult actions;
    for (const auto& [p, r] : remote) {
        if (!r.alive()) continue;
        const Idx* local = localScan.find(p);
        MergeAction action = MergeAction::download;
        if (local && local->alive()) {
            // A local file that differs (or cannot be told apart) keeps a copy before the pull.
            action = local->hash && r.hash && *local->hash == *r.hash ? MergeAction::noop : MergeAction::conflict;
        }
        actions.insert(p, MergeEntry{r, action});
    }
    return actions;
}

SyncRound::SyncRound(VaultSyncService& engine, SyncRoundHooks hooks) : engine_(engine), hooks_(std::move(hooks)) {
    if (!hooks_.conflicts) hooks_.conflicts = std::make_shared<ConflictStore>(engine_.inputs().vaultDir);
}

bool SyncRound::stopped() const { return engine_.isStopped(); }

void SyncRound::log(const QString& line) const {
    if (engine_.inputs().onLog) engine_.inputs().onLog(line);
}

void SyncRound::error(const QString& line) const {
    if (engine_.inputs().onError) engine_.inputs().onError(line);
}

void SyncRound::reportAuthRefused() {
    if (authReported_) return;
    authReported_ = true;
    error(l10n().sync_round_auth_refused());
}

void SyncRound::reportFailure(const std::exception_ptr& failure) {
    if (engine_.isDisposed()) return;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthRequired&) {
        reportAuthRefused();
    } catch (const std::exception& e) {
        error(errorText(e));
    } catch (...) {
        error(QStringLiteral("Unknown failure"));
    }
}

void SyncRound::reportUnreadable(const QStringList& paths) const {
    writeUnreadableDownloads(engine_.inputs().vaultDir, paths);
    if (!paths.isEmpty()) error(l10n().sync_unreadable_kept(int(paths.size())));
}

ActionApplierInputs SyncRound::applierInputs(bool merges, const IdxMap* scanned) const {
    const VaultSyncInputs& in = engine_.inputs();
    ActionApplierInputs a;
    a.client = in.client;
    a.vaultId = in.vaultId;
    a.vaultDir = in.vaultDir;
    a.conflicts = hooks_.conflicts;
    const SyncSkipRules rules{in.isEncrypted, in.syncReminders};
    a.takesPart = [rules](const QString& p) { return !skipRelativePath(p, rules); };
    a.isStopped = [this] { return stopped(); };
    a.onLog = in.onLog;
    a.onError = in.onError;
    a.onProgress = in.onProgress;
    a.noteDoor = hooks_.noteDoor;
    if (scanned) a.scanned = *scanned;
    a.mendsRemote = merges;
    if (!merges) return a;  // the pull-only round merges nothing, so it uploads nothing
    a.tagFileMerge = hooks_.tagFileMerge;
    a.blockMerge = hooks_.blockMerge;
    return a;
}

QCoro::Task<bool> SyncRound::keyFileAccepted() {
    const VaultSyncInputs& in = engine_.inputs();
    if (!in.onMkJsonChanged || !in.mkFingerprint) co_return true;
    const QString tmp = engine_.syncDir() + QStringLiteral("/mk.json.tmp");
    std::optional<QString> failure;
    try {
        const QString fingerprint = co_await in.mkFingerprint();
        // Stopped meanwhile: the round ends at its check after this one.
        if (fingerprint.isEmpty() || stopped()) co_return true;
        co_await in.client->downloadFile(in.vaultId, QStringLiteral("mk.json"), tmp);
        if (QFileInfo::exists(tmp)) {
            QFile f(tmp);
            if (!f.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read ") + tmp);
            const QString text = QString::fromUtf8(f.readAll());
            f.close();
            const QString remoteHash =
                QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
            if (remoteHash != fingerprint) {
                log(QStringLiteral("[Keyguard] Cloud mk.json changed (password rotation detected)"));
                const bool accepted = co_await in.onMkJsonChanged(text);
                if (!accepted) {
                    log(QStringLiteral("[Keyguard] Sync aborted: mk.json mismatch unresolved"));
                    removeQuietly(tmp);
                    co_return false;
                }
            }
        }
        removeQuietly(tmp);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        removeQuietly(tmp);
        log(QStringLiteral("[Keyguard] Pre-sync mk.json check skipped: ") + *failure);
    }
    co_return true;
}

QCoro::Task<SyncRoundOutcome> SyncRound::run() {
    const bool confirmed = std::exchange(cloudDeletesConfirmed_, false);
    probed_.reset();
    const VaultSyncInputs& in = engine_.inputs();
    if (stopped()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);

    bool refused = false;
    try {
        baseStampAtProbe_ = baseIndexStamp(in.vaultDir);
        RemoteIndexRead read = co_await in.client->readIndexJsonWithMeta(in.vaultId);
        probed_ = std::move(read);
        authReported_ = false;
    } catch (const AuthRequired&) {
        refused = true;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("the credentials probe"), e);
    }
    if (refused) {
        reportAuthRefused();
        // Not a completed round: the caller shows the refusal instead of "synced".
        co_return SyncRoundOutcome::skippedFor(SyncSkipReason::credentialsRefused);
    }

    // Each wait may outlast the engine's owner (the window closed): a stopped round writes nothing.
    if (stopped()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);
    if (!co_await keyFileAccepted()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::keyFileDeclined);
    if (stopped()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);

    if (in.preSyncFlush) {
        std::optional<QString> flushFailure;
        try {
            co_await in.preSyncFlush();
        } catch (const std::exception& e) {
            flushFailure = errorText(e);
        }
        if (flushFailure) error(QStringLiteral("Pre-sync flush failed: ") + *flushFailure);
        if (stopped()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);
    }

    SyncSessionGuard::instance().acquire(in.vaultDir);  // the caller reports a held lock
    bool sessionBegun = false;
    std::exception_ptr failure;
    SyncRoundOutcome outcome;
    try {
        outcome = co_await locked(sessionBegun, confirmed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) reportFailure(failure);
    if (sessionBegun) {
        try {
            co_await in.client->endSyncSession(in.vaultId);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("ending the remote session"), e);
        }
    }
    SyncSessionGuard::instance().release(in.vaultDir);
    const CleanAfter after = std::exchange(cleanAfter_, CleanAfter{});
    attachmentsCleanAt_.reset();
    if (!failure && after.known && after.clean) {
        if (!after.wrote) {
            attachmentsCleanAt_ = after.readTag;
        } else {
            // Asked after the session: the store learned its own write's tag as it ended.
            std::optional<QString> tag;
            try {
                tag = co_await in.client->indexEtagAfterOwnWrite(in.vaultId);
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("the tag of the index written"), e);
            }
            attachmentsCleanAt_ = tag;
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return outcome;
}

void SyncRound::noteIndexLeft(const IdxMap& index, bool wrote, const RemoteIndexResult& read) {
    bool hasAttachments = false;
    for (const auto& [p, idx] : index) hasAttachments = hasAttachments || p.startsWith(QLatin1String("notes/attachments/"));
    // An index naming attachments is never probed; one naming none is clean when the read was.
    cleanAfter_ = CleanAfter{true, wrote, !hasAttachments && read.attachmentsClean, read.etag};
}

QCoro::Task<SyncRoundOutcome> SyncRound::locked(bool& sessionBegun, bool cloudDeletesConfirmed) {
    const VaultSyncInputs& in = engine_.inputs();
    const auto stop = SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);

    const std::optional<QString> session = co_await in.client->checkActiveSyncSession(in.vaultId);
    if (session && *session != in.deviceId) {
        log(l10n().sync_round_another_device());
        co_return SyncRoundOutcome::skippedFor(SyncSkipReason::anotherDevice);
    }
    co_await in.client->beginSyncSession(in.vaultId, in.deviceId);
    sessionBegun = true;

    const IdxMap base = readBaseIndex(in.vaultDir);
    if (stopped()) co_return stop;
    const SyncSkipRules rules{in.isEncrypted, in.syncReminders};
    // Named inputs: a braced temporary inside a co_await is destroyed twice by some compilers.
    LocalScanInput scanInput{in.vaultDir, rules, base};
    const LocalScan scan = co_await scanLocalIndex(scanInput);
    if (stopped()) co_return stop;
    RemoteIndexReader reader(*in.client, *in.codec, in.vaultId, [this](const QString& l) { log(l); }, in.isEncrypted);
    reader.setAttachmentsCleanAt(attachmentsCleanAt_);
    // The probe's read serves unless a round of this folder (another process's) ended since:
    // its base would be newer than that index. Another device's write since only costs the 412
    // retry, as the index write is guarded by the tag read.
    std::optional<RemoteIndexRead> probed = std::exchange(probed_, std::nullopt);
    RemoteIndexResult remote;
    if (probed && baseIndexStamp(in.vaultDir) == baseStampAtProbe_)
        remote = co_await reader.readFrom(std::move(*probed));
    else
        remote = co_await reader.read();
    if (stopped()) co_return stop;

    if (auto line = remoteMissingStop(remote, base)) {
        error(*line);
        co_return SyncRoundOutcome::skippedFor(SyncSkipReason::remoteMissing);
    }
    // Read before anything changes: a plain one of an encrypted vault stops the round here.
    VaultMetaSync metaReader = metaSync();  // named: a temporary inside a co_await is unsafe here
    VaultMetaSync::RemoteMeta meta = co_await metaReader.readRemote();
    if (stopped()) co_return stop;
    keepRefusedAsBase(remote, base);
    if (engine_.bootstrap())
        co_return co_await firstRound(scan.files, remote.files, remote.etag, remote.fromScan, std::move(meta));

    const MergeResult merged =
        threeWayMerge(base, injectLocalDeletionsAsTombstones(base, scan.files), remote.files, Clock::current().nowMs());
    const SafetyValveInput valve{&merged, &scan.files, &remote.files, &base, cloudDeletesConfirmed};
    if (auto line = safetyValveStop(valve)) {
        error(*line);
        co_return safetyValveOutcome(valve);
    }
    // The tag the next index write goes under: the one read, then each progress write's own.
    std::optional<QString> indexTag = remote.etag;
    bool progressWritten = false;
    bool progressOn = in.client->tellsOwnIndexEtag();
    ActionApplierInputs applyInputs = applierInputs(true, &scan.files);
    applyInputs.checkpointEvery = hooks_.uploadCheckpointEvery;
    // The round's locals it reads outlive the apply, the only caller.
    applyInputs.checkpoint = ownedCoroutine([&](IdxMap sentSoFar, int uploadsTotal) -> QCoro::Task<void> {
        if (!progressOn) co_return;
        // What the server holds now: the index read (a scan's guesses left out) and the bytes sent.
        IdxMap partial = remote.fromScan ? IdxMap{} : remote.files;
        IdxMap agreed = base;
        for (const auto& [p, idx] : sentSoFar) {
            partial.insert(p, idx);
            agreed.insert(p, idx);
        }
        std::optional<QString> failure;
        try {
            co_await writeRemoteIndex(*in.client, *in.codec, in.vaultId, partial, indexTag);
            progressWritten = true;
            const std::optional<QString> tag = co_await in.client->indexEtagAfterOwnWrite(in.vaultId);
            if (!tag) throw IoError(QStringLiteral("the tag of the progress index is not known"));
            indexTag = tag;
            writeBaseIndex(in.vaultDir, agreed);
            log(l10n().sync_log_upload_checkpoint(int(sentSoFar.size()), uploadsTotal));
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        // A write another device's beat, or a tag not known: the round's own index write (its
        // 412 retry) settles it; no more progress is written.
        if (failure) {
            progressOn = false;
            log::info(kTag, QStringLiteral("no more upload progress this round: ") + *failure);
        }
    });
    ActionApplier applier(std::move(applyInputs));
    const ApplyOutcome applied = co_await applier.apply(merged, remote.files);
    co_await tellReplaced(merged, applier);
    if (applied.stopped || stopped()) co_return stop;
    try {
        applier.saveBaseCopies();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("saving the base copies"), e);
    }

    IdxMap index = indexOf(merged);
    settleConflictEntries(index, merged, applier);
    settleSentEntries(index, applier);
    const auto say = [this](const QString& l) { log(l); };
    IdxMap newBase;
    QStringList unreadable;
    std::optional<QString> concurrent;
    try {
        // A round that changed nothing leaves the stored index as it is: it already says this.
        const bool write = remote.fromScan || !remote.etag || progressWritten || !sameEntries(index, remote.files);
        if (write) co_await writeRemoteIndex(*in.client, *in.codec, in.vaultId, index, indexTag);
        persistEtag(in.vaultDir, remote.etag.value_or(QString()));
        noteIndexLeft(index, write, remote);
    } catch (const std::exception& e) {
        if (!isPrecondition(e)) throw;
        concurrent = errorText(e);  // the server's answer, not a guess at who wrote
    }
    if (concurrent) {
        log(l10n().sync_round_concurrent_write(*concurrent));
        RemoteIndexResult again = co_await reader.read();
        if (stopped()) co_return stop;
        if (auto line = remoteMissingStop(again, base)) {
            error(*line);
            co_return SyncRoundOutcome::skippedFor(SyncSkipReason::remoteMissing);
        }
        keepRefusedAsBase(again, base);
        const LocalScan rescan = co_await scanLocalIndex(scanInput);
        if (stopped()) co_return stop;
        const MergeResult remerged = threeWayMerge(base, injectLocalDeletionsAsTombstones(base, rescan.files),
                                                   again.files, Clock::current().nowMs());
        // The valves watch the retry too: another device's write may have emptied the remote.
        const SafetyValveInput revalve{&remerged, &rescan.files, &again.files, &base, cloudDeletesConfirmed};
        if (auto line = safetyValveStop(revalve)) {
            error(*line);
            co_return safetyValveOutcome(revalve);
        }
        ActionApplier retryApplier(applierInputs(true, &rescan.files));
        const ApplyOutcome reapplied = co_await retryApplier.apply(remerged, again.files);
        co_await tellReplaced(remerged, retryApplier);
        if (reapplied.stopped || stopped()) co_return stop;
        try {
            retryApplier.saveBaseCopies();
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("saving the base copies"), e);
        }
        index = indexOf(remerged);
        settleConflictEntries(index, remerged, retryApplier);
        settleSentEntries(index, retryApplier);
        co_await writeRemoteIndex(*in.client, *in.codec, in.vaultId, index, again.etag);
        persistEtag(in.vaultDir, again.etag.value_or(QString()));
        noteIndexLeft(index, true, again);
        unreadable = retryApplier.unreadable();
        newBase = baseAfter(baseWithReceived(index, retryApplier, say), base, retryApplier);
    } else {
        unreadable = applier.unreadable();
        newBase = baseAfter(baseWithReceived(index, applier, say), base, applier);
    }

    // A round that changed nothing leaves the base as it is (a large file, written whole).
    if (progressWritten || !sameEntries(newBase, base)) writeBaseIndex(in.vaultDir, newBase);
    reportUnreadable(unreadable);
    co_await syncVaultMeta(QStringLiteral("[VaultMeta] sync: "), std::move(meta));
    log(l10n().sync_round_complete());
    co_return SyncRoundOutcome::completed();
}

QCoro::Task<SyncRoundOutcome> SyncRound::firstRound(const IdxMap& localScan, const IdxMap& remote,
                                                    const std::optional<QString>& etag, bool fromScan,
                                                    VaultMetaSync::RemoteMeta meta) {
    const VaultSyncInputs& in = engine_.inputs();
    const MergeResult actions = bootstrapActions(localScan, remote);
    ActionApplier applier(applierInputs(false));
    const ApplyOutcome applied = co_await applier.apply(actions, remote);
    co_await tellReplaced(actions, applier);
    if (applied.stopped || stopped()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);
    try {
        applier.saveBaseCopies();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("saving the base copies"), e);
    }

    if (fromScan) {
        const SyncSkipRules rules{in.isEncrypted, in.syncReminders};
        LocalScanInput scanInput{in.vaultDir, rules, {}};
        const LocalScan rescan = co_await scanLocalIndex(scanInput);
        // Only what the remote holds: a local-only file left out of both indexes is uploaded by
        // the next round, rather than named in an index that the server lacks the file for.
        IdxMap pulled;
        for (const auto& [p, idx] : rescan.files)
            if (const Idx* r = remote.find(p); r && r->alive()) pulled.insert(p, idx);
        writeBaseIndex(in.vaultDir, baseAfter(pulled.isEmpty() ? remote : pulled, {}, applier));
        if (!pulled.isEmpty()) {
            std::optional<QString> writeFailure;
            try {
                co_await writeRemoteIndex(*in.client, *in.codec, in.vaultId, pulled, std::nullopt);
            } catch (const std::exception& e) {
                writeFailure = errorText(e);
            }
            if (writeFailure)
                log(l10n().sync_round_index_write_failed(*writeFailure));
            else
                log(l10n().sync_round_index_rebuilt());
        }
    } else {
        writeBaseIndex(in.vaultDir, baseAfter(baseWithReceived(remote, applier, [this](const QString& l) { log(l); }), {}, applier));
    }
    reportUnreadable(applier.unreadable());
    persistEtag(in.vaultDir, etag.value_or(QString()));
    co_await syncVaultMeta(QStringLiteral("[VaultMeta] bootstrap sync: "), std::move(meta));
    engine_.markAttached();
    log(l10n().sync_round_bootstrap_complete());
    co_return SyncRoundOutcome::completed();
}

QCoro::Task<void> SyncRound::tellReplaced(const MergeResult& actions, const ActionApplier& applier) {
    if (!hooks_.filesReplaced) co_return;
    QStringList paths;
    for (const BaseCopyStep& step : applier.handled()) {
        const MergeEntry* entry = actions.find(step.path);
        if (!step.deleted && entry && (entry->action == MergeAction::download || entry->action == MergeAction::conflict))
            paths << step.path;
    }
    if (paths.isEmpty()) co_return;
    try {
        co_await hooks_.filesReplaced(std::move(paths));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("telling the vault of the files replaced"), e);
    }
}

VaultMetaSync SyncRound::metaSync() const {
    const VaultSyncInputs& in = engine_.inputs();
    return VaultMetaSync({in.client.get(), *in.codec, in.vaultId, in.vaultDir, in.isEncrypted, in.exportIndexItems,
                          in.mergeIndex, in.onLog, in.onError});
}

QCoro::Task<void> SyncRound::syncVaultMeta(const QString& failurePrefix, VaultMetaSync::RemoteMeta read) {
    std::optional<QString> failure;
    try {
        VaultMetaSync meta = metaSync();
        co_await meta.run(std::move(read));
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) log(failurePrefix + *failure);
}

}  // namespace skerrow
