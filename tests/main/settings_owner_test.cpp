// The settings centre over the real home page: how it opens, changes applied to the settings as
// they are, the services that follow a change, and the Sync section on the real credential
// store against a loopback WebDAV server.
#include "main/settings_owner.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "core/commands/command_registry.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/sync/cloud_registry.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/webdav_client.h"
#include "core/unlock_throttle.h"
#include "l10n/app_localizations.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "quiet_dialogs.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_migration.h"
#include "services/session/vault_session.h"
#include "services/reminders/reminder_services.h"
#include "test_support.h"
#include "ui/home/snack_bar.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "vault_session_support.h"
#include "wait_until.h"
#include "webdav_servers.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>
#include <deque>
#include <gtest/gtest.h>

using namespace skerrow;
using test::DavKind;
using test::run;

namespace {

using test::waitUntil;

class Dialogs final : public test::QuietDialogs {
public:
    QStringList informed;
    std::deque<bool> confirms;
    QStringList questions;  // title, a blank line, text
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        questions << q.title + QStringLiteral("\n\n") + q.text;
        if (confirms.empty()) co_return false;
        const bool a = confirms.front();
        confirms.pop_front();
        co_return a;
    }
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
    // The Sync section's last test result as read out (empty while none shows).
    QString result(SettingsDialog* d) {
        for (QLabel* l : d->content()->findChildren<QLabel*>(QStringLiteral("syncTestResult")))
            if (!l->property("dying").toBool() && l->isVisibleTo(d)) return l->accessibleName();
        return {};
    }
    template <typename W>
    W* live(SettingsDialog* d, const QString& objectName) {
        for (W* w : d->content()->findChildren<W*>(objectName))
            if (!w->property("dying").toBool()) return w;
        return nullptr;
    }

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
// Fault: the palette's "AI Settings" did nothing. It opens the dialog on the AI section.
TEST_F(SettingsOwnerTest, TheAiSettingsCommandOpensTheAiSection) {
    initializeCommands();
    HomePage& home = start();
    QCoreApplication::processEvents();
    ASSERT_TRUE(CommandRegistry::instance().execute(QStringLiteral("ai.openSettings")));
    ASSERT_TRUE(waitUntil([&] { return home.settingsOwner().dialog() != nullptr; }));
    EXPECT_EQ(home.settingsOwner().dialog()->currentSection(), SettingsDialog::Section::aiSettings);
    CommandRegistry::instance().clear();
}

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
    ASSERT_TRUE(home.windowVault().session());
    const SystemNotificationScheduler& schedule = home.windowVault().session()->reminderServices().systemNotifications();
    ASSERT_TRUE(schedule.enabled());
    named<QCheckBox>(d, S::current().settings_system_notifications())->click();
    EXPECT_FALSE(schedule.enabled());
    EXPECT_FALSE(app->settings().systemNotificationsEnabled);
    named<QCheckBox>(d, S::current().settings_system_notifications())->click();
    EXPECT_TRUE(schedule.enabled());
}

