// The window's side of sync: the controller made on first use with the callbacks through which
// the engine reads the window's state, the configuration after every vault open, the
// after-round refresh, and the answer to a "mk.json" rotated on another device.

#include "main/sync_step.h"

#include "config/app_settings.h"
#include "config/s.h"
#include "core/derived/derived_service.h"
#include "core/sync/sync_controller.h"
#include "core/sync/sync_session_guard.h"
#include "core/sync/sync_status_service.h"
#include "core/sync/vault_identity.h"
#include "core/tags/tag_service_v2.h"
#include "core/vault_keychain.h"
#include "models/note_model.h"
#include "models/note_style_override.h"
#include "services/maintenance/repair_service.h"
#include "services/notes/file_service.h"
#include "services/session/note_catalogue.h"
#include "services/reminders/reminder_store.h"
#include "services/session/session_sync_hooks.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/sync_crypto.h"
#include "services/store/tag_file_merge.h"
#include "utils/bounded_wait.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "utils/owned_coroutine.h"

#include <QCryptographicHash>
#include <QFile>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncCtrl");
constexpr int kActionSnackMs = 5000;

}  // namespace

SyncStep::SyncStep(Host host)
    : host_(std::move(host)), hooks_(std::make_unique<SessionSyncHooks>([this] { return host_.session(); })) {}

SyncStep::~SyncStep() {
    if (const std::shared_ptr<VaultSession> session = watched_.lock()) session->unsubscribeNoteChanged(watchId_);
}

QCoro::Task<void> SyncStep::startFor(std::shared_ptr<VaultSession> session) {
    if (const std::shared_ptr<VaultSession> before = watched_.lock()) before->unsubscribeNoteChanged(watchId_);
    watched_.reset();
    if (session) {
        const std::weak_ptr<bool> alive = alive_;
        // Every committed note write; the engine's push timer folds a burst into one round.
        watchId_ = session->subscribeNoteChanged([this, alive](const NoteChange&) {
            if (!alive.expired() && sync_) sync_->localChangeMade();
        });
        watched_ = session;
    }
    // The configure may wait on a first round: this frame must not keep the vault open meanwhile.
    session.reset();
    co_await configureSyncForCurrentVault();
}

