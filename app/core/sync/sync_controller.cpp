#include "core/sync/sync_controller.h"

#include "core/sync/cloud_registry.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sealed_files_sync_client.h"
#include "core/sync/sync_status_service.h"
#include "core/sync/vault_identity.h"
#include "core/sync/vault_sync_config.h"
#include "core/sync/vault_sync_service.h"
#include "utils/atomic_file.h"
#include "utils/bounded_wait.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/event_turn.h"
#include "utils/log.h"
#include "utils/owned_coroutine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncCtrl");

SyncController::Factory& factory() {
    static SyncController::Factory f;
    return f;
}

QString pendingMarker(const QString& vaultPath) { return vaultPath + QStringLiteral("/.sync/mk_json.pending"); }

}  // namespace

SyncController::SyncController(SyncControllerConfig config) : config_(std::move(config)) {}

SyncController::~SyncController() = default;

void SyncController::setFactory(Factory f) { factory() = std::move(f); }

std::unique_ptr<SyncController> SyncController::create(SyncControllerConfig config) {
    if (!factory()) return std::make_unique<VaultSyncController>(std::move(config));
    return factory()(std::move(config));
}

namespace {

// The note's path ends with the conflict path, or holds it once both are written with "\" (the
// note's absolute path may be a Windows one, the conflict path is "/"-separated).
bool notePathMatches(QString filePath, QString conflictPath) {
    if (conflictPath.isEmpty()) return false;
    if (filePath.endsWith(conflictPath)) return true;
    filePath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return filePath.contains(conflictPath.replace(QLatin1Char('/'), QLatin1Char('\\')));
}

}  // namespace

QCoro::Task<std::optional<ConflictRecord>> SyncController::findConflictForNote(QString filePath) {
    for (const ConflictRecord& c : conflicts_)
        if (notePathMatches(filePath, c.originalPath)) co_return ConflictRecord(c);
    co_return std::nullopt;
}

std::optional<QString> SyncController::statusString(const QString& vaultPath) const {
    switch (SyncStatusService::instance().state(vaultPath).status) {
        case SyncStatus::syncing:
            return QStringLiteral("syncing");
        case SyncStatus::synced:
            return QStringLiteral("idle");
        case SyncStatus::conflict:
            return QStringLiteral("conflict");
        case SyncStatus::error:
            return QStringLiteral("error");
        default:
            return std::nullopt;
    }
}

QCoro::Task<void> SyncController::stopAllSyncsImmediate() {
    const std::weak_ptr<bool> alive = baseAlive_;
    VaultSyncService::raiseSyncGeneration();
    deferNextRun_ = false;
    try {
        co_await stopEngines();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("stopping the sync engine"), e);
    }
    if (alive.expired()) co_return;
    const std::optional<QString> vault = config_.getRootDir ? config_.getRootDir() : std::nullopt;
    if (vault) SyncStatusService::instance().setDisconnected(*vault);
}

std::shared_ptr<SyncActivityLog> SyncController::sharedActivityLog() {
    return activityLogFor(config_.getRootDir ? config_.getRootDir().value_or(QString()) : QString());
}

std::shared_ptr<SyncActivityLog> SyncController::activityLogFor(const QString& vault) {
    if (!log_ || canonVaultPath(log_->vaultDir()) != canonVaultPath(vault)) {
        log_ = std::make_shared<SyncActivityLog>(vault);
        log_->load();
    }
    return log_;
}

bool SyncController::hasConflict(const QString& filePath) const {
    for (const QString& p : conflictPaths_)
        if (notePathMatches(filePath, p)) return true;
    return false;
}

bool SyncController::mkJsonPending(const QString& vaultPath) { return QFile::exists(pendingMarker(vaultPath)); }

QCoro::Task<bool> SyncController::pushMkJsonOrMarkPending(QString vaultPath) {
    try {
        co_await pushMkJson(vaultPath);
        QFile::remove(pendingMarker(vaultPath));
        co_return true;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("uploading the new mk.json failed, kept pending: ") + errorText(e));
    }
    try {
        QDir().mkpath(vaultPath + QStringLiteral("/.sync"));
        fileio::writeAtomicSync(pendingMarker(vaultPath), QByteArray("1"));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("marking the mk.json upload pending failed: ") + errorText(e));
    }
    co_return false;
}

QCoro::Task<bool> SyncController::pushPendingMkJson(QString vaultPath) {
    if (!mkJsonPending(vaultPath)) co_return true;
    try {
        co_await pushMkJson(vaultPath);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("pending mk.json still not uploaded, no index goes up: ") + errorText(e));
        co_return false;
    }
    QFile::remove(pendingMarker(vaultPath));
    co_return true;
}

