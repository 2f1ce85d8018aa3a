// The window's sync step over the real controller: a vault with sync switched on syncs into a
// shared folder when it opens, and a note saved afterwards goes up on its own.

#include "main/sync_step.h"
#include "core/derived/derived_service.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/local_folder_sync_adapter.h"
#include "core/sync/sealed_files_sync_client.h"
#include "core/sync/sync_controller.h"
#include "core/sync/sync_status_service.h"
#include "core/sync/vault_identity.h"
#include "core/sync/vault_sync_config.h"
#include "core/sync/vault_sync_service.h"
#include "home_page_fixture.h"
#include "models/note_style_override.h"
#include "services/store/enc_store.h"
#include "services/store/sync_crypto.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A vault with sync on over a shared folder (rounds every intervalS seconds), opened in the window
// by its password and synced once.
class SyncStepTest : public HomePageTest {
protected:
    [[nodiscard]] HomePage* openSynced(const QString& vault, const QString& shared, int intervalS) {
        if (!QDir().mkpath(shared)) {
            ADD_FAILURE() << "no shared folder " << shared.toStdString();
            return nullptr;
        }
        makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
        run(VaultSyncConfig(true, intervalS, std::nullopt, QStringLiteral("keep_both"), false).save(vault));
        noDailyBackup();
        HomePage& home = start();
        if (!launchIdle(home)) {
            ADD_FAILURE() << "the window did not come to rest";
            return nullptr;
        }
        AppSettings s = app->settings();
        s.syncProvider = QStringLiteral("local_folder");
        s.localFolderPath = shared;
        app->updateFullSettings(s);
        if (!openTyped(home, vault)) {
            ADD_FAILURE() << "the vault did not open";
            return nullptr;
        }
        const SyncStatusService& status = SyncStatusService::instance();
        if (!waitUntil([&] { return status.state(vault).status == SyncStatus::synced; })) {
            ADD_FAILURE() << "never synced: " << status.state(vault).toString().toStdString();
            return nullptr;
        }
        return &home;
    }
};

}  // namespace

TEST_F(SyncStepTest, AVaultWithSyncOnSyncsWhenItOpensAndPushesASavedNote) {
    const QString vault = folder(QStringLiteral("Synced"));
    const QString shared = folder(QStringLiteral("Shared"));
    HomePage* opened = openSynced(vault, shared, 900);
    ASSERT_TRUE(opened);
    HomePage& home = *opened;
    auto* controller = dynamic_cast<VaultSyncController*>(home.sync().controller());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->currentVaultId());
    const QString remote = shared + u'/' + *controller->currentVaultId();
    EXPECT_TRUE(QFileInfo::exists(remote + QStringLiteral("/index.json")));
    // An encrypted vault's key file goes up in clear, as it is.
    EXPECT_EQ(test::readFile(remote + QStringLiteral("/mk.json")), test::readFile(vault + QStringLiteral("/mk.json")));
    const QJsonObject root =
        QJsonDocument::fromJson(test::readFile(shared + QStringLiteral("/.skerrow_sync_root.json"))).object();
    EXPECT_TRUE(root.value(QStringLiteral("vaults")).toObject().contains(*controller->currentVaultId()));

    // A note saved now reaches the folder about 8 s later, with no round asked for.
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    ASSERT_TRUE(session);
    notes::CreateRequest r;
    r.title = QStringLiteral("Written after the first round");
    const QString id = run(session->notes().create(std::move(r))).noteId;
    const QString uploaded = remote + QStringLiteral("/notes/") + id + QStringLiteral(".json.enc");
    EXPECT_FALSE(QFileInfo::exists(uploaded));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(uploaded); }, 60000));
    settle();
}

namespace {

// Another device of the same vault: a copy of its folder taken after a round (so both share the
// base), opened by a store of its own, with its own engine and device id over the shared folder.
struct OtherDevice {
    QString folder;
    std::shared_ptr<EncryptedRepo> repo;
    std::shared_ptr<VaultSyncService> engine;

    OtherDevice(const QString& from, QString to, const QString& shared, const QString& vaultId)
        : folder(std::move(to)) {
        QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = folder + u'/' + QDir(from).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).path());
            EXPECT_TRUE(QFile::copy(file, target)) << file.toStdString();
        }
        repo = std::make_shared<EncryptedRepo>(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("pw"); },
            EncryptedRepo::fileAtomicWrite());
        run(repo->init(folder));
        auto crypto = std::make_shared<const StoreSyncCrypto>();
        std::weak_ptr<EncryptedRepo> weak = repo;
        auto codec = std::make_shared<EncryptedIndexCodec>(crypto, [weak]() -> QCoro::Task<SyncKeyPtr> {
            const std::shared_ptr<EncryptedRepo> r = weak.lock();
            if (!r || !r->masterKey()) throw StateError(QStringLiteral("locked"));
            co_return StoreSyncCrypto::wrap(*r->masterKey());
        });
        VaultSyncInputs in;
        in.client = std::make_shared<SealedFilesSyncClient>(std::make_shared<LocalFolderSyncAdapter>(shared), codec,
                                                            folder + QStringLiteral("/.sync/sealed_tmp"));
        in.codec = codec;
        in.deviceId = QStringLiteral("the-other-device");
        in.exportIndexItems = [weak] { return weak.lock()->exportIndexItemsForSync(); };
        in.isEncrypted = true;
        const QString mk = folder + QStringLiteral("/mk.json");
        in.mkFingerprint = [mk]() -> QCoro::Task<QString> {
            co_return QString::fromLatin1(
                QCryptographicHash::hash(test::readFile(mk), QCryptographicHash::Sha256).toHex());
        };
        in.mergeIndex = [weak](json::Array items) { return weak.lock()->mergeIndexFromSync(std::move(items)); };
        in.vaultId = vaultId;
        in.vaultDir = folder;
        engine = std::make_shared<VaultSyncService>(std::move(in));
    }
    ~OtherDevice() {
        engine->dispose();
        run(repo->settleIndexSaves());
    }
    // One completed round; a round of the window's device under way defers it, so it is tried again.
    bool syncOnce() {
        for (int tries = 0; tries < 600; ++tries) {
            const SyncRoundOutcome outcome = run(engine->syncNow());
            if (outcome.isCompleted()) return true;
            QTest::qWait(100);
        }
        return false;
    }
};

}  // namespace

