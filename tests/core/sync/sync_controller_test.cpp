#include "core/sync/sync_controller.h"

#include "core/sync/sync_status_service.h"
#include "core/sync/vault_sync_service.h"
#include "gated_sync_client.h"
#include "recording_sync_controller.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/owned_coroutine.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace skerrow;
using test::run;

namespace {

QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An engine of its own vault folder (attached) over the gated store.
std::shared_ptr<VaultSyncService> engineFor(const QString& vault, std::shared_ptr<test::GatedSyncClient> client) {
    test::writeFile(vault + QStringLiteral("/index.json"), "{}");
    const SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    VaultSyncInputs in;
    in.client = std::move(client);
    in.codec = std::make_shared<EncryptedIndexCodec>(std::make_shared<const StoreSyncCrypto>(),
                                                     [key]() -> QCoro::Task<SyncKeyPtr> { co_return key; });
    in.deviceId = QStringLiteral("device-a");
    in.vaultId = QStringLiteral("v");
    in.vaultDir = vault;
    in.heartbeatIntervalMs = 60'000;
    return std::make_shared<VaultSyncService>(std::move(in));
}

}  // namespace

// Stopping every sync raises the generation: a round part-way ends at its next stop check with
// no index written, another vault's engine (another window's) starts no timer round and answers
// "stopped", an engine built afterwards runs; the controller's own engine is dropped, no
// deferred configuration is left and the open vault reads disconnected.
TEST(SyncController, StoppingEverySyncStopsEveryEngineAtItsNextStopCheck) {
    ScopedManualClock clock;
    test::TempDir dir;
    const QString vault = dir.file(QStringLiteral("open"));
    const QString other = dir.file(QStringLiteral("other"));
    for (int i = 0; i < 3; ++i) test::writeFile(vault + QStringLiteral("/notes/n%1.json.enc").arg(i), "body");
    test::writeFile(other + QStringLiteral("/notes/x.json.enc"), "other body");
    auto client = std::make_shared<test::GatedSyncClient>();
    auto otherClient = std::make_shared<test::GatedSyncClient>();
    const std::shared_ptr<VaultSyncService> running = engineFor(vault, client);
    const std::shared_ptr<VaultSyncService> idle = engineFor(other, otherClient);
    idle->startHeartbeat();

    SyncControllerConfig c;
    c.getRootDir = [vault]() -> std::optional<QString> { return vault; };
    test::RecordingSyncController sync(std::move(c));
    sync.setDeferSyncNextRun();

    client->holdNext(QStringLiteral("uploadFile"));
    auto held = running->syncNow();
    ASSERT_TRUE(client->waitForHeld());
    run(sync.stopAllSyncsImmediate());
    client->open();
    EXPECT_TRUE(run(std::move(held)).is(SyncSkipReason::stopped));
    EXPECT_FALSE(QFileInfo::exists(vault + QStringLiteral("/.sync/index.base.json")));
    EXPECT_EQ(client->indexWrites, 0);

    clock->advance(60'000 * 64);
    EXPECT_FALSE(idle->roundRunning());
    EXPECT_TRUE(run(idle->syncNow()).is(SyncSkipReason::stopped));
    EXPECT_TRUE(otherClient->calls.isEmpty()) << otherClient->calls.join(u'\n').toStdString();

    EXPECT_TRUE(sync.calls.contains(QStringLiteral("stop")));
    EXPECT_FALSE(sync.takeDeferSyncNextRun());
    EXPECT_EQ(SyncStatusService::instance().state(vault).status, SyncStatus::disconnected);
    SyncStatusService::instance().forget(vault);

    const std::shared_ptr<VaultSyncService> fresh = engineFor(other, otherClient);
    EXPECT_TRUE(run(fresh->syncNow()).isCompleted());
    EXPECT_EQ(otherClient->files.size(), 1);
}

// A "mk.json" upload that failed after a password change is pushed at the start of the next
// round, before any index; while it still fails no index goes up.
TEST(SyncController, APendingMkJsonGoesUpBeforeAnyIndex) {
    test::TempDir dir;
    const QString vault = dir.path();
    SyncControllerConfig c;
    c.getRootDir = [vault]() -> std::optional<QString> { return vault; };
    test::RecordingSyncController sync(std::move(c));

    sync.pushFails = true;
    EXPECT_FALSE(run(sync.pushMkJsonOrMarkPending(vault)));
    EXPECT_TRUE(SyncController::mkJsonPending(vault));
    EXPECT_FALSE(run(sync.round()));
    EXPECT_EQ(sync.calls, (QStringList{QStringLiteral("push:") + vault, QStringLiteral("push:") + vault,
                                       QStringLiteral("aborted:pending")}));
    EXPECT_TRUE(SyncController::mkJsonPending(vault));

    sync.calls.clear();
    sync.pushFails = false;
    EXPECT_TRUE(run(sync.round()));
    EXPECT_EQ(sync.calls, (QStringList{QStringLiteral("push:") + vault, QStringLiteral("index:") + vault}));
    EXPECT_FALSE(SyncController::mkJsonPending(vault));

    // Nothing pending: the round pushes nothing.
    sync.calls.clear();
    EXPECT_TRUE(run(sync.round()));
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("index:") + vault});
}