// The Sync section on the real credential store: the password kept as typed under the
// account's key, cleared again; the connection test over a loopback WebDAV server.
TEST_F(SettingsOwnerTest, SyncPasswordAndConnectionTest) {
    HomePage& home = start();
    SettingsDialog* d = openDialog(home, QStringLiteral("sync"));
    ASSERT_TRUE(d);
    const test::DavServer& dav = test::davServer(DavKind::apache);
    test::DavCollection col = test::davCollection(DavKind::apache);
    const QString okUrl = col.url.chopped(1);  // no trailing slash
    const QString fern = QStringLiteral("/dav/%1/FernVaults").arg(col.name);
    auto syncRequests = [&] { return test::davLoggedRequests(DavKind::apache, col).filter(fern); };
    auto* url = d->content()->findChild<UrlInputField*>(QStringLiteral("webdavUrl"));
    ASSERT_TRUE(url);
    url->setUrl(QString());
    url->lineEdit()->setFocus();
    QTest::keyClicks(url->lineEdit(), okUrl);
    ASSERT_TRUE(waitUntil([&] { return app->settings().webdavUrl.value_or(QString()) == okUrl; }));
    auto* user = d->content()->findChild<QLineEdit*>(QStringLiteral("field-webdavUser"));
    ASSERT_TRUE(user);
    user->setText(QLatin1Char(' ') + dav.user + QLatin1Char(' '));
    emit user->textEdited(user->text());
    EXPECT_EQ(app->settings().webdavUser, dav.user);
    const QString key = settings_rows::syncKeyFor(app->settings());
    EXPECT_EQ(key, okUrl + QLatin1Char('|') + dav.user);

    // Nothing typed and nothing stored: no request at all.
    d->content()->findChild<QPushButton*>(QStringLiteral("syncTest"))->click();
    EXPECT_TRUE(waitUntil([&] { return snack(home) == QStringLiteral("Please enter or save a password first"); }));
    EXPECT_TRUE(syncRequests().isEmpty());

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

    // The stored password serves the test (the server's own stored in its place); the address
    // gets its trailing slash, the sync folder is made and the registry of vaults below it read.
    // The keyboard is back on the button once the ring is gone.
    run(SyncKeychain::instance().savePassword(key, dav.password));
    live<QPushButton>(d, QStringLiteral("syncTest"))->setFocus();
    live<QPushButton>(d, QStringLiteral("syncTest"))->click();
    ASSERT_TRUE(waitUntil([&] { return !result(d).isEmpty(); }, 60000));
    EXPECT_EQ(result(d), QStringLiteral("Connection successful! WebDAV server is working"));
    const QStringList sent = syncRequests();
    EXPECT_TRUE(sent.contains(QStringLiteral("MKCOL ") + fern + QLatin1Char('/'))) << sent.join(u',').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("GET ") + fern + QStringLiteral("/.skerrow/registry.json")))
        << sent.join(u',').toStdString();
    // A registry the server will not hand out fails the test, though the folder is there.
    {
        WebDavClient vaults(col.url + QStringLiteral("FernVaults/"), dav.user, dav.password);
        run(vaults.ensureDir(QStringLiteral(".skerrow")));
        run(vaults.writeText(CloudRegistry::registryPath(), QStringLiteral("{\"version\": 1, \"vaults\": []}")));
        const QString onDisk = col.folder + QStringLiteral("/FernVaults/.skerrow/registry.json");
        ASSERT_TRUE(QFile::setPermissions(onDisk, QFileDevice::Permissions()));
        live<QPushButton>(d, QStringLiteral("syncTest"))->click();
        ASSERT_TRUE(waitUntil([&] { return !d->sync().testing && !result(d).isEmpty(); }, 60000));
        EXPECT_TRUE(result(d).startsWith(QStringLiteral("Connection failed: "))) << result(d).toStdString();
        EXPECT_TRUE(result(d).contains(QStringLiteral("403"))) << result(d).toStdString();
        QFile::setPermissions(onDisk, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        live<QPushButton>(d, QStringLiteral("syncTest"))->click();
        ASSERT_TRUE(waitUntil([&] { return !d->sync().testing && result(d).startsWith(QStringLiteral("Connection successful")); }, 60000))
            << result(d).toStdString();
    }
    EXPECT_FALSE(d->sync().testing);
    ASSERT_TRUE(d->window()->focusWidget());
    EXPECT_EQ(d->window()->focusWidget()->objectName(), QStringLiteral("syncTest"));
    // An edit of the account takes the result away: it was about the account as it was.
    user = live<QLineEdit>(d, QStringLiteral("field-webdavUser"));
    user->setText(dav.user + QLatin1Char('2'));
    emit user->textEdited(user->text());
    // Rows built again show on the next turns of the event loop.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(result(d).isEmpty()) << result(d).toStdString();
    user->setText(dav.user);
    emit user->textEdited(user->text());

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
            [&] { return result(d) == QStringLiteral("Authentication failed, check username and password"); }, 60000))
            << result(d).toStdString();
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
    EXPECT_TRUE(waitUntil([&] { return result(d).startsWith(QStringLiteral("Connection failed: ")); }, 60000));
    run(SyncKeychain::instance().deletePassword(settings_rows::syncKeyFor(app->settings())));

    // Back on the first account: clearing removes its entry.
    app->updateFullSettings(app->settings().copyWith({.webdavUrl = okUrl}));
    d->followSettings();
    ASSERT_TRUE(waitUntil([&] { return d->sync().passwordSaved; }));
    for (QPushButton* b : d->content()->findChildren<QPushButton*>(QStringLiteral("syncClear")))
        if (!b->property("dying").toBool()) b->click();
    ASSERT_TRUE(waitUntil([&] { return snack(home) == QStringLiteral("Password removed from system keychain"); }));
    EXPECT_EQ(run(SyncKeychain::instance().readPassword(key)), std::nullopt);
    EXPECT_FALSE(d->sync().passwordSaved);
}

