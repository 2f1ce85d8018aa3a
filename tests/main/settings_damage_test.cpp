// The launch with a settings file that cannot be read: the first screen says so, names the
// kept copy and offers the vault used last; nothing of the kind with a good or missing file.

#include "main/settings_damage.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "core/tags/tag_service_v2.h"
#include "core/unlock_throttle.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "quiet_dialogs.h"
#include "services/process/signal_service.h"
#include "services/session/vault_session.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "utils/json.h"
#include "vault_session_support.h"
#include "wait_until.h"
#include "widgets/dialogs/vault_screens.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

using test::waitUntil;

// Answers the vault password with the one given; everything else no.
class PasswordDialogs final : public test::QuietDialogs {
public:
    QString password;
    QCoro::Task<UnlockAnswer> askPassword(QWidget*, Unlock) override { co_return UnlockAnswer{password, false}; }
};

// The labels' texts under the widget, shown ones only.
QString shownText(QWidget* root) {
    QStringList texts;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root)) texts << l->text();
    return texts.join(QLatin1Char(' '));
}

class SettingsDamageLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default vaults folder and any backups live in this test's own home.
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", userHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", userHome.file(QStringLiteral(".config")).toUtf8());
        AppPaths::setAppDataDirOverride(data.path());
        UnlockThrottle::instance().resetForTests();
        DialogService::install(&dialogs);
        S::load(QLocale(QStringLiteral("en")));
        SignalService::instance().resetForTesting();
    }
    void TearDown() override {
        closeApp();
        DialogService::install(nullptr);
        UnlockThrottle::instance().resetForTests();
        AppPaths::setAppDataDirOverride({});
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    // The window goes as the program's quit leaves it: saves and tag writes done, the vault closed.
    void closeApp() {
        if (app) waitUntil([&] { return app->savesInFlight() == 0; });
        if (VaultSession* s = VaultSession::current()) run(s->tags().flushWrites());
        QTest::qWait(50);
        if (VaultSession* s = VaultSession::current()) run(s->close());
        window.reset();
        app.reset();
        launched.reset();
        // A save the window's end started finishes before the next launch replaces the service.
        if (service) waitUntil([&] { return !service->isWriting(); });
        waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
        if (VaultSession* s = VaultSession::current()) run(s->close());
    }
    QString settingsFile() const { return data.file(QStringLiteral("app_settings.json")); }
    QStringList keptCopies() const {
        return QDir(data.path()).entryList({QStringLiteral("app_settings.json.damaged-*")});
    }
    QString makeVault(const QString& name) {
        const QString folder = QDir(vaults.path()).filePath(name);
        test::TestVaultSession s(folder, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
        return QDir::cleanPath(folder);
    }
    // The launch as the program runs it, with a settings service of a process of its own.
    HomePage& launch() {
        closeApp();
        service = std::make_unique<SettingsService>(store);
        // The window's place is read from the file before anything else.
        (void)service->readApp();
        app = std::make_unique<NotesApp>(*service);
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 720);
        app->build();
        app->setMainWindow(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        run(app->loadAppSettings());
        HomePage& home = *app->homePage();
        launched = std::make_unique<QCoro::Task<void>>(home.bootstrapOnLaunch());
        return home;
    }
    HomePage& launchToGate() {
        HomePage& home = launch();
        EXPECT_TRUE(waitUntil([&] { return !home.windowVault().bootstrapping(); }));
        return home;
    }

    QByteArray savedHome, savedConfig;
    test::TempDir userHome, data, vaults;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    PasswordDialogs dialogs;
    std::unique_ptr<SettingsService> service;
    std::unique_ptr<NotesApp> app;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<QCoro::Task<void>> launched;
};

}  // namespace

