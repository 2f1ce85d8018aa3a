// The real sync controller on the test clock: over the in-memory store for its life cycle and
// on the real Apache where the registry needs a server.

#include "core/sync/cloud_registry.h"
#include "core/sync/sync_controller.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/sync_status_service.h"
#include "core/sync/vault_identity.h"
#include "core/sync/vault_sync_config.h"
#include "core/sync/vault_sync_service.h"
#include "gated_sync_client.h"
#include "platform/credential_store.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/encoding.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

using namespace skerrow;
using test::run;

namespace {

void flushTurns() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// One vault folder with sync switched on, a controller over it and the statuses it went through.
struct Rig {
    // The registry's settle waits run on the clock too: the server tests keep the system one.
    std::unique_ptr<ScopedManualClock> clock;
    test::TempDir dir;
    QString vault = dir.file(QStringLiteral("vault"));
    std::shared_ptr<test::GatedSyncClient> store = std::make_shared<test::GatedSyncClient>();
    AppSettings settings;
    std::optional<QString> rootDir;
    int builds = 0;
    std::optional<Completion<void>> buildGate;  // a build waits here while set
    std::vector<std::function<void()>> frames;  // after-frame callbacks not yet run
    QList<SyncStatus> statuses;
    QStringList fingerprintAsks;
    QList<std::pair<QString, std::optional<QDateTime>>> pulledNames;
    SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    std::unique_ptr<VaultSyncController> controller;
    QMetaObject::Connection listening;

    explicit Rig(VaultSyncController::Options extra = {}, bool fakeStore = true) {
        if (fakeStore) clock = std::make_unique<ScopedManualClock>();
        test::writeFile(vault + QStringLiteral("/index.json"), "{}");
        test::writeFile(vault + QStringLiteral("/notes/n1.json.enc"), "note one");
        test::writeFile(vault + QStringLiteral("/.sync/active_vault_id"), "vault-1");
        enable(true);
        settings.syncProvider = QStringLiteral("webdav");
        rootDir = vault;
        listening = QObject::connect(&SyncStatusService::instance(), &SyncStatusService::changed,
                                     [this](const QString& v, const SyncStatusState& s) {
                                         if (canonVaultPath(v) == canonVaultPath(vault)) statuses << s.status;
                                     });
        SyncControllerConfig c;
        c.getSettings = [this] { return settings; };
        c.getRootDir = [this] { return rootDir; };
        c.fingerprintOf = [this](QString folder) -> QCoro::Task<QString> {
            fingerprintAsks << folder;
            co_return QStringLiteral("fp-vault");
        };
        c.isMounted = [] { return true; };
        c.crypto = std::make_shared<const StoreSyncCrypto>();
        c.currentKey = [this] { return key; };
        VaultSyncController::Options o = std::move(extra);
        o.deviceId = [] { return QStringLiteral("device-1"); };
        o.afterNextFrame = [this](std::function<void()> f) { frames.push_back(std::move(f)); };
        if (fakeStore) {
            o.buildStore = [this]() -> QCoro::Task<std::shared_ptr<SyncClient>> {
                ++builds;
                if (buildGate) {
                    Completion<void> gate = *buildGate;
                    co_await gate;
                }
                co_return std::shared_ptr<SyncClient>(store);
            };
        }
        controller = std::make_unique<VaultSyncController>(std::move(c), std::move(o));
        controller->onCloudDisplayName = [this](QString name, std::optional<QDateTime> at) -> QCoro::Task<void> {
            pulledNames.append({name, at});
            co_return;
        };
    }
    ~Rig() {
        controller.reset();
        QObject::disconnect(listening);
        SyncStatusService::instance().forget(vault);
    }

