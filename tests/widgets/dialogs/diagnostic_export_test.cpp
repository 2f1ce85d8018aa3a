#include "config/s.h"
#include "core/diagnostics/diagnostic_service.h"
#include "platform/app_paths.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "vault_session_support.h"
#include "widgets/dialogs/diagnostic_export.h"

#include <QFile>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace skerrow;

namespace {
// As the settings' host builds the package.
DiagnosticPackageBuilder packageBuilder() {
    return [](QString root) { return DiagnosticService::instance().buildPackageBytes(std::move(root)); };
}
}  // namespace

TEST(DiagnosticExport, WritesTheChosenFileOrNothing) {
    test::TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    QString suggested;
    const QString target = dir.file("out.zip");
    const bool written = test::run(exportDiagnosticPackage(nullptr, dir.path(), packageBuilder(), [&](QWidget*, const QString& name) {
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
    EXPECT_FALSE(test::run(exportDiagnosticPackage(nullptr, dir.path(), packageBuilder(), [](QWidget*, const QString&) {
        return std::optional<QString>();
    })));
    EXPECT_FALSE(QFile::exists(other));
    AppPaths::setAppDataDirOverride({});
}

// The package replaces a file already there in one step, and carries none of the vault's
// secrets: a planted note title, its text and the vault password are absent from every entry.
TEST(DiagnosticExport, ReplacesTheFileAndLeavesNoteContentOut) {
    ScopedLocalization en(QStringLiteral("en"));
    test::TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    const QString vault = dir.file("vault");
    const QString title = QStringLiteral("Planted Title Quokka");
    const QString body = QStringLiteral("planted body text zebra");
    const QString password = QStringLiteral("planted-pass-wombat");
    {
        test::TestVaultSession s(vault, password, VaultSession::DerivedIndexStart::off);
        notes::CreateRequest r;
        r.title = title;
        r.markdown = body;
        test::run(s->notes().create(std::move(r)));
        log::info(QStringLiteral("Test"), QStringLiteral("opened the vault"));
    }
    const QString target = dir.file("existing.zip");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file that must go whole");
    }
    ASSERT_TRUE(test::run(exportDiagnosticPackage(nullptr, vault, packageBuilder(), [&](QWidget*, const QString&) {
        return std::optional<QString>(target);
    })));
    EXPECT_FALSE(test::readFile(target).contains("an older file"));
    EXPECT_FALSE(QFile::exists(target + ".tmp"));
    QuaZip zip(target);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    int entries = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        ++entries;
        for (const QString& secret : {title, body, password})
            EXPECT_FALSE(content.contains(secret.toUtf8())) << zip.getCurrentFileName().toStdString() << " holds "
                                                            << secret.toStdString();
    }
    EXPECT_GE(entries, 6);
    AppPaths::setAppDataDirOverride({});
}

// A host that hands no builder gets a clear failure before any file is asked for.
TEST(DiagnosticExport, WithoutABuilderItFailsBeforeAskingForAFile) {
    test::TempDir dir;
    bool asked = false;
    EXPECT_THROW(test::run(exportDiagnosticPackage(nullptr, dir.path(), {}, [&](QWidget*, const QString&) {
                     asked = true;
                     return std::optional<QString>(dir.file("out.zip"));
                 })),
                 AppError);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(QFile::exists(dir.file("out.zip")));
}
