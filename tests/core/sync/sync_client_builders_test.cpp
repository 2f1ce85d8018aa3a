#include "core/sync/sync_client_builders.h"

#include "core/sync/cloud_registry.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/webdav_client.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace skerrow;
using test::DavKind;
using test::run;

namespace {

// Builders over the real keyring, in a credential-store service of the test's own.
class SyncClientBuildersTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& account : accounts_) {
            try {
                run(keychain_.deletePassword(account));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "cleanup: " << e.what();
            }
        }
    }
    void savePassword(const QString& account, const QString& password) {
        accounts_ << account;
        run(keychain_.savePassword(account, password));
    }
    std::unique_ptr<SyncStoreBuilder> builder(const AppSettings& s) {
        SyncStoreBuilderInputs in;
        in.getSettings = [this, s] {
            ++settingsReads_;
            return s;
        };
        in.keychain = &keychain_;
        in.deviceId = [] { return QStringLiteral("device-test"); };
        in.dropboxAppKey = QStringLiteral("app-key");
        in.onWebDavReplaced = [this] { ++replaced_; };
        return std::make_unique<SyncStoreBuilder>(std::move(in));
    }

    CredentialStore store_{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SyncKeychain keychain_{store_};
    QStringList accounts_;
    int settingsReads_ = 0;
    int replaced_ = 0;
};

AppSettings webdav(const QString& url, const QString& user) {
    AppSettings s;
    s.syncProvider = QStringLiteral("webdav");
    s.webdavUrl = url;
    s.webdavUser = user;
    return s;
}

AppSettings localFolder(const QString& path) {
    AppSettings s;
    s.syncProvider = QStringLiteral("local_folder");
    s.localFolderPath = path;
    return s;
}

QJsonObject jsonFile(const QString& path) { return QJsonDocument::fromJson(test::readFile(path)).object(); }

}  // namespace