    void enable(bool on) { run(VaultSyncConfig(on, 60, std::nullopt, QStringLiteral("keep_both"), false).save(vault)); }
    SyncStatusState status() const { return SyncStatusService::instance().state(vault); }
    void configure() {
        run(controller->configureSyncForCurrentVault());
        flushTurns();
    }
    int indexReads() const { return int(store->calls.count(QStringLiteral("readIndexJsonWithMeta"))); }
};

}  // namespace

// The first round: connecting, syncing, synced; the vault id kept, the index on the store, and
// the engine's lines in the controller's own log of the vault, each once.
TEST(VaultSyncController, TheFirstRoundSyncsAndReports) {
    Rig rig;
    rig.configure();
    ASSERT_TRUE(rig.controller->activeService());
    EXPECT_EQ(rig.status().status, SyncStatus::synced);
    ASSERT_GE(rig.statuses.size(), 3);
    EXPECT_EQ(rig.statuses.mid(0, 2), (QList<SyncStatus>{SyncStatus::connecting, SyncStatus::syncing}));
    EXPECT_EQ(rig.statuses.last(), SyncStatus::synced);
    EXPECT_TRUE(rig.store->indexText.has_value());
    EXPECT_TRUE(rig.store->files.contains(QStringLiteral("notes/n1.json.enc")));
    EXPECT_EQ(test::readFile(rig.vault + QStringLiteral("/.sync/active_vault_id")), QByteArray("vault-1"));
    EXPECT_EQ(rig.controller->statusString(rig.vault), QStringLiteral("idle"));
    EXPECT_TRUE(rig.controller->lastSyncTime().has_value());

    EXPECT_EQ(rig.controller->activeService()->activityLog(), rig.controller->sharedActivityLog());
    run(rig.controller->activityLog().flush());
    const QJsonArray entries =
        QJsonDocument::fromJson(test::readFile(rig.vault + QStringLiteral("/.sync/activity.json"))).array();
    QStringList messages;
    for (const auto& e : entries) messages << e.toObject().value(QStringLiteral("msg")).toString();
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_EQ(QSet<QString>(messages.begin(), messages.end()).size(), messages.size())
        << messages.join(u'\n').toStdString();
    EXPECT_EQ(rig.controller->activityLog().entries().size(), entries.size());
}

// Refused credentials end the first round without a failure, and the status must say so
// rather than read as synced; nothing is recorded as synced either.
TEST(VaultSyncController, RefusedCredentialsReadAsAnAuthenticationFailure) {
    Rig rig;
    QFile::remove(rig.vault + QStringLiteral("/.sync/active_vault_id"));
    rig.store->failNext(QStringLiteral("readIndexJsonWithMeta"), test::FakeSyncClient::Failure::auth, true);
    rig.configure();
    EXPECT_EQ(rig.status().status, SyncStatus::error);
    EXPECT_EQ(rig.status().errorMessage, QStringLiteral("Authentication failed"));
    EXPECT_FALSE(rig.statuses.contains(SyncStatus::synced));
    EXPECT_FALSE(QFileInfo::exists(rig.vault + QStringLiteral("/.sync/active_vault_id")));
    EXPECT_FALSE(rig.store->indexText.has_value());
    EXPECT_TRUE(rig.controller->activeService());  // its heartbeat tries again later
}

