#include "core/diagnostics/diagnostic_log.h"
#include "core/diagnostics/diagnostic_service.h"
#include "core/sync/sync_status_service.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "../../services/enc_store_fixture.h"
#include "vault_session_support.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace skerrow;

namespace {

struct Archive {
    QStringList names;
    QMap<QString, QByteArray> files;
};

Archive readArchive(QByteArray bytes) {
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    Archive a;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        a.names << zip.getCurrentFileName();
        a.files[zip.getCurrentFileName()] = f.readAll();
    }
    return a;
}

json::Object jsonOf(const Archive& a, const QString& name) { return json::parseObject(QString::fromUtf8(a.files[name])); }

const QString kSyncedVault = QStringLiteral("/home/ann/synced");

class DiagnosticServiceTest : public test::StoreTest {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(appData_.path());
        DiagnosticLog::instance().disposeFileLog();
    }
    void TearDown() override {
        DiagnosticLog::instance().flush();
        DiagnosticLog::instance().disposeFileLog();
        SyncStatusService::instance().forget(kSyncedVault);
        AppPaths::setAppDataDirOverride({});
    }
    DiagnosticService& service = DiagnosticService::instance();
    test::TempDir appData_;
};

}  // namespace

TEST_F(DiagnosticServiceTest, PackageOfAnOpenVault) {
    const QString vault = freshVaultCopy();
    test::TestVaultSession session(vault, test::kVaultPassword, VaultSession::DerivedIndexStart::off);
    auto repo = session->storeShared();
    for (int i = 0; i < 3; ++i) test::run(repo->create("note", {}, QStringLiteral("t%1").arg(i)));
    test::run(repo->create("note", {}, "legacy", "plain text"));
    QDir().mkpath(vault + "/resources/a");
    test::writeFile(vault + "/resources/b.png", "x");

    const Archive a = readArchive(test::run(service.buildPackageBytes(vault)));
    EXPECT_EQ(a.names, (QStringList{"system_info.json", "vault_meta.json", "index_status.json", "migration_info.json",
                                    "sync_status.json", "recent_errors.log"}));
    const json::Object meta = jsonOf(a, "vault_meta.json");
    EXPECT_EQ(json::getInt(meta, "noteCount"), 4);
    EXPECT_EQ(json::getInt(meta, "resourceCount"), 2);
    EXPECT_TRUE(json::getBool(meta, "isEncrypted"));
    EXPECT_FALSE(meta.contains("error"));
    const json::Object migration = jsonOf(a, "migration_info.json");
    EXPECT_EQ(json::getInt(migration, "total"), 4);
    EXPECT_EQ(json::getInt(migration, "alreadyMigrated"), 3);
    EXPECT_DOUBLE_EQ(json::getDouble(migration, "progressPercent"), 75.0);
    EXPECT_FALSE(json::getBool(migration, "isComplete"));
    const json::Object index = jsonOf(a, "index_status.json");
    EXPECT_FALSE(json::getBool(index, "isInitialized"));
    EXPECT_FALSE(index.contains("stats"));
    const json::Object system = jsonOf(a, "system_info.json");
    QStringList keys;
    for (const auto& m : system) keys << json::toQString(m.key());
    EXPECT_EQ(keys, (QStringList{"appVersion", "buildNumber", "displayVersion", "platform", "platformVersion",
                                 "qtVersion", "locale", "numberOfProcessors", "collectedAt"}));
    // Two-space indentation, and nothing of the vault's path or titles.
    EXPECT_TRUE(a.files["vault_meta.json"].startsWith("{\n  \"isEncrypted\": true,"));
    for (const auto& bytes : a.files) {
        EXPECT_FALSE(bytes.contains(vault.toUtf8()));
        EXPECT_FALSE(bytes.contains("legacy"));
    }
}

TEST_F(DiagnosticServiceTest, EmptyVaultIsComplete) {
    const QString vault = freshVaultCopy();
    test::TestVaultSession session(vault, test::kVaultPassword, VaultSession::DerivedIndexStart::off);
    const json::Object m = test::run(service.collectMigrationInfo());
    EXPECT_DOUBLE_EQ(json::getDouble(m, "progressPercent"), 100.0);
    EXPECT_TRUE(json::getBool(m, "isComplete"));
    EXPECT_TRUE(DiagnosticService::prettyJson(m).contains("\"progressPercent\": 100.0"));
}