void SyncStep::ensureSyncController() {
    if (sync_) return;
    const std::weak_ptr<bool> alive = alive_;
    SyncControllerConfig c;
    c.getSettings = [this] { return host_.settings(); };
    c.getRootDir = [this]() -> std::optional<QString> { return host_.locked() ? std::nullopt : host_.vaultDir(); };
    c.askMasterPassword = ownedCoroutine([this, alive](QString) -> QCoro::Task<std::optional<QString>> {
        if (alive.expired()) co_return std::nullopt;
        const std::shared_ptr<VaultSession> session = host_.session();
        if (!session) co_return std::nullopt;
        co_return co_await host_.askVaultPassword(session);
    });
    c.takeSessionPasswordFor = [this](QString path) { return host_.takeSessionPasswordFor(path); };
    c.fingerprintOf = [](QString folder) -> QCoro::Task<QString> { co_return vaultFingerprint(folder); };
    c.isMounted = [alive] { return !alive.expired(); };
    c.onAfterSync = ownedCoroutine([this, alive]() -> QCoro::Task<void> {
        if (!alive.expired()) co_await afterSyncRound();
    });
    c.getMasterKey = [this, alive] { return alive.expired() ? std::nullopt : hooks_->masterKeyBytes(); };
    c.handleBlockLevelMerge = ownedCoroutine([this, alive](QString relativePath, QString localFile, QString remoteFile,
                                            std::optional<QString> baseFile) -> QCoro::Task<BlockMergeAnswer> {
        if (alive.expired()) co_return BlockMergeAnswer{};
        co_return co_await hooks_->blockMerge(std::move(relativePath), std::move(localFile), std::move(remoteFile),
                                              std::move(baseFile));
    });
    // The engine adds its lines to the vault's activity log itself; these keep them in the
    // program's log as well.
    c.onLog = [](QString message) { log::info(kTag, message); };
    c.onError = [](QString message) { log::error(kTag, message); };
    // A round may outlast this step (the window closed mid-round): what it calls back then
    // touches nothing of the step, and gives the round nothing it could write.
    c.onProgress = [this, alive](int upTotal, int downTotal, int upDone, int downDone) {
        if (alive.expired()) return;
        const std::optional<QString> vault = host_.vaultDir ? host_.vaultDir() : std::nullopt;
        if (!vault) return;
        SyncStatusService::instance().setSyncing(*vault, qMax(0, upTotal - upDone), qMax(0, downTotal - downDone));
    };
    c.exportIndexItems = [this, alive] {
        if (alive.expired()) throw StateError(QStringLiteral("The window of the vault closed"));
        return hooks_->exportIndexItems();
    };
    c.mergeIndexBack = [this, alive](json::Array items) -> QCoro::Task<void> {
        if (alive.expired()) throw StateError(QStringLiteral("The window of the vault closed"));
        return hooks_->mergeIndexBack(std::move(items));
    };
    c.preSyncFlush = ownedCoroutine([this, alive]() -> QCoro::Task<void> {
        if (!alive.expired()) co_await hooks_->preSyncFlush();
    });
    c.filesReplaced = ownedCoroutine([this, alive](QStringList paths) -> QCoro::Task<void> {
        if (!alive.expired()) co_await hooks_->filesReplaced(std::move(paths));
    });
    c.refreshReminders = ownedCoroutine([this, alive]() -> QCoro::Task<void> {
        if (!alive.expired()) co_await refreshRemindersAfterSync();
    });
    c.crypto = std::make_shared<const StoreSyncCrypto>();
    c.currentKey = [this, alive] { return alive.expired() ? SyncKeyPtr() : hooks_->masterKey(); };
    c.noteDoor = hooks_->noteDoor();
    c.rememberedPassword = [](QString folder, QString fingerprint) {
        return VaultKeychain::instance().readPasswordIfFingerprintMatches(std::move(folder), std::move(fingerprint));
    };
    c.tagFileMerge = ownedCoroutine([this, alive](std::shared_ptr<SyncClient> store, QString vaultId, QString relativePath,
                                   QString localFile) -> QCoro::Task<bool> {
        const std::optional<QString> dir = host_.vaultDir ? host_.vaultDir() : std::nullopt;
        if (alive.expired() || !dir) co_return false;
        TagFileMergeContext context{*dir, vaultId, store.get(), [](const QString& l) { log::info(kTag, l); },
                                    [](const QString& l) { log::error(kTag, l); }};
        // The store is held by this frame for as long as the merge uses it.
        co_return co_await hooks_->tagFileMerge(std::move(context), std::move(relativePath), std::move(localFile));
    });
    sync_ = SyncController::create(std::move(c));
    if (!sync_) return;
    sync_->onCloudDisplayName = ownedCoroutine([this, alive](QString name, std::optional<QDateTime> at) -> QCoro::Task<void> {
        if (alive.expired()) co_return;
        const std::optional<QString> dir = host_.vaultDir();
        if (!dir) co_return;
        try {
            writeVaultLabel(*dir, name);
            if (at) writeVaultLabelMeta(*dir, *at);
            host_.rebuild();
            log::info(QStringLiteral("VaultSync"), QStringLiteral("pulled newer cloud name: ") + name);
        } catch (const std::exception& e) {
            log::error(QStringLiteral("VaultSync"), QStringLiteral("cloud name pull update failed: ") + errorText(e));
        }
    });
    sync_->localMkHash = ownedCoroutine([this, alive]() -> QCoro::Task<QString> {
        if (alive.expired()) co_return QString();
        const std::optional<QString> dir = host_.vaultDir();
        if (!dir) co_return QString();
        QFile f(*dir + QStringLiteral("/mk.json"));
        if (!f.open(QIODevice::ReadOnly)) co_return QString();
        co_return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    });
    sync_->onMkJsonChanged = ownedCoroutine([this, alive](QString text) -> QCoro::Task<bool> {
        if (alive.expired()) co_return false;
        co_return co_await adoptRemoteMkJson(std::move(text));
    });
}

QCoro::Task<bool> SyncStep::configureSyncForCurrentVault() {
    const std::weak_ptr<bool> alive = alive_;
    ensureSyncController();
    if (!sync_) co_return true;
    bool ok = true;
    try {
        co_await sync_->configureSyncForCurrentVault();
        if (alive.expired() || !sync_) co_return true;
        co_await sync_->refreshConflictPaths();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("configure sync for the open vault"), e);
        ok = false;
    }
    if (alive.expired() || !sync_) co_return ok;
    if (sync_->conflictPaths() != conflictPaths_) {
        conflictPaths_ = sync_->conflictPaths();
        host_.rebuild();
    }
    co_return ok;
}

