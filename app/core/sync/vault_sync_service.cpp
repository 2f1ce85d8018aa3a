#include "core/sync/vault_sync_service.h"

#include "core/sync/sealed_files_sync_client.h"

#include "core/sync/friendly_error.h"
#include "core/sync/sync_scheduler.h"
#include "utils/atomic_file.h"
#include "utils/log.h"

#include <QFileInfo>

#include <exception>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Sync");

// One integer for the process: a raise stops every engine, whichever vault or window it serves.
std::atomic<quint64> generationCounter{0};

}  // namespace

quint64 VaultSyncService::syncGeneration() { return generationCounter.load(); }

void VaultSyncService::raiseSyncGeneration() { generationCounter.fetch_add(1); }

VaultSyncService::VaultSyncService(VaultSyncInputs inputs)
    : inputs_(std::move(inputs)), generation_(syncGeneration()) {
    const QString dir = syncDir();
    etagFile_ = dir + QStringLiteral("/index.etag");
    linkStateFile_ = dir + QStringLiteral("/link_state.json");
    baseIndexFile_ = dir + QStringLiteral("/index.base.json");
    conflictsFile_ = dir + QStringLiteral("/conflicts.json");
    fileio::ensureDir(dir);
    loadPersistedState();
    // An encrypted vault keeps some files as plain JSON (the tag files); the server gets them
    // sealed under the vault key like everything else.
    if (inputs_.isEncrypted && inputs_.codec && inputs_.client)
        inputs_.client = std::make_shared<SealedFilesSyncClient>(inputs_.client, inputs_.codec,
                                                                 dir + QStringLiteral("/transfer"));

    activityLog_ = inputs_.activityLog;
    if (!activityLog_) {
        activityLog_ = std::make_shared<SyncActivityLog>(inputs_.vaultDir);
        activityLog_->load();
    }
    // The round, the apply step and the metadata sync all report through these two.
    inputs_.onLog = [log = activityLog_, next = std::move(inputs_.onLog)](QString line) {
        log->addLine(line, false);
        if (next) next(std::move(line));
    };
    inputs_.onError = [log = activityLog_, next = std::move(inputs_.onError)](QString line) {
        log->addLine(line, true);
        if (next) next(std::move(line));
    };
    conflicts_ = std::make_shared<ConflictStore>(inputs_.vaultDir, inputs_.onError);

    SyncSchedulerInputs s;
    s.vaultDir = inputs_.vaultDir;
    s.heartbeatIntervalMs = inputs_.heartbeatIntervalMs;
    s.isStopped = [this] { return isStopped(); };
    s.round = [this] { return roundKeepingEngine(); };
    s.onAfterSync = inputs_.onAfterSync;
    s.unresolvedConflicts = [this] { return unresolvedConflictCount(); };
    s.friendlyError = [](const std::exception& e) { return friendlyErrorMessage(e); };
    scheduler_ = std::make_unique<SyncScheduler>(std::move(s));
}

VaultSyncService::~VaultSyncService() { dispose(); }

QString VaultSyncService::syncDir() const { return inputs_.vaultDir + QStringLiteral("/.sync"); }

void VaultSyncService::dispose() {
    disposed_ = true;
    scheduler_->dispose();
}

bool VaultSyncService::hasLocalIndex() const {
    return QFileInfo::exists(inputs_.vaultDir + QStringLiteral("/index.json.enc")) ||
           QFileInfo::exists(inputs_.vaultDir + QStringLiteral("/index.json"));
}

void VaultSyncService::writeLinkState(const char* state) const {
    json::Object o;
    o["state"] = state;
    fileio::writeAtomicSync(linkStateFile_, json::writeUtf8(o));
}

void VaultSyncService::loadPersistedState() {
    try {
        // A first pull cut off (killed, a failed round) resumes as the pull-only round, though
        // opening the vault has made its local index since: a normal round would take what was
        // not pulled yet for deletions here and write the server's index from this half copy.
        const bool linkStateThere = fileio::entryExists(linkStateFile_);
        bool pulling = false;
        if (linkStateThere) {
            const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(linkStateFile_);
            try {
                const json::Value v = json::parseUtf8(bytes.value_or(QByteArray()));
                const json::Value* state = v.is_object() ? v.as_object().if_contains("state") : nullptr;
                pulling = state && state->is_string() && state->as_string() == "bootstrap";
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("reading the link state"), e);
            }
        }
        if (pulling) {
            bootstrap_ = true;
            return;
        }
        if (hasLocalIndex()) {
            bootstrap_ = false;
            writeLinkState("attached");
            return;
        }
        // Only a readable {"state": "bootstrap"} keeps the pull-only round; a file that does not
        // read is left as it is.
        if (linkStateThere) {
            bootstrap_ = false;
            return;
        }
        bootstrap_ = true;
        writeLinkState("bootstrap");
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("loading the link state"), e);
    }
}

void VaultSyncService::markAttached() {
    bootstrap_ = false;
    try {
        writeLinkState("attached");
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("marking the vault attached"), e);
    }
}

void VaultSyncService::setRoundHooks(SyncRoundHooks hooks) {
    if (hooks.conflicts)
        conflicts_ = hooks.conflicts;
    else
        hooks.conflicts = conflicts_;
    roundHooks_ = std::move(hooks);
    if (round_ && !roundRunning()) round_.reset();
}

SyncRound& VaultSyncService::round() {
    if (!round_) {
        if (!roundHooks_.conflicts) roundHooks_.conflicts = conflicts_;
        round_ = std::make_unique<SyncRound>(*this, roundHooks_);
    }
    return *round_;
}

QCoro::Task<SyncRoundOutcome> VaultSyncService::runRound() {
    std::exception_ptr failure;
    SyncRoundOutcome outcome;
    try {
        outcome = co_await round().run();
    } catch (...) {
        failure = std::current_exception();
    }
    // The round's lines are in the vault's activity file before its end is told: a tool that
    // exits after one round keeps them.
    const std::shared_ptr<SyncActivityLog> log = activityLog_;
    co_await log->flush();
    if (failure) std::rethrow_exception(failure);
    co_return outcome;
}

QCoro::Task<SyncRoundOutcome> VaultSyncService::roundKeepingEngine() {
    // None when the engine is not owned through a shared_ptr; its owner then outlives the round.
    const std::shared_ptr<VaultSyncService> keep = weak_from_this().lock();
    co_return co_await runRound();
}

QCoro::Task<SyncRoundOutcome> VaultSyncService::syncNow(bool cloudDeletionsConfirmed) {
    if (cloudDeletionsConfirmed) {
        // The confirmation belongs to a round that starts after it, not to one already running.
        const std::shared_ptr<VaultSyncService> keep = weak_from_this().lock();
        co_await waitForRounds();
        if (isStopped()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);
        confirmCloudDeletionsOnce();
    }
    co_return co_await scheduler_->syncNow();
}

QCoro::Task<SyncRoundOutcome> VaultSyncService::syncNowReporting() { return scheduler_->syncNowReporting(); }

void VaultSyncService::startHeartbeat() { scheduler_->startHeartbeat(); }

void VaultSyncService::schedulePushSoon() { scheduler_->schedulePushSoon(); }

bool VaultSyncService::roundRunning() const { return scheduler_->roundRunning(); }

QCoro::Task<void> VaultSyncService::waitForRounds() { return scheduler_->whenIdle(); }

QString VaultSyncService::friendlyErrorMessage(const std::exception& error) {
    return skerrow::friendlyErrorMessage(error);
}

void VaultSyncService::confirmCloudDeletionsOnce() { round().confirmCloudDeletionsOnce(); }

}  // namespace skerrow