TEST_F(DiagnosticServiceTest, NoVaultOpenGivesErrorsNotFailure) {
    ASSERT_ANY_THROW(VaultSession::require());
    const Archive a = readArchive(test::run(service.buildPackageBytes("/home/ann/vault")));
    ASSERT_EQ(a.names.size(), 6);
    const json::Object meta = jsonOf(a, "vault_meta.json");
    EXPECT_TRUE(meta.contains("vaultPathHash"));
    EXPECT_TRUE(meta.contains("error"));
    EXPECT_FALSE(meta.contains("noteCount"));
    EXPECT_TRUE(jsonOf(a, "migration_info.json").contains("error"));
}

TEST_F(DiagnosticServiceTest, RecentErrorsAndStorageLogAreRedactedLineByLine) {
    test::TempDir vault;
    const Archive none = readArchive(test::run(service.buildPackageBytes(vault.path())));
    if (DiagnosticLog::instance().entries().isEmpty()) {
        EXPECT_EQ(none.files["recent_errors.log"], "(no errors recorded)");
    }

    DiagnosticLog::instance().record("failed at C:\\Users\\Ann Lee\\My Vault\\n1 now");
    DiagnosticLog::instance().initFileLog(vault.path(), true);
    DiagnosticLog::instance().recordStorage("flushPJ", "error", "abcdefghijkl",
                                            "open /home/ann/vault/notes/x.json.enc failed for ann@example.com");
    const Archive a = readArchive(test::run(service.buildPackageBytes(vault.path())));
    ASSERT_EQ(a.names.size(), 7);
    EXPECT_EQ(a.names.last(), "storage.log");
    const QByteArray storage = a.files["storage.log"];
    EXPECT_TRUE(storage.contains("noteId=abcdefgh result=error open <path> failed for <email>")) << storage.toStdString();
    EXPECT_FALSE(storage.contains("ann@"));
    const QByteArray recent = a.files["recent_errors.log"];
    EXPECT_TRUE(recent.endsWith("failed at <path> now")) << recent.toStdString();
    EXPECT_FALSE(recent.endsWith("\n"));
}

TEST_F(DiagnosticServiceTest, SyncErrorTextIsRedacted) {
    SyncStatusService::instance().setError(kSyncedVault, "cannot write /srv/dav/vault/index.json: denied");
    const json::Object o = service.collectSyncStatus(kSyncedVault);
    EXPECT_EQ(json::getString(o, "status"), "error");
    EXPECT_EQ(json::getString(o, "errorMessage"), "cannot write <path> denied");
    EXPECT_TRUE(o.at("lastSyncAt").is_null());
    // Another vault's package says nothing of this vault's sync.
    EXPECT_EQ(json::getString(service.collectSyncStatus(QStringLiteral("/home/ann/other")), "status"), "notConfigured");
    SyncStatusService::instance().setSynced(kSyncedVault);
    EXPECT_TRUE(service.collectSyncStatus(kSyncedVault).at("lastSyncAt").is_string());
    EXPECT_TRUE(service.collectSyncStatus(kSyncedVault).at("errorMessage").is_null());
}

TEST_F(DiagnosticServiceTest, VaultPathHashIsSaltedPerInstallation) {
    const QString h1 = DiagnosticService::vaultPathHash("/home/ann/vault");
    EXPECT_EQ(h1, DiagnosticService::vaultPathHash("/home/ann/vault"));
    EXPECT_NE(h1, DiagnosticService::vaultPathHash("/home/ann/vault2"));
    EXPECT_TRUE(QRegularExpression("^[1-9a-f][0-9a-f]*$").match(h1).hasMatch()) << h1.toStdString();
    // The salt is random and kept in the application data folder.
    const QByteArray salt = test::readFile(appData_.file("diagnostic_salt"));
    EXPECT_EQ(QByteArray::fromHex(salt).size(), 16);
    // An unsalted hash of the path does not give the same value.
    const QByteArray plain = QCryptographicHash::hash(QByteArray("/home/ann/vault"), QCryptographicHash::Sha256);
    EXPECT_FALSE(h1.startsWith(QString::fromLatin1(plain.toHex().left(8))));
}

TEST_F(DiagnosticServiceTest, DefaultFileName) {
    EXPECT_TRUE(QRegularExpression(R"(^diagnostic_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}\.zip$)")
                    .match(DiagnosticService::defaultPackageFileName())
                    .hasMatch());
}
