// The vault centre on a real vault in the real window: opened from its button, its trash and
// unlock modes, the restore refused on the open vault, the quarantine's backup, and old trash
// purged when the vault opens.

#include "config/s.h"
#include "config/settings_service.h"
#include "core/sync/sync_keychain.h"
#include "core/unlock_throttle.h"
#include "core/vault_keychain.h"
#include "main/backup_step.h"
#include "main/home_navigation.h"
#include "main/home_page.h"
#include "main/sync_step.h"
#include "main/note_actions.h"

#include "core/backup/backup_scheduler.h"
#include "core/backup/backup_service.h"
#include "core/sync/conflict_store.h"
#include "core/sync/sync_controller.h"
#include "core/sync/sync_status_service.h"
#include "core/sync/vault_sync_config.h"
#include "core/sync/vault_sync_service.h"
#include "core/sync/webdav_client.h"
#include "core/tags/tag_service_v2.h"
#include "main/notes_app.h"
#include "main/vault_centre_host.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "quiet_dialogs.h"
#include "services/maintenance/repair_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "tls_loopback.h"
#include "ui/home/snack_bar.h"
#include "ui/sidebar/activity_bar.h"
#include "ui/sidebar/signals_bar.h"
#include "ui/sync/conflict_manager_dialog.h"
#include "ui/vault_centre/maintenance_center_panel.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "vault_session_support.h"
#include "wait_until.h"
#include "webdav_servers.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"

#include <QDirIterator>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <deque>
#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace skerrow;
using test::run;

namespace {

using test::waitUntil;

class ScriptedDialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<bool> confirms;
    QStringList questions;
    std::deque<QString> typedPasswords;
    QStringList validatorAnswers;
    int unlockAsks = 0;
    std::optional<QString> folder;
    QStringList files;
    QStringList questionTexts;
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        questions << q.title;
        questionTexts << q.text;
        if (confirms.empty()) co_return false;
        const bool a = confirms.front();
        confirms.pop_front();
        co_return a;
    }
    QCoro::Task<UnlockAnswer> askPassword(QWidget*, Unlock request) override {
        ++unlockAsks;
        while (!typedPasswords.empty()) {
            const QString typed = typedPasswords.front();
            typedPasswords.pop_front();
            const std::optional<QString> error = co_await request.validator(typed);
            validatorAnswers << error.value_or(QString());
            if (!error) co_return UnlockAnswer{typed, false};
        }
        co_return UnlockAnswer{};
    }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString, QString) override {
        const std::optional<QString> p = folder;
        co_return p;
    }
    QCoro::Task<QStringList> pickFiles(QWidget*, QString, QStringList, bool) override {
        const QStringList f = files;
        co_return f;
    }
    QStringList fileStarts;  // the folder each file chooser opened in
    QCoro::Task<QStringList> pickFilesIn(QWidget* host, QString title, QStringList ext, bool multiple,
                                         QString start) override {
        fileStarts << start;
        co_return co_await pickFiles(host, title, ext, multiple);
    }
};

class VaultCentreHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(data.path());
        UnlockThrottle::instance().resetForTests();
        DialogService::install(&dialogs);
        S::load(QLocale(QStringLiteral("en")));
    }
    void TearDown() override {
        if (app) waitUntil([&] { return app->savesInFlight() == 0; });
        // The tag saves the last scan started end before the vault goes.
        if (VaultSession* s = VaultSession::current()) run(s->tags().flushWrites());
        QTest::qWait(50);
        // The vault closes while the window stands, as the quit path does: its close waits for
        // the history snapshots the panes started, which the page's own end would not.
        if (VaultSession* s = VaultSession::current()) run(s->close());
        window.reset();
        app.reset();
        // What the closed panes started (history snapshots on workers) ends before the vault goes.
        waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
        QTest::qWait(100);
        if (VaultSession* s = VaultSession::current()) run(s->close());
        DialogService::install(nullptr);
        AppPaths::setAppDataDirOverride({});
    }
    HomePage& start(const QString& vault) {
        app = std::make_unique<NotesApp>(settings);
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 720);
        app->build();
        app->setMainWindow(window.get());
        window->show();
        QCoreApplication::processEvents();
        HomePage& home = *app->homePage();
        launched = std::make_unique<QCoro::Task<void>>(home.bootstrapOnLaunch());
        EXPECT_TRUE(waitUntil([&] { return !home.windowVault().bootstrapping(); }));
        noDailyBackup();
        dialogs.typedPasswords = {QStringLiteral("pw")};
        EXPECT_TRUE(run(home.windowVault().openVault(vault)));
        return home;
    }
    QString folder(const QString& name) const { return QDir(vaults.path()).filePath(name); }
    // A WebDAV account in the settings (nothing answers at its address).
    void withWebDavAccount() {
        AppSettingsPatch account;
        account.webdavUrl = QStringLiteral("http://127.0.0.1:9/dav");
        account.webdavUser = QStringLiteral("me");
        app->updateFullSettings(app->settings().copyWith(account));
    }
    // The vault centre opened from its button on its sync section; null (a failure) when no
    // panel shows.
    vault_centre::MaintenanceCenterPanel* openSyncSection(HomePage& home) {
        home.vaultCentreButton()->click();
        if (!waitUntil([&] { return home.vaultCentre().panel() != nullptr; })) {
            ADD_FAILURE() << "the vault centre did not open";
            return nullptr;
        }
        vault_centre::MaintenanceCenterPanel* panel = home.vaultCentre().panel();
        panel->selectSection(vault_centre::Section::sync);
        return panel;
    }
    int liveNotes(HomePage& home) const {
        int n = 0;
        for (const IndexRecord& r : home.windowVault().session()->store().records()) n += r.trashed ? 0 : 1;
        return n;
    }

    // No backup of a test's vault into the user's documents folder while it runs.
    void noDailyBackup() {
        AppSettingsPatch patch;
        patch.autoBackupEnabled = false;
        app->updateFullSettings(app->settings().copyWith(patch));
    }
    test::TempDir data;
    test::TempDir vaults;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SettingsService settings{store};
    ScriptedDialogs dialogs;
    std::unique_ptr<NotesApp> app;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<QCoro::Task<void>> launched;
};

QString makeVault(const QString& folder, const QStringList& titles) {
    test::TestVaultSession s(folder, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
    QString last;
    for (const QString& t : titles) {
        notes::CreateRequest r;
        r.title = t;
        r.markdown = QStringLiteral("body of ") + t;
        last = run(s->notes().create(std::move(r))).noteId;
    }
    return last;
}

TEST_F(VaultCentreHostTest, OpensFromItsButtonAndTheTrashRestoresANote) {
    const QString vault = folder(QStringLiteral("V"));
    makeVault(vault, {QStringLiteral("Keep"), QStringLiteral("Bin me")});
    HomePage& home = start(vault);
    QString binned;
    for (const IndexRecord& r : home.windowVault().session()->store().records())
        if (r.title == QLatin1String("Bin me")) binned = r.id;
    run(home.windowVault().session()->notes().trash(binned));
    home.vaultCentreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return home.vaultCentre().panel() != nullptr; }));
    vault_centre::MaintenanceCenterPanel* panel = home.vaultCentre().panel();
    EXPECT_EQ(panel->values().noteCount, 1);
    panel->selectSection(vault_centre::Section::trash);
    ASSERT_TRUE(waitUntil([&] { return !panel->trashLoading() && panel->trashItems().size() == 1; }));
    EXPECT_EQ(panel->trashItems().first().title, QStringLiteral("Bin me"));
    QAbstractButton* restore = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
            if (b->accessibleName() == QLatin1String("Restore: Bin me") && b->isVisibleTo(panel)) restore = b;
        return restore != nullptr;
    }));
    restore->click();
    ASSERT_TRUE(waitUntil([&] { return liveNotes(home) == 2 && !panel->trashLoading() && panel->trashItems().isEmpty(); }));
    home.vaultCentre().close();
}

