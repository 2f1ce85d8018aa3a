// ZIP archives are written and read through a module loaded by the first archive. One that is
// missing, not a library or another library fails each user's archive with the user's message,
// says why in the log and leaves nothing behind; the next archive tries again, and once the
// module is back the same calls work.

#include "archive/zip_archive.h"
#include "config/s.h"
#include "image_compare.h"
#include "core/backup/backup_service.h"
#include "core/diagnostics/diagnostic_service.h"
#include "core/sticker/material_library_backup.h"
#include "export/renderers/package_renderer.h"
#include "import/document_parsers.h"
#include "material_library_rig.h"
#include "services/imports/document_import.h"
#include "services/imports/notes_package.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>


#include <functional>
#include <vector>

using namespace skerrow;
using test::run;

namespace {

const QByteArray kDocumentXml =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
    "<w:p><w:r><w:t>Hello from Word</w:t></w:r></w:p></w:body></w:document>";

// Where the module is looked for while it lives; the default places after.
struct ZipModuleAt {
    explicit ZipModuleAt(QStringList places) { zip::setModulePlaces(std::move(places)); }
    ~ZipModuleAt() { zip::setModulePlaces({}); }
};


// The message of what the call threw; empty when it threw nothing.
QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        const QString message = errorText(e);
        return message.isEmpty() ? QStringLiteral("(an error without a message)") : message;
    }
    return {};
}

class ZipModuleTest : public ::testing::Test, protected test::MaterialLibraryRig {
protected:
    void SetUp() override {
        ASSERT_TRUE(run(library->init()));
        ASSERT_TRUE(run(library->addPng(test::pngBytes(Qt::red, {4, 4}), QStringLiteral("Red"))).second);
        QDir().mkpath(vault_.file(QStringLiteral("Vault/notes")));
        test::writeFile(vault_.file(QStringLiteral("Vault/mk.json")), "{}");
        test::writeFile(vault_.file(QStringLiteral("Vault/notes/a.md")), "a note");
        restoreArchive_ = work_.file(QStringLiteral("vault.zip"));
        test::writeFile(restoreArchive_, test::zipOf({{QStringLiteral("Vault/mk.json"), "{}"},
                                                {QStringLiteral("Vault/notes/a.md"), "a note"}}));
        docx_ = work_.file(QStringLiteral("letter.docx"));
        test::writeFile(docx_, test::zipOf({{QStringLiteral("word/document.xml"), kDocumentXml}}));
        materialBackup_ = test::zipOf({{QStringLiteral("blobs/x.png"), test::pngBytes(Qt::blue, {4, 4})}});
    }

    // Each user of archives, writing or reading, as the program calls it.
    std::vector<std::pair<const char*, std::function<void()>>> users() {
        return {
            {"vault backup",
             [this] {
                 BackupService service(vault_.file(QStringLiteral("Vault")), backups_.path(), std::chrono::seconds(0), 0, 6);
                 EXPECT_TRUE(QFileInfo(run(service.createBackup())).isFile());
             }},
            {"diagnostic package",
             [] { EXPECT_FALSE(run(DiagnosticService::instance().buildPackageBytes(QStringLiteral("/nowhere"))).isEmpty()); }},
            {"notes package", [] { EXPECT_FALSE(writeZipArchive({{QStringLiteral("index.json"), "{}"}}).isEmpty()); }},
            {"material library export",
             [this] {
                 MaterialLibraryBackup backup(*library);
                 EXPECT_TRUE(run(backup.exportZip()).has_value());
             }},
            {"material library import",
             [this] {
                 MaterialLibraryBackup backup(*library);
                 EXPECT_EQ(run(backup.importZip(materialBackup_)).error, std::nullopt);
             }},
            {"Word document in memory",
             [] {
                 const auto parsed = imports::parseDocxToMarkdown(test::zipOf({{QStringLiteral("word/document.xml"), kDocumentXml}}));
                 ASSERT_TRUE(parsed);
                 EXPECT_TRUE(parsed->markdown.contains(QStringLiteral("Hello from Word")));
             }},
            {"Word document import",
             [this] { EXPECT_TRUE(imports::parseDocx(docx_, {}).markdown.contains(QStringLiteral("Hello from Word"))); }},
            {"vault archive restore",
             [this] {
                 const QString target = work_.file(QStringLiteral("restored"));
                 try {
                     EXPECT_EQ(run(imports::unpackVaultArchive(restoreArchive_, target, {})).written, 2);
                 } catch (const imports::ArchiveError&) {
                     EXPECT_FALSE(QFileInfo::exists(target)) << "a failed restore leaves no folder";
                     throw;
                 }
             }},
        };
    }

    test::TempDir vault_;
    test::TempDir backups_;
    test::TempDir work_;
    QString restoreArchive_;
    QString docx_;
    QByteArray materialBackup_;
};

}  // namespace

TEST_F(ZipModuleTest, AMissingOrBrokenModuleFailsEachArchiveWithTheUsersMessageAndIsTriedAgain) {
    test::TempDir broken;
    const QString garbage = broken.file(QStringLiteral("libapp_archive.so"));
    test::writeFile(garbage, "not a library at all");
    ASSERT_FALSE(test::foreignLibraryPath().isEmpty());
    const QString en = QStringLiteral("The ZIP archive library could not be loaded");
    struct Case {
        const char* what;
        QStringList places;
        const char* locale;
        QString message;
        const char* reason;  // in the log
    };
    const std::vector<Case> cases = {
        {"missing", {broken.file(QStringLiteral("nowhere/libapp_archive.so"))}, "en", en, "No such file"},
        {"not a library", {garbage}, "en", en, "file too short"},
        {"another library", {test::foreignLibraryPath()}, "en", en, "has no skerrowZipLibraryV1"},
        {"missing, in Chinese", {broken.file(QStringLiteral("nowhere/libapp_archive"))}, "zh",
         QStringLiteral("无法加载 ZIP 压缩包库"), "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZipModuleAt at(c.places);
        const ScopedLocalization locale(QString::fromLatin1(c.locale));
        for (const auto& [name, call] : users()) {
            SCOPED_TRACE(name);
            log::Capture log;
            EXPECT_EQ(failureOf(call), c.message);
            EXPECT_FALSE(zip::moduleLoaded());
            EXPECT_TRUE(log.contains(QStringLiteral("The ZIP archive module did not load: ")));
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.reason))) << log.lines().join(u'\n').toStdString();
        }
        // A failed backup leaves no part behind.
        EXPECT_TRUE(QDir(backups_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
    // The default places: the module the build made, tried again by each user.
    const ScopedLocalization locale(QStringLiteral("en"));
    for (const auto& [name, call] : users()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf(call), QString());
        EXPECT_TRUE(zip::moduleLoaded());
    }
}