TEST(SyncClientBuildersUrls, NormalisingTheBaseAddress) {
    const struct {
        const char* typed;
        const char* normalised;
    } cases[] = {
        {"https://dav.example.com/dav", "https://dav.example.com/dav/"},
        {"https://dav.example.com/dav/", "https://dav.example.com/dav/"},
        {"  https://dav.example.com/dav  ", "https://dav.example.com/dav/"},
        {"https\xef\xbc\x9a\xef\xbc\x8f\xef\xbc\x8f"
         "dav.example.com\xef\xbc\x8f"
         "dav",
         "https://dav.example.com/dav/"},
        {"https://dav.example.com\\dav\\", "https://dav.example.com/dav/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncStoreBuilder::normalizeBaseUrl(QString::fromUtf8(c.typed)), QString::fromUtf8(c.normalised))
            << c.typed;
}

// The log shows where the account points, never its user part, password or query.
TEST(SyncClientBuildersUrls, TheLoggedAddressCarriesNoCredentials) {
    const struct {
        const char* typed;
        const char* logged;
    } cases[] = {
        {"", "(empty)"},
        {"https://dav.example.com/", "https://dav.example.com/"},
        {"https://dav.example.com/remote.php/webdav/files/", "https://dav.example.com/remote..."},
        {"https://alice:s3cret@dav.example.com/dav/", "https://dav.example.com/dav/"},
        {"https://dav.example.com/dav/?token=s3cret#frag", "https://dav.example.com/dav/"},
        {"alice:s3cret@dav.example.com/dav?token=s3cret", "dav.example.com/dav"},
    };
    for (const auto& c : cases) {
        const QString shown = SyncStoreBuilder::urlForLog(QString::fromUtf8(c.typed));
        EXPECT_EQ(shown, QString::fromUtf8(c.logged)) << c.typed;
        EXPECT_FALSE(shown.contains(QStringLiteral("s3cret"))) << c.typed;
    }
}

// A base address without its trailing slash, typed with full-width punctuation: the store's
// client points at "<base>/FernVaults/", which now exists on the server, and the password was
// found under the address as typed.
TEST_F(SyncClientBuildersTest, WebDavStoreSitsInTheVaultCollection) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& server = test::davServer(DavKind::apache);
    const QString bare = c.url.chopped(1);
    QString typed = bare;
    typed.replace(QStringLiteral("://"), QString::fromUtf8("\xef\xbc\x9a\xef\xbc\x8f\xef\xbc\x8f"));
    for (const QString& url : {bare, typed}) {
        SCOPED_TRACE(url.toStdString());
        savePassword(SyncKeychain::accountKey(url, server.user), server.password);
        auto b = builder(webdav(url, server.user));
        log::Capture logged;
        const std::shared_ptr<SyncClient> store = run(b->buildSyncClientFromSettings());
        ASSERT_TRUE(store);
        EXPECT_EQ(b->syncClient(), store);
        ASSERT_TRUE(b->webDavClient());
        EXPECT_EQ(b->webDavClient()->join(QString()).toString(), c.url + QStringLiteral("FernVaults/"));
        EXPECT_TRUE(QFileInfo(c.folder + QStringLiteral("/FernVaults")).isDir());
        EXPECT_TRUE(logged.contains(QStringLiteral("pwdFound=true")));
        EXPECT_FALSE(logged.contains(server.password));
        // The store works: a vault folder written through it lands below the collection.
        test::TempDir local;
        test::writeFile(local.file(QStringLiteral("a.txt")), "hello");
        run(store->uploadFile(QStringLiteral("v1"), QStringLiteral("a.txt"), local.file(QStringLiteral("a.txt"))));
        EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/FernVaults/v1/a.txt")), QByteArray("hello"));
    }
}

// No stored password: no store, and the log line says so without the secret of the address.
TEST_F(SyncClientBuildersTest, AMissingPasswordBuildsNoStore) {
    // Each says what is missing first (the user reads it on the vault's sync card).
    const struct {
        AppSettings settings;
        const char* line;
        SyncSetupGap gap;
    } cases[] = {
        {webdav(QStringLiteral("https://alice:s3cret@dav.invalid/dav?key=s3cret"), QStringLiteral("alice")),
         "buildClient(webdav): url=https://dav.invalid/dav, user=alice, keyHash=", SyncSetupGap::noPassword},
        {webdav(QString(), QString()), "buildClient(webdav): url=(empty), user=(empty)", SyncSetupGap::noAddress},
        {webdav(QStringLiteral("https://dav.invalid/dav"), QStringLiteral("  ")), "buildClient(webdav): url=https://dav.invalid/dav, user=(empty)",
         SyncSetupGap::noUser},
        {[] {
             AppSettings s;
             s.syncProvider = QStringLiteral("jianguoyun");
             s.jianguoyunUser = QStringLiteral("bob@example.com");
             return s;
         }(),
         "buildClient(jianguoyun): user=bob@example.com, pwdFound=false", SyncSetupGap::noPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto b = builder(c.settings);
        log::Capture logged;
        EXPECT_FALSE(run(b->buildSyncClientFromSettings()));
        EXPECT_EQ(b->lastGap(), c.gap);
        EXPECT_TRUE(logged.contains(QString::fromLatin1(c.line))) << logged.lines().join(u'\n').toStdString();
        EXPECT_TRUE(logged.contains(QStringLiteral("pwdFound=false")));
        EXPECT_FALSE(logged.contains(QStringLiteral("s3cret")));
        EXPECT_FALSE(b->webDavClient());
    }
}

TEST_F(SyncClientBuildersTest, UnknownProvidersBuildNothing) {
    for (const char* provider : {"", "ftp", "WebDAV"}) {
        AppSettings s;
        s.syncProvider = QString::fromLatin1(provider);
        auto b = builder(s);
        EXPECT_FALSE(run(b->buildSyncClientFromSettings())) << provider;
        EXPECT_EQ(b->lastGap(), SyncSetupGap::unknownProvider) << provider;
    }
}

// Each failing check of the folder logs its line and builds nothing; the length limit is 220.
TEST_F(SyncClientBuildersTest, LocalFolderChecks) {
    test::TempDir dir;
    const QString base = dir.path() + u'/';
    const auto folderOfLength = [&](int length) {
        const QString path = base + QString(length - base.size(), u'f');
        QDir().mkpath(path);
        return path;
    };
    const QString at220 = folderOfLength(220);
    const QString at221 = folderOfLength(221);
    // Root writes into a folder without write bits, so the refusing folder is one no one can
    // write into.
    QString readOnly = QStringLiteral("/proc/self");
    if (::geteuid() != 0) {
        readOnly = base + QStringLiteral("ro");
        QDir().mkpath(readOnly);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const struct {
        QString path;
        bool built;
        QString line;
        SyncSetupGap gap;
    } cases[] = {
        {QString(), false, QStringLiteral("buildClient(local_folder): path is empty"), SyncSetupGap::noFolder},
        {base + QStringLiteral("missing"), false,
         QStringLiteral("buildClient(local_folder): directory does not exist: "), SyncSetupGap::folderMissing},
        {at220, true, QString(), SyncSetupGap::none},
        {at221, false, QStringLiteral("buildClient(local_folder): path too long (221 chars)"), SyncSetupGap::folderTooLong},
        {readOnly, false, QStringLiteral("buildClient(local_folder): directory not writable: "),
         SyncSetupGap::folderNotWritable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto b = builder(localFolder(c.path));
        log::Capture logged;
        const std::shared_ptr<SyncClient> store = run(b->buildSyncClientFromSettings());
        EXPECT_EQ(bool(store), c.built);
        EXPECT_EQ(b->lastGap(), c.gap);
        EXPECT_EQ(b->syncClient() == store, true);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(logged.contains(c.line)) << logged.lines().join(u'\n').toStdString();
        }
        const QString sentinel = c.path + QStringLiteral("/.skerrow_sync_root.json");
        EXPECT_EQ(QFileInfo::exists(sentinel), c.built);
        EXPECT_FALSE(QFileInfo::exists(c.path + QStringLiteral("/.skerrow_write_test")));
    }
    const QJsonObject root = jsonFile(at220 + QStringLiteral("/.skerrow_sync_root.json"));
    EXPECT_EQ(root.value(QStringLiteral("formatVersion")).toInt(), 1);
    EXPECT_EQ(root.value(QStringLiteral("app")).toString(), QStringLiteral("SkerrowNotes"));
    EXPECT_EQ(root.value(QStringLiteral("lastAccessDeviceId")).toString(), QStringLiteral("device-test"));
    EXPECT_TRUE(root.value(QStringLiteral("createdAt")).toString().endsWith(u'Z'));
    EXPECT_TRUE(root.value(QStringLiteral("vaults")).toObject().isEmpty());
    if (::geteuid() != 0) {
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// The folder's sync-root file keeps what it does not know, replaces the vault's member and
// refuses a "vaults" that is no object; a file that does not parse is started afresh.
TEST_F(SyncClientBuildersTest, TheSyncRootFileRecordsTheVault) {
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral(".skerrow_sync_root.json"));
    auto b = builder(localFolder(dir.path()));
    test::writeFile(file, R"({"formatVersion":1,"extra":"kept","vaults":{"v1":{"displayName":"Old"}}})");
    b->updateSentinelRegistry(dir.path(), QStringLiteral("v1"), QStringLiteral("Work"), true);
    b->updateSentinelRegistry(dir.path(), QStringLiteral("v2"), QStringLiteral("Home"), false);
    QJsonObject o = jsonFile(file);
    EXPECT_EQ(o.value(QStringLiteral("extra")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(o.value(QStringLiteral("lastAccessDeviceId")).toString(), QStringLiteral("device-test"));
    const QJsonObject vaults = o.value(QStringLiteral("vaults")).toObject();
    EXPECT_EQ(vaults.keys(), (QStringList{QStringLiteral("v1"), QStringLiteral("v2")}));
    EXPECT_EQ(vaults.value(QStringLiteral("v1")).toObject().value(QStringLiteral("displayName")).toString(),
              QStringLiteral("Work"));
    EXPECT_FALSE(vaults.value(QStringLiteral("v2")).toObject().value(QStringLiteral("isEncrypted")).toBool(true));

    test::writeFile(file, R"({"vaults":[1]})");
    EXPECT_THROW(b->updateSentinelRegistry(dir.path(), QStringLiteral("v1"), QStringLiteral("Work"), true), TypeError);
    EXPECT_EQ(test::readFile(file), QByteArray(R"({"vaults":[1]})"));

    test::writeFile(file, "not json");
    b->updateSentinelRegistry(dir.path(), QStringLiteral("v3"), QStringLiteral("Fresh"), true);
    EXPECT_EQ(jsonFile(file).value(QStringLiteral("vaults")).toObject().keys(), QStringList{QStringLiteral("v3")});
}

// A second WebDAV build closes the first client and has the engine that used it disposed; a
// local-folder build replaces nothing.
TEST_F(SyncClientBuildersTest, ASecondWebDavBuildRetiresTheFirstClient) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& server = test::davServer(DavKind::apache);
    savePassword(SyncKeychain::accountKey(c.url, server.user), server.password);
    auto b = builder(webdav(c.url, server.user));
    ASSERT_TRUE(run(b->buildSyncClientFromSettings()));
    const std::shared_ptr<WebDavClient> first = b->webDavClient();
    EXPECT_EQ(replaced_, 0);
    ASSERT_TRUE(run(b->buildSyncClientFromSettings()));
    EXPECT_EQ(replaced_, 1);
    EXPECT_NE(b->webDavClient(), first);
    EXPECT_THROW(run(first->fileExists(QStringLiteral("x"))), std::exception);
    EXPECT_NO_THROW(run(b->webDavClient()->fileExists(QStringLiteral("x"))));
}

TEST_F(SyncClientBuildersTest, DropboxNeedsAnAppKeyAndAToken) {
    AppSettings s;
    s.syncProvider = QStringLiteral("dropbox");
    {
        log::Capture logged;
        EXPECT_FALSE(run(builder(s)->buildSyncClientFromSettings()));
        EXPECT_TRUE(logged.contains(QStringLiteral("buildClient(dropbox): no refresh token found")));
    }
    savePassword(SyncStoreBuilder::kDropboxTokenAccount, QStringLiteral("refresh-1"));
    EXPECT_TRUE(run(builder(s)->buildSyncClientFromSettings()));
    SyncStoreBuilderInputs in;
    in.getSettings = [s] { return s; };
    in.keychain = &keychain_;
    in.dropboxAppKey = QString();
    SyncStoreBuilder noKey(std::move(in));
    log::Capture logged;
    EXPECT_FALSE(run(noKey.buildSyncClientFromSettings()));
    EXPECT_TRUE(logged.contains(QStringLiteral("buildClient(dropbox): this build has no app key")));
}

// Registration names the vault and this device on the server; a second one updates the same
// record, and a rename with a newer time reaches the registry's name. Providers without a
// registry write nothing there.
TEST_F(SyncClientBuildersTest, RegistrationNamesTheVaultAndTheDevice) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& server = test::davServer(DavKind::apache);
    savePassword(SyncKeychain::accountKey(c.url, server.user), server.password);
    auto b = builder(webdav(c.url, server.user));
    ASSERT_TRUE(run(b->buildSyncClientFromSettings()));  // as sync starts: the vault collection made
    const QDateTime t1 = QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00Z"), Qt::ISODate);
    run(b->registerVaultInCloud(QStringLiteral("Work"), t1, QStringLiteral("vault-1"), true));
    run(b->registerVaultInCloud(QStringLiteral("Work 2"), t1.addDays(1), QStringLiteral("vault-1"), true));
    const QString root = c.folder + QStringLiteral("/FernVaults/.skerrow/");
    const QJsonArray vaults =
        jsonFile(root + QStringLiteral("registry.json")).value(QStringLiteral("vaults")).toArray();
    ASSERT_EQ(vaults.size(), 1);
    EXPECT_EQ(vaults[0].toObject().value(QStringLiteral("vaultId")).toString(), QStringLiteral("vault-1"));
    EXPECT_EQ(vaults[0].toObject().value(QStringLiteral("lastSyncDeviceId")).toString(), QStringLiteral("device-test"));
    const QJsonArray devices =
        jsonFile(root + QStringLiteral("devices.json")).value(QStringLiteral("devices")).toArray();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("deviceId")).toString(), QStringLiteral("device-test"));

    const std::optional<CloudDisplayName> pulled = run(b->pullCloudDisplayName(QStringLiteral("vault-1")));
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->name, QStringLiteral("Work 2"));
    EXPECT_EQ(pulled->updatedAt, t1.addDays(1));
    EXPECT_FALSE(run(b->pullCloudDisplayName(QStringLiteral("unlisted"))));

    AppSettings dropbox;
    dropbox.syncProvider = QStringLiteral("dropbox");
    test::TempDir folder;
    for (const AppSettings& s : {localFolder(folder.path()), dropbox}) {
        auto other = builder(s);
        EXPECT_FALSE(run(other->buildRegistryClient()));
        EXPECT_NO_THROW(run(other->registerVaultInCloud(QStringLiteral("X"), std::nullopt, QStringLiteral("v"))));
        EXPECT_FALSE(run(other->pullCloudDisplayName(QStringLiteral("vault-1"))));
    }
}

// A registry file there but unreadable is refused, not written over, and the refusal reaches
// the caller.
TEST_F(SyncClientBuildersTest, AnUnreadableRegistryIsNotOverwritten) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& server = test::davServer(DavKind::apache);
    savePassword(SyncKeychain::accountKey(c.url, server.user), server.password);
    const QString file = c.folder + QStringLiteral("/FernVaults/.skerrow/registry.json");
    test::writeFile(file, "{ not json");
    auto b = builder(webdav(c.url, server.user));
    ASSERT_TRUE(run(b->buildSyncClientFromSettings()));
    EXPECT_THROW(run(b->registerVaultInCloud(QStringLiteral("Work"), std::nullopt, QStringLiteral("vault-1"))),
                 RegistryUnreadable);
    EXPECT_EQ(test::readFile(file), QByteArray("{ not json"));
}