QCoro::Task<bool> SyncController::checkRemoteMkJson(std::optional<QString> remoteMkJson) {
    if (!remoteMkJson || !localMkHash) co_return true;
    const std::weak_ptr<bool> alive = baseAlive_;
    const QString local = co_await localMkHash();
    // The controller went: its round stops here, before anything is written.
    if (alive.expired()) co_return false;
    if (local.isEmpty()) co_return true;
    const QString remote =
        QString::fromLatin1(QCryptographicHash::hash(remoteMkJson->toUtf8(), QCryptographicHash::Sha256).toHex());
    if (remote == local) co_return true;
    if (!onMkJsonChanged) co_return false;
    co_return co_await onMkJsonChanged(*remoteMkJson);
}

}  // namespace skerrow

// ---- the real controller ----

namespace skerrow {

namespace {

bool knownProvider(const QString& provider) {
    return provider == QLatin1String("webdav") || provider == QLatin1String("jianguoyun") ||
           provider == QLatin1String("dropbox") || provider == QLatin1String("local_folder");
}

// The store as the engine sees it: "mk.json" always goes to the store itself (the key file
// other devices derive the key from travels in clear), and no index or vault metadata leaves
// before a pending "mk.json" went up.
class EngineStore final : public SyncClient {
public:
    using Gate = std::function<QCoro::Task<bool>()>;
    EngineStore(std::shared_ptr<SyncClient> raw, std::shared_ptr<SyncClient> inner, Gate gate)
        : raw_(std::move(raw)), inner_(std::move(inner)), gate_(std::move(gate)) {}

    QCoro::Task<RemoteIndexRead> readIndexJsonWithMeta(QString v) override { return inner_->readIndexJsonWithMeta(v); }
    QCoro::Task<void> downloadFile(QString v, QString p, QString t) override { return pick(p).downloadFile(v, p, t); }
    QCoro::Task<void> downloadFileUpTo(QString v, QString p, QString t, qint64 max) override {
        return pick(p).downloadFileUpTo(v, p, t, max);
    }
    QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString v) override {
        return inner_->checkActiveSyncSession(v);
    }
    QCoro::Task<void> beginSyncSession(QString v, QString d) override { return inner_->beginSyncSession(v, d); }
    QCoro::Task<QStringList> listRemoteFiles(QString v, QString f) override { return inner_->listRemoteFiles(v, f); }
    QCoro::Task<void> uploadFile(QString v, QString p, QString l) override { return pick(p).uploadFile(v, p, l); }
    QCoro::Task<void> deleteRemoteFile(QString v, QString p) override { return pick(p).deleteRemoteFile(v, p); }
    QCoro::Task<void> writeIndexJson(QString v, QString text, std::optional<QString> tag) override {
        co_await passGate();
        co_await inner_->writeIndexJson(v, text, tag);
    }
    bool tellsOwnIndexEtag() const override { return inner_->tellsOwnIndexEtag(); }
    QCoro::Task<std::optional<QString>> indexEtagAfterOwnWrite(QString v) override {
        return inner_->indexEtagAfterOwnWrite(v);
    }
    QCoro::Task<std::optional<QString>> readVaultMeta(QString v) override { return inner_->readVaultMeta(v); }
    QCoro::Task<void> writeVaultMeta(QString v, QString text) override {
        co_await passGate();
        co_await inner_->writeVaultMeta(v, text);
    }
    QCoro::Task<bool> remoteFileExists(QString v, QString f) override { return pick(f).remoteFileExists(v, f); }
    QCoro::Task<void> endSyncSession(QString v) override { return inner_->endSyncSession(v); }

private:
    SyncClient& pick(const QString& path) { return path == QLatin1String("mk.json") ? *raw_ : *inner_; }
    QCoro::Task<void> passGate() {
        if (!gate_) co_return;
        // Awaited on a line of its own: GCC 12 mishandles a co_await inside a short-circuit.
        const bool open = co_await gate_();
        if (!open) throw StateError(QStringLiteral("The vault's new mk.json is not uploaded yet; no index goes up"));
    }