// The data section's daily backup switch and time go into the settings, and the page's
// scheduler follows them at once: into the settings' folder, at the next set time.
TEST_F(VaultCentreHostTest, DailyBackupFromTheDataSectionReschedulesAtOnce) {
    const QString vault = folder(QStringLiteral("B"));
    makeVault(vault, {QStringLiteral("N")});
    HomePage& home = start(vault);
    const QString chosen = folder(QStringLiteral("my backups"));
    AppSettingsPatch patch;
    patch.backupDir = chosen;
    app->updateFullSettings(app->settings().copyWith(patch));
    ASSERT_NE(home.backups().scheduler(), nullptr);
    EXPECT_FALSE(home.backups().scheduler()->nextDailyMs().has_value());
    EXPECT_EQ(home.backups().scheduler()->service().backupsDir(), chosen);
    home.vaultCentreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return home.vaultCentre().panel() != nullptr; }));
    vault_centre::MaintenanceCenterPanel* panel = home.vaultCentre().panel();
    panel->selectSection(vault_centre::Section::data);
    auto live = [&]<typename T>(T*, const QString& name) -> T* {
        for (T* w : panel->findChildren<T*>(name))
            if (!w->property("dying").toBool() && w->isVisibleTo(panel)) return w;
        return nullptr;
    };
    QCheckBox* daily = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (daily = live(static_cast<QCheckBox*>(nullptr), QStringLiteral("dailyBackup"))) != nullptr; }));
    daily->click();
    ASSERT_TRUE(waitUntil([&] { return app->settings().autoBackupEnabled && home.backups().scheduler()->nextDailyMs().has_value(); }));
    const qint64 now = Clock::current().nowMs();
    EXPECT_EQ(*home.backups().scheduler()->nextDailyMs(), BackupScheduler::nextOccurrenceMs(now, 3, 0));
    EXPECT_EQ(home.backups().scheduler()->service().backupsDir(), chosen);
    QTimeEdit* time = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (time = live(static_cast<QTimeEdit*>(nullptr), QStringLiteral("dailyBackupTime"))) != nullptr && time->isEnabled(); }));
    time->setTime(QTime(21, 45));
    emit time->editingFinished();
    ASSERT_TRUE(waitUntil([&] { return app->settings().autoBackupHour == 21 && app->settings().autoBackupMinute == 45; }));
    EXPECT_EQ(*home.backups().scheduler()->nextDailyMs(), BackupScheduler::nextOccurrenceMs(Clock::current().nowMs(), 21, 45));
    ASSERT_TRUE(waitUntil([&] {
        QLabel* next = live(static_cast<QLabel*>(nullptr), QStringLiteral("nextBackup"));
        return next && next->text().startsWith(QStringLiteral("Next backup: ")) && next->text().contains(QStringLiteral("21:45"));
    }));
    // Off again: no daily run is left.
    daily = live(static_cast<QCheckBox*>(nullptr), QStringLiteral("dailyBackup"));
    ASSERT_NE(daily, nullptr);
    daily->click();
    ASSERT_TRUE(waitUntil([&] { return !app->settings().autoBackupEnabled && !home.backups().scheduler()->nextDailyMs(); }));
    home.vaultCentre().close();
}

TEST_F(VaultCentreHostTest, TrustingTheDeviceKeepsOnlyAPasswordTypedAndCheckedNow) {
    const QString vault = folder(QStringLiteral("T"));
    makeVault(vault, {QStringLiteral("N")});
    HomePage& home = start(vault);
    // Cancelled: nothing kept, the mode stays.
    dialogs.typedPasswords.clear();
    EXPECT_FALSE(run(home.vaultCentre().changeUnlockMode(QStringLiteral("trust_device"))));
    EXPECT_EQ(app->settings().getUnlockModeForVault(vault), QStringLiteral("password"));
    EXPECT_EQ(run(VaultKeychain::instance().readPassword(vault)), std::nullopt);
    // A wrong password is refused by the check; the right one is kept.
    dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("pw")};
    dialogs.validatorAnswers.clear();
    EXPECT_TRUE(run(home.vaultCentre().changeUnlockMode(QStringLiteral("trust_device"))));
    ASSERT_EQ(dialogs.validatorAnswers.size(), 2);
    EXPECT_FALSE(dialogs.validatorAnswers[0].isEmpty());
    EXPECT_TRUE(dialogs.validatorAnswers[1].isEmpty());
    EXPECT_EQ(app->settings().getUnlockModeForVault(vault), QStringLiteral("trust_device"));
    EXPECT_EQ(run(VaultKeychain::instance().readPassword(vault)), QStringLiteral("pw"));
    // Back to the password: the kept one goes.
    EXPECT_TRUE(run(home.vaultCentre().changeUnlockMode(QStringLiteral("password"))));
    EXPECT_EQ(run(VaultKeychain::instance().readPassword(vault)), std::nullopt);
}

TEST_F(VaultCentreHostTest, RestoreIsRefusedOnTheOpenVaultAndSaysWhenItWasCancelled) {
    const QString vault = folder(QStringLiteral("R"));
    makeVault(vault, {QStringLiteral("N")});
    const QString archive = folder(QStringLiteral("backup.nbk"));
    {
        QuaZip zip(archive);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("R/mk.json"))));
        f.write("{}");
        f.close();
        zip.close();
    }
    HomePage& home = start(vault);
    const QByteArray mk = test::readFile(vault + QStringLiteral("/mk.json"));
    dialogs.files = {};
    EXPECT_EQ(run(home.vaultCentre().importWholeVaultPackage()), vault_centre::RestoreOutcome::cancelled);
    // The chooser opens among the backups.
    ASSERT_EQ(dialogs.fileStarts.size(), 1);
    EXPECT_FALSE(dialogs.fileStarts[0].isEmpty());
    EXPECT_EQ(dialogs.fileStarts[0], home.vaultCentre().backupsFolder());
    dialogs.files = {archive};
    dialogs.folder = vault;
    EXPECT_EQ(run(home.vaultCentre().importWholeVaultPackage()), vault_centre::RestoreOutcome::failed);
    EXPECT_EQ(test::readFile(vault + QStringLiteral("/mk.json")), mk);
    dialogs.folder = folder(QStringLiteral("Restored"));
    dialogs.confirms = {false};  // do not switch
    EXPECT_EQ(run(home.vaultCentre().importWholeVaultPackage()), vault_centre::RestoreOutcome::done);
    EXPECT_EQ(test::readFile(folder(QStringLiteral("Restored/mk.json"))), QByteArray("{}"));
    EXPECT_EQ(home.windowVault().session()->vaultPath(), vault);
}

