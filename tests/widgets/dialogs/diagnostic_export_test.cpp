#include "platform/app_paths.h"
#include "test_support.h"
#include "widgets/dialogs/diagnostic_export.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(DiagnosticExport, WritesTheChosenFileOrNothing) {
    test::TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    QString suggested;
    const QString target = dir.file("out.zip");
    const bool written = test::run(exportDiagnosticPackage(nullptr, dir.path(), [&](QWidget*, const QString& name) {
        suggested = name;
        return std::optional<QString>(target);
    }));
    EXPECT_TRUE(written);
    EXPECT_TRUE(suggested.startsWith("diagnostic_") && suggested.endsWith(".zip"));
    const QByteArray bytes = test::readFile(target);
    EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
    EXPECT_TRUE(bytes.contains("system_info.json"));
    EXPECT_FALSE(QFile::exists(target + ".tmp"));

    const QString other = dir.file("cancelled.zip");
    EXPECT_FALSE(test::run(exportDiagnosticPackage(nullptr, dir.path(), [](QWidget*, const QString&) {
        return std::optional<QString>();
    })));
    EXPECT_FALSE(QFile::exists(other));
    AppPaths::setAppDataDirOverride({});
}
