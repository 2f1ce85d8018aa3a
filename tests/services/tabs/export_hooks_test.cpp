// The export loaders over a real vault session: notes read through the note door, a note
// locked by its own password failing without a prompt, and the converter's real hooks.

#include "services/tabs/export_hooks.h"

#include <gtest/gtest.h>

#include "platform/app_paths.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/errors.h"

#include <QFileInfo>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// Writes every block's text, one a line: what a writer would see of the note.
class BlockTextWriter : public TextExportRenderer {
public:
    ExportFormat format() const override { return ExportFormat::markdownFolder; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext) override {
        QStringList lines;
        for (const ExportBlock& b : doc.blocks) lines << b.content.text;
        co_return lines.join(u'\n');
    }
};

class ExportHooksVault : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(tmp.file("appdata")); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    ExportResult exportNotes(QStringList ids) {
        ExportService service = tabs::makeExportService();
        service.registerRenderer(ExportFormat::markdownFolder,
                                 [](const ExportRunSettings&) { return std::make_unique<BlockTextWriter>(); });
        const ExportContext ctx =
            tabs::exportContextFor(vault.sessionShared(), std::move(ids), ExportFormat::markdownFolder).build();
        std::unique_ptr<ExportRun> r = service.createRun(ctx);
        QObject listener;
        ExportResult result;
        QObject::connect(r.get(), &ExportRun::completed, &listener, [&result](const ExportResult& x) { result = x; });
        run(r->start(&listener));
        return result;
    }
    TempDir tmp;
    TestVault vault;
};

TEST_F(ExportHooksVault, NotesExportThroughTheDoorAndALockedOneFailsWithoutAPrompt) {
    const QString open = vault.add({.title = "Open", .body = "# Heading\n\nplain words"});
    const QString locked =
        vault.add({.title = "Secret", .body = "hidden words", .notePassword = QStringLiteral("np-1")});
    const ExportContextBuilder b = tabs::exportContextFor(vault.sessionShared(), {open}, ExportFormat::pdf);
    EXPECT_EQ(b.vaultPath, vault.sessionShared()->vaultPath());

    const ExportResult first = exportNotes({open, locked});
    ASSERT_EQ(first.successCount(), 1);
    EXPECT_EQ(first.artifacts[0].title, QStringLiteral("Open"));
    EXPECT_TRUE(first.artifacts[0].text->contains(QStringLiteral("plain words")));
    EXPECT_FALSE(first.artifacts[0].text->contains(QStringLiteral("# ")));
    ASSERT_EQ(first.failureCount(), 1);
    EXPECT_EQ(first.failures[0].noteTitle, QStringLiteral("Secret"));
    EXPECT_TRUE(first.failures[0].message.contains(QStringLiteral("Note password required")))
        << first.failures[0].message.toStdString();

    // With the password typed in this session the same note exports.
    vault.session().files().cacheNpPassword(locked, QStringLiteral("np-1"));
    const ExportResult second = exportNotes({locked});
    ASSERT_EQ(second.successCount(), 1);
    EXPECT_TRUE(second.artifacts[0].text->contains(QStringLiteral("hidden words")));
}

TEST_F(ExportHooksVault, RealHooksEvaluateFormulasAndDrawInk) {
    const exporting::ConverterHooks h = tabs::exportConverterHooks();
    const auto at = [](int r, int c) { return r == 0 && c == 0 ? QStringLiteral("4") : QString(); };
    EXPECT_EQ(h.evaluateFormula(QStringLiteral("=A1*2"), at, 2, 1, 0, 1), QStringLiteral("8"));
    const std::optional<QByteArray> png =
        h.rasterizeInk(json::parseObject(QStringLiteral(R"({"width":400,"height":300})")), QByteArray("not a blob"));
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png, "PNG").size(), QSize(400, 300));
}

TEST_F(ExportHooksVault, HeadlessExportsWriteMarkdownWithFrontMatterAndWordThroughTheService) {
    const QString id = vault.add({.title = "Trip: day 1", .body = "# Plan\n\n- pack **boots**\n- go", .tags = {"travel"}});
    const QString locked = vault.add({.title = "Secret", .body = "hidden", .notePassword = QStringLiteral("np-2")});
    const QString folder = tmp.file("Downloads");
    const QString md = run(tabs::headlessExportNote(vault.sessionShared(), id, QStringLiteral("Markdown"), folder));
    EXPECT_EQ(QFileInfo(md).fileName(), QStringLiteral("Trip_ day 1.md"));
    const QString text = QString::fromUtf8(readFile(md));
    EXPECT_TRUE(text.startsWith(QStringLiteral("---\ntitle: \"Trip: day 1\"\ntags:\n  - "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("---\n\n# Plan\n\n- pack **boots**\n- go\n"))) << text.toStdString();
    // A second export takes a free name beside the first.
    EXPECT_EQ(QFileInfo(run(tabs::headlessExportNote(vault.sessionShared(), id, QStringLiteral("md"), folder))).fileName(),
              QStringLiteral("Trip_ day 1 (1).md"));
    const QString docx = run(tabs::headlessExportNote(vault.sessionShared(), id, QStringLiteral("docx"), folder));
    EXPECT_TRUE(readFile(docx).startsWith("PK\x03\x04"));
    try {
        run(tabs::headlessExportNote(vault.sessionShared(), locked, QStringLiteral("md"), folder));
        ADD_FAILURE() << "a locked note exported";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Note password required"))) << e.what();
    }
    // HTML: one page holding everything, running nothing.
    const QString page = run(tabs::headlessExportNote(vault.sessionShared(), id, QStringLiteral("html"), folder));
    EXPECT_EQ(QFileInfo(page).fileName(), QStringLiteral("Trip_ day 1.html"));
    const QByteArray html = readFile(page);
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains("pack <strong>boots</strong>")) << html.left(400).toStdString();
    EXPECT_FALSE(html.contains("<script"));
}

}  // namespace