// The remote "mk.json" is handed to the rotation handler only when it differs from the local
// one; a handler that says no stops the round.
TEST(SyncController, ADifferentRemoteMkJsonGoesToTheRotationHandler) {
    const QByteArray local = R"({"salt":"AAAA","iter":300000,"kdf":"pbkdf2-hmac-sha256"})";
    const QByteArray remote = R"({"salt":"BBBB","iter":300000,"kdf":"pbkdf2-hmac-sha256"})";
    SyncControllerConfig c;
    c.getRootDir = []() -> std::optional<QString> { return QStringLiteral("/v"); };
    test::RecordingSyncController sync(std::move(c));
    QString localHash = sha(local);
    sync.localMkHash = [&]() -> QCoro::Task<QString> {
        const QString h = localHash;  // a captured name in co_return would be moved from
        co_return h;
    };
    QStringList handed;
    bool answer = false;
    sync.onMkJsonChanged = [&](QString text) -> QCoro::Task<bool> {
        handed << text;
        co_return answer;
    };

    sync.remoteMkJson = QString::fromUtf8(local);
    EXPECT_TRUE(run(sync.round()));
    EXPECT_TRUE(handed.isEmpty());

    sync.remoteMkJson = QString::fromUtf8(remote);
    EXPECT_FALSE(run(sync.round()));
    EXPECT_EQ(handed, QStringList{QString::fromUtf8(remote)});
    EXPECT_TRUE(sync.calls.endsWith(QStringLiteral("aborted:mk")));

    answer = true;
    EXPECT_TRUE(run(sync.round()));
    // No vault open: no local hash, no rotation check.
    localHash.clear();
    handed.clear();
    EXPECT_TRUE(run(sync.round()));
    EXPECT_TRUE(handed.isEmpty());
}

// The controller destroyed while the local "mk.json" hash is read (the window closed as a round
// began): the check stops the round and hands nothing to the rotation handler.
TEST(SyncController, AKeyFileCheckWhoseControllerWentStopsTheRound) {
    auto sync = std::make_unique<test::RecordingSyncController>(SyncControllerConfig{});
    Completion<void> hashed;
    sync->localMkHash = ownedCoroutine([hashed]() -> QCoro::Task<QString> {
        Completion<void> wait = hashed;
        co_await wait;
        co_return QStringLiteral("local hash");
    });
    int handed = 0;
    sync->onMkJsonChanged = ownedCoroutine([&handed](QString) -> QCoro::Task<bool> {
        ++handed;
        co_return true;
    });
    QCoro::Task<bool> checking = sync->checkRemoteMkJson(QStringLiteral(R"({"salt":"BBBB"})"));
    ASSERT_FALSE(checking.isReady());
    sync.reset();
    hashed.complete();
    EXPECT_FALSE(run(std::move(checking)));
    EXPECT_EQ(handed, 0);
}

TEST(SyncController, ConflictPathsMatchTheEndOrTheBackslashedPath) {
    struct Open : test::RecordingSyncController {
        using RecordingSyncController::RecordingSyncController;
        void set(QSet<QString> p) { setConflictPaths(std::move(p)); }
    };
    Open sync{SyncControllerConfig{}};
    sync.set({QStringLiteral("notes/a.json.enc"), QStringLiteral("notes\\b.json.enc")});
    EXPECT_TRUE(sync.hasConflict(QStringLiteral("/v/notes/a.json.enc")));
    EXPECT_TRUE(sync.hasConflict(QStringLiteral("/v/notes/b.json.enc")));
    EXPECT_FALSE(sync.hasConflict(QStringLiteral("/v/notes/c.json.enc")));
}
