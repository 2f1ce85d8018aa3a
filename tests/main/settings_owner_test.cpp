// The settings centre over the real home page: how it opens, changes applied to the settings as
// they are, the services that follow a change, and the Sync section on the real credential
// store against a loopback WebDAV server.
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "config/settings_service.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/sync/sync_keychain.h"
#include "core/unlock_throttle.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/settings_owner.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "quiet_dialogs.h"
#include "services/session/note_migration.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/system_notification_scheduler.h"
#include "test_support.h"
#include "ui/home/snack_bar.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "vault_session_support.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"
#include "widgets/url_input_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

class Dialogs final : public test::QuietDialogs {
public:
    QStringList informed;
    QCoro::Task<UnlockAnswer> askPassword(QWidget*, Unlock request) override {
        const std::optional<QString> error = co_await request.validator(QStringLiteral("pw"));
        if (error) co_return UnlockAnswer{};
        co_return UnlockAnswer{QStringLiteral("pw"), false};
    }
    QCoro::Task<void> inform(QWidget*, Notice notice) override {
        informed << notice.text;
        co_return;
    }
};

// Answers every request with one status and keeps the request lines.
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
                    buffer_.clear();
                    socket->write("HTTP/1.1 " + QByteArray::number(status_) +
                                  " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/dav").arg(server_.serverPort()); }
    QStringList requests;

private:
    int status_;
    QTcpServer server_;
    QByteArray buffer_;
};

class SettingsOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(data.path());
        UnlockThrottle::instance().resetForTests();
        DialogService::install(&dialogs);
        S::load(QLocale(QStringLiteral("en")));
    }
    void TearDown() override {
        if (app) waitUntil([&] { return app->savesInFlight() == 0; });
        if (VaultSession* s = VaultSession::current()) run(s->close());
        window.reset();
        app.reset();
        waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
        DialogService::install(nullptr);
        AppPaths::setAppDataDirOverride({});
    }
    HomePage& start(bool openVault = true) {
        const QString vault = QDir(vaults.path()).filePath(QStringLiteral("V"));
        if (openVault) {
            test::TestVaultSession s(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
            notes::CreateRequest r;
            r.title = QStringLiteral("N");
            r.markdown = QStringLiteral("body");
            run(s->notes().create(std::move(r)));
        }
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
        AppSettingsPatch off;
        off.autoBackupEnabled = false;
        app->updateFullSettings(app->settings().copyWith(off));
        if (openVault) {
            EXPECT_TRUE(run(home.windowVault().openVault(vault)));
        }
        return home;
    }
    SettingsDialog* openDialog(HomePage& home, std::optional<QString> section = std::nullopt) {
        home.openSettings(std::move(section));
        EXPECT_TRUE(waitUntil([&] { return home.settingsOwner().dialog() != nullptr; }));
        QCoreApplication::processEvents();
        return home.settingsOwner().dialog();
    }
    template <typename W>
    W* named(SettingsDialog* d, const QString& name) {
        for (W* w : d->content()->findChildren<W*>())
            if (w->accessibleName() == name && !w->property("dying").toBool()) return w;
        return nullptr;
    }
    QString snack(HomePage& home) { return home.snackBar()->text(); }

    std::unique_ptr<ScopedManualClock> manual;
    test::TempDir data;
    test::TempDir vaults;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SettingsService settings{store};
    Dialogs dialogs;
    std::unique_ptr<NotesApp> app;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<QCoro::Task<void>> launched;
};

TEST_F(SettingsOwnerTest, WithoutAVaultOnlyTheHint) {
    HomePage& home = start(false);
    home.openSettings();
    ASSERT_TRUE(waitUntil([&] { return !dialogs.informed.isEmpty(); }));
    EXPECT_EQ(dialogs.informed, QStringList{QStringLiteral("Please open a vault first")});
    EXPECT_EQ(home.settingsOwner().dialog(), nullptr);
}

