#include "ui/tag_center/dialogs/tag_import_export_dialog.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "quiet_dialogs.h"
#include "test_support.h"
#include "widgets/dialogs/dialog_service.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class Files final : public test::QuietDialogs {
public:
    std::optional<QString> saveTo;
    QStringList open;
    QString proposed;
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString, QString name, QStringList) override {
        proposed = name;
        co_return std::optional<QString>(saveTo);
    }
    QCoro::Task<QStringList> pickFiles(QWidget*, QString, QStringList, bool) override {
        co_return QStringList(open);  // a copy: the task's return moves from what it is given
    }
};

class TagImportExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogService::install(&files);
        service.bindLoadedGraph({TagNode::make(s("工作"), s("工作")), TagNode::make(s("项目"), s("项目"), {s("工作")})});
    }
    void TearDown() override { DialogService::install(nullptr); }
    ScopedLocalization loc{s("en")};
    test::TempDir dir;
    Files files;
    TagServiceV2 service;
};

}  // namespace

TEST_F(TagImportExportDialogTest, ExportsToTheChosenPathAndImportsItBackIntoAnotherVault) {
    TagImportExportDialog dialog(service);
    const QString path = dir.path() + s("/tags.json");
    files.saveTo = path;
    run(dialog.exportTags());
    EXPECT_EQ(dialog.status(), s("✓ Exported 2 tags to ") + path);
    EXPECT_TRUE(files.proposed.startsWith(s("skerrow_tags_")));
    EXPECT_TRUE(dialog.exportButton()->isEnabled());
    // A cancelled choice sets no status.
    files.saveTo.reset();
    TagImportExportDialog other(service);
    run(other.exportTags());
    EXPECT_TRUE(other.status().isEmpty());

    TagServiceV2 empty;
    empty.bindLoadedGraph({});
    TagImportExportDialog importer(empty);
    files.open = {path};
    run(importer.importTags());
    EXPECT_EQ(importer.status(), s("✓ Imported 2 tags, 0 styles. 0 skipped."));
    EXPECT_FALSE(importer.statusIsError());
    EXPECT_EQ(empty.getTag(s("项目"))->parents, QStringList{s("工作")});
    run(importer.importTags());
    EXPECT_EQ(importer.status(), s("✓ Imported 0 tags, 0 styles. 2 skipped."));
}

TEST_F(TagImportExportDialogTest, ADamagedFileOrAnUnwritablePathSaysWhyAndChangesNothing) {
    TagImportExportDialog dialog(service);
    const QString bad = dir.path() + s("/bad.json");
    test::writeFile(bad, QByteArray("{\"tags\": {\"tag_id\": \"x\"}}"));
    files.open = {bad};
    run(dialog.importTags());
    EXPECT_TRUE(dialog.status().startsWith(s("⚠ Import failed: "))) << dialog.status().toStdString();
    EXPECT_TRUE(dialog.statusIsError());
    EXPECT_FALSE(service.getTag(s("x")));
    files.saveTo = dir.path() + s("/no/such/folder/tags.json");
    run(dialog.exportTags());
    EXPECT_TRUE(dialog.status().startsWith(s("⚠ Export failed: "))) << dialog.status().toStdString();
}
