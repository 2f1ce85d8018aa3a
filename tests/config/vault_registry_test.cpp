#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/json.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <future>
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
    static QStringList recentsOf(const SettingsService& owner) {
        const json::Object s = owner.loadVaultRegistry();
        return s.contains("recents") ? json::toStringList(s.at("recents").as_array()) : QStringList();
    }
    QStringList storedRecents() const { return recentsOf(settings); }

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

// Each settings owner (a test's, a window host's) orders its own registry changes: one stuck
// behind a save of another owner that never ends (cut off mid-write as its window went) holds
// nothing of this one's, where a lock the whole program shared kept every later opening of a
// vault waiting for ever.
TEST_F(VaultRegistryTest, AChangeStuckBehindAnotherOwnersSaveHoldsUpNoOtherOwner) {
    const QString firstFolder = QFileInfo(SettingsService::filePath()).absolutePath();
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    fileio::setWriteStepHook([firstFolder, gate](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::createTemp && QFileInfo(path).absolutePath() == firstFolder) gate.wait();
    });
    // The first owner's save is held on its worker; a registry change of that owner waits behind it.
    QCoro::Task<void> held = settings.saveUiAndEditor(json::Object{{"mode", "dark"}});
    const QString a = vault(QStringLiteral("a"));
    QCoro::Task<void> queued = registry.addRecent(a);

    test::TempDir otherData;
    AppPaths::setAppDataDirOverride(otherData.path());
    SettingsService other{store};
    VaultRegistry otherRegistry{other};
    const QString b = vault(QStringLiteral("b"));
    bool done = false;
    QEventLoop loop;
    auto add = [&]() -> QCoro::Task<void> {
        co_await otherRegistry.addRecent(b);
        done = true;
        loop.quit();
    };
    QCoro::Task<void> adding = add();
    if (!done) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // only a hang gets this far
        loop.exec();
    }
    EXPECT_TRUE(done) << "the other owner's registry change waited on the first owner's save";
    const QStringList otherRecents = recentsOf(other);

    // The first owner's save and change go on in its own folder once let go.
    AppPaths::setAppDataDirOverride(data.path());
    release.set_value();
    run(std::move(held));
    run(std::move(queued));
    run(std::move(adding));
    fileio::setWriteStepHook({});
    EXPECT_EQ(otherRecents, QStringList{b});
    EXPECT_EQ(storedRecents(), QStringList{a});
    EXPECT_EQ(json::optString(settings.loadUiAndEditor(), "mode"), QStringLiteral("dark"));
}