    std::shared_ptr<SyncClient> raw_;
    std::shared_ptr<SyncClient> inner_;
    Gate gate_;
};

QString readTrimmed(const QString& path) {
    try {
        const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(path);
        return bytes ? QString::fromUtf8(*bytes).trimmed() : QString();
    } catch (const std::exception&) {
        return QString();
    }
}

QString localMkJsonHash(const QString& vaultDir) {
    QFile f(vaultDir + QStringLiteral("/mk.json"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

VaultSyncController::VaultSyncController(SyncControllerConfig config) : VaultSyncController(std::move(config), {}) {}

VaultSyncController::VaultSyncController(SyncControllerConfig config, Options options)
    : SyncController(std::move(config)), options_(std::move(options)), builders_([this] {
          SyncStoreBuilderInputs in;
          in.getSettings = [this] { return this->config().getSettings ? this->config().getSettings() : AppSettings(); };
          in.keychain = options_.keychain;
          in.deviceId = options_.deviceId;
          in.dropboxAppKey = options_.dropboxAppKey;
          in.dropboxEndpoints = options_.dropboxEndpoints;
          // The engine used the client just closed.
          in.onWebDavReplaced = [this] { disposeActive(); };
          return in;
      }()) {}

VaultSyncController::~VaultSyncController() {
    *alive_ = false;
    disposeActive();
}

void VaultSyncController::disposeActive() {
    if (!active_) return;
    const std::shared_ptr<VaultSyncService> engine = std::move(active_);
    active_.reset();
    try {
        engine->dispose();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("disposing the sync engine"), e);
    }
}

QCoro::Task<void> VaultSyncController::configureSyncForCurrentVault() {
    if (configuring_) {
        configureQueued_ = true;
        co_return;
    }
    const std::weak_ptr<bool> alive = alive_;
    configuring_ = true;
    std::exception_ptr failure;
    try {
        co_await doConfigure();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    configuring_ = false;
    // However many asked meanwhile, one more run.
    if (std::exchange(configureQueued_, false) && mounted()) co_await configureSyncForCurrentVault();
    if (failure) std::rethrow_exception(failure);
}

void VaultSyncController::scheduleDeferredConfigure() {
    const std::weak_ptr<bool> alive = alive_;
    auto later = [this, alive] {
        if (alive.expired()) return;
        Clock::current().schedule(kDeferredConfigureMs, [this, alive] {
            if (alive.expired() || !mounted()) return;
            auto run = [](VaultSyncController* self) -> QCoro::Task<void> {
                try {
                    co_await self->configureSyncForCurrentVault();
                } catch (const std::exception& e) {
                    log::swallowed(kTag, QStringLiteral("the deferred sync configuration"), e);
                }
            };
            auto t = run(this);
            Q_UNUSED(t);
        });
    };
    if (options_.afterNextFrame)
        options_.afterNextFrame(std::move(later));
    else
        inALaterTurn(std::move(later));
}

QCoro::Task<void> VaultSyncController::doConfigure() {
    const std::weak_ptr<bool> alive = alive_;
    if (takeDeferSyncNextRun()) {
        scheduleDeferredConfigure();
        co_return;
    }
    SyncStatusService& status = SyncStatusService::instance();
    const std::optional<QString> dir = config().getRootDir ? config().getRootDir() : std::nullopt;
    if (!dir) {
        // Locked or closed: the engine of the vault that was open stops.
        if (active_) {
            const QString was = active_->inputs().vaultDir;
            disposeActive();
            status.setDisconnected(was);
        }
        co_return;
    }
    const AppSettings settings = config().getSettings ? config().getSettings() : AppSettings();
    const std::shared_ptr<SyncActivityLog> log = activityLogFor(*dir);
    const VaultSyncConfig vaultConfig = VaultSyncConfig::loadSync(*dir, log.get());
    const QString provider = settings.syncProvider.trimmed();
    if (!knownProvider(provider) || !vaultConfig.enabled()) {
        disposeActive();
        currentVaultPath_.reset();
        currentVaultId_.reset();
        if (vaultConfig.enabled())
            status.setError(*dir, syncSetupGapText(SyncSetupGap::unknownProvider));
        else
            status.setNotConfigured(*dir);
        co_return;
    }
    const SyncStatusState before = status.state(*dir);
    status.setConnecting(*dir);
    std::shared_ptr<SyncClient> store;
    if (options_.buildStore) {
        auto building = options_.buildStore();
        store = co_await std::move(building);
    } else {
        store = co_await builders_.buildSyncClientFromSettings();
    }
    if (alive.expired()) co_return;
    if (!store) {
        // Sync is on for this vault but cannot run: the status says why (the vault centre's
        // card and the sidebar show it), rather than reading as not set up.
        const QString why = options_.buildStore ? QString() : syncSetupGapText(builders_.lastGap());
        if (why.isEmpty())
            status.setNotConfigured(*dir);
        else
            status.setError(*dir, why);
        co_return;
    }
    const QString vaultId = co_await settleVaultId(*dir);
    if (alive.expired()) co_return;
    if (vaultId.isEmpty()) {
        log::info(kTag, QStringLiteral("⚠ vaultId is empty for ") + *dir + QStringLiteral(", aborting sync"));
        status.setNotConfigured(*dir);
        co_return;
    }
    // Locked, closed or switched while the store was built: this vault starts no engine.
    const std::optional<QString> still = config().getRootDir ? config().getRootDir() : std::nullopt;
    if (!still || canonVaultPath(*still) != canonVaultPath(*dir)) {
        status.setDisconnected(*dir);
        co_return;
    }
    if (active_ && currentVaultPath_ == canonVaultPath(*dir) && currentVaultId_ == vaultId) {
        // The running engine stays, and so does the status its last round left.
        status.update(*dir, before);
        co_return;
    }
    disposeActive();
    co_await startSyncForVault(*dir, vaultId, store);
}

QCoro::Task<QString> VaultSyncController::settleVaultId(QString vaultDir) {
    const QString stored = readTrimmed(vaultDir + QStringLiteral("/.sync/active_vault_id"));
    if (!stored.isEmpty()) co_return stored;
    if (!config().fingerprintOf) co_return QString();
    const QString fingerprint = co_await config().fingerprintOf(vaultDir);
    co_return fingerprint.trimmed();
}

QCoro::Task<std::optional<QString>> VaultSyncController::passwordForSync(QString vaultDir) {
    const std::weak_ptr<bool> alive = alive_;
    if (config().takeSessionPasswordFor) {
        const std::optional<QString> typed = config().takeSessionPasswordFor(vaultDir);
        if (typed && !typed->isEmpty()) co_return typed;
    }
    try {
        QString fingerprint;
        if (config().fingerprintOf) fingerprint = co_await config().fingerprintOf(vaultDir);
        if (alive.expired()) co_return std::nullopt;
        if (!fingerprint.isEmpty() && config().rememberedPassword) {
            const std::optional<QString> remembered = co_await config().rememberedPassword(vaultDir, fingerprint);
            if (remembered && !remembered->isEmpty()) co_return remembered;
        }
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("reading the remembered vault password"), e);
    }
    if (alive.expired() || !config().askMasterPassword) co_return std::nullopt;
    co_return co_await config().askMasterPassword(QStringLiteral("Enter master password for sync"));
}

QCoro::Task<void> VaultSyncController::startSyncForVault(QString vaultDir, QString vaultId,
                                                         std::shared_ptr<SyncClient> store) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<SyncActivityLog> log = activityLogFor(vaultDir);
    const VaultSyncConfig vaultConfig = VaultSyncConfig::loadSync(vaultDir, log.get());
    const std::function<SyncKeyPtr()> currentKey = config().currentKey;
    auto codec = std::make_shared<EncryptedIndexCodec>(EncryptedIndexCodec::withMkJson(
        config().crypto,
        ownedCoroutine([this, alive, vaultDir](QString) -> QCoro::Task<std::optional<QString>> {
            if (alive.expired()) co_return std::nullopt;
            co_return co_await passwordForSync(vaultDir);
        }),
        [currentKey]() -> SyncKeyPtr { return currentKey ? currentKey() : SyncKeyPtr(); }, vaultDir));
    const bool isEncrypted = QFileInfo::exists(vaultDir + QStringLiteral("/index.json.enc"));
    std::shared_ptr<SyncClient> sealed = isEncrypted ? std::make_shared<SealedFilesSyncClient>(
                                                           store, codec, vaultDir + QStringLiteral("/.sync/sealed_tmp"))
                                                     : store;
    auto engineStore = std::make_shared<EngineStore>(store, sealed, ownedCoroutine([this, alive, vaultDir]() -> QCoro::Task<bool> {
        if (alive.expired()) co_return false;
        co_return co_await pushPendingMkJson(vaultDir);
    }));

    VaultSyncInputs in;
    in.client = engineStore;
    in.codec = codec;
    in.deviceId = builders_.deviceId();
    in.exportIndexItems = config().exportIndexItems;
    in.isEncrypted = isEncrypted;
    in.mkFingerprint =
        localMkHash ? localMkHash : ownedCoroutine([vaultDir]() -> QCoro::Task<QString> { co_return localMkJsonHash(vaultDir); });
    in.mergeIndex = config().mergeIndexBack;
    in.onAfterSync = config().onAfterSync;
    in.onError = config().onError;
    in.onLog = config().onLog;
    in.activityLog = log;
    in.onMkJsonChanged = onMkJsonChanged;
    in.preSyncFlush = config().preSyncFlush;
    in.onProgress = config().onProgress;
    in.heartbeatIntervalMs = qint64(vaultConfig.intervalSeconds()) * 1000;
    in.syncReminders = vaultConfig.syncReminders();
    in.vaultId = vaultId;
    in.vaultDir = vaultDir;
    auto engine = std::make_shared<VaultSyncService>(std::move(in));
    SyncRoundHooks hooks;
    hooks.blockMerge = config().handleBlockLevelMerge;
    hooks.filesReplaced = config().filesReplaced;
    hooks.noteDoor = config().noteDoor;
    if (config().tagFileMerge) {
        const auto merge = config().tagFileMerge;
        hooks.tagFileMerge = [merge, engineStore, vaultId](QString relativePath, QString localFile) {
            return merge(engineStore, vaultId, std::move(relativePath), std::move(localFile));
        };
    }
    engine->setRoundHooks(std::move(hooks));

    currentVaultPath_ = canonVaultPath(vaultDir);
    currentVaultId_ = vaultId;
    syncClient_ = store;
    engine->startHeartbeat();
    disposeActive();
    active_ = engine;
    SyncStatusService::instance().setSyncing(vaultDir);

    // The engine's own round: it reports synced, conflict, "Authentication failed" or the
    // short error to the status, with the after-round refresh.
    SyncRoundOutcome outcome;
    try {
        auto first = engine->syncNowReporting();
        outcome = co_await std::move(first);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("first sync round failed: ") + errorText(e));
        co_return;
    }
    if (alive.expired() || active_ != engine || !outcome.isCompleted()) co_return;
    co_await afterFirstRound(vaultDir, vaultId, store, isEncrypted);
}

QCoro::Task<void> VaultSyncController::afterFirstRound(QString vaultDir, QString vaultId,
                                                       std::shared_ptr<SyncClient> store, bool isEncrypted) {
    const std::weak_ptr<bool> alive = alive_;
    try {
        fileio::ensureDir(vaultDir + QStringLiteral("/.sync"));
        fileio::writeAtomicSync(vaultDir + QStringLiteral("/.sync/active_vault_id"), vaultId.toUtf8());
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("persist active_vault_id: ") + errorText(e));
    }
    if (config().refreshReminders) {
        try {
            co_await config().refreshReminders();
        } catch (const std::exception&) {
            // The reminders are re-planned on their own schedule as well.
        }
        if (alive.expired()) co_return;
    }
    if (isEncrypted && QFileInfo::exists(vaultDir + QStringLiteral("/mk.json"))) {
        try {
            if (!co_await store->remoteFileExists(vaultId, QStringLiteral("mk.json"))) {
                if (alive.expired()) co_return;
                co_await pushMkJson(vaultDir);
            }
        } catch (const std::exception& e) {
            log::info(kTag, QStringLiteral("ensure cloud mk.json: ") + errorText(e));
        }
        if (alive.expired()) co_return;
    }
    co_await registerVault(vaultDir, vaultId, isEncrypted);
}

