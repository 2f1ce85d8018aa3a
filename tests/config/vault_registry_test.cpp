#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "utils/json.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

class VaultRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(data.path()); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    QString vault(const QString& name) {
        const QString p = QDir(folders.path()).filePath(name);
        QDir().mkpath(p);
        return QDir::cleanPath(p);
    }
    json::Object section() const { return settings.loadVaultRegistry(); }
    QStringList storedRecents() const {
        const json::Object s = section();
        return s.contains("recents") ? json::toStringList(s.at("recents").as_array()) : QStringList();
    }

    test::TempDir data;
    test::TempDir folders;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SettingsService settings{store};
    VaultRegistry registry{settings};
};

}  // namespace

TEST_F(VaultRegistryTest, RecentListKeepsTwentyFourNewestFirst) {
    QStringList paths;
    for (int i = 0; i < 25; ++i) {
        paths << vault(QStringLiteral("v%1").arg(i));
        run(registry.addRecent(paths.last()));
    }
    const QStringList recents = run(registry.listRecent());
    ASSERT_EQ(recents.size(), 24);
    EXPECT_EQ(recents.first(), paths.last());
    EXPECT_FALSE(recents.contains(paths.first()));
}

TEST_F(VaultRegistryTest, SamePathInAnotherSpellingIsOneEntry) {
    const QString v = vault(QStringLiteral("Vault"));
    run(registry.addRecent(v));
    run(registry.addRecent(v + QStringLiteral("/")));
    run(registry.addRecent(v + QStringLiteral("/./")));
    EXPECT_EQ(storedRecents(), QStringList{v});
}

#if defined(Q_OS_LINUX)
// Folders whose names differ only in letter case are two vaults on Linux.
TEST_F(VaultRegistryTest, LetterCaseNamesAnotherFolderOnLinux) {
    const QString upper = vault(QStringLiteral("Notes"));
    const QString lower = vault(QStringLiteral("notes"));
    run(registry.addRecent(upper));
    run(registry.setLastUsed(lower));
    EXPECT_EQ(storedRecents(), (QStringList{lower, upper}));
    EXPECT_FALSE(VaultRegistry::sameVault(upper, lower));
    EXPECT_EQ(run(registry.lastUsedOrNull()), lower);
}
#endif

TEST_F(VaultRegistryTest, MissingFoldersAreIgnoredAndSkipped) {
    run(registry.addRecent(QDir(folders.path()).filePath(QStringLiteral("absent"))));
    EXPECT_TRUE(section().empty());

    const QString a = vault(QStringLiteral("a"));
    const QString b = vault(QStringLiteral("b"));
    run(registry.addRecent(a));
    run(registry.setLastUsed(b));
    ASSERT_TRUE(QDir(b).removeRecursively());
    // The last used folder is gone: the first existing recent one is next, and the list is
    // rewritten without it.
    EXPECT_EQ(run(registry.lastUsedOrNull()), a);
    EXPECT_EQ(storedRecents(), QStringList{a});

    // Nothing exists any more (a drive not attached): nothing is rewritten.
    ASSERT_TRUE(QDir(a).removeRecursively());
    EXPECT_TRUE(run(registry.listRecent()).isEmpty());
    EXPECT_EQ(storedRecents(), QStringList{a});
    EXPECT_EQ(run(registry.lastUsedOrNull()), std::nullopt);
}

TEST_F(VaultRegistryTest, RemovingTheLastUsedVaultClearsItAndBookmarksSurvive) {
    const QString a = vault(QStringLiteral("a"));
    const QString b = vault(QStringLiteral("b"));
    json::Object seeded;
    seeded["recents"] = json::Array{};
    seeded["bookmarks"] = json::Object{{"k", "v"}};
    run(settings.saveVaultRegistry(seeded));
    run(registry.addRecent(a));
    run(registry.setLastUsed(b));
    EXPECT_EQ(json::optString(section(), "lastUsed"), b);
    run(registry.removeRecent(b));
    EXPECT_FALSE(section().contains("lastUsed"));
    EXPECT_EQ(storedRecents(), QStringList{a});
    EXPECT_EQ(json::write(section().at("bookmarks")), QStringLiteral("{\"k\":\"v\"}"));
}

TEST_F(VaultRegistryTest, DamagedSectionReadsEmpty) {
    const QString a = vault(QStringLiteral("a"));
    json::Object odd;
    odd["recents"] = "not a list";
    odd["lastUsed"] = 5;
    run(settings.saveVaultRegistry(odd));
    EXPECT_TRUE(run(registry.listRecent()).isEmpty());
    EXPECT_EQ(run(registry.lastUsedOrNull()), std::nullopt);
    run(registry.setLastUsed(a));
    EXPECT_EQ(run(registry.lastUsedOrNull()), a);
}

// A vault added while listRecent waits to rewrite the list is still there afterwards.
TEST_F(VaultRegistryTest, RewriteKeepsAVaultAddedMeanwhile) {
    const QString a = vault(QStringLiteral("a"));
    const QString gone = vault(QStringLiteral("gone"));
    const QString c = vault(QStringLiteral("c"));
    run(registry.addRecent(gone));
    run(registry.addRecent(a));
    ASSERT_TRUE(QDir(gone).removeRecursively());

    // Both start at once: the add holds the lock over its write while the listing, which
    // has already read the old list, waits to drop the missing folder.
    QCoro::Task<void> adding = registry.addRecent(c);
    QCoro::Task<QStringList> listing = registry.listRecent();
    run(std::move(adding));
    const QStringList listed = run(std::move(listing));

    EXPECT_EQ(storedRecents(), (QStringList{c, a}));
    EXPECT_EQ(listed, (QStringList{c, a}));
}