TEST_F(VaultCentreHostTest, OldTrashIsPurgedWhenTheVaultOpensByTheTimeOfTrashing) {
    const QString vault = folder(QStringLiteral("P"));
    QString old, recent;
    {
        test::TestVaultSession s(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
        notes::CreateRequest a;
        a.title = QStringLiteral("old");
        old = run(s->notes().create(std::move(a))).noteId;
        run(s->notes().trash(old));
        // Trashed long ago: the record's stamp says so (its files keep their own times).
        EncryptedRepo::MutatorList stamp;
        stamp.emplace_back(old, [](IndexRecord& r) { r.updated = 1'600'000'000'000; });
        run(s->store().batchUpdateMeta(std::move(stamp), true));
        notes::CreateRequest b;
        b.title = QStringLiteral("recent");
        recent = run(s->notes().create(std::move(b))).noteId;
        run(s->notes().trash(recent));
    }
    HomePage& home = start(vault);
    ASSERT_TRUE(waitUntil([&] { return !home.windowVault().session()->store().findRecord(old).has_value(); }));
    ASSERT_TRUE(home.windowVault().session()->store().findRecord(recent).has_value());
    EXPECT_TRUE(home.windowVault().session()->store().findRecord(recent)->trashed);
}

}  // namespace

namespace {

TEST_F(VaultCentreHostTest, QuarantineStopsWhenItsBackupFailsUnlessTheUserGoesOn) {
    const QString vault = folder(QStringLiteral("Q"));
    const QString bad = makeVault(vault, {QStringLiteral("Good"), QStringLiteral("Bad")});
    const QString badFile = vault + QStringLiteral("/notes/") + bad + QStringLiteral(".json.enc");
    // The default backups folder is a file: the backup before the repair cannot be written.
    const QString profile = folder(QStringLiteral("profile"));
    QDir().mkpath(profile + QStringLiteral("/Documents"));
    test::writeFile(profile + QStringLiteral("/Documents/skerrownotesBackups"), "x");
    const QByteArray before = qgetenv("USERPROFILE");
    qputenv("USERPROFILE", profile.toUtf8());
    HomePage& home = start(vault);
    test::writeFile(badFile, "damaged");
    const RepairNoteReport scan = run(repair::scanNotes(home.windowVault().session()->storeShared()));
    ASSERT_EQ(scan.problemCount(), 1);

    dialogs.confirms = {false};
    EXPECT_EQ(run(home.vaultCentre().quarantine(scan)).quarantined, 0);
    EXPECT_TRUE(dialogs.questions.contains(QStringLiteral("Backup Failed")));
    EXPECT_TRUE(QFileInfo::exists(badFile));

    dialogs.confirms = {true};
    EXPECT_EQ(run(home.vaultCentre().quarantine(scan)).quarantined, 1);
    EXPECT_FALSE(QFileInfo::exists(badFile));
    const QStringList stamps = QDir(vault + QStringLiteral("/.quarantine")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(stamps.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(vault + QStringLiteral("/.quarantine/") + stamps[0] + QLatin1Char('/') + bad +
                                  QLatin1Char('/') + bad + QStringLiteral(".json.enc")));
    if (before.isEmpty())
        qunsetenv("USERPROFILE");
    else
        qputenv("USERPROFILE", before);
}

}  // namespace

namespace {

// A WebDAV server on loopback that answers every request with one status and records the
// request lines and their authorisation.
class LoopbackDav {
public:
    explicit LoopbackDav(int status) : status_(status) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffer_ += socket->readAll();
                    if (!buffer_.contains("\r\n\r\n")) return;
                    requests << QString::fromLatin1(buffer_.left(buffer_.indexOf("\r\n")));
                    for (const QByteArray& line : buffer_.split('\n'))
                        if (line.toLower().startsWith("authorization:")) auth << QString::fromLatin1(line.mid(14).trimmed());
                    buffer_.clear();
                    socket->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/dav").arg(server_.serverPort()); }
    QStringList requests, auth;

private:
    int status_;
    QTcpServer server_;
    QByteArray buffer_;
};

// The sync signals open the centre at its sync section, the activity bar at the first one.
TEST_F(VaultCentreHostTest, ActivityBarAndSyncSignalOpenTheCentre) {
    const QString vault = folder(QStringLiteral("A"));
    makeVault(vault, {QStringLiteral("N")});
    HomePage& home = start(vault);
    auto* dot = home.navigation().signalsBar()->syncDot();
    ASSERT_NE(dot, nullptr);
    dot->click();
    ASSERT_TRUE(waitUntil([&] { return home.vaultCentre().panel() != nullptr; }));
    EXPECT_EQ(home.vaultCentre().panel()->section(), vault_centre::Section::sync);
    home.vaultCentre().close();
    ASSERT_TRUE(waitUntil([&] { return home.vaultCentre().panel() == nullptr; }));
    auto* bar = home.navigation().activityBar()->findChild<QAbstractButton*>(QStringLiteral("activityVaultCenter"));
    ASSERT_NE(bar, nullptr);
    bar->click();
    ASSERT_TRUE(waitUntil([&] { return home.vaultCentre().panel() != nullptr; }));
    EXPECT_EQ(home.vaultCentre().panel()->section(), vault_centre::Section::security);
    home.vaultCentre().close();
}

// "View Conflicts" opens the manager over the vault's conflicts file (no engine runs here),
// the note named by its title from the vault's index.
TEST_F(VaultCentreHostTest, ViewConflictsOpensTheManagerOverTheVaultsConflicts) {
    const QString vault = folder(QStringLiteral("V"));
    const QString noteId = makeVault(vault, {QStringLiteral("Shopping")});
    const QString rel = QStringLiteral("notes/") + noteId + QStringLiteral(".json.enc");
    QDir().mkpath(vault + QStringLiteral("/conflicts"));
    const QString copy = vault + QStringLiteral("/conflicts/") + conflictCopyName(rel, 1'790'000'000'000);
    test::writeFile(copy, "local");
    test::writeFile(vault + QStringLiteral("/.sync/conflicts.json"),
                    json::write(json::Array{ConflictRecord{rel, copy, 1'790'000'000'000, false}.toJson()}).toUtf8());
    HomePage& home = start(vault);
    SyncStatusService::instance().setConflict(vault, 1);  // as a round that found it publishes
    withWebDavAccount();  // the sync card shows only for a vault with an account
    vault_centre::MaintenanceCenterPanel* panel = openSyncSection(home);
    ASSERT_TRUE(panel);
    auto viewButton = [&]() -> QAbstractButton* {
        for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
            if (b->text().startsWith(QLatin1String("View Conflicts (")) && b->isVisibleTo(panel)) return b;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return viewButton() != nullptr; }));
    viewButton()->click();
    ConflictManagerDialog* manager = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        manager = window->findChild<ConflictManagerDialog*>();
        return manager && manager->body() == ConflictManagerDialog::Body::list;
    }));
    ASSERT_EQ(manager->conflicts().size(), 1);
    EXPECT_EQ(manager->conflicts()[0].conflictPath, copy);
    EXPECT_EQ(manager->items()[0]->accessibleName(), QStringLiteral("Conflict: Shopping (") + rel + QLatin1Char(')'));
    manager->closeButton()->click();
    EXPECT_TRUE(manager->isFinished());
}