// The builder destroyed while the keyring read of its secret is pending (its controller went as
// sync started): the build ends with no store, retires no engine and sends nothing to the
// server. The read is pending by construction: the credential store answers from the event
// loop, never within the call.
TEST_F(SyncClientBuildersTest, ABuilderGoneDuringItsKeyringReadBuildsNothing) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& server = test::davServer(DavKind::apache);
    AppSettings preset;
    preset.syncProvider = QStringLiteral("jianguoyun");
    preset.jianguoyunUser = server.user;
    AppSettings dropbox;
    dropbox.syncProvider = QStringLiteral("dropbox");
    const struct {
        const char* provider;
        AppSettings settings;
        QString account;
    } cases[] = {
        {"webdav", webdav(c.url, server.user), SyncKeychain::accountKey(c.url, server.user)},
        {"jianguoyun", preset, QStringLiteral("jianguoyun|") + server.user},
        {"dropbox", dropbox, SyncStoreBuilder::kDropboxTokenAccount},
    };
    const QStringList requestsBefore = test::davLoggedRequests(DavKind::apache, c);  // the collection's making
    for (const auto& k : cases) {
        SCOPED_TRACE(k.provider);
        savePassword(k.account, server.password);
        auto b = builder(k.settings);
        QStringList reads;
        CredentialStore::setAccessHook([&](CredentialStore::Operation op, const QString& service, const QString& key) {
            if (op == CredentialStore::Operation::read && service == store_.serviceName()) reads << key;
        });
        QCoro::Task<std::shared_ptr<SyncClient>> building = b->buildSyncClientFromSettings();
        CredentialStore::setAccessHook({});
        ASSERT_EQ(reads, QStringList{SyncKeychain::keyFor(k.account)});
        ASSERT_FALSE(building.isReady());
        b.reset();
        log::Capture logged;
        EXPECT_FALSE(run(std::move(building)));
        EXPECT_TRUE(logged.contains(QStringLiteral("the controller went while it waited; nothing built")))
            << logged.lines().join(u'\n').toStdString();
    }
    EXPECT_EQ(replaced_, 0);
    EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/FernVaults")));
    EXPECT_EQ(test::davLoggedRequests(DavKind::apache, c), requestsBefore);
}

// A registration whose builder went while the password was read writes nothing to the registry.
TEST_F(SyncClientBuildersTest, ARegistrationWhoseBuilderWentWritesNothing) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& server = test::davServer(DavKind::apache);
    savePassword(SyncKeychain::accountKey(c.url, server.user), server.password);
    auto b = builder(webdav(c.url, server.user));
    ASSERT_TRUE(run(b->buildSyncClientFromSettings()));  // as sync starts: the vault collection made
    QCoro::Task<void> registering = b->registerVaultInCloud(QStringLiteral("Work"), std::nullopt, QStringLiteral("vault-1"));
    ASSERT_FALSE(registering.isReady());
    b.reset();
    EXPECT_NO_THROW(run(std::move(registering)));
    EXPECT_TRUE(QFileInfo(c.folder + QStringLiteral("/FernVaults")).isDir());
    EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/FernVaults/.skerrow")));
}
