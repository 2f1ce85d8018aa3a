// The window's side of sync: the controller made on first use with the callbacks through which
// the engine reads the window's state, the configuration after every vault open, the
// after-round refresh, and the answer to a "mk.json" rotated on another device.

#include "main/sync_step.h"

#include "config/app_settings.h"
#include "config/s.h"
#include "core/sync/sync_controller.h"
#include "core/sync/sync_session_guard.h"
#include "core/sync/sync_status_service.h"
#include "core/sync/vault_identity.h"
#include "services/notes/file_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/maintenance/repair_service.h"
#include "utils/bounded_wait.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"

#include <QCryptographicHash>
#include <QFile>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncCtrl");
constexpr int kActionSnackMs = 5000;

}  // namespace

SyncStep::SyncStep(Host host) : host_(std::move(host)) {}

SyncStep::~SyncStep() = default;

QCoro::Task<void> SyncStep::startFor(std::shared_ptr<VaultSession>) { co_await configureSyncForCurrentVault(); }

void SyncStep::ensureSyncController() {
    if (sync_) return;
    const std::weak_ptr<bool> alive = alive_;
    SyncControllerConfig c;
    c.getSettings = [this] { return host_.settings(); };
    c.getRootDir = [this]() -> std::optional<QString> { return host_.locked() ? std::nullopt : host_.vaultDir(); };
    c.askMasterPassword = [this, alive](QString) -> QCoro::Task<std::optional<QString>> {
        if (alive.expired()) co_return std::nullopt;
        const std::shared_ptr<VaultSession> session = host_.session();
        if (!session) co_return std::nullopt;
        co_return co_await host_.askVaultPassword(session);
    };
    c.takeSessionPasswordFor = [this](QString path) { return host_.takeSessionPasswordFor(path); };
    c.fingerprintOf = [](QString folder) -> QCoro::Task<QString> { co_return vaultFingerprint(folder); };
    c.isMounted = [alive] { return !alive.expired(); };
    c.onAfterSync = [this, alive]() -> QCoro::Task<void> {
        if (!alive.expired()) co_await afterSyncRound();
    };
    c.getMasterKey = [this]() -> std::optional<QByteArray> {
        const std::shared_ptr<VaultSession> session = host_.session();
        if (!session || !session->store().masterKey()) return std::nullopt;
        return session->store().masterKey()->bytes();
    };
    c.handleBlockLevelMerge = [this](QString relativePath, QString, QString,
                                     std::optional<QString>) -> QCoro::Task<std::optional<QByteArray>> {
        // A note with its own password is never merged; nothing else is merged block by block
        // yet, so sync keeps a conflict copy.
        QString id = relativePath.section(QLatin1Char('/'), -1);
        id.chop(qMin<qsizetype>(id.size(), QStringLiteral(".json.enc").size()));
        const std::shared_ptr<VaultSession> session = host_.session();
        if (session && !id.isEmpty()) {
            try {
                if (session->store().hasNotePassword(id)) co_return std::nullopt;
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("note password check before a merge"), e);
            }
        }
        co_return std::nullopt;
    };
    c.onLog = [this](QString message) {
        if (sync_) sync_->activityLog().add({QDateTime::currentDateTime(), classifySyncMessage(message), message, {}});
    };
    c.onError = [this](QString message) {
        if (sync_) sync_->activityLog().add({QDateTime::currentDateTime(), SyncActivityType::error, message, {}});
    };
    c.onProgress = [this](int upTotal, int downTotal, int upDone, int downDone) {
        const std::optional<QString> vault = host_.vaultDir ? host_.vaultDir() : std::nullopt;
        if (!vault) return;
        SyncStatusService& status = SyncStatusService::instance();
        SyncStatusState s = status.state(*vault);
        s.status = SyncStatus::syncing;
        s.pendingUploads = qMax(0, upTotal - upDone);
        s.pendingDownloads = qMax(0, downTotal - downDone);
        status.setState(*vault, s);
    };
    c.exportIndexItems = [this]() -> json::Array {
        const std::shared_ptr<VaultSession> session = host_.session();
        if (!session) throw StateError(QStringLiteral("FileService not initialized"));
        return session->store().exportIndexItemsForSync();
    };
    c.mergeIndexBack = [this](json::Array items) -> QCoro::Task<void> {
        const std::shared_ptr<VaultSession> session = host_.session();
        if (!session || !session->isOpen()) throw StateError(QStringLiteral("FileService not initialized"));
        co_await session->notes().mergeRecordsFromSync(std::move(items));
    };
    sync_ = SyncController::create(std::move(c));
    if (!sync_) return;
    sync_->onCloudDisplayName = [this, alive](QString name, std::optional<QDateTime> at) -> QCoro::Task<void> {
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
    };
    sync_->localMkHash = [this]() -> QCoro::Task<QString> {
        const std::optional<QString> dir = host_.vaultDir();
        if (!dir) co_return QString();
        QFile f(*dir + QStringLiteral("/mk.json"));
        if (!f.open(QIODevice::ReadOnly)) co_return QString();
        co_return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    };
    sync_->onMkJsonChanged = [this, alive](QString text) -> QCoro::Task<bool> {
        if (alive.expired()) co_return false;
        co_return co_await adoptRemoteMkJson(std::move(text));
    };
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

QCoro::Task<void> SyncStep::afterSyncRound() {
    const std::weak_ptr<bool> alive = alive_;
    try {
        if (host_.session()) co_await host_.rescan();
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[SyncCtrl] onAfterSync refresh failed: ") + errorText(e));
    }
    if (alive.expired() || autoMergedCount_ <= 0) co_return;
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
    request.validator = [weakStore, text](QString typed) -> QCoro::Task<std::optional<QString>> {
        const std::shared_ptr<EncryptedRepo> store = weakStore.lock();
        if (store && co_await store->adoptRotatedMkJson(text, typed)) co_return std::nullopt;
        co_return localized(QStringLiteral("Incorrect password. Please try again."),
                            QStringLiteral("密码不正确，请重试。"));
    };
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