// The centre's sync switch changes one field of the stored record and keeps the rest; a record
// that cannot be written is said in the centre and the folder in its place is left.
TEST_F(VaultCentreHostTest, SyncSwitchChangesOneFieldAndAFailedSaveIsSaid) {
    const QString vault = folder(QStringLiteral("C"));
    makeVault(vault, {QStringLiteral("N")});
    const QString file = vault + QStringLiteral("/.sync/sync_config.json");
    test::writeFile(file, R"({"enabled": true, "intervalSeconds": 300, "remotePath": "/r", "conflictPolicy": "mine", "syncReminders": true})");
    HomePage& home = start(vault);
    withWebDavAccount();  // the switches show only for a vault with an account
    vault_centre::MaintenanceCenterPanel* panel = openSyncSection(home);
    ASSERT_TRUE(panel);
    auto enableBox = [&]() -> QCheckBox* {
        for (QCheckBox* b : panel->findChildren<QCheckBox*>())
            if (b->accessibleName() == QLatin1String("Enable Sync for This Vault") && b->isVisibleTo(panel) &&
                !b->property("dying").toBool())
                return b;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return enableBox() != nullptr; }));
    EXPECT_TRUE(enableBox()->isChecked());
    enableBox()->click();
    ASSERT_TRUE(waitUntil([&] { return !VaultSyncConfig::loadSync(vault).enabled(); }));
    EXPECT_EQ(VaultSyncConfig::loadSync(vault), VaultSyncConfig(false, 300, QStringLiteral("/r"), QStringLiteral("mine"), true));

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    ASSERT_TRUE(waitUntil([&] { return enableBox() != nullptr; }));
    enableBox()->click();
    QStringList said;
    EXPECT_TRUE(waitUntil([&] {
        said = QStringList{panel->notices()->text()} + panel->notices()->queuedTexts();
        return std::any_of(said.begin(), said.end(),
                           [](const QString& t) { return t.startsWith(QStringLiteral("The sync settings were not saved: ")); });
    }, 10000)) << said.join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_FALSE(home.vaultCentre().currentValues().syncEnabled);
    home.vaultCentre().close();
}