QCoro::Task<void> VaultSyncController::registerVault(QString vaultDir, QString vaultId, bool isEncrypted) {
    const std::weak_ptr<bool> alive = alive_;
    try {
        QString name = readTrimmed(vaultLabelPath(vaultDir));
        if (name.isEmpty()) name = QFileInfo(QDir::cleanPath(vaultDir)).fileName();
        const std::optional<QDateTime> localAt = readVaultLabelMeta(vaultDir);
        const AppSettings settings = config().getSettings ? config().getSettings() : AppSettings();
        if (settings.syncProvider.trimmed() == QLatin1String("local_folder")) {
            const QString folder = settings.localFolderPath.value_or(QString()).trimmed();
            if (!folder.isEmpty()) builders_.updateSentinelRegistry(folder, vaultId, name, isEncrypted);
            co_return;
        }
        try {
            co_await builders_.registerVaultInCloud(name, localAt, vaultId, isEncrypted);
        } catch (const RegistryUnreadable& e) {
            // Refused rather than written over; the vault's activity shows why.
            log::error(kTag, errorText(e));
            if (!alive.expired()) activityLogFor(vaultDir)->addLine(errorText(e), true);
        }
        if (alive.expired() || !onCloudDisplayName) co_return;
        const std::optional<CloudDisplayName> cloud = co_await builders_.pullCloudDisplayName(vaultId);
        if (alive.expired()) co_return;
        if (cloud && cloud->updatedAt && (!localAt || *localAt < *cloud->updatedAt))
            co_await onCloudDisplayName(cloud->name, cloud->updatedAt);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("registering the vault"), e);
    }
}