// A note changed on another device comes in with a heartbeat round: the list shows its new
// title and the open editor its new paper, read again from the stored document.
TEST_F(SyncStepTest, AHeartbeatRoundBringsAnotherDevicesChangeIntoTheListAndTheOpenNotesStyle) {
    const QString vault = folder(QStringLiteral("Synced"));
    const QString shared = folder(QStringLiteral("Shared"));
    HomePage* opened = openSynced(vault, shared, 2);
    ASSERT_TRUE(opened);
    HomePage& home = *opened;
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    const std::shared_ptr<NoteEntry> open = home.currentEntry();
    ASSERT_TRUE(open);
    const QString id = open->id();
    EXPECT_FALSE(open->meta.styleOverride);
    auto* controller = dynamic_cast<VaultSyncController*>(home.sync().controller());
    ASSERT_TRUE(controller && controller->currentVaultId());
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    ASSERT_TRUE(waitUntil([&] { return session->derived().isInitialized() && !session->derived().isRebuilding(); }));
    int rebuilds = 0;
    QObject listening;  // the counter's connection ends with the test's body
    QObject::connect(&session->derived().updates(), &DerivedIndexEvents::updates, &listening,
                     [&rebuilds](const DerivedIndexEvent& e) {
                         if (e.type == DerivedIndexEventType::rebuildStarted) ++rebuilds;
                     });

    {
        OtherDevice other(vault, folder(QStringLiteral("Other")), shared, *controller->currentVaultId());
        std::optional<json::Object> doc = run(other.repo->readPrimaryJson(id));
        ASSERT_TRUE(doc);
        json::Object& meta = doc->at("meta").as_object();
        NoteStyleOverride paper;
        paper.paperColorHex = QStringLiteral("#FFEEDD");
        meta["style_override"] = paper.toJson();
        meta["title"] = "Renamed elsewhere";
        run(other.repo->writePrimaryJson(id, std::move(*doc), std::nullopt,
                                         [](IndexRecord& r) { r.title = QStringLiteral("Renamed elsewhere"); }));
        ASSERT_TRUE(other.syncOnce());
    }

    auto listed = [&](const QString& title) {
        for (const auto& n : home.noteListEngine().notes())
            if (n->title() == title) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("Renamed elsewhere")); }));
    ASSERT_TRUE(waitUntil([&] { return open->meta.styleOverride.has_value(); }));
    EXPECT_EQ(open->meta.styleOverride->paperColorHex, QStringLiteral("#FFEEDD"));
    ASSERT_TRUE(home.pane());
    EXPECT_EQ(home.pane()->noteEntry(), open);
    EXPECT_FALSE(open->dirty) << "a style read from the stored note is no edit to save back";
    // Each refreshing round starts the derived index's rebuild as well.
    EXPECT_TRUE(waitUntil([&] { return rebuilds > 0; }));
    settle();
}

// A lock stops the vault's engine before the keys go: no engine, the sidebar no longer says
// syncing; the unlock configures sync anew and the first round reads synced again.
TEST_F(SyncStepTest, ALockStopsSyncAndTheUnlockStartsItAgain) {
    const QString vault = folder(QStringLiteral("Synced"));
    const QString shared = folder(QStringLiteral("Shared"));
    HomePage* opened = openSynced(vault, shared, 2);
    ASSERT_TRUE(opened);
    HomePage& home = *opened;
    SyncStatusService& status = SyncStatusService::instance();
    auto* controller = dynamic_cast<VaultSyncController*>(home.sync().controller());
    ASSERT_TRUE(controller);
    const std::shared_ptr<VaultSyncService> engine = controller->activeService();
    ASSERT_TRUE(engine);
    const std::shared_ptr<VaultSession> session = home.windowVault().session();

    auto locking = home.windowVault().lockVaultNow();
    Q_UNUSED(locking);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    EXPECT_FALSE(session->store().isUnlocked());
    EXPECT_TRUE(engine->isDisposed());
    EXPECT_FALSE(engine->roundRunning());
    EXPECT_FALSE(controller->activeService());
    EXPECT_EQ(status.state(vault).status, SyncStatus::disconnected);
    // The heartbeat (2 s) would have run twice by now: no round says syncing while locked.
    QList<SyncStatus> whileLocked;
    const QMetaObject::Connection listening =
        QObject::connect(&status, &SyncStatusService::changed, [&](const QString& v, const SyncStatusState& st) {
            if (canonVaultPath(v) == canonVaultPath(vault)) whileLocked << st.status;
        });
    QTest::qWait(4500);
    QObject::disconnect(listening);
    EXPECT_FALSE(whileLocked.contains(SyncStatus::syncing));
    EXPECT_EQ(status.state(vault).status, SyncStatus::disconnected);
    EXPECT_FALSE(controller->activeService());

    typeOnUnlockScreen(home, QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes; }));
    ASSERT_TRUE(waitUntil([&] { return controller->activeService() != nullptr; }));
    EXPECT_NE(controller->activeService().get(), engine.get());
    EXPECT_TRUE(waitUntil([&] { return status.state(vault).status == SyncStatus::synced; }));
    settle();
}
