// The link of a cloud vault the wizard picked, against the real Apache on loopback: a vault
// folder under "FernVaults" sealed with a real key, the real credential store, real files.

#include "main/cloud_vault_link.h"
#include "config/app_settings.h"
#include "config/s.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/vault_sync_config.h"
#include "core/sync/webdav_sync_adapter.h"
#include "core/unlock_throttle.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"
#include "utils/errors.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

// Texts in failure messages.
static std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

namespace skerrow {
namespace {

using test::DavKind;
using test::run;
using Outcome = CloudVaultLink::Outcome;

const QString kRight = QStringLiteral("vault pw right");
const QString kVaultId = QStringLiteral("v-cloud-1");

std::shared_ptr<const SyncCrypto> storeCrypto() { return std::make_shared<const StoreSyncCrypto>(); }

// Every path below folder, relative and sorted ("" when it is missing).
QStringList tree(const QString& folder) {
    QStringList out;
    if (!QFileInfo(folder).isDir()) return {QStringLiteral("<missing>")};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A vault another device uploaded: its key file and, as asked, its remote index and
// metadata sealed under the key of kRight.
struct CloudVault {
    test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& s = test::davServer(DavKind::apache);
    QByteArray mkJson;
    SyncKeyPtr key;

    enum Files { keyOnly = 0, index = 1, meta = 2 };
    explicit CloudVault(int files = index | meta) {
        const auto params = crypto::MkKdfParams::withIterations(1000);
        mkJson = json::writeUtf8(params.toJson());
        key = StoreSyncCrypto::wrap(crypto::deriveMkSync(kRight, params));
        put(QStringLiteral("mk.json"), mkJson);
        if (files & index) put(QStringLiteral("index.json"), seal(R"({"files":{}})").toUtf8());
        if (files & meta) put(QStringLiteral("vault_meta.enc"), seal(R"({"version":1,"items":[]})").toUtf8());
    }
    QString seal(const char* text) const { return storeCrypto()->encryptText(*key, QString::fromUtf8(text)); }
    QString remote(const QString& name) const {
        return c.folder + QStringLiteral("/FernVaults/") + kVaultId + u'/' + name;
    }
    void put(const QString& name, const QByteArray& bytes) const { test::writeFile(remote(name), bytes); }
    std::shared_ptr<SyncClient> store(const QString& password) const {
        return CloudVaultLink::storeFor(result(password, {}));
    }
    CloudSyncWizardResult result(const QString& davPassword, const QString& localPath, bool encrypted = true) const {
        CloudSyncWizardResult r;
        r.provider = CloudSyncWizardModel::kWebDav;
        r.url = c.url.chopped(1);  // the link adds the "/" itself
        r.username = s.user;
        r.password = davPassword;
        r.vault.vaultId = kVaultId;
        r.vault.displayName = QStringLiteral("Field Notes");
        r.vault.isEncrypted = encrypted;
        r.localPath = localPath;
        return r;
    }
};

// The page's side of a link: the password prompt tries the given passwords in turn through its
// validator (cancelled once they run out), the opening answers as told; what happened is kept.
struct Page {
    AppSettings settings;
    QStringList passwords;
    bool openSucceeds = true;
    bool openSwitchesLanguage = false;  // as saved settings naming another locale do
    bool openRaises = false;
    QStringList validatorAnswers;
    QStringList folderAtPrompt;
    QStringList folderAfterChecks;  // one line per password tried
    QStringList folderAtOpen;
    QStringList opened;
    std::optional<std::pair<QString, QString>> handedOver;
    int forgot = 0;
    QStringList notices;
    QStringList snacks;
    QString folder;

    CloudVaultLink::Host host() {
        CloudVaultLink::Host h;
        h.settings = [this] { return settings; };
        h.saveSettings = [this](const AppSettings& s) { settings = s; };
        h.crypto = storeCrypto();
        h.askPassword = [this](DialogService::Unlock request) -> QCoro::Task<DialogService::UnlockAnswer> {
            folderAtPrompt = tree(folder);
            for (const QString& p : passwords) {
                const std::optional<QString> refused = co_await request.validator(p);
                validatorAnswers << refused.value_or(QStringLiteral("<accepted>"));
                folderAfterChecks << tree(folder).join(u' ');
                if (!refused) co_return DialogService::UnlockAnswer{p, false};
            }
            co_return DialogService::UnlockAnswer{};
        };
        h.inform = [this](DialogService::Notice n) -> QCoro::Task<void> {
            notices << n.title + QStringLiteral(": ") + n.text;
            co_return;
        };
        h.handOver = [this](QString path, QString password) { handedOver = {path, password}; };
        h.forgetHandOver = [this] { ++forgot; };
        h.open = [this](QString path) -> QCoro::Task<bool> {
            opened << path;
            folderAtOpen = tree(path);
            if (openSwitchesLanguage) S::setCurrent(std::make_unique<AppLocalizationsZh>());
            if (openRaises) throw IoError(QStringLiteral("the store would not open"));
            co_return openSucceeds;
        };
        h.snack = [this](const QString& text, int) { snacks << text; };
        return h;
    }
};

class CloudVaultLinkTest : public ::testing::Test {
protected:
    void SetUp() override { UnlockThrottle::instance().resetForTests(); }
    ScopedLocalization en{QStringLiteral("en")};
    QTemporaryDir local;
};

TEST_F(CloudVaultLinkTest, ThePasswordOpensTheMetadataElseTheRemoteIndexAndOnlyAnEmptyVaultTakesAny) {
    const AppLocalizations& t = S::current();
    const QString wrong = t.link_wrong_password();
    const struct {
        const char* what;
        int files;
        QString password;
        std::optional<QString> answer;
    } cases[] = {
        {"metadata, its password", CloudVault::index | CloudVault::meta, kRight, std::nullopt},
        {"metadata, another password", CloudVault::index | CloudVault::meta, QStringLiteral("guess"), wrong},
        {"no metadata: the index opens", CloudVault::index, kRight, std::nullopt},
        // The fault: without "vault_meta.enc" any password was taken.
        {"no metadata: the index refuses another password", CloudVault::index, QStringLiteral("guess"), wrong},
        {"metadata only", CloudVault::meta, QStringLiteral("guess"), wrong},
        {"neither file: an empty vault", CloudVault::keyOnly, QStringLiteral("guess"), std::nullopt},
    };
    for (const auto& c : cases) {
        CloudVault v(c.files);
        const auto answer = run(CloudVaultLink::checkPassword(v.store(v.s.password), storeCrypto(), kVaultId,
                                                              QString::fromUtf8(v.mkJson), c.password));
        EXPECT_EQ(answer, c.answer) << c.what;
    }
    {
        // A plain index in an encrypted vault proves nothing about the password.
        CloudVault v(CloudVault::keyOnly);
        v.put(QStringLiteral("index.json"), R"({"files":{}})");
        EXPECT_EQ(run(CloudVaultLink::checkPassword(v.store(v.s.password), storeCrypto(), kVaultId,
                                                    QString::fromUtf8(v.mkJson), QStringLiteral("guess"))),
                  wrong);
    }
    {
        // A server that refuses the account is no verdict on the vault password.
        CloudVault v;
        const auto answer = run(CloudVaultLink::checkPassword(v.store(QStringLiteral("not the dav pw")), storeCrypto(),
                                                              kVaultId, QString::fromUtf8(v.mkJson), kRight));
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->startsWith(QStringLiteral("The password could not be checked against the cloud: ")))
            << *answer;
    }
}

TEST_F(CloudVaultLinkTest, ALinkKeepsTheAccountFetchesTheKeyChecksThePasswordAndOpensTheConfiguredFolder) {
    CloudVault v;
    Page page;
    page.folder = local.filePath(QStringLiteral("Vaults/Field Notes"));
    page.passwords = {QStringLiteral("guess"), kRight};
    const Outcome outcome = run(CloudVaultLink::run(page.host(), v.result(v.s.password, page.folder)));
    ASSERT_EQ(outcome, Outcome::linked);

    EXPECT_EQ(page.settings.syncProvider, QStringLiteral("webdav"));
    EXPECT_EQ(page.settings.webdavUrl.value_or(QString()), v.c.url.chopped(1));
    EXPECT_EQ(page.settings.webdavUser.value_or(QString()), v.s.user);
    EXPECT_EQ(run(SyncKeychain::instance().readPassword(SyncKeychain::accountKey(v.c.url.chopped(1), v.s.user))),
              std::optional<QString>(v.s.password));

    // Only the fetched key file was there while the password was asked.
    EXPECT_EQ(page.folderAtPrompt, QStringList{QStringLiteral("mk.json")});
    EXPECT_EQ(page.folderAfterChecks, (QStringList{QStringLiteral("mk.json"), QStringLiteral("mk.json")}));
    EXPECT_EQ(page.validatorAnswers, (QStringList{S::current().link_wrong_password(), QStringLiteral("<accepted>")}));
    EXPECT_EQ(test::readFile(page.folder + QStringLiteral("/mk.json")), v.mkJson);
    EXPECT_EQ(test::readFile(page.folder + QStringLiteral("/.sync/active_vault_id")), kVaultId.toUtf8());
    EXPECT_EQ(test::readFile(page.folder + QStringLiteral("/.sync/vault.label")), QByteArray("Field Notes"));
    const VaultSyncConfig config = VaultSyncConfig::loadSync(page.folder);
    EXPECT_EQ(config, VaultSyncConfig(true, 300, std::nullopt, QStringLiteral("keep_both"), false));
    EXPECT_TRUE(QFileInfo::exists(VaultSyncConfig::filePath(page.folder)));

    // The typed password goes to the opening, which sees the configured folder.
    ASSERT_TRUE(page.handedOver.has_value());
    EXPECT_EQ(page.handedOver->second, kRight);
    EXPECT_EQ(page.opened, QStringList{QDir::cleanPath(page.folder)});
    EXPECT_TRUE(page.folderAtOpen.contains(QStringLiteral(".sync/sync_config.json"))) << page.folderAtOpen.join(u' ');
    EXPECT_EQ(page.forgot, 0);
    EXPECT_EQ(page.snacks, QStringList{QStringLiteral("Sync \"Field Notes\" to local")});
    EXPECT_TRUE(page.notices.isEmpty());
}

// The texts in force when the link started may be gone once the opening returns.
TEST_F(CloudVaultLinkTest, TheLinksLastWordsAreInTheLanguageInForceWhenItEnds) {
    CloudVault v;
    Page page;
    page.folder = local.filePath(QStringLiteral("lang"));
    page.passwords = {kRight};
    page.openSwitchesLanguage = true;
    EXPECT_EQ(run(CloudVaultLink::run(page.host(), v.result(v.s.password, page.folder))), Outcome::linked);
    EXPECT_EQ(page.snacks, QStringList{QStringLiteral("同步「Field Notes」到本地")});
}

TEST_F(CloudVaultLinkTest, EveryWayOutBeforeTheOpeningLeavesTheFolderAsItWasFound) {
    const struct {
        const char* what;
        QStringList before;  // files made first; empty with missing: no folder at all
        bool missing;
        bool openFails;
        bool raises = false;
    } cases[] = {
        {"a folder that did not exist, password cancelled", {}, true, false},
        {"only a system marker, password cancelled", {QStringLiteral("Thumbs.db")}, false, false},
        {"a folder with the user's files, password cancelled", {QStringLiteral("mine.txt")}, false, false},
        {"a folder that did not exist, opening failed", {}, true, true},
        {"only a system marker, opening failed", {QStringLiteral(".DS_Store")}, false, true},
        {"a folder that did not exist, opening raised", {}, true, true, true},
    };
    for (const auto& c : cases) {
        CloudVault v;
        QTemporaryDir base;
        Page page;
        page.folder = base.filePath(QStringLiteral("deep/er/vault"));
        if (!c.missing) QDir().mkpath(page.folder);
        for (const QString& f : c.before) test::writeFile(page.folder + u'/' + f, "user bytes");
        const QStringList found = tree(page.folder);
        page.openSucceeds = !c.openFails;
        page.openRaises = c.raises;
        if (c.openFails) page.passwords = {kRight};

        const Outcome outcome = run(CloudVaultLink::run(page.host(), v.result(v.s.password, page.folder)));
        EXPECT_EQ(outcome, c.openFails ? Outcome::openFailed : Outcome::cancelled) << c.what;
        EXPECT_EQ(tree(page.folder), found) << c.what;
        // The folders the link made are gone too.
        if (c.missing) {
            EXPECT_FALSE(QFileInfo::exists(base.filePath(QStringLiteral("deep")))) << c.what;
        }
        for (const QString& f : c.before) EXPECT_EQ(test::readFile(page.folder + u'/' + f), "user bytes") << c.what;
        const AppLocalizations& t = S::current();
        const QString told = c.openFails ? t.link_open_failed_title() + QStringLiteral(": ") + t.link_open_failed_text()
                                         : t.link_cancelled_title() + QStringLiteral(": ") + t.link_cancelled_text();
        EXPECT_EQ(page.notices, QStringList{told}) << c.what;
        EXPECT_EQ(page.forgot, c.openFails ? 1 : 0) << c.what;
    }
}

TEST_F(CloudVaultLinkTest, AKeyFileOfTheFolderIsUsedAndKeptAndAMissingCloudKeyStopsAnEncryptedLink) {
    {
        // The folder's own key file is checked against the cloud and never replaced.
        CloudVault v;
        Page page;
        page.folder = local.filePath(QStringLiteral("own"));
        const QByteArray own = v.mkJson + "\n";
        test::writeFile(page.folder + QStringLiteral("/mk.json"), own);
        page.passwords = {kRight};
        page.openSucceeds = false;
        EXPECT_EQ(run(CloudVaultLink::run(page.host(), v.result(v.s.password, page.folder))), Outcome::openFailed);
        EXPECT_EQ(page.validatorAnswers, QStringList{QStringLiteral("<accepted>")});
        EXPECT_EQ(test::readFile(page.folder + QStringLiteral("/mk.json")), own);
    }
    {
        CloudVault v;
        QFile::remove(v.remote(QStringLiteral("mk.json")));
        Page page;
        page.folder = local.filePath(QStringLiteral("nokey/vault"));
        page.passwords = {kRight};
        EXPECT_EQ(run(CloudVaultLink::run(page.host(), v.result(v.s.password, page.folder))), Outcome::keyFileMissing);
        EXPECT_EQ(page.snacks, QStringList{S::current().link_key_file_missing()});
        EXPECT_TRUE(page.validatorAnswers.isEmpty());
        EXPECT_TRUE(page.opened.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(local.filePath(QStringLiteral("nokey"))));
    }
    {
        // A folder that cannot be made: a file stands where its parent should be.
        CloudVault v;
        Page page;
        test::writeFile(local.filePath(QStringLiteral("afile")), "x");
        page.folder = local.filePath(QStringLiteral("afile/vault"));
        EXPECT_EQ(run(CloudVaultLink::run(page.host(), v.result(v.s.password, page.folder))), Outcome::folderFailed);
        ASSERT_EQ(page.snacks.size(), 1);
        EXPECT_TRUE(page.snacks[0].startsWith(QStringLiteral("Failed to create directory: "))) << page.snacks[0];
        EXPECT_EQ(test::readFile(local.filePath(QStringLiteral("afile"))), "x");
    }
}

TEST_F(CloudVaultLinkTest, AVaultOfASharedFolderIsCheckedAndLinkedThroughThatFolder) {
    // The same vault files, in a folder a cloud drive or a NAS shares.
    CloudVault v;
    const QString shared = v.c.folder + QStringLiteral("/FernVaults");
    Page page;
    page.folder = local.filePath(QStringLiteral("from shared"));
    page.passwords = {QStringLiteral("guess"), kRight};
    CloudSyncWizardResult r;
    r.provider = CloudSyncWizardModel::kLocalFolder;
    r.externalFolder = shared;
    r.vault.vaultId = kVaultId;
    r.vault.displayName = QStringLiteral("Shared");
    r.localPath = page.folder;
    ASSERT_EQ(run(CloudVaultLink::run(page.host(), r)), Outcome::linked);
    EXPECT_EQ(page.validatorAnswers, (QStringList{S::current().link_wrong_password(), QStringLiteral("<accepted>")}));
    EXPECT_EQ(page.settings.syncProvider, QStringLiteral("local_folder"));
    EXPECT_EQ(page.settings.localFolderPath.value_or(QString()), shared);
    EXPECT_EQ(test::readFile(page.folder + QStringLiteral("/mk.json")), v.mkJson);
    EXPECT_EQ(test::readFile(page.folder + QStringLiteral("/.sync/active_vault_id")), kVaultId.toUtf8());
}

}  // namespace
}  // namespace skerrow
