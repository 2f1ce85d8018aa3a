// The sticker library's part in a vault opening, against real vault folders, a real library and
// the real keyring: a vault holding an older library has it copied once, through the vault's
// encrypted blobs; a vault without one gets the migration's marker alone;
// every opening forgets the pictures of the vault before.

#include "main/sticker_step.h"

#include "core/sticker/material_library_backup.h"
#include "core/sticker/material_library_service.h"
#include "core/sticker/user_sticker_image.h"
#include "image_compare.h"
#include "main/vault_services.h"
#include "material_library_rig.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "services/store/enc_store.h"
#include "widgets/sticker_panel_services.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/encoding.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;
using test::settle;
using test::TestVault;

namespace {

const QString kMarker = QStringLiteral(".material_library_migrated_v1.marker");

QByteArray png(QRgb rgb) { return test::pngBytes(QColor::fromRgb(rgb), {8, 8}); }

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class StickerStepTest : public ::testing::Test, protected test::MaterialLibraryRig {
protected:
    void SetUp() override {
        images = std::make_unique<UserStickerImages>(*library);
        step = std::make_unique<StickerStep>(*library, *images);
    }
    void TearDown() override {
        step.reset();
        images.reset();
    }
    // The vault's steps as a window runs them at an opening, the sticker step among them.
    void openWith(TestVault& vault) {
        VaultServices::Hooks hooks;
        hooks.vaultPath = vault.path();
        hooks.stickers = step.get();
        hooks.session = vault.sessionShared();
        const std::shared_ptr<VaultServices> services = VaultServices::forVault(std::move(hooks));
        run(services->start());
        ASSERT_TRUE(services->started().contains(QStringLiteral("stickers")));
        services->stop();
    }

    std::unique_ptr<UserStickerImages> images;
    std::unique_ptr<StickerStep> step;
};

}  // namespace

// The older library's index names two pictures kept as the vault's encrypted blobs (one name
// the vault does not hold): both land in the library with their names, the marker is written,
// and later openings copy nothing again.
TEST_F(StickerStepTest, AVaultWithAnOlderLibraryIsMigratedOnce) {
    TestVault vault;
    const QByteArray red = png(0xFFCC2020), blue = png(0xFF2040CC);
    run(vault.store().writeVaultBlob(QStringLiteral("my_library/one"), red));
    run(vault.store().writeVaultBlob(QStringLiteral("my_library/two"), blue));
    writeFile(vault.path() + QStringLiteral("/.my_library_index.json"),
              R"([{"resourceId":"user-one","displayName":"Red"},{"resourceId":"user-two","displayName":"Blue"},)"
              R"({"resourceId":"user-gone","displayName":"Gone"}])");
    ASSERT_TRUE(StickerStep::needsMigration(vault.path()));

    openWith(vault);
    ASSERT_TRUE(settle([&] { return step->migrationsEnded() == 1; }));
    EXPECT_EQ(step->migrationsStarted(), 1);
    EXPECT_TRUE(library->isEnabled()) << "a vault with an older library starts the library";
    const QList<MaterialLibraryItem> items = run(library->listItems());
    QStringList names;
    for (const MaterialLibraryItem& item : items) names << item.displayName;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Blue"), QStringLiteral("Red")}));
    QStringList hashes;
    for (const MaterialLibraryItem& item : items) hashes << item.sha256;
    EXPECT_TRUE(hashes.contains(sha256Hex(red)) && hashes.contains(sha256Hex(blue))) << hashes.join(',').toStdString();
    EXPECT_TRUE(QFile::exists(vault.path() + QLatin1Char('/') + kMarker));
    EXPECT_FALSE(StickerStep::needsMigration(vault.path()));

    // Opened again: nothing starts, nothing is added.
    openWith(vault);
    EXPECT_EQ(step->migrationsStarted(), 1);
    EXPECT_EQ(run(library->listItems()).size(), 2);
}

// No older library: the migration runs all the same and leaves its marker (copied 0, failed 0),
// so the next opening starts nothing and a migration asked again reports it done.
TEST_F(StickerStepTest, AVaultWithoutAnOlderLibraryGetsTheMarker) {
    TestVault vault;
    ASSERT_TRUE(StickerStep::needsMigration(vault.path()));
    QStringList expected = folderEntries(vault.path()) << kMarker;
    expected.sort();
    openWith(vault);
    ASSERT_TRUE(settle([&] { return step->migrationsEnded() == 1; }));
    const QString marker = vault.path() + QLatin1Char('/') + kMarker;
    ASSERT_TRUE(QFile::exists(marker));
    const json::Object written = json::parseObject(QString::fromUtf8(test::readFile(marker)));
    EXPECT_EQ(json::optInt(written, "version"), 1);
    EXPECT_EQ(json::optInt(written, "copied"), 0);
    EXPECT_EQ(json::optInt(written, "failed"), 0);
    EXPECT_TRUE(run(library->listItems()).isEmpty());
    QStringList after = folderEntries(vault.path());
    after.sort();
    EXPECT_EQ(after, expected);  // the marker alone

    openWith(vault);
    EXPECT_EQ(step->migrationsStarted(), 1);
    const MaterialLibraryMigrationResult again =
        run(MaterialLibraryMigration::tryMigrateFromVault(
            *library, vault.path(), [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }));
    EXPECT_TRUE(again.alreadyMigrated);
}

// A picture known from the vault before is forgotten at the next opening: asked again, it loads
// anew instead of showing what the other vault had.
TEST_F(StickerStepTest, AnOpeningForgetsThePicturesOfTheVaultBefore) {
    ASSERT_TRUE(run(library->init()));
    const MaterialLibraryItem item = *run(library->addPng(png(0xFF20A040), QStringLiteral("Green"))).second;
    const QString noteId;  // a sticker outside any note: no vault is asked
    (void)images->picture(item.resourceId, item.sha256, noteId);
    ASSERT_TRUE(settle([&] {
        return images->picture(item.resourceId, item.sha256, noteId).state == UserStickerLoadState::loaded;
    }));

    TestVault other;
    run(step->startFor(other.sessionShared()));
    EXPECT_EQ(images->picture(item.resourceId, item.sha256, noteId).state, UserStickerLoadState::loading)
        << "the picture was kept across the opening";
    EXPECT_TRUE(settle([&] {
        return images->picture(item.resourceId, item.sha256, noteId).state == UserStickerLoadState::loaded;
    })) << "the library's own picture loads again";
}

// Each window's step hands its panels its own parts: the recent use of the vault it opened, not
// another window's; a step that goes leaves a panel still holding its services none of them.
TEST_F(StickerStepTest, EachWindowsPanelsReachThatWindowsPartsAlone) {
    auto other = std::make_unique<StickerStep>(*library, *images);
    const StickerServices mine = step->panelServices(), theirs = other->panelServices();
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(mine->recent, &step->recentUsage());
    EXPECT_EQ(theirs->recent, &other->recentUsage());
    EXPECT_EQ(mine->library, library.get());
    EXPECT_TRUE(mine->suggester && mine->generator);
    // The sticker pictures are those of the vault the window opened, not another window's.
    TestVault vault;
    run(step->startFor(vault.sessionShared()));
    EXPECT_EQ(mine->pictures.data(), &vault.session().stickerPictures());
    EXPECT_FALSE(theirs->pictures) << "that window opened no vault";
    other.reset();
    EXPECT_EQ(theirs->recent, nullptr);
    EXPECT_EQ(theirs->library, nullptr);
    EXPECT_FALSE(theirs->pictures);
    EXPECT_EQ(mine->recent, &step->recentUsage()) << "another window going leaves these as they were";
}
