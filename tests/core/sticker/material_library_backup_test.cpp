// Backup and migration of the sticker library against a real library, real ZIP archives and
// real vault folders, hostile archives included.

#include "core/sticker/material_library_backup.h"
#include "core/sticker/material_library_service.h"
#include "image_compare.h"
#include "material_library_rig.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace skerrow;
using test::run;

namespace {

QByteArray png(int i, QSize size = {6, 6}) {
    return test::pngBytes(QColor::fromRgb(QRgb(0xFF000000u | (quint32(i + 1) * 2654435761u & 0xFFFFFF))), size);
}


QStringList entryNames(const QByteArray& archive) {
    QByteArray copy = archive;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    return zip.getFileNameList();
}

// The vault's reader of legacy blobs, as a coroutine like the store's.
QCoro::Task<std::optional<QByteArray>> legacyBlob(std::optional<QByteArray> found) { co_return found; }

class MaterialLibraryBackupTest : public ::testing::Test, protected test::MaterialLibraryRig {
protected:
    void SetUp() override { ASSERT_TRUE(run(library->init())); }
};

}  // namespace

TEST_F(MaterialLibraryBackupTest, ExportAndImportRoundTrip) {
    MaterialLibraryBackup backup(*library);
    EXPECT_EQ(run(backup.exportZip()), std::nullopt) << "an empty library exports nothing";
    const auto a = *run(library->addPng(png(1), QStringLiteral("Sunflower"))).second;
    const auto b = *run(library->addPng(png(2))).second;
    const QByteArray archive = *run(backup.exportZip());
    EXPECT_EQ(entryNames(archive), (QStringList{"blobs/" + b.resourceId + ".png", "blobs/" + a.resourceId + ".png", "manifest.json"}));

    // The same library takes it back without adding anything.
    const MaterialLibraryBackupReport same = run(backup.importZip(archive));
    EXPECT_EQ(same.toString(), QStringLiteral("BackupReport(imported=2, skipped=0, failed=0, error=null)"));
    EXPECT_EQ(run(library->listItems()).size(), 2);

    // Another machine's library gets both, with their names.
    test::TempDir other;
    AppPaths::setAppDataDirOverride(other.path());
    CredentialStore otherStore(QStringLiteral("skerrow-notes-test-") + uuidV4());
    MaterialLibraryService fresh(otherStore);
    ASSERT_TRUE(run(fresh.init()));
    EXPECT_EQ(run(MaterialLibraryBackup(fresh).importZip(archive)).imported, 2);
    const QList<MaterialLibraryItem> items = run(fresh.listItems());
    ASSERT_EQ(items.size(), 2);
    QStringList names;
    for (const auto& i : items) names << i.displayName;
    EXPECT_TRUE(names.contains(QStringLiteral("Sunflower")));
    EXPECT_NE(items[0].resourceId, a.resourceId) << "new ids; duplicates are known by their bytes";
    run(otherStore.remove(QStringLiteral("material_library_kek_v1")));
    AppPaths::setAppDataDirOverride(data.path());
}

TEST_F(MaterialLibraryBackupTest, HostileArchivesCostNothing) {
    MaterialLibraryBackup backup(*library);
    QByteArray big = png(3);
    big.append(QByteArray(MaterialLibraryBackup::kMaxEntryBytes, '\0'));  // deflates to almost nothing
    std::vector<std::pair<QString, QByteArray>> many;
    for (int i = 0; i < 1001; ++i) many.push_back({QStringLiteral("blobs/%1.png").arg(i), QByteArray("x")});
    struct Case {
        const char* name;
        QByteArray archive;
        const char* report;
    };
    const Case cases[] = {
        {"not a ZIP", QByteArray("PK but not really"), nullptr},
        {"an entry over 2 MiB is skipped unread", test::zipOf({{"blobs/big.png", big}, {"blobs/ok.png", png(4)}}),
         "BackupReport(imported=1, skipped=0, failed=1, error=null)"},
        {"1,001 entries", test::zipOf(many), "BackupReport(imported=0, skipped=0, failed=0, error=invalid_zip: more than 1000 entries)"},
        {"names that climb out are only names", test::zipOf({{"blobs/../../escape.png", png(5)}, {"../outside.png", png(6)}}),
         "BackupReport(imported=1, skipped=0, failed=0, error=null)"},
        {"a broken manifest costs only the names", test::zipOf({{"blobs/x.png", png(7)}, {"manifest.json", "{not json"}}),
         "BackupReport(imported=1, skipped=0, failed=0, error=null)"},
        {"empty and invalid pictures fail, other folders are passed over",
         test::zipOf({{"blobs/empty.png", {}}, {"blobs/text.png", "hello"}, {"readme.txt", "hi"}, {"blobs/", {}}}),
         "BackupReport(imported=0, skipped=0, failed=2, error=null)"},
    };
    for (const Case& c : cases) {
        const MaterialLibraryBackupReport r = run(backup.importZip(c.archive));
        if (c.report) {
            EXPECT_EQ(r.toString(), QString::fromLatin1(c.report)) << c.name;
        } else {
            ASSERT_TRUE(r.error) << c.name;
            EXPECT_TRUE(r.error->startsWith(QStringLiteral("invalid_zip: "))) << c.name;
            EXPECT_EQ(r.imported + r.skipped + r.failed, 0);
        }
    }
    // Nothing was written anywhere outside the library.
    EXPECT_FALSE(QFile::exists(data.file(QStringLiteral("escape.png"))));
    EXPECT_FALSE(QFile::exists(data.file(QStringLiteral("outside.png"))));
    EXPECT_EQ(QDir(data.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"material_library"});
}