// Test & Connect: a server refusing the account changes nothing; one that takes it leaves the
// account in the settings, its password in the credential store and the vault's sync on.
TEST_F(VaultCentreHostTest, TestAndConnectKeepsOnlyAnAccountTheServerTook) {
    const QString vault = folder(QStringLiteral("S"));
    makeVault(vault, {QStringLiteral("N")});
    HomePage& home = start(vault);
    const auto refusal = [&](const QString& url, const QString& user, const QString& password) {
        auto t = home.vaultCentre().testAndConnect(url, user, password);
        try {
            run(std::move(t));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    const auto keptNothing = [&] {
        EXPECT_FALSE(app->settings().webdavUrl.has_value());
        EXPECT_FALSE(QFileInfo::exists(vault + QStringLiteral("/.sync/sync_config.json")));
    };
    {
        LoopbackDav refusing(401);
        EXPECT_EQ(refusal(refusing.url(), QStringLiteral("me"), QStringLiteral("secret")),
                  QStringLiteral("Authentication failed (401)"));
        // The folder, then the registry read that answers the test; both met the 401.
        ASSERT_EQ(refusing.requests.size(), 2) << refusing.requests.join(u',').toStdString();
        EXPECT_TRUE(refusing.requests.front().contains(QStringLiteral(" /dav/FernVaults/ HTTP/1.1")))
            << refusing.requests.front().toStdString();
        EXPECT_TRUE(refusing.requests.back().startsWith(QStringLiteral("GET /dav/FernVaults/.skerrow/registry.json")))
            << refusing.requests.back().toStdString();
        EXPECT_EQ(refusing.auth.front(), QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("me:secret").toBase64()));
        keptNothing();
    }
    const test::DavServer& apache = test::davServer(test::DavKind::apache);
    {
        // The folder can be made, but the vaults' registry in it cannot be read: no account.
        const test::DavCollection dav = test::davCollection(test::DavKind::apache);
        WebDavClient put(dav.url, apache.user, apache.password);
        run(put.ensureAllDirs(QStringLiteral("FernVaults/.skerrow")));
        const QString registry = dav.folder + QStringLiteral("/FernVaults/.skerrow/registry.json");
        test::writeFile(registry, "{\"version\": 1, \"vaults\": []}");
        ASSERT_TRUE(QFile::setPermissions(registry, QFileDevice::Permissions()));
        EXPECT_FALSE(refusal(dav.url, apache.user, apache.password).isEmpty());
        keptNothing();
        QFile::setPermissions(registry, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // A server with no sync folder yet takes the account: the folder is made, no registry yet.
    const test::DavCollection dav = test::davCollection(test::DavKind::apache);
    run(home.vaultCentre().testAndConnect(dav.url, apache.user, apache.password));
    EXPECT_TRUE(QFileInfo(dav.folder + QStringLiteral("/FernVaults")).isDir());
    const QString read = QStringLiteral("GET /dav/%1/FernVaults/.skerrow/registry.json").arg(dav.name);
    EXPECT_TRUE(test::davLoggedRequestsWith(test::DavKind::apache, dav, read).contains(read));
    EXPECT_EQ(app->settings().webdavUrl.value_or(QString()), dav.url);
    EXPECT_EQ(app->settings().webdavUser.value_or(QString()), apache.user);
    EXPECT_EQ(app->settings().syncProvider, QStringLiteral("webdav"));
    const QString key = SyncKeychain::accountKey(dav.url, apache.user);
    EXPECT_EQ(run(SyncKeychain::instance().readPassword(key)), apache.password);
    EXPECT_TRUE(home.vaultCentre().currentValues().syncEnabled);
    EXPECT_TRUE(home.vaultCentre().currentValues().webdavConfigured);
    EXPECT_EQ(run(CredentialStore::instance().read(SyncKeychain::keyFor(key))), apache.password);
    run(SyncKeychain::instance().deletePassword(key));
}


// With certificate checks skipped, Test & Connect shows a certificate not pinned yet and pins it
// only when the user trusts it; refused, nothing is kept.
TEST_F(VaultCentreHostTest, SkippedCertificateChecksPinTheCertificateTheUserTrusted) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    const QString vault = folder(QStringLiteral("T"));
    makeVault(vault, {QStringLiteral("N")});
    HomePage& home = start(vault);
    AppSettingsPatch skip;
    skip.webdavSkipCertVerification = true;
    app->updateFullSettings(app->settings().copyWith(skip));
    const test::SelfSigned identity = test::makeSelfSigned("127.0.0.1");
    test::TlsDav server(identity, 201, 404);  // the folder made, no registry in it yet

    dialogs.questions.clear();
    dialogs.confirms = {false};
    EXPECT_THROW(run(home.vaultCentre().testAndConnect(server.url(), QStringLiteral("me"), QStringLiteral("secret"))),
                 UntrustedCertificate);
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Trust This Certificate?")});
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(app->settings().webdavPinnedCertSha256.isEmpty());
    EXPECT_FALSE(app->settings().webdavUrl.has_value());

    dialogs.confirms = {true};
    run(home.vaultCentre().testAndConnect(server.url(), QStringLiteral("me"), QStringLiteral("secret")));
    EXPECT_EQ(app->settings().webdavPinnedCertSha256, test::sha256Hex(identity.cert));
    EXPECT_EQ(app->settings().webdavUrl.value_or(QString()), server.url());
    EXPECT_TRUE(server.requests.contains(QStringLiteral("MKCOL /dav/FernVaults/ HTTP/1.1"))) << server.requests.join(u',').toStdString();
    // Pinned, the same server is not asked about again.
    dialogs.questions.clear();
    run(home.vaultCentre().testAndConnect(server.url(), QStringLiteral("me"), QStringLiteral("secret")));
    EXPECT_TRUE(dialogs.questions.isEmpty());
    // Another port showing the same certificate is another server: asked about anew, and
    // refused, the pin stays the first server's.
    test::TlsDav other(identity, 201, 404);
    dialogs.confirms = {false};
    EXPECT_THROW(run(home.vaultCentre().testAndConnect(other.url(), QStringLiteral("me"), QStringLiteral("secret"))),
                 UntrustedCertificate);
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Trust This Certificate?")});
    EXPECT_TRUE(other.requests.isEmpty());
    EXPECT_EQ(app->settings().webdavPinnedCertSha256, test::sha256Hex(identity.cert));
    run(SyncKeychain::instance().deletePassword(SyncKeychain::accountKey(server.url(), QStringLiteral("me"))));
}

}  // namespace

namespace {

// The import command counts what it made and what failed, says why each failure failed, and
// makes nothing of a file that does not parse or holds nothing.
TEST_F(VaultCentreHostTest, ImportCommandCountsFailedFilesAndMakesNoNoteOfThem) {
    const QString vault = folder(QStringLiteral("I"));
    makeVault(vault, {QStringLiteral("N")});
    QDir().mkpath(folder(QStringLiteral("in")));
    test::writeFile(folder(QStringLiteral("in/plan.txt")), "a plan");
    test::writeFile(folder(QStringLiteral("in/blank.txt")), "  \n\t\n");
    test::writeFile(folder(QStringLiteral("in/broken.docx")), "not a document");
    test::writeFile(folder(QStringLiteral("in/old.ppt")), "legacy");
    HomePage& home = start(vault);
    dialogs.files = {folder(QStringLiteral("in/plan.txt")), folder(QStringLiteral("in/blank.txt")),
                     folder(QStringLiteral("in/broken.docx")), folder(QStringLiteral("in/old.ppt"))};
    run(home.noteActions().pickAndImportFiles());
    EXPECT_EQ(liveNotes(home), 2);
    QStringList titles;
    for (const IndexRecord& r : home.windowVault().session()->store().records()) titles << r.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("plan")));
    EXPECT_FALSE(titles.contains(QStringLiteral("broken")));
    auto* snack = home.findChild<SnackBar*>();
    ASSERT_NE(snack, nullptr);
    const QStringList said = QStringList{snack->text()} + snack->queuedTexts();
    EXPECT_TRUE(said.contains(QStringLiteral("Import complete: 1 succeeded, 2 failed"))) << said.join(QLatin1Char('|')).toStdString();
    // The summary with failures is the orange one; the other messages, the one of the file that
    // held no text among them, are not.
    EXPECT_TRUE(said.contains(QStringLiteral("blank.txt: The file holds no text; no note was made")))
        << said.join(QLatin1Char('|')).toStdString();
    std::vector<SnackBar::Tone> tones{snack->tone()};
    for (SnackBar::Tone t : snack->queuedTones()) tones.push_back(t);
    ASSERT_EQ(tones.size(), size_t(said.size()));
    for (int i = 0; i < said.size(); ++i)
        EXPECT_EQ(tones[size_t(i)] == SnackBar::Tone::warning, said[i].startsWith(QStringLiteral("Import complete"))) << said[i].toStdString();
    EXPECT_TRUE(said.contains(
        QStringLiteral("Legacy .doc/.ppt format is not supported. Please save as .docx/.pptx in Office and try again.")));
    // The file without text says so.
    EXPECT_TRUE(said.contains(QStringLiteral("blank.txt: The file holds no text; no note was made"))) << said.join(QLatin1Char('|')).toStdString();
    // Cancelling the picker says nothing and makes nothing.
    dialogs.files = {};
    run(home.noteActions().pickAndImportFiles());
    EXPECT_EQ(liveNotes(home), 2);
}

}  // namespace

namespace {

// The preview of a trashed note shows its text; one with its own password asks for that
// password and checks it, and not given, there is nothing to show.
TEST_F(VaultCentreHostTest, PreviewOfATrashedNotePasswordNoteAsksForItsPassword) {
    const QString vault = folder(QStringLiteral("NP"));
    QString secret, plain;
    {
        test::TestVaultSession s(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
        notes::CreateRequest r;
        r.title = QStringLiteral("Secret");
        r.markdown = QStringLiteral("the hidden text");
        secret = run(s->notes().create(std::move(r))).noteId;
        run(s->store().setNotePassword(secret, QStringLiteral("np"), std::nullopt));
        run(s->notes().trash(secret));
        notes::CreateRequest p;
        p.title = QStringLiteral("Plain");
        p.markdown = QStringLiteral("an open text");
        plain = run(s->notes().create(std::move(p))).noteId;
        run(s->notes().trash(plain));
    }
    HomePage& home = start(vault);
    const std::optional<QString> open = run(home.vaultCentre().previewTrashedNote(plain));
    ASSERT_TRUE(open.has_value());
    EXPECT_TRUE(open->contains(QStringLiteral("an open text")));
    dialogs.typedPasswords.clear();
    EXPECT_EQ(run(home.vaultCentre().previewTrashedNote(secret)), std::nullopt);
    dialogs.typedPasswords = {QStringLiteral("wrong"), QStringLiteral("np")};
    dialogs.validatorAnswers.clear();
    const std::optional<QString> text = run(home.vaultCentre().previewTrashedNote(secret));
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains(QStringLiteral("the hidden text")));
    ASSERT_EQ(dialogs.validatorAnswers.size(), 2);
    EXPECT_EQ(dialogs.validatorAnswers[0], QStringLiteral("Incorrect password. Please try again."));
}

}  // namespace