// A settings change made elsewhere shows at once; one of the window's own state only (the open
// tabs, saved a while after the vault opens) leaves the page as it stands, the field being typed
// in kept.
TEST_F(SettingsOwnerTest, OnlyAChangeTheDialogShowsBuildsItAgain) {
    HomePage& home = start();
    SettingsDialog* d = openDialog(home, QStringLiteral("sync"));
    ASSERT_TRUE(d);
    QPointer<QLineEdit> user = live<QLineEdit>(d, QStringLiteral("field-webdavUser"));
    ASSERT_TRUE(user);
    app->updateFullSettings(app->settings().copyWith({.openedNotePaths = QStringList{QStringLiteral("a.json")},
                                                      .lastActiveTabIndex = 0}));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(live<QLineEdit>(d, QStringLiteral("field-webdavUser")), user.data());
    app->updateFullSettings(app->settings().copyWith({.webdavUser = QStringLiteral("from elsewhere")}));
    ASSERT_TRUE(waitUntil([&] {
        QLineEdit* now = live<QLineEdit>(d, QStringLiteral("field-webdavUser"));
        return now && now->text() == QStringLiteral("from elsewhere");
    }));
}

// Keys typed one by one into whatever has the keyboard, the event loop turning between them as
// under a user's hands, starting from an account whose password is stored (the row's "saved"
// state goes at the first key): every key lands and the settings hold the whole address and user.
TEST_F(SettingsOwnerTest, TypingTheAccountKeyByKeyKeepsEveryKey) {
    HomePage& home = start();
    const QString before = QStringLiteral("https://nas.example/dav");
    app->updateFullSettings(app->settings().copyWith({.webdavUrl = before, .webdavUser = QStringLiteral("old")}));
    const QString oldKey = settings_rows::syncKeyFor(app->settings());
    run(SyncKeychain::instance().savePassword(oldKey, QStringLiteral("x")));
    SettingsDialog* d = openDialog(home, QStringLiteral("sync"));
    ASSERT_TRUE(d);
    ASSERT_TRUE(waitUntil([&] { return d->sync().passwordSaved; }, 60000));
    auto typeSlowly = [&](QLineEdit* start, const QString& text) {
        start->setFocus();
        start->selectAll();
        for (const QChar c : text) {
            auto* focused = qobject_cast<QLineEdit*>(d->window()->focusWidget());
            ASSERT_TRUE(focused) << "the keyboard left the field before " << QString(c).toStdString();
            QTest::keyClick(focused, c.toLatin1());
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    };
    // The fields typed in are the ones shown at the end: the section was never built again
    // under the keys (keys sent meanwhile reach no field).
    QPointer<QLineEdit> urlField = live<UrlInputField>(d, QStringLiteral("webdavUrl"))->lineEdit();
    QPointer<QLineEdit> userField = live<QLineEdit>(d, QStringLiteral("field-webdavUser"));
    // Should the section be built again, say when: after which key and which of the app's
    // announcements had come by then.
    int rebuilds = 0, announcements = 0;
    QString whenGone;
    QObject watching;  // goes first at the end: the listeners below never outlive these locals
    // The settings members each rebuild changed, beside the two typed into.
    QStringList otherChanges;
    json::Object lastSeen = app->settings().toJson();
    QObject::connect(app.get(), &NotesApp::rebuilt, &watching, [&] {
        ++rebuilds;
        const json::Object now = app->settings().toJson();
        for (const auto& [key, value] : now) {
            const json::Value* was = lastSeen.if_contains(key);
            if ((!was || *was != value) && key != "webdavUrl" && key != "webdavUser")
                otherChanges << QString::fromUtf8(key.data(), qsizetype(key.size()));
        }
        lastSeen = now;
    });
    QObject::connect(app.get(), &NotesApp::settingsChangedBroadcast, &watching, [&announcements] { ++announcements; });
    QObject::connect(urlField, &QObject::destroyed, &watching, [&] {
        whenGone = QStringLiteral("the address field went with the address at \"%1\", %2 app rebuilds and %3 announcements "
                                  "since the typing began; other members changed: %4")
                       .arg(app->settings().webdavUrl.value_or(QString()))
                       .arg(rebuilds)
                       .arg(announcements)
                       .arg(otherChanges.join(u','));
    });
    typeSlowly(urlField, QStringLiteral("http://127.0.0.1:8080/dav"));
    typeSlowly(userField, QStringLiteral("walker"));
    ASSERT_TRUE(waitUntil([&] { return app->savesInFlight() == 0 && !d->sync().passwordSaved; }, 60000));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(live<UrlInputField>(d, QStringLiteral("webdavUrl"))->lineEdit(), urlField.data()) << whenGone.toStdString();
    EXPECT_EQ(live<QLineEdit>(d, QStringLiteral("field-webdavUser")), userField.data());
    EXPECT_EQ(app->settings().webdavUrl.value_or(QString()), QStringLiteral("http://127.0.0.1:8080/dav"));
    EXPECT_EQ(app->settings().webdavUser.value_or(QString()), QStringLiteral("walker"));
    EXPECT_EQ(live<QLabel>(d, QStringLiteral("syncPasswordLabel"))->text(), QStringLiteral("Password"));
    run(SyncKeychain::instance().deletePassword(oldKey));
}

// A credential store that refuses the write: the message says so and the typed password stays
// in the field to be saved again.
TEST_F(SettingsOwnerTest, AFailedPasswordSaveKeepsTheTypedPassword) {
    HomePage& home = start();
    SettingsDialog* d = openDialog(home, QStringLiteral("sync"));
    ASSERT_TRUE(d);
    app->updateFullSettings(
        app->settings().copyWith({.webdavUrl = QStringLiteral("https://nas.example/dav"), .webdavUser = QStringLiteral("me")}));
    d->followSettings();
    auto* field = live<QLineEdit>(d, QStringLiteral("syncPassword"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("secret"));
    emit field->textEdited(field->text());
    CredentialStore::setAccessHook([](CredentialStore::Operation op, const QString&, const QString&) {
        if (op == CredentialStore::Operation::write) throw IoError(QStringLiteral("The keyring is locked"));
    });
    live<QPushButton>(d, QStringLiteral("syncSave"))->click();
    const bool told = waitUntil([&] { return snack(home) == QStringLiteral("Save failed: The keyring is locked"); }, 60000);
    CredentialStore::setAccessHook({});
    EXPECT_TRUE(told) << snack(home).toStdString();
    EXPECT_EQ(d->sync().typed, QStringLiteral("secret"));
    EXPECT_EQ(live<QLineEdit>(d, QStringLiteral("syncPassword"))->text(), QStringLiteral("secret"));
    EXPECT_FALSE(d->sync().passwordSaved);
    EXPECT_EQ(run(SyncKeychain::instance().readPassword(settings_rows::syncKeyFor(app->settings()))), std::nullopt);
}

// A password saved before the address was filled in: the Save refuses and names the address,
// the typed password stays; once the account is filled in the row says it is not saved yet and
// a passing test says sync still needs it; Save then stores it under the account's key.
TEST_F(SettingsOwnerTest, ASaveBeforeTheAddressNamesWhatIsMissingAndKeepsThePassword) {
    HomePage& home = start();
    SettingsDialog* d = openDialog(home, QStringLiteral("sync"));
    ASSERT_TRUE(d);
    const test::DavServer& dav = test::davServer(DavKind::apache);
    test::DavCollection col = test::davCollection(DavKind::apache);
    const auto note = [&]() -> QString {
        auto* l = live<QLabel>(d, QStringLiteral("syncPasswordNote"));
        return l && l->isVisibleTo(d) ? l->accessibleName() : QString();
    };
    auto* field = live<QLineEdit>(d, QStringLiteral("syncPassword"));
    ASSERT_TRUE(field);
    field->setText(dav.password);
    emit field->textEdited(field->text());
    EXPECT_EQ(note(), QStringLiteral("Password typed but not saved: press Save to keep it"));
    live<QPushButton>(d, QStringLiteral("syncSave"))->click();
    const QString needAddress = QStringLiteral("Fill in the server address before saving the password; your password stays typed in");
    ASSERT_TRUE(waitUntil([&] { return snack(home) == needAddress; })) << snack(home).toStdString();
    EXPECT_EQ(note(), needAddress);
    EXPECT_EQ(live<QLineEdit>(d, QStringLiteral("syncPassword"))->text(), dav.password);
    EXPECT_EQ(run(SyncKeychain::instance().readPassword(settings_rows::syncKeyFor(app->settings()))), std::nullopt);

    // The address alone: the user is named next.
    auto* url = live<UrlInputField>(d, QStringLiteral("webdavUrl"));
    ASSERT_TRUE(url);
    url->lineEdit()->setFocus();
    QTest::keyClicks(url->lineEdit(), col.url);
    ASSERT_TRUE(waitUntil([&] { return app->settings().webdavUrl.value_or(QString()) == col.url; }));
    EXPECT_EQ(note(), QStringLiteral("Password typed but not saved: press Save to keep it"));
    live<QPushButton>(d, QStringLiteral("syncSave"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return snack(home) == QStringLiteral("Fill in the username before saving the password; your password stays typed in");
    })) << snack(home).toStdString();
    auto* user = live<QLineEdit>(d, QStringLiteral("field-webdavUser"));
    ASSERT_TRUE(user);
    user->setText(dav.user);
    emit user->textEdited(user->text());
    EXPECT_EQ(note(), QStringLiteral("Password typed but not saved: press Save to keep it"));

    live<QPushButton>(d, QStringLiteral("syncTest"))->click();
    ASSERT_TRUE(waitUntil([&] { return !d->sync().testing && !result(d).isEmpty(); }, 60000));
    EXPECT_EQ(result(d), QStringLiteral("Connection successful, but the password is not saved yet: press Save, or sync cannot run"));

    const QString key = settings_rows::syncKeyFor(app->settings());
    live<QPushButton>(d, QStringLiteral("syncSave"))->click();
    ASSERT_TRUE(waitUntil([&] { return snack(home) == QStringLiteral("Saved to system keychain"); })) << snack(home).toStdString();
    EXPECT_EQ(run(SyncKeychain::instance().readPassword(key)), dav.password);
    EXPECT_TRUE(d->sync().passwordSaved);
    EXPECT_TRUE(note().isEmpty());
    run(SyncKeychain::instance().deletePassword(key));
}

// With certificate checks on, a self-signed server fails and nothing is asked; with them
// skipped, the first test asks about the certificate with its fingerprint and pins it only when
// trusted; pinned, it is not asked about again; a new port in the address drops the pin.
TEST_F(SettingsOwnerTest, IgnoringCertificateErrorsTrustsOnlyTheCertificateTheUserApproved) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    HomePage& home = start();
    SettingsDialog* d = openDialog(home, QStringLiteral("sync"));
    ASSERT_TRUE(d);
    // Apache over TLS with its own self-signed certificate.
    const test::DavServer& dav = test::davServer(DavKind::apacheTls);
    WebDavClient maker(dav.url, dav.user, dav.password, true, dav.sha256);
    const QString name = QStringLiteral("t-") + uuidV4().left(12);
    run(maker.ensureDir(name));
    const QString serverUrl = dav.url + name;
    const QString fern = QStringLiteral("/dav/%1/FernVaults").arg(name);
    auto registryReads = [&] {
        QFile log(dav.accessLog);
        if (!log.open(QIODevice::ReadOnly)) return 0;
        return int(log.readAll().count((QStringLiteral("GET ") + fern + QStringLiteral("/.skerrow/registry.json")).toUtf8()));
    };
    app->updateFullSettings(app->settings().copyWith({.webdavUrl = serverUrl, .webdavUser = dav.user}));
    d->followSettings();
    auto* field = live<QLineEdit>(d, QStringLiteral("syncPassword"));
    ASSERT_TRUE(field);
    field->setText(dav.password);
    emit field->textEdited(field->text());
    auto test = [&] {
        result(d);  // none after the edits above
        live<QPushButton>(d, QStringLiteral("syncTest"))->click();
        EXPECT_TRUE(waitUntil([&] { return !d->sync().testing && !result(d).isEmpty(); }, 60000));
        return result(d);
    };

    dialogs.questions.clear();
    EXPECT_TRUE(test().startsWith(QStringLiteral("Connection failed: "))) << result(d).toStdString();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(registryReads(), 0);

    QCheckBox* skip = named<QCheckBox>(d, QStringLiteral("Ignore SSL certificate errors"));
    ASSERT_TRUE(skip);
    skip->click();
    ASSERT_TRUE(waitUntil([&] { return app->settings().webdavSkipCertVerification; }));
    QStringList bytes;
    for (int i = 0; i < dav.sha256.size(); i += 2) bytes << dav.sha256.mid(i, 2).toUpper();
    ASSERT_EQ(bytes.size(), 32);
    const QString sha = bytes.join(u':');
    dialogs.confirms = {false};
    EXPECT_EQ(test(), QStringLiteral("Connection failed: the server's certificate was not trusted"));
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions.front().startsWith(QStringLiteral("Trust This Certificate?")));
    EXPECT_TRUE(dialogs.questions.front().contains(bytes.mid(0, 16).join(u':') + u'\n' + bytes.mid(16).join(u':')))
        << dialogs.questions.front().toStdString();
    EXPECT_TRUE(app->settings().webdavPinnedCertSha256.isEmpty());
    EXPECT_EQ(registryReads(), 0);

    // Trusted: the registry is read over the pinned certificate.
    // (The password is typed, not saved: the result says sync still needs it saved.)
    const QString passedUnsaved = QStringLiteral("Connection successful, but the password is not saved yet: press Save, or sync cannot run");
    dialogs.confirms = {true};
    EXPECT_EQ(test(), passedUnsaved);
    EXPECT_EQ(app->settings().webdavPinnedCertSha256.toUpper(), sha);
    EXPECT_TRUE(waitUntil([&] { return registryReads() >= 1; }, 60000));
    dialogs.questions.clear();
    EXPECT_EQ(test(), passedUnsaved);
    EXPECT_TRUE(dialogs.questions.isEmpty());

    // Another port typed into the address: the pin belonged to the server before.
    auto* url = live<UrlInputField>(d, QStringLiteral("webdavUrl"));
    ASSERT_TRUE(url);
    url->lineEdit()->setFocus();
    url->lineEdit()->selectAll();
    const QString moved = QStringLiteral("https://127.0.0.1:%1/dav").arg(QUrl(serverUrl).port() + 1);
    QTest::keyClicks(url->lineEdit(), moved);
    ASSERT_TRUE(waitUntil([&] { return app->settings().webdavUrl.value_or(QString()) == moved; }));
    EXPECT_TRUE(app->settings().webdavPinnedCertSha256.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return app->savesInFlight() == 0; }));
    QFile file(SettingsService::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().toUpper().contains(sha.toLatin1()));
    QDir(dav.root + u'/' + name).removeRecursively();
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