TEST_F(MaterialLibraryBackupTest, AFullLibrarySkipsTheRest) {
    std::vector<std::pair<QString, QByteArray>> entries;
    for (int i = 0; i < 120; ++i) entries.push_back({QStringLiteral("blobs/%1.png").arg(i), png(100 + i)});
    EXPECT_EQ(run(MaterialLibraryBackup(*library).importZip(test::zipOf(entries))).toString(),
              QStringLiteral("BackupReport(imported=100, skipped=20, failed=0, error=null)"));
}

TEST_F(MaterialLibraryBackupTest, AVaultIsMigratedOnce) {
    test::TempDir vault;
    QHash<QString, QByteArray> blobs{{"my_library/one", png(11)}, {"my_library/two", png(12)}};
    int reads = 0;
    MaterialLibraryMigration::LegacyReader reader = [&blobs, &reads](QString key) {
        ++reads;
        return legacyBlob(blobs.contains(key) ? std::optional<QByteArray>(blobs.value(key)) : std::nullopt);
    };
    // Without a legacy index: the marker only.
    EXPECT_TRUE(run(MaterialLibraryMigration::tryMigrateFromVault(*library, vault.path(), reader)).noLegacyData);
    EXPECT_TRUE(run(MaterialLibraryMigration::tryMigrateFromVault(*library, vault.path(), reader)).alreadyMigrated);

    test::TempDir legacy;
    QFile index(legacy.file(QStringLiteral(".my_library_index.json")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(R"([{"resourceId":"user-one","displayName":"One"},{"resourceId":"user-"},{"resourceId":"other-two"},)"
                R"({"resourceId":"user-gone"},{"resourceId":"user-two"},7])");
    index.close();
    const MaterialLibraryMigrationResult r = run(MaterialLibraryMigration::tryMigrateFromVault(*library, legacy.path(), reader));
    EXPECT_EQ(r.toString(), QStringLiteral("MigrationResult(alreadyMigrated=false, noLegacyData=false, copied=2, failed=4, error=null)"));
    EXPECT_FALSE(library->migrating());
    EXPECT_EQ(run(library->listItems()).size(), 2);
    EXPECT_TRUE(QFile::exists(legacy.file(QStringLiteral(".material_library_migrated_v1.marker"))));
    reads = 0;
    EXPECT_TRUE(run(MaterialLibraryMigration::tryMigrateFromVault(*library, legacy.path(), reader)).alreadyMigrated);
    EXPECT_EQ(reads, 0);

    // An index that is not JSON writes no marker, so the next opening tries again.
    test::TempDir broken;
    QFile bad(broken.file(QStringLiteral(".my_library_index.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[{");
    bad.close();
    const MaterialLibraryMigrationResult failed = run(MaterialLibraryMigration::tryMigrateFromVault(*library, broken.path(), reader));
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->startsWith(QStringLiteral("parse_failed: ")));
    EXPECT_FALSE(QFile::exists(broken.file(QStringLiteral(".material_library_migrated_v1.marker"))));

    MaterialLibraryService off(*store);
    EXPECT_EQ(run(MaterialLibraryMigration::tryMigrateFromVault(off, broken.path(), reader)).error, QStringLiteral("not_available"));

    // A read that fails (the vault closing under it) leaves the marker out, so the next opening
    // copies what was missed.
    test::TempDir interrupted;
    QFile second(interrupted.file(QStringLiteral(".my_library_index.json")));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write(R"([{"resourceId":"user-three","displayName":"Three"}])");
    second.close();
    blobs.insert(QStringLiteral("my_library/three"), png(13));
    bool closing = true;
    MaterialLibraryMigration::LegacyReader flaky = [&blobs, &closing](QString key) {
        if (closing) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        return legacyBlob(std::optional<QByteArray>(blobs.value(key)));
    };
    EXPECT_EQ(run(MaterialLibraryMigration::tryMigrateFromVault(*library, interrupted.path(), flaky)).copied, 0);
    EXPECT_FALSE(QFile::exists(interrupted.file(QStringLiteral(".material_library_migrated_v1.marker"))));
    closing = false;
    EXPECT_EQ(run(MaterialLibraryMigration::tryMigrateFromVault(*library, interrupted.path(), flaky)).copied, 1);
    EXPECT_TRUE(QFile::exists(interrupted.file(QStringLiteral(".material_library_migrated_v1.marker"))));
    EXPECT_EQ(run(library->listItems()).size(), 3);
}