namespace {

// Fault: "back up now" and the folder button used the default folder even where the settings
// name another, which the daily backup writes to.
TEST_F(VaultCentreHostTest, BackUpNowWritesIntoTheFolderTheSettingsName) {
    const QString vault = folder(QStringLiteral("B"));
    makeVault(vault, {QStringLiteral("Alpha")});
    HomePage& home = start(vault);
    const QString chosen = folder(QStringLiteral("chosen backups"));
    AppSettingsPatch patch;
    patch.backupDir = QStringLiteral("  ") + chosen + QStringLiteral(" ");
    app->updateFullSettings(app->settings().copyWith(patch));
    EXPECT_EQ(home.vaultCentre().backupsFolder(), chosen);
    const QString file = run(home.vaultCentre().backupNow());
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(chosen).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(file).isFile());

    AppSettingsPatch clear;
    clear.clearBackupDir = true;
    app->updateFullSettings(app->settings().copyWith(clear));
    EXPECT_EQ(home.vaultCentre().backupsFolder(), defaultBackupsDir());
}

// The centre's messages show in the centre, announced there: the page's bar lies under the
// centre's dimmed overlay. Once the centre is closed, messages go to the page again.
TEST_F(VaultCentreHostTest, BackUpNowConfirmsInTheCentreNotBehindIt) {
    const QString vault = folder(QStringLiteral("B"));
    makeVault(vault, {QStringLiteral("Alpha")});
    HomePage& home = start(vault);
    AppSettingsPatch patch;
    patch.backupDir = folder(QStringLiteral("backups"));
    app->updateFullSettings(app->settings().copyWith(patch));
    home.vaultCentreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return home.vaultCentre().panel() != nullptr; }));
    vault_centre::MaintenanceCenterPanel* panel = home.vaultCentre().panel();
    panel->selectSection(vault_centre::Section::data);
    QPushButton* backup = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (!b->property("dying").toBool() && b->isVisibleTo(panel) && b->accessibleName().startsWith(QStringLiteral("Backup Now")))
                backup = b;
        return backup != nullptr;
    }));
    SnackBar* pageBar = nullptr;
    for (SnackBar* b : home.findChildren<SnackBar*>())
        if (!panel->isAncestorOf(b)) pageBar = b;
    ASSERT_NE(pageBar, nullptr);
    QStringList announced;
    QObject::connect(panel->notices(), &SnackBar::announced, panel, [&](const QString& t) { announced << t; });
    backup->click();
    ASSERT_TRUE(waitUntil([&] { return panel->notices()->text().startsWith(QStringLiteral("Backup complete: ")); }));
    EXPECT_TRUE(panel->notices()->isVisible());
    EXPECT_TRUE(panel->notices()->text().endsWith(QStringLiteral(".nbk")));
    EXPECT_EQ(announced, QStringList{panel->notices()->text()});
    const QStringList behind = QStringList{pageBar->text()} + pageBar->queuedTexts();
    EXPECT_FALSE(behind.join(QLatin1Char('|')).contains(QStringLiteral("Backup complete"))) << behind.join(QLatin1Char('|')).toStdString();

    home.vaultCentre().close();
    ASSERT_TRUE(waitUntil([&] { return home.vaultCentre().panel() == nullptr; }));
    test::writeFile(folder(QStringLiteral("plan.txt")), "a plan");
    run(home.vaultCentre().importDocuments({folder(QStringLiteral("plan.txt"))}));
    const QStringList after = QStringList{pageBar->text()} + pageBar->queuedTexts();
    EXPECT_TRUE(after.join(QLatin1Char('|')).contains(QStringLiteral("Import complete: 1 succeeded, 0 failed"))) << after.join(QLatin1Char('|')).toStdString();
}

// The centre closed while its export waits on the backup: the panel goes at once, and with it
// its copy of the action that started the export; the export still ends and says so on the
// page (a coroutine that read its captures through that copy read freed memory there).
TEST_F(VaultCentreHostTest, ExportEndsOnThePageWhenTheCentreIsClosedWhileItWaits) {
    const QString vault = folder(QStringLiteral("E"));
    makeVault(vault, {QStringLiteral("Alpha")});
    HomePage& home = start(vault);
    const QString backups = folder(QStringLiteral("exports"));
    AppSettingsPatch patch;
    patch.backupDir = backups;
    app->updateFullSettings(app->settings().copyWith(patch));
    home.vaultCentreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return home.vaultCentre().panel() != nullptr; }));
    QPointer<vault_centre::MaintenanceCenterPanel> panel = home.vaultCentre().panel();
    panel->selectSection(vault_centre::Section::data);
    QPushButton* exportButton = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton* b : panel->findChildren<QPushButton*>(QStringLiteral("exportVaultPackage")))
            if (!b->property("dying").toBool() && b->isVisibleTo(panel)) exportButton = b;
        return exportButton != nullptr;
    }));
    SnackBar* pageBar = nullptr;
    for (SnackBar* b : home.findChildren<SnackBar*>())
        if (!panel->isAncestorOf(b)) pageBar = b;
    ASSERT_NE(pageBar, nullptr);

    // The backup runs on a worker and resumes the export only from the event loop, which does
    // not turn between the click and the panel's deletion; only the centre's own wait for its
    // close is let go first.
    QPointer<ModalOverlay> overlay = ModalOverlay::of(panel);
    ASSERT_FALSE(overlay.isNull());
    exportButton->click();
    home.vaultCentre().close();
    QCoreApplication::sendPostedEvents(overlay, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(panel.isNull());
    // The export is still waiting: its end comes only through the event loop (the worker may
    // have written the file already).
    const auto pageTexts = [&] { return (QStringList{pageBar->text()} + pageBar->queuedTexts()).join(QLatin1Char('|')); };
    EXPECT_FALSE(pageTexts().contains(QStringLiteral("Export complete: ")));
    ASSERT_TRUE(waitUntil([&] { return pageTexts().contains(QStringLiteral("Export complete: ")); })) << pageTexts().toStdString();
    const QStringList written = QDir(backups).entryList({QStringLiteral("*.nbk")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(pageTexts().contains(written.first()));
}

}  // namespace

namespace {

// The files under a folder, relative to it.
QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

int noteFilesUnder(const QString& root) {
    int n = 0;
    for (const QString& f : filesUnder(root)) n += f.contains(QLatin1String("notes/")) && f.endsWith(QLatin1String(".json.enc"));
    return n;
}

bool syncedNow(const QString& vault) { return SyncStatusService::instance().state(vault).status == SyncStatus::synced; }

QCheckBox* visibleSyncSwitch(vault_centre::MaintenanceCenterPanel* panel) {
    for (QCheckBox* b : panel->findChildren<QCheckBox*>())
        if (b->accessibleName() == QLatin1String("Enable Sync for This Vault") && b->isVisibleTo(panel) &&
            !b->property("dying").toBool())
            return b;
    return nullptr;
}

QString visibleSyncStatus(vault_centre::MaintenanceCenterPanel* panel) {
    for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("syncStatusText")))
        if (l->isVisibleTo(panel) && !l->property("dying").toBool()) return l->accessibleName();
    return {};
}