// Every kind of damage: the copy is kept with its bytes, the gate says so in the current
// language and offers the vault the file named, which Enter opens; the next start is quiet.
TEST_F(SettingsDamageLaunchTest, TheGateTellsOfTheKeptCopyAndOffersTheLastVault) {
    const QString work = makeVault(QStringLiteral("Work"));
    const QString other = makeVault(QStringLiteral("Other"));
    dialogs.password = QStringLiteral("pw");
    const QByteArray good = QByteArray(R"({"app":{"themeMode":"dark"},"vault_registry":{"lastUsed":)") +
                            json::write(json::str(work)).toUtf8() + R"(,"recents":[)" +
                            json::write(json::str(work)).toUtf8() + "," + json::write(json::str(other)).toUtf8() +
                            R"(]},"templates":{"template_dir":"/t"}})";
    QByteArray flipped = good;
    flipped[good.indexOf("themeMode") + 11] ^= 0x40;  // the quote opening "dark"
    QByteArray wrongShape = good;
    wrongShape.replace(R"({"themeMode":"dark"})", R"(["dark"])");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* locale;
    };
    const Case cases[] = {
        {"truncated", good.left(good.indexOf("\"templates\"")), "en"},
        {"bit flipped", flipped, "zh"},
        {"wrong shape", wrongShape, "en"},
    };
    // The settings files of this test end in English.
    struct English {
        ~English() { S::load(QLocale(QStringLiteral("en"))); }
    } english;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeApp();
        for (const QString& f : QDir(data.path()).entryList(QDir::Files)) QFile::remove(data.file(f));
        test::writeFile(settingsFile(), c.bytes);

        HomePage& home = launchToGate();
        // The language chosen after the launch retells the notice in it.
        app->updateFullSettings(app->settings().copyWith({.locale = QString::fromLatin1(c.locale)}));
        EXPECT_EQ(home.screen(), HomePage::Screen::gate);
        ASSERT_EQ(keptCopies().size(), 1);
        const QString kept = data.file(keptCopies()[0]);
        EXPECT_EQ(test::readFile(kept), c.bytes);
        SettingsDamageNotice* notice = home.settingsDamageNotice();
        ASSERT_TRUE(notice->isVisible());
        const QString text = shownText(notice);
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(kept))) << text.toStdString();
        if (QLatin1String(c.locale) == QLatin1String("zh")) {
            EXPECT_TRUE(text.contains(QStringLiteral("无法读取设置文件"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("当前使用默认设置"))) << text.toStdString();
            EXPECT_EQ(notice->openButton()->text(), QStringLiteral("打开“Work”"));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("The settings file could not be read."))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Default settings are in use."))) << text.toStdString();
            EXPECT_EQ(notice->openButton()->text(), QStringLiteral("Open \"Work\""));
        }
        EXPECT_TRUE(notice->openButton()->isVisible());
        EXPECT_EQ(notice->offeredVault(), work);
        EXPECT_FALSE(notice->openButton()->accessibleDescription().isEmpty());
        // The gate lists the vaults the kept copy knew.
        EXPECT_EQ(home.gate()->recents(), (QStringList{work, other}));
        // The keyboard starts on the offer: Enter opens the vault and the notice goes.
        ASSERT_EQ(QApplication::focusWidget(), notice->openButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return home.screen() == HomePage::Screen::notes; }));
        EXPECT_EQ(home.windowVault().session()->vaultPath(), work);
        EXPECT_TRUE(waitUntil([&] { return !notice->isVisibleTo(&home); }));
        EXPECT_TRUE(waitUntil([&] { return !service->damageToReport(); }));
        EXPECT_EQ(test::readFile(kept), c.bytes);

        // The next start: a good file, the notice seen; it does not come back, neither on the
        // unlock screen of the vault now used last nor on the gate after it.
        ASSERT_TRUE(QFile::exists(settingsFile()));
        HomePage& again = launch();
        ASSERT_TRUE(waitUntil([&] { return again.unlockScreen() != nullptr; }));
        EXPECT_FALSE(again.settingsDamageNotice()->isVisibleTo(&again));
        again.unlockScreen()->form()->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !again.windowVault().bootstrapping(); }));
        EXPECT_EQ(again.screen(), HomePage::Screen::gate);
        EXPECT_FALSE(again.settingsDamageNotice()->isVisibleTo(&again));
        EXPECT_EQ(keptCopies().size(), 1);
    }
}

// The offer is only ever a folder that holds a vault: a named folder without "mk.json" offers
// nothing, unless the default vaults folder holds a vault, which is offered instead.
TEST_F(SettingsDamageLaunchTest, OnlyAFolderHoldingAVaultIsOffered) {
    const QString notAVault = QDir(vaults.path()).filePath(QStringLiteral("Plain"));
    ASSERT_TRUE(QDir().mkpath(notAVault));
    const QByteArray bytes = QByteArray(R"({"vault_registry":{"lastUsed":)") + json::write(json::str(notAVault)).toUtf8() +
                             R"(,"recents":[)";
    test::writeFile(settingsFile(), bytes);
    HomePage& home = launchToGate();
    SettingsDamageNotice* notice = home.settingsDamageNotice();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->openButton()->isVisible());
    EXPECT_EQ(notice->offeredVault(), QString());
    EXPECT_EQ(home.gate()->recents(), QStringList());
    // Without an offer the keyboard starts on Dismiss, which puts the notice away for good.
    ASSERT_EQ(QApplication::focusWidget(), notice->dismissButton());
    QTest::keyClick(notice->dismissButton(), Qt::Key_Space);
    EXPECT_FALSE(notice->isVisibleTo(&home));
    EXPECT_TRUE(waitUntil([&] { return !service->damageToReport(); }));
    EXPECT_EQ(home.gate()->createButton(), QApplication::focusWidget());

    // Damaged again, with a vault in the default vaults folder: that one is offered.
    const QString found = QDir::cleanPath(userHome.file(QStringLiteral("Documents/FernVaults/Found")));
    { test::TestVaultSession s(found, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off); }
    test::writeFile(settingsFile(), bytes);
    HomePage& next = launchToGate();
    EXPECT_EQ(keptCopies().size(), 2);
    EXPECT_TRUE(next.settingsDamageNotice()->openButton()->isVisible());
    EXPECT_EQ(next.settingsDamageNotice()->offeredVault(), found);
    EXPECT_EQ(next.gate()->recents(), QStringList{found});
}