namespace {

constexpr qint64 kActiveSyncWaitMs = 10'000;

DialogService::Question resetQuestion() {
    DialogService::Question q;
    q.title = localized(QStringLiteral("Rebuild Sync State?"), QStringLiteral("重建同步状态？"));
    q.text = localized(
        QStringLiteral(
            "Will clear local sync tracking snapshots (base index, etag cache, historical conflict markers, "
            "etc.) and trigger a re-alignment with the cloud.\n\n"
            "Kept: vault password, notes, note history, cloud association, sync toggle.\n"
            "Cleared: sync engine's rebuildable intermediate state.\n\n"
            "Warnings:\n"
            "• Notes you deleted locally before this rebuild may reappear from the cloud.\n"
            "• Unresolved conflict markers will be cleared (conflict file copies in conflicts/ are retained).\n"
            "• Next sync may produce minor upload/download traffic."),
        QStringLiteral(
            "将清除本地的同步追踪快照（base 索引、etag 缓存、历史冲突标记等），下次同步会从云端重新对齐。\n\n"
            "保留：库密码、笔记、笔记历史、云端关联、同步开关。\n"
            "清除：仅同步引擎的可重建中间状态。\n\n"
            "注意事项：\n"
            "• 重建前在本地删除的笔记可能从云端重新出现。\n"
            "• 未解决冲突的标记会被清除（conflicts/ 目录里的冲突文件副本仍保留）。\n"
            "• 下次同步可能产生少量上传/下载流量。"));
    q.confirm = localized(QStringLiteral("Rebuild"), QStringLiteral("重建"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    q.dismissible = false;
    return q;
}

// The reset itself, holding the vault's sync lock taken afresh; the lock goes on every path.
repair::SyncStateResetResult resetUnderSyncLock(const QString& vault) {
    SyncSessionGuard& guard = SyncSessionGuard::instance();
    guard.release(vault);
    guard.acquire(vault);
    try {
        repair::SyncStateResetResult r = repair::resetSyncState(vault);
        guard.release(vault);
        return r;
    } catch (...) {
        guard.release(vault);
        throw;
    }
}

}  // namespace

QCoro::Task<void> SyncStep::resetSyncStateForCurrentVault() {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> opened = host_.session();
    if (!opened) co_return;
    const QString vault = opened->vaultPath();
    const QString target = canonVaultPath(vault);
    auto stillTarget = [this, alive, target] {
        if (alive.expired()) return false;
        const std::shared_ptr<VaultSession> session = host_.session();
        return session && canonVaultPath(session->vaultPath()) == target;
    };
    auto asking = DialogService::instance().confirm(host_.dialogParent, resetQuestion());
    const bool yes = co_await std::move(asking);
    if (!yes || alive.expired()) co_return;
    if (!stillTarget()) {
        showSnack(localized(QStringLiteral("Vault changed during rebuild, operation cancelled"),
                            QStringLiteral("重建期间笔记库已切换，操作已取消")));
        co_return;
    }
    if (sync_) {
        auto waiting =
            waitAtMost(sync_->waitForActiveSyncToFinish(), kActiveSyncWaitMs, QStringLiteral("the running sync round"));
        co_await std::move(waiting);
        if (!stillTarget()) co_return;
    }
    if (sync_) {
        auto stopping = sync_->stopAllSyncsImmediate();
        co_await std::move(stopping);
        if (!stillTarget()) co_return;
    }
    const repair::SyncStateResetResult result = resetUnderSyncLock(vault);
    if (alive.expired()) co_return;
    bool restartFailed = false;
    if (stillTarget()) {
        auto restarting = configureSyncForCurrentVault();
        if (!co_await std::move(restarting)) {
            log::error(kTag, QStringLiteral("[SyncReset] reconfigure sync after reset failed"));
            restartFailed = true;
        }
        if (alive.expired()) co_return;
    }
    const int cleared = int(result.cleared.size());
    const int failed = int(result.failures.size());
    if (failed > 0) {
        const QStringList lines = result.failures;
        const QString text = localized(QStringLiteral("Sync state rebuilt (%1 cleared, %2 failed)"),
                                       QStringLiteral("已重建同步状态（清理 %1 项，%2 项失败）"))
                                 .arg(cleared)
                                 .arg(failed);
        // Longer than a plain message: the action must stay long enough to be reached.
        host_.snackWithAction(
            text, kActionSnackMs, localized(QStringLiteral("View Details"), QStringLiteral("查看详情")),
            [this, alive, lines] {
                if (alive.expired()) return;
                DialogService::Notice notice;
                notice.title = localized(QStringLiteral("Errors during rebuild"), QStringLiteral("重建过程中的错误"));
                notice.details = lines;
                auto t = DialogService::instance().inform(host_.dialogParent, std::move(notice));
                Q_UNUSED(t);
            });
    } else if (cleared > 0) {
        showSnack(localizedCount(cleared, QStringLiteral("Sync state rebuilt (%1 item cleared)"),
                                 QStringLiteral("Sync state rebuilt (%1 items cleared)"),
                                 QStringLiteral("已重建同步状态（清理 %1 项）"))
                      .arg(cleared));
    } else {
        showSnack(localized(QStringLiteral("Sync state already clean (nothing to rebuild)"),
                            QStringLiteral("同步状态已是干净状态（无需重建）")));
    }
    if (restartFailed)
        showSnack(
            localized(QStringLiteral("Sync state cleared, but failed to restart sync. Please toggle the sync switch "
                                     "off and on again, or restart the app."),
                      QStringLiteral("状态已清空，但重启同步失败。请尝试关闭并重新启用同步开关，或重启 app。")),
            kActionSnackMs);
}

bool SyncStep::hasConflict(const QString& filePath) const { return sync_ && sync_->hasConflict(filePath); }

std::optional<QDateTime> SyncStep::lastSyncTime() const { return sync_ ? sync_->lastSyncTime() : std::nullopt; }

std::optional<QString> SyncStep::syncStatusString() const {
    const std::optional<QString> vault = host_.vaultDir ? host_.vaultDir() : std::nullopt;
    return sync_ && vault ? sync_->statusString(*vault) : std::nullopt;
}

namespace {

// Started, not awaited: the session's close stops a rebuild in flight at its next step.
QCoro::Task<void> rebuildDerivedIndex(std::weak_ptr<VaultSession> weak) {
    const std::shared_ptr<VaultSession> session = weak.lock();
    if (!session) co_return;
    try {
        co_await session->derived().rebuildAll();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("rebuilding the derived index after a sync round"), e);
    }
}

}  // namespace

void SyncStep::stopFor() {
    if (!sync_) return;
    auto stopping = sync_->stopForLock();
    Q_UNUSED(stopping);  // the engine is gone at once; a round in flight ends by itself
}

QCoro::Task<void> SyncStep::stopForLock() {
    if (!sync_) co_return;
    try {
        co_await sync_->stopForLock();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("stopping sync for the lock"), e);
    }
}