// Switched on in the centre for the first time, a vault syncs as often as one the wizard joined;
// switched off and on again, it keeps the interval it had.
TEST_F(VaultCentreHostTest, SyncSwitchedOnFirstGetsTheWizardsIntervalThenKeepsItsOwn) {
    const QString vault = folder(QStringLiteral("W"));
    makeVault(vault, {QStringLiteral("N")});
    HomePage& home = start(vault);
    withWebDavAccount();
    vault_centre::MaintenanceCenterPanel* panel = openSyncSection(home);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return visibleSyncSwitch(panel) != nullptr; }));
    ASSERT_FALSE(visibleSyncSwitch(panel)->isChecked());
    visibleSyncSwitch(panel)->click();
    ASSERT_TRUE(waitUntil([&] { return VaultSyncConfig::loadSync(vault).enabled(); }));
    EXPECT_EQ(VaultSyncConfig::loadSync(vault).intervalSeconds(), VaultSyncConfig::kFirstIntervalSeconds);

    ASSERT_TRUE(waitUntil([&] { return visibleSyncSwitch(panel) && visibleSyncSwitch(panel)->isChecked(); }));
    visibleSyncSwitch(panel)->click();
    ASSERT_TRUE(waitUntil([&] { return !VaultSyncConfig::loadSync(vault).enabled(); }));
    run(VaultSyncConfig(false, 1800, std::nullopt, QStringLiteral("keep_both"), false).save(vault));
    ASSERT_TRUE(waitUntil([&] { return visibleSyncSwitch(panel) && !visibleSyncSwitch(panel)->isChecked(); }));
    visibleSyncSwitch(panel)->click();
    ASSERT_TRUE(waitUntil([&] { return VaultSyncConfig::loadSync(vault).enabled(); }));
    EXPECT_EQ(VaultSyncConfig::loadSync(vault).intervalSeconds(), 1800);
    home.vaultCentre().close();
}

// A failed sync says why on the centre's card, as the sidebar does, not only "Sync Error".
TEST_F(VaultCentreHostTest, TheSyncCardNamesTheReasonOfAnError) {
    const QString vault = folder(QStringLiteral("E"));
    makeVault(vault, {QStringLiteral("N")});
    run(VaultSyncConfig(true, 300, std::nullopt, QStringLiteral("keep_both"), false).save(vault));
    HomePage& home = start(vault);
    withWebDavAccount();
    SyncStatusService::instance().setError(vault, QStringLiteral("Authentication failed (401)"));
    vault_centre::MaintenanceCenterPanel* panel = openSyncSection(home);
    ASSERT_TRUE(panel);
    const auto reason = [&]() -> QString {
        for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("syncErrorReason")))
            if (l->isVisibleTo(panel) && !l->property("dying").toBool()) return l->text();
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return !reason().isEmpty(); }));
    EXPECT_EQ(visibleSyncStatus(panel), QStringLiteral("Sync Error"));
    EXPECT_EQ(reason(), QStringLiteral("Authentication failed (401)"));
    home.vaultCentre().close();
}

// Sync switched on with an account whose password was never stored: the card does not read
// "Sync Not Enabled" under a ticked switch, it names what is missing, and Sync Now says it too
// instead of doing nothing.
TEST_F(VaultCentreHostTest, ASyncThatCannotRunSaysWhyOnTheCardAndAtSyncNow) {
    const QString vault = folder(QStringLiteral("P"));
    makeVault(vault, {QStringLiteral("N")});
    run(VaultSyncConfig(true, 300, std::nullopt, QStringLiteral("keep_both"), false).save(vault));
    HomePage& home = start(vault);
    withWebDavAccount();  // an address and a user, no password in the credential store
    const QString why = QStringLiteral(
        "Sync cannot run: no password is saved for this account. Open Settings → Sync, type it and press Save.");
    run(home.vaultCentre().syncNow());
    const SyncStatusState state = SyncStatusService::instance().state(vault);
    EXPECT_EQ(state.status, SyncStatus::error);
    EXPECT_EQ(state.errorMessage.value_or(QString()), why);
    auto* snack = home.findChild<SnackBar*>();
    ASSERT_NE(snack, nullptr);
    const QStringList said = QStringList{snack->text()} + snack->queuedTexts();
    EXPECT_TRUE(said.contains(why)) << said.join(QLatin1Char('|')).toStdString();

    vault_centre::MaintenanceCenterPanel* panel = openSyncSection(home);
    ASSERT_TRUE(panel);
    const auto reason = [&]() -> QString {
        for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("syncErrorReason")))
            if (l->isVisibleTo(panel) && !l->property("dying").toBool()) return l->text();
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return !reason().isEmpty(); }));
    EXPECT_EQ(visibleSyncStatus(panel), QStringLiteral("Sync Error"));
    EXPECT_EQ(reason(), why);
    ASSERT_TRUE(visibleSyncSwitch(panel));
    EXPECT_TRUE(visibleSyncSwitch(panel)->isChecked());
    home.vaultCentre().close();
}

// The activity list names the vault's notes by their titles; the line as sync wrote it stays
// the entry's message (copied with the log, kept in the file).
TEST_F(VaultCentreHostTest, TheActivityListNamesNotesByTitle) {
    const QString vault = folder(QStringLiteral("T"));
    const QString id = makeVault(vault, {QStringLiteral("Harbour plan")});
    const QString line = QStringLiteral("↑ notes/") + id + QStringLiteral(".json.enc");
    QDir().mkpath(vault + QStringLiteral("/.sync"));
    test::writeFile(vault + QStringLiteral("/.sync/activity.json"),
                    QStringLiteral(R"([{"ts":1767225600000,"type":"upload","msg":"%1"}])").arg(line).toUtf8());
    HomePage& home = start(vault);
    const QList<vault_centre::ActivityEntry> activity = home.vaultCentre().currentValues().activityLog;
    ASSERT_EQ(activity.size(), 1);
    EXPECT_EQ(activity[0].message, line);
    EXPECT_EQ(activity[0].shown, QStringLiteral("Sent “Harbour plan” to the server"));
    EXPECT_EQ(test::readFile(vault + QStringLiteral("/.sync/activity.json")).count(line.toUtf8()), 1);
}