// A good file, or none: no notice, and the keyboard starts on the gate as ever.
TEST_F(SettingsDamageLaunchTest, AGoodOrMissingFileShowsNoNotice) {
    for (const QByteArray& content : {QByteArray(), QByteArray(R"({"app":{"themeMode":"dark"}})")}) {
        SCOPED_TRACE(content.toStdString());
        QFile::remove(settingsFile());
        if (!content.isEmpty()) test::writeFile(settingsFile(), content);
        HomePage& home = launchToGate();
        EXPECT_EQ(home.screen(), HomePage::Screen::gate);
        EXPECT_FALSE(home.settingsDamageNotice()->isVisibleTo(&home));
        EXPECT_EQ(QApplication::focusWidget(), home.gate()->createButton());
        EXPECT_EQ(keptCopies(), QStringList());
    }
}

namespace {

// The window as the settings notice sees it, without a page: a real notice and gate, the
// gate shown or not as the test says, and the openings asked for answered from a script.
class BareDamageHost final : public SettingsDamage::Host {
public:
    explicit BareDamageHost(QWidget& page) : notice_(new SettingsDamageNotice(&page)), gate_(new VaultGate(&page)) {}
    bool shown = false;
    bool opens = false;
    QStringList asked;
    SettingsDamageNotice& notice() const override { return *notice_; }
    VaultGate& gate() const override { return *gate_; }
    bool gateShown() const override { return shown; }
    QCoro::Task<bool> openVault(QString path) override {
        asked << path;
        co_return opens;
    }

private:
    SettingsDamageNotice* notice_;
    VaultGate* gate_;
};

}  // namespace

// The owner needs no page: it tells of the kept copy with the vault it names offered, adds the
// vaults the copy knew to the gate only while the gate shows, and records the notice as seen
// only once the offered vault has opened.
TEST_F(SettingsDamageLaunchTest, TheNoticeAloneIsSeenOnlyOnceItsVaultOpens) {
    const QString work = makeVault(QStringLiteral("Work"));
    const QString other = makeVault(QStringLiteral("Other"));
    test::writeFile(settingsFile(), QByteArray(R"({"vault_registry":{"lastUsed":)") + json::write(json::str(work)).toUtf8() +
                                        R"(,"recents":[)" + json::write(json::str(work)).toUtf8() + "," +
                                        json::write(json::str(other)).toUtf8() + "]");
    service = std::make_unique<SettingsService>(store);
    app = std::make_unique<NotesApp>(*service);
    run(app->loadAppSettings());
    ASSERT_TRUE(service->damageToReport());
    QWidget page;
    BareDamageHost host(page);
    SettingsDamage damage(*app, page, host);

    damage.present();
    EXPECT_EQ(host.notice().offeredVault(), work);
    EXPECT_FALSE(host.notice().keptPath().isEmpty());
    EXPECT_EQ(host.gate().recents(), QStringList());  // no gate shown: left alone
    EXPECT_EQ(damage.withRecoveredVaults({other}), (QStringList{other, work}));

    host.shown = true;
    damage.present();
    EXPECT_EQ(host.gate().recents(), (QStringList{work, other}));

    // The opening refused: the notice stays and tells again at the next start.
    run(damage.openOffered(work));
    EXPECT_EQ(host.asked, QStringList{work});
    EXPECT_TRUE(host.notice().isVisibleTo(&page));
    EXPECT_TRUE(service->damageToReport());

    host.opens = true;
    run(damage.openOffered(work));
    EXPECT_FALSE(host.notice().isVisibleTo(&page));
    EXPECT_FALSE(service->damageToReport());
}