QCoro::Task<void> VaultSyncController::pushMkJson(QString vaultPath) {
    if (!currentVaultId_ || currentVaultId_->isEmpty()) {
        log::info(kTag, QStringLiteral("pushMkJson: no active vaultId"));
        co_return;
    }
    const QString vaultId = *currentVaultId_;
    const QString file = vaultPath + QStringLiteral("/mk.json");
    if (!QFileInfo::exists(file)) co_return;
    const std::shared_ptr<SyncClient> store = syncClient_;
    if (!store) {
        log::info(kTag, QStringLiteral("pushMkJson: no active sync client/vaultId"));
        co_return;
    }
    try {
        co_await store->uploadFile(vaultId, QStringLiteral("mk.json"), file);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("pushMkJson via SyncClient failed: ") + errorText(e));
        throw;
    }
    log::info(kTag, QStringLiteral("✅ Pushed mk.json via SyncClient (") + vaultId + u')');
}

QCoro::Task<void> VaultSyncController::refreshConflictPaths() {
    if (!active_) {
        setConflictPaths({});
        conflicts_.clear();
        co_return;
    }
    try {
        QList<ConflictRecord> unresolved;
        QSet<QString> paths;
        for (const ConflictRecord& c : active_->conflicts()->load()) {
            if (c.resolved) continue;
            unresolved << c;
            paths.insert(c.originalPath);
        }
        conflicts_ = unresolved;
        setConflictPaths(std::move(paths));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("reading the conflict records"), e);
    }
}