// With Settings -> Sync on an external folder, the centre shows the sync card for it (not the
// WebDAV set-up form, whatever WebDAV address is left in the settings) and its switch links the
// vault to that folder: the folder then holds the vault's files and the card reads Synced.
TEST_F(VaultCentreHostTest, AnExternalFolderShowsTheSyncCardAndItsSwitchLinksTheVault) {
    const QString vault = folder(QStringLiteral("F"));
    makeVault(vault, {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    HomePage& home = start(vault);
    const test::TempDir shared;
    AppSettingsPatch provider;
    provider.syncProvider = QStringLiteral("local_folder");
    provider.webdavUrl = QStringLiteral("http://127.0.0.1:9/dav");
    provider.webdavUser = QStringLiteral("old");
    app->updateFullSettings(app->settings().copyWith(provider));
    // No folder chosen yet: nothing to sync with, the set-up form.
    EXPECT_FALSE(home.vaultCentre().currentValues().webdavConfigured);
    AppSettingsPatch place;
    place.localFolderPath = shared.path();
    app->updateFullSettings(app->settings().copyWith(place));
    const vault_centre::Values values = home.vaultCentre().currentValues();
    EXPECT_TRUE(values.webdavConfigured);
    EXPECT_EQ(values.syncAccountLabel.value_or(QString()), QStringLiteral("External Folder · ") + shared.path());

    vault_centre::MaintenanceCenterPanel* panel = openSyncSection(home);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return visibleSyncSwitch(panel) != nullptr; }));
    EXPECT_EQ(visibleSyncStatus(panel), QStringLiteral("Sync Not Enabled"));
    EXPECT_FALSE(visibleSyncSwitch(panel)->isChecked());
    visibleSyncSwitch(panel)->click();
    ASSERT_TRUE(waitUntil([&] { return syncedNow(vault); })) << filesUnder(shared.path()).join(u',').toStdString();
    EXPECT_TRUE(VaultSyncConfig::loadSync(vault).enabled());
    ASSERT_TRUE(waitUntil([&] { return visibleSyncStatus(panel) == QLatin1String("Synced"); }));
    const QString vaultId = QString::fromUtf8(test::readFile(vault + QStringLiteral("/.sync/active_vault_id"))).trimmed();
    ASSERT_FALSE(vaultId.isEmpty());
    // The key file goes up after the first round, once the folder lacks it.
    QStringList files;
    EXPECT_TRUE(waitUntil([&] {
        files = filesUnder(shared.path());
        return files.contains(vaultId + QStringLiteral("/mk.json"));
    })) << files.join(u',').toStdString();
    EXPECT_TRUE(files.contains(vaultId + QStringLiteral("/index.json"))) << files.join(u',').toStdString();
    EXPECT_EQ(noteFilesUnder(shared.path() + u'/' + vaultId), 3) << files.join(u',').toStdString();
    home.vaultCentre().close();
}

// "Sync Now" runs the engine's round. Deleting most notes on this device stops it at the
// cloud-deletion valve: the centre asks, Cancel leaves the server as it was, and a confirmed
// round deletes them from the server.
TEST_F(VaultCentreHostTest, SyncNowAsksBeforeDeletingFilesFromTheCloud) {
    const test::DavCollection dav = test::davCollection(test::DavKind::apache);
    const test::DavServer& server = test::davServer(test::DavKind::apache);
    const QString vault = folder(QStringLiteral("D"));
    QStringList titles;
    for (int i = 0; i < 12; ++i) titles << QStringLiteral("Note %1").arg(i);
    makeVault(vault, titles);
    HomePage& home = start(vault);
    const QString key = SyncKeychain::accountKey(dav.url, server.user);
    run(SyncKeychain::instance().savePassword(key, server.password));
    AppSettingsPatch account;
    account.syncProvider = QStringLiteral("webdav");
    account.webdavUrl = dav.url;
    account.webdavUser = server.user;
    app->updateFullSettings(app->settings().copyWith(account));
    vault_centre::MaintenanceCenterPanel* panel = openSyncSection(home);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return visibleSyncSwitch(panel) != nullptr; }));
    visibleSyncSwitch(panel)->click();
    ASSERT_TRUE(waitUntil([&] { return syncedNow(vault); }));
    const QString vaultId = QString::fromUtf8(test::readFile(vault + QStringLiteral("/.sync/active_vault_id"))).trimmed();
    const QString remote = dav.folder + QStringLiteral("/FernVaults/") + vaultId;
    ASSERT_EQ(noteFilesUnder(remote), 12) << filesUnder(remote).join(u',').toStdString();

    QStringList gone;
    for (const QString& f : filesUnder(vault + QStringLiteral("/notes")))
        if (gone.size() < 10 && f.endsWith(QLatin1String(".json.enc"))) gone << f;
    ASSERT_EQ(gone.size(), 10);
    for (const QString& f : gone) ASSERT_TRUE(QFile::remove(vault + QStringLiteral("/notes/") + f));

    dialogs.confirms = {false};
    run(home.vaultCentre().syncNow());
    EXPECT_EQ(dialogs.questionTexts, QStringList{QStringLiteral("Delete 10 files from the cloud?")});
    EXPECT_EQ(noteFilesUnder(remote), 12);
    // The valve's line reaches the centre's activity list from the controller's log.
    const QList<vault_centre::ActivityEntry> activity = home.vaultCentre().currentValues().activityLog;
    EXPECT_TRUE(std::any_of(activity.begin(), activity.end(), [](const vault_centre::ActivityEntry& e) {
        return e.type == QLatin1String("error") && e.message.startsWith(QStringLiteral("[Safety valve] Sync stopped: this round would delete 10 files"));
    }));

    dialogs.questionTexts.clear();
    dialogs.confirms = {true};
    run(home.vaultCentre().syncNow());
    EXPECT_EQ(dialogs.questionTexts, QStringList{QStringLiteral("Delete 10 files from the cloud?")});
    EXPECT_EQ(noteFilesUnder(remote), 2) << filesUnder(remote).join(u',').toStdString();
    EXPECT_TRUE(syncedNow(vault));
    // Nothing more to delete: the next round asks nothing.
    dialogs.questionTexts.clear();
    run(home.vaultCentre().syncNow());
    EXPECT_TRUE(dialogs.questionTexts.isEmpty());
    home.vaultCentre().close();
    // The switch's configuration registers the vault in the cloud after its first round, which
    // takes seconds of the server's weak tags: it ends before the window goes, so no request is
    // left in flight. The lock then stops sync once its rounds end. Its task ends only after an
    // unlock, so the test waits for the unlock screen.
    auto* controller = dynamic_cast<VaultSyncController*>(home.sync().controller());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(waitUntil([&] { return !controller->configuring(); }));
    auto locking = home.windowVault().lockVaultNow();
    Q_UNUSED(locking);
    ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::unlock; }));
    run(SyncKeychain::instance().deletePassword(key));
}

// Before any round of this process has published a count, the centre's "View Conflicts (N)"
// counts the vault's unresolved conflict records.
TEST_F(VaultCentreHostTest, TheConflictCountComesFromTheVaultsRecordsWithoutAnEngine) {
    const QString vault = folder(QStringLiteral("K"));
    makeVault(vault, {QStringLiteral("N")});
    json::Array records;
    records.push_back(ConflictRecord{QStringLiteral("notes/a.json.enc"), vault + QStringLiteral("/conflicts/a.1.json.enc"), 1, false}.toJson());
    records.push_back(ConflictRecord{QStringLiteral("notes/b.json.enc"), vault + QStringLiteral("/conflicts/b.2.json.enc"), 2, true}.toJson());
    records.push_back(ConflictRecord{QStringLiteral("notes/c.json.enc"), vault + QStringLiteral("/conflicts/c.3.json.enc"), 3, false}.toJson());
    test::writeFile(vault + QStringLiteral("/.sync/conflicts.json"), json::write(records).toUtf8());
    HomePage& home = start(vault);
    EXPECT_EQ(home.vaultCentre().currentValues().conflictCount, 2);
    // A file that does not read counts none, and is left as it is.
    test::writeFile(vault + QStringLiteral("/.sync/conflicts.json"), "{not json");
    EXPECT_EQ(home.vaultCentre().currentValues().conflictCount, 0);
    EXPECT_EQ(test::readFile(vault + QStringLiteral("/.sync/conflicts.json")), QByteArray("{not json"));
}

}  // namespace