// Sync off for the vault, or a provider that is none of the four: the engine that ran is gone.
// Off is not configured; on with no service it can run says why, as an error.
TEST(VaultSyncController, SyncOffOrAnUnknownProviderStopsTheEngine) {
    const struct {
        const char* provider;
        bool enabled;
    } cases[] = {{"webdav", false}, {"ftp", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        Rig rig;
        rig.configure();
        const std::shared_ptr<VaultSyncService> engine = rig.controller->activeService();
        ASSERT_TRUE(engine);
        rig.settings.syncProvider = QString::fromLatin1(c.provider);
        rig.enable(c.enabled);
        rig.configure();
        EXPECT_FALSE(rig.controller->activeService());
        EXPECT_TRUE(engine->isDisposed());
        EXPECT_FALSE(rig.controller->currentVaultPath());
        if (c.enabled) {
            EXPECT_EQ(rig.status().status, SyncStatus::error);
            EXPECT_TRUE(rig.status().errorMessage.value_or(QString()).contains(QStringLiteral("no sync service is chosen")))
                << rig.status().errorMessage.value_or(QString()).toStdString();
        } else {
            EXPECT_EQ(rig.status().status, SyncStatus::notConfigured);
            EXPECT_EQ(rig.controller->statusString(rig.vault), std::nullopt);
        }
    }
}

// Three requests while one configure runs give exactly one more run after it.
TEST(VaultSyncController, RequestsDuringAConfigureGiveOneMoreRun) {
    Rig rig;
    rig.buildGate = Completion<void>();
    auto first = rig.controller->configureSyncForCurrentVault();
    ASSERT_TRUE(test::settle([&] { return rig.builds == 1; }));
    for (int i = 0; i < 3; ++i) run(rig.controller->configureSyncForCurrentVault());
    EXPECT_EQ(rig.builds, 1);
    Completion<void> gate = *rig.buildGate;
    rig.buildGate.reset();
    gate.complete();
    run(std::move(first));
    EXPECT_EQ(rig.builds, 2);
    run(rig.controller->configureSyncForCurrentVault());
    EXPECT_EQ(rig.builds, 3);
}

// A deferred configure returns at once; the real one starts 150 ms after the next frame.
TEST(VaultSyncController, ADeferredConfigureWaitsForAFrameAnd150Ms) {
    Rig rig;
    rig.controller->setDeferSyncNextRun();
    rig.configure();
    EXPECT_EQ(rig.builds, 0);
    ASSERT_EQ(rig.frames.size(), 1u);
    (*rig.clock)->advance(1000);
    EXPECT_EQ(rig.builds, 0);  // no frame yet
    std::function<void()> frame = std::move(rig.frames.front());
    rig.frames.clear();
    frame();
    (*rig.clock)->advance(149);
    EXPECT_EQ(rig.builds, 0);
    (*rig.clock)->advance(1);
    ASSERT_TRUE(test::settle([&] { return rig.status().status == SyncStatus::synced; }));
    EXPECT_EQ(rig.builds, 1);
    EXPECT_TRUE(rig.frames.empty());
}

// Configuring again for the same vault and id keeps the engine, runs no new first round, and
// leaves the status its last round gave instead of "connecting".
TEST(VaultSyncController, ConfiguringTheSameVaultAgainKeepsTheEngine) {
    Rig rig;
    rig.configure();
    const std::shared_ptr<VaultSyncService> engine = rig.controller->activeService();
    const int reads = rig.indexReads();
    rig.configure();
    EXPECT_EQ(rig.controller->activeService(), engine);
    EXPECT_EQ(rig.indexReads(), reads);
    EXPECT_EQ(rig.status().status, SyncStatus::synced);

    // Another vault id (the folder joined another cloud vault): a new engine.
    test::writeFile(rig.vault + QStringLiteral("/.sync/active_vault_id"), "vault-2");
    rig.configure();
    EXPECT_NE(rig.controller->activeService(), engine);
    EXPECT_TRUE(engine->isDisposed());
    EXPECT_EQ(rig.controller->currentVaultId(), QStringLiteral("vault-2"));
}

// The vault id: the stored one, else (missing or blank) the fingerprint; an empty one stops.
TEST(VaultSyncController, TheVaultIdFallsBackToTheFingerprint) {
    const struct {
        std::optional<QByteArray> stored;
        QString expected;
    } cases[] = {{QByteArray("  vault-7 \n"), QStringLiteral("vault-7")},
                 {QByteArray(" \n\t"), QStringLiteral("fp-vault")},
                 {std::nullopt, QStringLiteral("fp-vault")}};
    for (const auto& c : cases) {
        Rig rig;
        QFile::remove(rig.vault + QStringLiteral("/.sync/active_vault_id"));
        if (c.stored) test::writeFile(rig.vault + QStringLiteral("/.sync/active_vault_id"), *c.stored);
        rig.configure();
        EXPECT_EQ(rig.controller->currentVaultId(), c.expected);
        EXPECT_EQ(test::readFile(rig.vault + QStringLiteral("/.sync/active_vault_id")), c.expected.toUtf8());
    }
}

// An encrypted vault whose remote folder lacks "mk.json" gets it, byte for byte (other devices
// derive the key from it); an unencrypted one never does.
TEST(VaultSyncController, AnEncryptedVaultUploadsItsKeyFileInClear) {
    for (const bool encrypted : {true, false}) {
        SCOPED_TRACE(encrypted);
        Rig rig;
        const QByteArray mk = R"({"kdf":"argon2id","salt":"c2FsdA=="})";
        test::writeFile(rig.vault + QStringLiteral("/mk.json"), mk);
        if (encrypted) test::writeFile(rig.vault + QStringLiteral("/index.json.enc"), "sealed index");
        rig.configure();
        EXPECT_EQ(rig.status().status, SyncStatus::synced);
        EXPECT_EQ(rig.store->files.contains(QStringLiteral("mk.json")), encrypted);
        if (encrypted) {
            EXPECT_EQ(rig.store->files.value(QStringLiteral("mk.json")), mk);
        }
    }
}

// A "mk.json" a password change could not upload goes up before any index; while it still
// fails, the round writes no index.
TEST(VaultSyncController, APendingKeyFileGoesUpBeforeTheIndex) {
    Rig rig;
    test::writeFile(rig.vault + QStringLiteral("/mk.json"), "{}");
    test::writeFile(rig.vault + QStringLiteral("/.sync/mk_json.pending"), "1");
    rig.store->failNext(QStringLiteral("uploadFile"), test::FakeSyncClient::Failure::network, true);
    rig.configure();
    EXPECT_FALSE(rig.store->indexText.has_value());
    EXPECT_EQ(rig.status().status, SyncStatus::error);
    EXPECT_TRUE(SyncController::mkJsonPending(rig.vault));
}

// Stopping every sync: disconnected, no engine; a later configure starts a new one.
TEST(VaultSyncController, StopThenConfigureStartsANewEngine) {
    Rig rig;
    rig.configure();
    const std::shared_ptr<VaultSyncService> engine = rig.controller->activeService();
    run(rig.controller->stopAllSyncsImmediate());
    flushTurns();
    EXPECT_FALSE(rig.controller->activeService());
    EXPECT_TRUE(engine->isStopped());
    EXPECT_EQ(rig.status().status, SyncStatus::disconnected);
    EXPECT_EQ(rig.controller->statusString(rig.vault), std::nullopt);
    rig.configure();
    ASSERT_TRUE(rig.controller->activeService());
    EXPECT_NE(rig.controller->activeService(), engine);
    EXPECT_EQ(rig.status().status, SyncStatus::synced);
}

// Locking the vault (no folder to sync) stops its engine.
TEST(VaultSyncController, ALockStopsTheEngine) {
    Rig rig;
    rig.configure();
    const std::shared_ptr<VaultSyncService> engine = rig.controller->activeService();
    rig.rootDir.reset();
    rig.configure();
    EXPECT_FALSE(rig.controller->activeService());
    EXPECT_TRUE(engine->isDisposed());
    EXPECT_EQ(rig.status().status, SyncStatus::disconnected);
}

// Before a lock takes the keys: a round in flight ends first, then nothing runs again, neither
// the heartbeat nor the push timer, until a configuration starts a new engine.
TEST(VaultSyncController, StopForLockWaitsForTheRoundAndLeavesNothingRunning) {
    Rig rig;
    rig.configure();
    const std::shared_ptr<VaultSyncService> engine = rig.controller->activeService();
    ASSERT_TRUE(engine);
    rig.store->holdNext(QStringLiteral("checkActiveSyncSession"));
    test::writeFile(rig.vault + QStringLiteral("/notes/n2.json.enc"), "note two");
    rig.controller->localChangeMade();
    (*rig.clock)->advance(8000);
    ASSERT_TRUE(rig.store->waitForHeld());
    bool stopped = false;
    auto stopping = [&]() -> QCoro::Task<void> {
        co_await rig.controller->stopForLock();
        stopped = true;
    };
    auto t = stopping();
    flushTurns();
    EXPECT_FALSE(stopped) << "the lock went on while the round held the vault";
    EXPECT_TRUE(engine->isDisposed());
    EXPECT_EQ(rig.status().status, SyncStatus::disconnected);
    rig.store->open();
    ASSERT_TRUE(test::settle([&] { return stopped; }));
    EXPECT_FALSE(engine->roundRunning());
    EXPECT_FALSE(rig.controller->activeService());
    EXPECT_FALSE(rig.store->files.contains(QStringLiteral("notes/n2.json.enc")));

    const qsizetype calls = rig.store->calls.size();
    rig.controller->localChangeMade();
    (*rig.clock)->advance(10 * 60'000);
    flushTurns();
    EXPECT_EQ(rig.store->calls.size(), calls) << rig.store->calls.mid(calls).join(u',').toStdString();
    EXPECT_EQ(rig.status().status, SyncStatus::disconnected);

    // Unlocked: configured anew, a new engine and its first round.
    rig.configure();
    ASSERT_TRUE(rig.controller->activeService());
    EXPECT_NE(rig.controller->activeService(), engine);
    EXPECT_EQ(rig.status().status, SyncStatus::synced);
    EXPECT_TRUE(rig.store->files.contains(QStringLiteral("notes/n2.json.enc")));
}

// A configuration still building its store when the vault locks starts no engine afterwards.
TEST(VaultSyncController, AConfigureOvertakenByALockStartsNoEngine) {
    Rig rig;
    rig.buildGate = Completion<void>();
    auto configuring = rig.controller->configureSyncForCurrentVault();
    ASSERT_TRUE(test::settle([&] { return rig.builds == 1; }));
    rig.rootDir.reset();  // the window reports no folder while locked
    run(rig.controller->stopForLock());
    Completion<void> gate = *rig.buildGate;
    rig.buildGate.reset();
    gate.complete();
    run(std::move(configuring));
    flushTurns();
    EXPECT_FALSE(rig.controller->activeService());
    EXPECT_EQ(rig.indexReads(), 0);
    EXPECT_EQ(rig.status().status, SyncStatus::disconnected);
}

// A saved edit gives one round 8 s after the last of a burst.
TEST(VaultSyncController, EditsPushEightSecondsAfterTheLast) {
    Rig rig;
    rig.configure();
    const int reads = rig.indexReads();
    test::writeFile(rig.vault + QStringLiteral("/notes/n2.json.enc"), "note two");
    rig.controller->localChangeMade();
    (*rig.clock)->advance(5000);
    rig.controller->localChangeMade();
    (*rig.clock)->advance(7999);
    flushTurns();
    EXPECT_EQ(rig.indexReads(), reads);
    (*rig.clock)->advance(1);
    ASSERT_TRUE(test::settle([&] { return rig.store->files.contains(QStringLiteral("notes/n2.json.enc")); }));
    EXPECT_GT(rig.indexReads(), reads);
}

// The wait for a running round ends after 10 s on the clock even when the round goes on.
TEST(VaultSyncController, WaitingForTheRoundEndsAfterTenSeconds) {
    Rig rig;
    rig.configure();
    rig.store->holdNext(QStringLiteral("checkActiveSyncSession"));
    test::writeFile(rig.vault + QStringLiteral("/notes/n3.json.enc"), "three");
    rig.controller->localChangeMade();
    (*rig.clock)->advance(8000);
    ASSERT_TRUE(rig.store->waitForHeld());
    bool done = false;
    auto waiting = [&]() -> QCoro::Task<void> {
        co_await rig.controller->waitForActiveSyncToFinish();
        done = true;
    };
    auto t = waiting();
    flushTurns();
    (*rig.clock)->advance(9999);
    flushTurns();
    EXPECT_FALSE(done);
    (*rig.clock)->advance(1);
    ASSERT_TRUE(test::settle([&] { return done; }));
    EXPECT_TRUE(rig.controller->activeService()->roundRunning());
    rig.store->open();
    run(rig.controller->activeService()->waitForRounds());
}

// Conflict paths come from the engine's unresolved records; a note path with "\" matches.
TEST(VaultSyncController, ConflictPathsFollowTheEngineRecords) {
    Rig rig;
    rig.configure();
    run(rig.controller->activeService()->conflicts()->recordConflict(
        QStringLiteral("notes/n1.json.enc"), rig.vault + QStringLiteral("/conflicts/n1.copy"), 1000));
    run(rig.controller->refreshConflictPaths());
    EXPECT_TRUE(rig.controller->hasConflict(QStringLiteral("C:\\v\\notes\\n1.json.enc")));
    EXPECT_TRUE(rig.controller->hasConflict(rig.vault + QStringLiteral("/notes/n1.json.enc")));
    EXPECT_FALSE(rig.controller->hasConflict(rig.vault + QStringLiteral("/notes/n2.json.enc")));
    const std::optional<ConflictRecord> found =
        run(rig.controller->findConflictForNote(rig.vault + QStringLiteral("/notes/n1.json.enc")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->originalPath, QStringLiteral("notes/n1.json.enc"));
}

namespace {

// The controller over the real builders and Apache, its password in a keyring service of the
// test's own.
struct DavRig {
    test::DavCollection c = test::davCollection(test::DavKind::apache);
    const test::DavServer& server = test::davServer(test::DavKind::apache);
    CredentialStore credentials{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SyncKeychain keychain{credentials};
    std::unique_ptr<Rig> rig;
    QString account = SyncKeychain::accountKey(c.url, server.user);

    DavRig() {
        run(keychain.savePassword(account, server.password));
        VaultSyncController::Options o;
        o.keychain = &keychain;
        rig = std::make_unique<Rig>(std::move(o), false);
        rig->settings.webdavUrl = c.url;
        rig->settings.webdavUser = server.user;
    }
    ~DavRig() { run(keychain.deletePassword(account)); }
    QString onServer(const QString& path) const { return c.folder + QStringLiteral("/FernVaults/") + path; }
};

}  // namespace

// Against the server: the vault's files under its id, the registry naming the vault and this
// device; a cloud name newer than the local one is handed on, an equal one is not.
TEST(VaultSyncControllerDav, TheFirstRoundRegistersTheVaultAndPullsANewerName) {
    DavRig dav;
    Rig& rig = *dav.rig;
    test::writeFile(rig.vault + QStringLiteral("/.sync/vault.label"), "My Work");
    const QDateTime local = QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00.000Z"), Qt::ISODate);
    writeVaultLabelMeta(rig.vault, local);
    rig.configure();
    EXPECT_EQ(rig.status().status, SyncStatus::synced);
    EXPECT_TRUE(QFileInfo::exists(dav.onServer(QStringLiteral("vault-1/index.json"))));
    const QJsonArray vaults =
        QJsonDocument::fromJson(test::readFile(dav.onServer(QStringLiteral(".skerrow/registry.json"))))
            .object()
            .value(QStringLiteral("vaults"))
            .toArray();
    ASSERT_EQ(vaults.size(), 1);
    EXPECT_EQ(vaults[0].toObject().value(QStringLiteral("displayName")).toString(), QStringLiteral("My Work"));
    EXPECT_TRUE(test::readFile(dav.onServer(QStringLiteral(".skerrow/devices.json"))).contains("device-1"));
    EXPECT_TRUE(rig.pulledNames.isEmpty());  // the cloud's time equals the local one

    // Another device renamed the vault later: the name comes back on the next first round.
    WebDavClient client(dav.c.url + QStringLiteral("FernVaults/"), dav.server.user, dav.server.password);
    CloudRegistry registry(client);
    run(registry.updateVaultSyncInfo(QStringLiteral("vault-1"), QStringLiteral("device-2"), QStringLiteral("Other"),
                                     QStringLiteral("Renamed"), local.addSecs(60)));
    rig.configure();  // a WebDAV store is built anew, and with it the engine
    ASSERT_EQ(rig.pulledNames.size(), 1);
    EXPECT_EQ(rig.pulledNames[0].first, QStringLiteral("Renamed"));
    EXPECT_EQ(rig.pulledNames[0].second, local.addSecs(60));
}

// A registry file that cannot be read is refused, said in the vault's activity, and sync goes
// on: the vault reads synced and the file is as it was.
TEST(VaultSyncControllerDav, AnUnreadableRegistryIsReportedAndSyncGoesOn) {
    DavRig dav;
    Rig& rig = *dav.rig;
    {
        // Put on the server as another program would.
        WebDavClient client(dav.c.url, dav.server.user, dav.server.password);
        run(client.ensureAllDirs(QStringLiteral("FernVaults/.skerrow")));
        run(client.writeText(QStringLiteral("FernVaults/.skerrow/registry.json"), QStringLiteral("{ damaged")));
    }
    rig.configure();
    EXPECT_EQ(rig.status().status, SyncStatus::synced);
    EXPECT_EQ(test::readFile(dav.onServer(QStringLiteral(".skerrow/registry.json"))), QByteArray("{ damaged"));
    bool reported = false;
    for (const SyncActivityEntry& e : rig.controller->activityLog().entries())
        reported = reported || (e.type == SyncActivityType::error &&
                                e.msg.contains(QStringLiteral("Cloud registry file cannot be read; not overwritten")));
    EXPECT_TRUE(reported);
}

namespace {

// Every file under the folder with its bytes.
QMap<QString, QByteArray> filesIn(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), test::readFile(path));
    }
    return out;
}

}  // namespace

// The controller destroyed while its store waits on the keyring read of the password (the
// window closed as sync started): the configuration ends, no engine starts, and nothing is
// written, on the server or in the vault. The read is pending by construction: the credential
// store answers from the event loop, never within the call.
TEST(VaultSyncControllerDav, AControllerGoneDuringItsKeyringReadWritesNothing) {
    DavRig dav;
    Rig& rig = *dav.rig;
    const QMap<QString, QByteArray> before = filesIn(rig.vault);
    bool read = false;
    CredentialStore::setAccessHook([&](CredentialStore::Operation op, const QString& service, const QString& key) {
        read = read || (op == CredentialStore::Operation::read && service == dav.credentials.serviceName() &&
                        key == SyncKeychain::keyFor(dav.account));
    });
    QCoro::Task<void> configuring = rig.controller->configureSyncForCurrentVault();
    CredentialStore::setAccessHook({});
    ASSERT_TRUE(read);
    ASSERT_FALSE(configuring.isReady());
    rig.controller.reset();
    EXPECT_NO_THROW(run(std::move(configuring)));
    flushTurns();
    EXPECT_EQ(filesIn(rig.vault), before);
    EXPECT_FALSE(QFileInfo::exists(dav.c.folder + QStringLiteral("/FernVaults")));
    EXPECT_FALSE(rig.statuses.contains(SyncStatus::syncing));
    EXPECT_FALSE(rig.statuses.contains(SyncStatus::synced));
}