TEST_F(SettingsOwnerTest, OpensAtTheAskedSectionAndClosesOnEscape) {
    HomePage& home = start();
    SettingsDialog* d = openDialog(home, QStringLiteral("backup"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->currentSection(), SettingsDialog::Section::backup);
    // A second request while it is open shows that section.
    home.openSettings(QStringLiteral("sync"));
    QCoreApplication::processEvents();
    EXPECT_EQ(d->currentSection(), SettingsDialog::Section::sync);
    ModalOverlay::of(d)->dismiss();
    ASSERT_TRUE(waitUntil([&] { return home.settingsOwner().dialog() == nullptr; }));
}

// The dialog's change lands on the settings as they are, and is saved; an outside change made
// while it is open is kept and shown.
TEST_F(SettingsOwnerTest, ChangesLandOnTheCurrentSettingsAndAreSaved) {
    HomePage& home = start();
    SettingsDialog* d = openDialog(home);
    app->updateFullSettings(app->settings().copyWith({.editorFontSize = 31}));  // elsewhere
    named<QCheckBox>(d, S::current().settings_force_reauth())->click();
    EXPECT_TRUE(app->settings().forceReauthOnSwitch);
    EXPECT_DOUBLE_EQ(app->settings().editorFontSize, 31);
    ASSERT_TRUE(waitUntil([&] { return app->savesInFlight() == 0; }));
    const AppSettings stored = run(settings.loadApp());
    EXPECT_TRUE(stored.forceReauthOnSwitch);
    EXPECT_DOUBLE_EQ(stored.editorFontSize, 31);
    app->updateFullSettings(app->settings().copyWith({.openLastVaultOnLaunch = false}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(named<QCheckBox>(d, S::current().settings_open_last_vault())->isChecked());
}

// Services that keep their own copy follow at once: the notification switch and the storage log.
TEST_F(SettingsOwnerTest, ServicesFollowAChange) {
    HomePage& home = start();
    SettingsDialog* d = openDialog(home, QStringLiteral("notifications"));
    ASSERT_TRUE(SystemNotificationScheduler::instance().enabled());
    named<QCheckBox>(d, S::current().settings_system_notifications())->click();
    EXPECT_FALSE(SystemNotificationScheduler::instance().enabled());
    EXPECT_FALSE(app->settings().systemNotificationsEnabled);
    named<QCheckBox>(d, S::current().settings_system_notifications())->click();
    EXPECT_TRUE(SystemNotificationScheduler::instance().enabled());
}

// The Sync section on the real credential store: the password kept as typed under the
// account's key, cleared again; the connection test over a loopback WebDAV server.
TEST_F(SettingsOwnerTest, SyncPasswordAndConnectionTest) {
    HomePage& home = start();
    SettingsDialog* d = openDialog(home, QStringLiteral("sync"));
    ASSERT_TRUE(d);
    LoopbackDav ok(405);
    auto* url = d->content()->findChild<UrlInputField*>(QStringLiteral("webdavUrl"));
    ASSERT_TRUE(url);
    url->setUrl(QString());
    url->lineEdit()->setFocus();
    QTest::keyClicks(url->lineEdit(), ok.url());  // no trailing slash
    ASSERT_TRUE(waitUntil([&] { return app->settings().webdavUrl.value_or(QString()) == ok.url(); }));
    auto* user = d->content()->findChild<QLineEdit*>(QStringLiteral("field-webdavUser"));
    ASSERT_TRUE(user);
    user->setText(QStringLiteral(" me "));
    emit user->textEdited(user->text());
    EXPECT_EQ(app->settings().webdavUser, QStringLiteral("me"));
    const QString key = settings_rows::syncKeyFor(app->settings());
    EXPECT_EQ(key, ok.url() + QStringLiteral("|me"));

    // Nothing typed and nothing stored: no request at all.
    d->content()->findChild<QPushButton*>(QStringLiteral("syncTest"))->click();
    EXPECT_TRUE(waitUntil([&] { return snack(home) == QStringLiteral("Please enter or save a password first"); }));
    EXPECT_TRUE(ok.requests.isEmpty());

    // A password with spaces round it is stored as typed.
    auto* field = d->content()->findChild<QLineEdit*>(QStringLiteral("syncPassword"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral(" se cret "));
    emit field->textEdited(field->text());
    d->content()->findChild<QPushButton*>(QStringLiteral("syncSave"))->click();
    ASSERT_TRUE(waitUntil([&] { return snack(home) == QStringLiteral("Saved to system keychain"); }));
    EXPECT_EQ(run(SyncKeychain::instance().readPassword(key)), QStringLiteral(" se cret "));
    EXPECT_TRUE(d->sync().passwordSaved);
    EXPECT_TRUE(d->sync().typed.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return app->savesInFlight() == 0; }));
    QFile file(SettingsService::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("se cret"));  // never in the settings file

    // The stored password serves the test; the address gets its trailing slash.
    d->content()->findChild<QPushButton*>(QStringLiteral("syncTest"))->click();
    ASSERT_TRUE(waitUntil([&] { return snack(home).contains(QStringLiteral("Connection successful")); }));
    EXPECT_EQ(ok.requests, QStringList{QStringLiteral("MKCOL /dav/FernVaults/ HTTP/1.1")});
    EXPECT_FALSE(d->sync().testing);

    // 401 and an unreachable server.
    {
        LoopbackDav refusing(401);
        url = d->content()->findChild<UrlInputField*>(QStringLiteral("webdavUrl"));
        for (UrlInputField* u : d->content()->findChildren<UrlInputField*>(QStringLiteral("webdavUrl")))
            if (!u->property("dying").toBool() && u->isVisibleTo(d)) url = u;
        app->updateFullSettings(app->settings().copyWith({.webdavUrl = refusing.url()}));
        d->followSettings();
        run(SyncKeychain::instance().savePassword(settings_rows::syncKeyFor(app->settings()), QStringLiteral("x")));
        for (QPushButton* b : d->content()->findChildren<QPushButton*>(QStringLiteral("syncTest")))
            if (!b->property("dying").toBool()) b->click();
        EXPECT_TRUE(waitUntil(
            [&] { return snack(home) == QStringLiteral("Authentication failed, check username and password"); }));
        run(SyncKeychain::instance().deletePassword(settings_rows::syncKeyFor(app->settings())));
    }
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString gone = QStringLiteral("http://127.0.0.1:%1/dav/").arg(closed.serverPort());
    closed.close();
    app->updateFullSettings(app->settings().copyWith({.webdavUrl = gone}));
    d->followSettings();
    run(SyncKeychain::instance().savePassword(settings_rows::syncKeyFor(app->settings()), QStringLiteral("x")));
    for (QPushButton* b : d->content()->findChildren<QPushButton*>(QStringLiteral("syncTest")))
        if (!b->property("dying").toBool()) b->click();
    EXPECT_TRUE(waitUntil([&] { return snack(home).startsWith(QStringLiteral("Connection failed: ")); }));
    run(SyncKeychain::instance().deletePassword(settings_rows::syncKeyFor(app->settings())));

    // Back on the first account: clearing removes its entry.
    app->updateFullSettings(app->settings().copyWith({.webdavUrl = ok.url()}));
    d->followSettings();
    ASSERT_TRUE(waitUntil([&] { return d->sync().passwordSaved; }));
    for (QPushButton* b : d->content()->findChildren<QPushButton*>(QStringLiteral("syncClear")))
        if (!b->property("dying").toBool()) b->click();
    ASSERT_TRUE(waitUntil([&] { return snack(home) == QStringLiteral("Password removed from system keychain"); }));
    EXPECT_EQ(run(SyncKeychain::instance().readPassword(key)), std::nullopt);
    EXPECT_FALSE(d->sync().passwordSaved);
}

// The vault's idle lock set in the dialog counts from then on, with no restart.
TEST_F(SettingsOwnerTest, IdleLockFollowsTheDialogOnTheManualClock) {
    // Kept until the fixture has closed the vault: the panes' timers run on it.
    manual = std::make_unique<ScopedManualClock>();
    HomePage& home = start();
    SettingsDialog* d = openDialog(home);
    auto idle = [&](qint64 ms) {
        (*manual)->advance(ms);
        QCoreApplication::processEvents();
    };
    idle(5 * 60'000);
    EXPECT_FALSE(home.windowVault().locked());
    QLineEdit* field = named<QLineEdit>(d, QStringLiteral("Lock vault after idle (min, 0=off)"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("1"));
    emit field->textEdited(field->text());
    EXPECT_EQ(app->settings().autoLockMinutes, 1);
    QTest::keyClick(field, Qt::Key_Shift);  // activity: the count starts now
    idle(40'000);
    EXPECT_FALSE(home.windowVault().locked());
    idle(40'000);
    ASSERT_TRUE(waitUntil([&] { return home.windowVault().locked(); }));
    // The centre does not stay over the locked vault.
    EXPECT_TRUE(waitUntil([&] { return home.settingsOwner().dialog() == nullptr; }));
}

// A real migration pass started from the settings centre, then the vault locked part way: the
// centre closes, the pass stops before its next note (the notes after it reported as not run,
// every legacy file kept) and the user is told it stopped.
TEST_F(SettingsOwnerTest, ALockStopsAMigrationStartedFromTheCentre) {
    HomePage& home = start();
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    ASSERT_TRUE(session);
    const int count = 150;
    for (int i = 0; i < count; ++i)
        run(session->store().create(QStringLiteral("note"), {}, QStringLiteral("Old %1").arg(i),
                                    QStringLiteral("---\ntitle: Old %1\n---\nText %1").arg(i)));
    const QString vaultPath = session->vaultPath();
    app->updateFullSettings(app->settings().copyWith({.devModeEnabled = true}));
    SettingsDialog* d = openDialog(home, QStringLiteral("extensions"));
    ASSERT_TRUE(d);
    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(d, S::current().ext_execute()) != nullptr; }));
    named<QPushButton>(d, S::current().ext_execute())->click();
    ASSERT_TRUE(waitUntil([&] { return d->migration().current >= 3; }));
    ASSERT_LT(d->migration().current, count);
    auto lock = home.windowVault().lockVaultNow();
    ASSERT_TRUE(waitUntil([&] { return !session->noteMigration().running(); }));
    EXPECT_TRUE(waitUntil([&] { return home.settingsOwner().dialog() == nullptr; }));

    const std::optional<MigrationReport> report = MigrationReport::loadLatest(vaultPath);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->dryRun);
    int stopped = 0;
    for (const NoteMigrationResult& r : report->results)
        if (r.errorReason == QStringLiteral("The vault was locked or closed")) ++stopped;
    EXPECT_GT(stopped, 0);
    EXPECT_LT(report->summary.success, count);
    const QString notes = vaultPath + QStringLiteral("/notes/");
    for (const NoteMigrationResult& r : report->results)
        if (r.title.startsWith(QStringLiteral("Old "))) {
            EXPECT_TRUE(QFileInfo::exists(notes + r.noteId + QStringLiteral(".md.enc"))) << r.title.toStdString();
        }
    EXPECT_TRUE(waitUntil([&] { return snack(home).startsWith(QStringLiteral("Migration stopped")); }));
}

TEST(SyncKeys, ByProvider) {
    struct Case {
        AppSettingsPatch patch;
        QString key;
    };
    const QList<Case> cases{
        {{}, QStringLiteral("|")},
        {{.syncProvider = QStringLiteral("webdav"), .webdavUrl = QStringLiteral(" https://h/dav "), .webdavUser = QStringLiteral(" u ")},
         QStringLiteral("https://h/dav|u")},
        {{.syncProvider = QStringLiteral("jianguoyun"), .jianguoyunUser = QStringLiteral(" a@b.c ")},
         QStringLiteral("jianguoyun|a@b.c")},
        {{.syncProvider = QStringLiteral("jianguoyun")}, QStringLiteral("jianguoyun|")},
        {{.syncProvider = QStringLiteral("dropbox")}, QStringLiteral("dropbox_refresh_token")},
    };
    for (const Case& c : cases) EXPECT_EQ(settings_rows::syncKeyFor(AppSettings().copyWith(c.patch)), c.key);
}

}  // namespace