QCoro::Task<std::optional<ConflictRecord>> VaultSyncController::findConflictForNote(QString filePath) {
    if (!active_) co_return std::nullopt;
    co_await refreshConflictPaths();
    co_return co_await SyncController::findConflictForNote(filePath);
}

std::optional<QDateTime> VaultSyncController::lastSyncTime() const {
    const std::optional<QString> dir = config().getRootDir ? config().getRootDir() : std::nullopt;
    if (!dir) return std::nullopt;
    const SyncStatusState state = SyncStatusService::instance().state(*dir);
    return state.status == SyncStatus::synced ? state.lastSyncAt : std::nullopt;
}

QCoro::Task<void> VaultSyncController::waitForActiveSyncToFinish() {
    const std::shared_ptr<VaultSyncService> engine = active_;
    if (!engine || !engine->roundRunning()) co_return;
    co_await waitAtMost(engine->waitForRounds(), kActiveSyncWaitMs, QStringLiteral("the running sync round"));
}

QCoro::Task<void> VaultSyncController::stopForLock() {
    const std::shared_ptr<VaultSyncService> engine = active_;
    // A configuration that runs on finds the vault locked and starts nothing.
    configureQueued_ = false;
    takeDeferSyncNextRun();
    currentVaultPath_.reset();
    currentVaultId_.reset();
    if (!engine) co_return;
    const QString was = engine->inputs().vaultDir;
    disposeActive();
    SyncStatusService::instance().setDisconnected(was);
    if (!engine->roundRunning()) co_return;
    // Disposed, the round ends at its next stop check; the keys stay until it has.
    const bool ended =
        co_await waitAtMost(engine->waitForRounds(), kActiveSyncWaitMs, QStringLiteral("the sync round before the lock"));
    if (!ended) log::error(kTag, QStringLiteral("the sync round did not end before the lock; it stops at its next step"));
}

void VaultSyncController::localChangeMade() {
    if (active_) active_->schedulePushSoon();
}

QCoro::Task<void> VaultSyncController::stopEngines() {
    if (active_) {
        const QString was = active_->inputs().vaultDir;
        disposeActive();
        SyncStatusService::instance().setDisconnected(was);
    }
    builders_.closeStore();
    syncClient_.reset();
    co_return;
}

QCoro::Task<void> VaultSyncController::dispose() {
    disposeActive();
    currentVaultPath_.reset();
    currentVaultId_.reset();
    builders_.closeStore();
    syncClient_.reset();
    co_return;
}

}  // namespace skerrow