QCoro::Task<void> SyncStep::resumeAfterUnlock() {
    if (!sync_ || host_.locked() || !host_.session()) co_return;
    co_await configureSyncForCurrentVault();
}

QCoro::Task<void> SyncStep::refreshRemindersAfterSync() {
    const std::shared_ptr<VaultSession> session = host_.session();
    if (!session) co_return;
    ReminderStore& reminders = session->reminders();
    if (!reminders.loaded() || reminders.folder().isEmpty()) co_return;
    // The reload asks for the schedule's rebuild, which reads the records the round merged too.
    co_await reminders.loadAll();
}

QCoro::Task<void> SyncStep::reloadCurrentNoteStyleOverride() {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<NoteEntry> note = host_.currentNote ? host_.currentNote() : nullptr;
    if (!note || !note->isVaultNote()) co_return;
    try {
        std::shared_ptr<VaultSession> session = host_.session();
        const std::weak_ptr<VaultSession> weak = session;
        const std::shared_ptr<EncryptedRepo> store = session ? session->storeShared() : nullptr;
        session.reset();  // the read must not keep a closing vault open
        if (!store) throw StateError(QStringLiteral("FileService not initialized"));
        // A note under its own password is read only once the user opened it with that.
        if (store->hasNotePassword(note->id())) co_return;
        const std::optional<json::Object> doc = co_await store->readPrimaryJson(note->id());
        if (alive.expired() || !doc || weak.lock() != host_.session()) co_return;
        const json::Object* meta = json::optObject(*doc, "meta");
        if (!meta) co_return;
        const std::optional<NoteStyleOverride> loaded = NoteStyleOverride::fromJson(json::optObject(*meta, "style_override"));
        auto canonical = [](const std::optional<NoteStyleOverride>& o) { return o ? o->toCanonicalString() : QString(); };
        if (canonical(note->meta.styleOverride) != canonical(loaded))
            note->meta.styleOverride = loaded && !loaded->isEmpty() ? loaded : std::nullopt;
        // Drawn again (panes and the paper hint) whether or not it changed: the hint may lag.
        if (host_.noteStyleReloaded) host_.noteStyleReloaded(note);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("StyleSync"), QStringLiteral("reload styleOverride failed: ") + errorText(e));
    }
}

