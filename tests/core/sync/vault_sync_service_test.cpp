#include "core/sync/vault_sync_service.h"

#include "core/sync/sync_scheduler.h"
#include "core/sync/sync_status_service.h"
#include "fake_sync_client.h"
#include "gated_sync_client.h"
#include "qstring_printer.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/owned_coroutine.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

using namespace skerrow;

namespace {

VaultSyncInputs inputsFor(const QString& vaultDir) {
    VaultSyncInputs in;
    in.client = std::make_shared<test::FakeSyncClient>();
    in.deviceId = QStringLiteral("device-1");
    in.vaultId = QStringLiteral("v1");
    in.vaultDir = vaultDir;
    return in;
}

}  // namespace

// The link state settles at construction: a first pull not finished stays pull-only, whatever
// the folder holds; otherwise a vault folder with a local index is attached; one without starts
// with the pull-only round unless its link state says otherwise, and a link state that does not
// read is left as it is.
TEST(VaultSyncService, LinkStateDecidesThePullOnlyFirstRound) {
    struct Case {
        const char* name;
        const char* localIndex;              // file made in the vault folder, or none
        std::optional<QByteArray> linkState;  // ".sync/link_state.json" before
        bool bootstrap;
        QByteArray linkStateAfter;
    };
    const QByteArray attached = "{\"state\":\"attached\"}", bootstrap = "{\"state\":\"bootstrap\"}";
    const Case cases[] = {
        {"encrypted index", "index.json.enc", std::nullopt, false, attached},
        // A first pull cut off: opening the vault made its index, the pull is not done.
        {"encrypted index, pull not finished", "index.json.enc", bootstrap, true, bootstrap},
        {"plain index, pull not finished", "index.json", bootstrap, true, bootstrap},
        {"encrypted index, attached", "index.json.enc", attached, false, attached},
        {"encrypted index, damaged link state", "index.json.enc", QByteArray("{state"), false, attached},
        {"no index, no link state", nullptr, std::nullopt, true, bootstrap},
        {"no index, bootstrap", nullptr, bootstrap, true, bootstrap},
        {"no index, attached", nullptr, attached, false, attached},
        {"no index, not JSON", nullptr, QByteArray("{state"), false, "{state"},
        {"no index, state not a text", nullptr, QByteArray("{\"state\":1}"), false, "{\"state\":1}"},
        {"no index, a list", nullptr, QByteArray("[\"bootstrap\"]"), false, "[\"bootstrap\"]"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const QString vault = dir.file(QStringLiteral("vault"));
        if (c.localIndex) test::writeFile(vault + u'/' + QString::fromUtf8(c.localIndex), "{}");
        if (c.linkState) test::writeFile(vault + QStringLiteral("/.sync/link_state.json"), *c.linkState);
        VaultSyncService engine(inputsFor(vault));
        EXPECT_EQ(engine.bootstrap(), c.bootstrap) << c.name;
        EXPECT_EQ(test::readFile(engine.linkStateFile()), c.linkStateAfter) << c.name;
    }
}

// ".sync" is made with the engine, missing parents too; the state files live in it.
TEST(VaultSyncService, ConstructionMakesTheSyncFolder) {
    test::TempDir dir;
    const QString vault = dir.file(QStringLiteral("not/yet/there"));
    VaultSyncService engine(inputsFor(vault));
    EXPECT_TRUE(QFileInfo(vault + QStringLiteral("/.sync")).isDir());
    EXPECT_EQ(engine.etagFile(), vault + QStringLiteral("/.sync/index.etag"));
    EXPECT_EQ(engine.baseIndexFile(), vault + QStringLiteral("/.sync/index.base.json"));
    EXPECT_EQ(engine.conflictsFile(), vault + QStringLiteral("/.sync/conflicts.json"));
}

// A joining folder stays pull-only until a first round completes: an engine built again after
// a failed first round is pull-only again; after markAttached it is not.
TEST(VaultSyncService, PullOnlyLastsUntilTheFolderIsMarkedAttached) {
    test::TempDir dir;
    const QString vault = dir.file(QStringLiteral("vault"));
    EXPECT_TRUE(VaultSyncService(inputsFor(vault)).bootstrap());
    EXPECT_TRUE(VaultSyncService(inputsFor(vault)).bootstrap());
    {
        VaultSyncService engine(inputsFor(vault));
        engine.markAttached();
        EXPECT_FALSE(engine.bootstrap());
    }
    EXPECT_FALSE(VaultSyncService(inputsFor(vault)).bootstrap());
}

// Raising the sync generation stops every engine built before it, and only those; dispose
// stops its own engine alone.
TEST(VaultSyncService, TheSyncGenerationAndDisposeStopEngines) {
    test::TempDir dir;
    VaultSyncService a(inputsFor(dir.file(QStringLiteral("a"))));
    VaultSyncService b(inputsFor(dir.file(QStringLiteral("b"))));
    EXPECT_FALSE(a.isStopped());
    EXPECT_FALSE(b.isStopped());
    VaultSyncService::raiseSyncGeneration();
    EXPECT_TRUE(a.isStopped());
    EXPECT_TRUE(b.isStopped());
    EXPECT_FALSE(a.isDisposed());

    VaultSyncService c(inputsFor(dir.file(QStringLiteral("c"))));
    VaultSyncService d(inputsFor(dir.file(QStringLiteral("d"))));
    EXPECT_FALSE(c.isStopped());
    c.dispose();
    EXPECT_TRUE(c.isStopped());
    EXPECT_FALSE(d.isStopped());
}

namespace {

constexpr qint64 kNow = 1'760'000'000'000;
constexpr qint64 kInterval = 900'000;

QString note(int i) { return QStringLiteral("notes/n%1.json.enc").arg(i); }

QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A whole engine over the gated in-memory store, on the manual clock, owned as the controller
// owns it (shared), in an attached vault folder.
struct EngineRig {
    ScopedManualClock clock{kNow};
    test::TempDir dir;
    std::shared_ptr<test::GatedSyncClient> client = std::make_shared<test::GatedSyncClient>();
    SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    QStringList log, errors;
    std::shared_ptr<SyncActivityLog> sharedLog;  // handed in when set
    std::function<QCoro::Task<void>()> preSyncFlush;  // handed in when set
    std::shared_ptr<VaultSyncService> engine;

    EngineRig() { test::writeFile(vault() + QStringLiteral("/index.json"), "{}"); }
    ~EngineRig() {
        engine.reset();
        SyncStatusService::instance().forget(vault());
    }

    QString vault() const { return dir.path(); }
    QString path(const QString& p) const { return dir.file(p); }

    VaultSyncService& make() {
        VaultSyncInputs in;
        in.client = client;
        in.codec = std::make_shared<EncryptedIndexCodec>(std::make_shared<const StoreSyncCrypto>(),
                                                         [k = key]() -> QCoro::Task<SyncKeyPtr> { co_return k; });
        in.deviceId = QStringLiteral("device-a");
        in.vaultId = QStringLiteral("vault-1");
        in.vaultDir = vault();
        in.heartbeatIntervalMs = kInterval;
        in.onLog = [this](QString l) { log << l; };
        in.onError = [this](QString e) { errors << e; };
        in.activityLog = sharedLog;
        in.preSyncFlush = preSyncFlush;
        engine = std::make_shared<VaultSyncService>(std::move(in));
        return *engine;
    }

    void seedNotes(int n) {
        for (int i = 0; i < n; ++i) test::writeFile(path(note(i)), QByteArray("body ") + QByteArray::number(i));
    }
    int rounds() const { return int(client->calls.filter(QStringLiteral("beginSyncSession")).size()); }
    SyncStatusState status() const { return SyncStatusService::instance().state(vault()); }
    // Turns the event loop until the engine runs no round.
    bool settled() {
        test::run(engine->waitForRounds());
        return !engine->roundRunning();
    }
    // The remote index as another device writes it after changing a file.
    void changeRemotely(const QString& p, const QByteArray& bytes) {
        client->files[p] = bytes;
        IdxMap files;
        for (auto it = client->files.cbegin(); it != client->files.cend(); ++it)
            files.insert(it.key(), Idx{kNow + 1, it.value().size(), sha(it.value()), false});
        client->indexText = StoreSyncCrypto().encryptText(
            *key, QString::fromUtf8(json::writeUtf8(buildIndexDocument(files, IndexKind::remote))));
        ++client->indexWrites;
    }
};

}  // namespace

// Calls during a round join it, all end with its outcome, and exactly one more round follows;
// the rounds never overlap.
TEST(VaultSyncServiceFacade, SyncNowJoinsTheRunningRoundAndOneMoreFollows) {
    EngineRig rig;
    rig.seedNotes(2);
    VaultSyncService& engine = rig.make();
    rig.client->holdNext(QStringLiteral("uploadFile"));
    auto first = engine.syncNow();
    ASSERT_TRUE(rig.client->waitForHeld());
    EXPECT_TRUE(engine.roundRunning());
    auto second = engine.syncNow();
    auto third = engine.syncNow();
    rig.client->open();
    EXPECT_TRUE(test::run(std::move(first)).isCompleted());
    EXPECT_TRUE(test::run(std::move(second)).isCompleted());
    EXPECT_TRUE(test::run(std::move(third)).isCompleted());
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(rig.rounds(), 2);
    const QStringList& calls = rig.client->calls;
    const qsizetype firstEnd = calls.indexOf(QStringLiteral("endSyncSession"));
    const qsizetype secondBegin = calls.lastIndexOf(QStringLiteral("beginSyncSession device-a"));
    EXPECT_LT(firstEnd, secondBegin) << calls.join(u'\n').toStdString();
    EXPECT_EQ(rig.client->files.size(), 2);
}

// A burst of edits every 3 s gives no round during it and one round 8 s after the last edit;
// the heartbeat comes one interval after it was started.
TEST(VaultSyncServiceFacade, OnePushRoundEightSecondsAfterTheLastEditAndTheHeartbeatAfterAnInterval) {
    EngineRig rig;
    VaultSyncService& engine = rig.make();
    engine.startHeartbeat();
    for (int i = 0; i < 5; ++i) {
        test::writeFile(rig.path(note(i)), "edited");
        engine.schedulePushSoon();
        rig.clock->advance(3'000);
    }
    EXPECT_EQ(rig.rounds(), 0);
    rig.clock->advance(4'999);  // 7,999 ms after the last edit
    EXPECT_EQ(rig.rounds(), 0);
    EXPECT_FALSE(engine.roundRunning());
    rig.clock->advance(1);
    EXPECT_TRUE(engine.roundRunning());
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(rig.rounds(), 1);
    EXPECT_EQ(rig.client->files.size(), 5);
    EXPECT_EQ(rig.status().status, SyncStatus::synced);

    const qint64 sinceHeartbeat = 5 * 3'000 + 5'000;
    rig.clock->advance(kInterval - sinceHeartbeat - 1);
    EXPECT_FALSE(engine.roundRunning());
    rig.clock->advance(1);
    EXPECT_TRUE(engine.roundRunning());
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(rig.rounds(), 2);
}

// Disposed while a round uploads: the round ends at its next stop check with neither index
// written, no timer starts a round afterwards, and syncNow answers "stopped" at once.
TEST(VaultSyncServiceFacade, DisposeMidRoundStopsTheRoundAndEverythingAfter) {
    EngineRig rig;
    rig.seedNotes(3);
    VaultSyncService& engine = rig.make();
    engine.startHeartbeat();
    rig.client->holdNext(QStringLiteral("uploadFile"));
    auto held = engine.syncNow();
    ASSERT_TRUE(rig.client->waitForHeld());
    engine.schedulePushSoon();
    engine.dispose();
    EXPECT_FALSE(engine.scheduler().heartbeatPending());
    EXPECT_FALSE(engine.scheduler().pushPending());
    rig.client->open();
    EXPECT_TRUE(test::run(std::move(held)).is(SyncSkipReason::stopped));
    EXPECT_EQ(rig.client->indexWrites, 0);
    EXPECT_FALSE(QFileInfo::exists(engine.baseIndexFile()));

    rig.client->calls.clear();
    rig.clock->advance(kInterval * 64);
    EXPECT_TRUE(test::run(engine.syncNow()).is(SyncSkipReason::stopped));
    EXPECT_TRUE(rig.client->calls.isEmpty()) << rig.client->calls.join(u'\n').toStdString();
}

// Disposed while the window flushes its note edits before the round (the window closing): the
// round ends there, with no remote session opened, no file sent and no index written.
TEST(VaultSyncServiceFacade, DisposedDuringThePreSyncFlushTheRoundWritesNothing) {
    EngineRig rig;
    rig.seedNotes(2);
    Completion<void> flushed;
    bool flushing = false;
    rig.preSyncFlush = ownedCoroutine([&flushing, flushed]() -> QCoro::Task<void> {
        flushing = true;
        Completion<void> wait = flushed;
        co_await wait;
    });
    VaultSyncService& engine = rig.make();
    auto held = engine.syncNow();
    QDeadlineTimer hang(60000);
    while (!flushing && !hang.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(flushing);
    engine.dispose();
    flushed.complete();
    EXPECT_TRUE(test::run(std::move(held)).is(SyncSkipReason::stopped));
    EXPECT_TRUE(rig.client->calls.filter(QStringLiteral("SyncSession")).isEmpty())
        << rig.client->calls.join(u'\n').toStdString();
    EXPECT_TRUE(rig.client->files.isEmpty());
    EXPECT_EQ(rig.client->indexWrites, 0);
    EXPECT_FALSE(QFileInfo::exists(engine.baseIndexFile()));
}

// The owner may drop the engine mid-round (a new configuration): the round keeps it alive
// until it ends at its stop check, then it goes.
TEST(VaultSyncServiceFacade, AnEngineDroppedMidRoundLivesUntilTheRoundEnds) {
    EngineRig rig;
    rig.seedNotes(2);
    rig.make();
    rig.client->holdNext(QStringLiteral("uploadFile"));
    auto held = rig.engine->syncNow();
    ASSERT_TRUE(rig.client->waitForHeld());
    const std::weak_ptr<VaultSyncService> weak = rig.engine;
    rig.engine->dispose();
    rig.engine.reset();
    EXPECT_FALSE(weak.expired());
    rig.client->open();
    EXPECT_TRUE(test::run(std::move(held)).is(SyncSkipReason::stopped));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(rig.client->indexWrites, 0);
}

// The confirmation of cloud deletions belongs to a round that starts after it: given while a
// round runs, that round still stops at the valve and a new one deletes.
TEST(VaultSyncServiceFacade, AConfirmedSyncNowWaitsForTheRunningRoundAndLiftsTheValveForItsOwn) {
    EngineRig rig;
    rig.seedNotes(10);
    VaultSyncService& engine = rig.make();
    ASSERT_TRUE(test::run(engine.syncNow()).isCompleted());
    for (int i = 0; i < 8; ++i) QFile::remove(rig.path(note(i)));
    rig.client->holdNext(QStringLiteral("checkActiveSyncSession"));
    auto unconfirmed = engine.syncNow();
    ASSERT_TRUE(rig.client->waitForHeld());
    auto confirmed = engine.syncNow(true);
    rig.client->open();
    EXPECT_TRUE(test::run(std::move(unconfirmed)).is(SyncSkipReason::safetyValve));
    EXPECT_TRUE(test::run(std::move(confirmed)).isCompleted());
    EXPECT_EQ(rig.client->files.size(), 2);
    ASSERT_TRUE(rig.settled());
    // Spent: deleting again is stopped again.
    for (int i = 10; i < 20; ++i) test::writeFile(rig.path(note(i)), "more");
    const SyncRoundOutcome more = test::run(engine.syncNow());
    ASSERT_TRUE(more.isCompleted()) << syncRoundOutcomeName(more).toStdString() << rig.errors.join(u'\n').toStdString();
    for (int i = 10; i < 20; ++i) QFile::remove(rig.path(note(i)));
    EXPECT_TRUE(test::run(engine.syncNow()).is(SyncSkipReason::safetyValve));
}

// A push round's outcome reaches the vault's status through the engine's own collaborators:
// its conflict store's count, refused credentials as "Authentication failed", a failure in its
// short wording.
TEST(VaultSyncServiceFacade, APushRoundPublishesWhatItsRoundEndedWith) {
    enum class Then { nothing, conflict, refused, networkDown };
    struct Case {
        const char* name;
        Then then;
        SyncStatus status;
        int conflicts;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"completed", Then::nothing, SyncStatus::synced, 0, std::nullopt},
        {"a conflict", Then::conflict, SyncStatus::conflict, 1, std::nullopt},
        {"credentials refused", Then::refused, SyncStatus::error, 0, QStringLiteral("Authentication failed")},
        {"network down", Then::networkDown, SyncStatus::error, 0, QStringLiteral("Network unavailable")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.seedNotes(2);
        VaultSyncService& engine = rig.make();
        ASSERT_TRUE(test::run(engine.syncNow()).isCompleted());
        switch (c.then) {
            case Then::nothing:
                break;
            case Then::conflict:
                test::writeFile(rig.path(note(0)), "mine");
                rig.changeRemotely(note(0), "theirs");
                break;
            case Then::refused:
                rig.client->failNext(QStringLiteral("readIndexJsonWithMeta"), test::FakeSyncClient::Failure::auth);
                break;
            case Then::networkDown:
                rig.client->failNext(QStringLiteral("checkActiveSyncSession"), test::FakeSyncClient::Failure::network);
                break;
        }
        engine.schedulePushSoon();
        rig.clock->advance(SyncScheduler::kPushDelayMs);
        ASSERT_TRUE(rig.settled());
        EXPECT_EQ(rig.status().status, c.status) << rig.status().toString().toStdString();
        EXPECT_EQ(rig.status().conflictCount, c.conflicts);
        EXPECT_EQ(rig.status().errorMessage, c.message);
        EXPECT_EQ(engine.unresolvedConflictCount(), c.conflicts);
        EXPECT_EQ(engine.conflicts()->load().size(), c.conflicts);
    }
}

// Every line of the engine's rounds lands in its activity log and is in the file the vault
// centre reads when the round ends; it still reaches the caller; a log handed in is the one
// written.
TEST(VaultSyncServiceFacade, TheRoundsLinesGoToTheActivityLogAndOnToTheCaller) {
    for (const bool handedIn : {false, true}) {
        SCOPED_TRACE(handedIn ? "log handed in" : "engine's own log");
        EngineRig rig;
        rig.seedNotes(1);
        if (handedIn) rig.sharedLog = std::make_shared<SyncActivityLog>(rig.vault());
        VaultSyncService& engine = rig.make();
        if (handedIn) {
            EXPECT_EQ(engine.activityLog(), rig.sharedLog);
        }
        ASSERT_TRUE(test::run(engine.syncNow()).isCompleted());
        rig.client->failNext(QStringLiteral("checkActiveSyncSession"), test::FakeSyncClient::Failure::network);
        EXPECT_THROW(test::run(engine.syncNow()), std::exception);
        ASSERT_FALSE(rig.log.isEmpty());
        ASSERT_EQ(rig.errors.size(), 1);

        const QList<SyncActivityEntry>& entries = engine.activityLog()->entries();
        ASSERT_EQ(entries.size(), rig.log.size() + rig.errors.size());
        EXPECT_TRUE(std::any_of(entries.cbegin(), entries.cend(),
                                [](const SyncActivityEntry& e) { return e.type == SyncActivityType::syncComplete; }));
        EXPECT_EQ(entries.last().type, SyncActivityType::error);
        EXPECT_EQ(entries.last().msg, rig.errors.first());

        // Stored by the time each round ended, failed or not.
        SyncActivityLog reread(rig.vault());
        reread.load();
        ASSERT_EQ(reread.entries().size(), entries.size());
        EXPECT_EQ(reread.entries().last().msg, rig.errors.first());
    }
}

// A conflict store handed in with the round hooks is the one the engine's rounds record into
// and the one it counts.
TEST(VaultSyncServiceFacade, AConflictStoreHandedInIsTheEnginesOwn) {
    EngineRig rig;
    rig.seedNotes(1);
    VaultSyncService& engine = rig.make();
    const auto shared = std::make_shared<ConflictStore>(rig.vault());
    SyncRoundHooks hooks;
    hooks.conflicts = shared;
    engine.setRoundHooks(hooks);
    EXPECT_EQ(engine.conflicts(), shared);
    ASSERT_TRUE(test::run(engine.syncNow()).isCompleted());
    test::writeFile(rig.path(note(0)), "mine");
    rig.changeRemotely(note(0), "theirs");
    ASSERT_TRUE(test::run(engine.syncNow()).isCompleted());
    ASSERT_EQ(shared->load().size(), 1);
    EXPECT_EQ(engine.unresolvedConflictCount(), 1);
    EXPECT_EQ(test::readFile(shared->load().first().conflictPath), "mine");
    EXPECT_EQ(test::readFile(rig.path(note(0))), "theirs");
}
