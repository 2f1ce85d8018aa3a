// The material library card over a real library and real files: export writes the archive
// atomically and privately, a failed write keeps an earlier backup, import reports its counts,
// and an empty or unavailable library says so.

#include "widgets/dialogs/settings_dialog/material_library_card.h"

#include "config/s.h"
#include "core/sticker/material_library_service.h"
#include "image_compare.h"
#include "material_library_rig.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "quiet_dialogs.h"
#include "test_support.h"
#include "utils/encoding.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

// Answers the file pickers with the paths a test sets.
class PickingDialogs : public test::QuietDialogs {
public:
    std::optional<QString> savePath;
    QStringList openFiles;
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString, QString, QStringList) override { co_return std::optional<QString>(savePath); }
    QCoro::Task<QStringList> pickFiles(QWidget*, QString, QStringList, bool) override { co_return QStringList(openFiles); }
};

class MaterialLibraryCardTest : public ::testing::Test, protected test::MaterialLibraryRig {
protected:
    void SetUp() override { DialogService::install(&dialogs); }
    void TearDown() override { DialogService::install(nullptr); }
    test::TempDir out;
    PickingDialogs dialogs;
    ScopedLocalization english{QStringLiteral("en")};
};

}  // namespace

TEST_F(MaterialLibraryCardTest, ExportsImportsAndSaysWhatHappened) {
    MaterialLibraryCard card(*library);
    run(card.exportBackup());
    EXPECT_EQ(card.message(), QStringLiteral("Material Library is unavailable — the device keychain may not be ready."));
    EXPECT_FALSE(card.succeeded());

    ASSERT_TRUE(run(library->init()));
    dialogs.savePath = out.file(QStringLiteral("backup.zip"));
    run(card.exportBackup());
    EXPECT_EQ(card.message(), QStringLiteral("Material Library is empty — nothing to export."));
    EXPECT_FALSE(QFile::exists(*dialogs.savePath));

    ASSERT_TRUE(run(library->addPng(test::pngBytes(Qt::red))).second);
    ASSERT_TRUE(run(library->addPng(test::pngBytes(Qt::blue))).second);
    dialogs.savePath.reset();
    run(card.exportBackup());
    EXPECT_EQ(card.message(), std::nullopt) << "cancelled: nothing shown";
    dialogs.savePath = out.file(QStringLiteral("backup.zip"));
    run(card.exportBackup());
    EXPECT_EQ(card.message(), QStringLiteral("Material Library exported."));
    EXPECT_TRUE(card.succeeded());
    EXPECT_EQ(QFileInfo(*dialogs.savePath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0)
        << "the plain pictures are the user's only";

    // A write that fails keeps the earlier backup whole.
    QFile first(*dialogs.savePath);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray earlier = first.readAll();
    first.close();
    ASSERT_GT(earlier.size(), 100);
    dialogs.savePath = out.file(QStringLiteral("no/such/folder/backup.zip"));
    run(card.exportBackup());
    EXPECT_TRUE(card.message()->startsWith(QStringLiteral("Export failed: ")));
    QFile kept(out.file(QStringLiteral("backup.zip")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);

    dialogs.openFiles = {out.file(QStringLiteral("backup.zip"))};
    run(card.importBackup());
    EXPECT_EQ(card.message(), QStringLiteral("Import complete: 2 added · 0 skipped · 0 failed."));
    EXPECT_TRUE(card.succeeded());

    QFile junk(out.file(QStringLiteral("junk.zip")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    junk.close();
    dialogs.openFiles = {junk.fileName()};
    run(card.importBackup());
    EXPECT_TRUE(card.message()->startsWith(QStringLiteral("Import failed: invalid_zip: "))) << card.message()->toStdString();
    EXPECT_FALSE(card.succeeded());
    EXPECT_FALSE(card.busy());
}