QCoro::Task<void> SyncStep::afterSyncRound() {
    const std::weak_ptr<bool> alive = alive_;
    try {
        // What the round brought in, each read again while the same vault stays open and
        // unlocked: the index, the tag files (a merged one was also read by its merge), the
        // reminders, the note list, the current note's own style, then the derived index.
        std::shared_ptr<VaultSession> opened = host_.session();
        const std::weak_ptr<VaultSession> weak = opened;
        auto same = [this, alive, weak] {
            return !alive.expired() && !host_.locked() && !weak.expired() && weak.lock() == host_.session();
        };
        if (opened && same()) {
            const std::shared_ptr<EncryptedRepo> store = opened->storeShared();
            TagServiceV2& tags = opened->tags();  // used only while same() holds
            const QString vault = opened->vaultPath();
            opened.reset();  // this frame must not keep a closing vault open
            co_await store->reloadIndexFromDisk();
            if (!same()) co_return;
            co_await tags.loadForVault(vault);
            if (!same()) co_return;
            co_await refreshRemindersAfterSync();
            if (!same()) co_return;
            co_await host_.rescan();
            if (!same()) co_return;
            co_await reloadCurrentNoteStyleOverride();
            if (!same()) co_return;
            if (const std::shared_ptr<VaultSession> session = weak.lock(); session && session->derived().isInitialized()) {
                auto rebuilding = rebuildDerivedIndex(weak);
                Q_UNUSED(rebuilding);
            }
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[SyncCtrl] onAfterSync refresh failed: ") + errorText(e));
    }
    if (alive.expired()) co_return;
    autoMergedCount_ += hooks_->takeAutoMergedCount();
    if (autoMergedCount_ <= 0) co_return;
    const int n = std::exchange(autoMergedCount_, 0);
    showSnack(localized(QStringLiteral("Auto-merged %1 change(s)"), QStringLiteral("已自动合并 %1 处变更")).arg(n));
}

QCoro::Task<bool> SyncStep::adoptRemoteMkJson(QString text) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = host_.session();
    if (!session || host_.locked()) co_return false;
    // Nothing is written before the new parameters, checked in memory, gave a key that opens
    // this vault; a cancelled dialog leaves "mk.json" as it was.
    const std::weak_ptr<EncryptedRepo> weakStore = session->storeShared();
    DialogService::Unlock request;
    request.vaultName = readVaultLabel(session->vaultPath());
    request.title = localized(QStringLiteral("Vault password changed on another device"),
                              QStringLiteral("库密码已在其他设备上修改"));
    request.validator = ownedCoroutine([weakStore, text](QString typed) -> QCoro::Task<std::optional<QString>> {
        const std::shared_ptr<EncryptedRepo> store = weakStore.lock();
        if (store) {
            const bool adopted = co_await store->adoptRotatedMkJson(text, typed);
            if (adopted) co_return std::nullopt;
        }
        co_return localized(QStringLiteral("Incorrect password. Please try again."),
                            QStringLiteral("密码不正确，请重试。"));
    });
    const DialogService::UnlockAnswer answer =
        co_await DialogService::instance().askPassword(host_.dialogParent, std::move(request));
    if (alive.expired()) co_return false;
    if (!answer.password) {
        showSnack(localized(QStringLiteral("Password incorrect or cancelled"), QStringLiteral("口令错误或已取消")));
        co_return false;
    }
    co_return true;
}

}  // namespace skerrow
