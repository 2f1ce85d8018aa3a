#include "services/document_import.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/enc_store.h"
#include "services/note_catalogue.h"
#include "services/vault_session.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

TEST(DocumentImport, AcceptedExtensionsIgnoreCase) {
    for (const char* ok : {"a.txt", "b.MD", "c.Html", "d.htm", "e.docx", "f.doc", "g.PDF", "h.pptx", "i.ppt"})
        EXPECT_TRUE(docimport::isSupportedImportFile(QString::fromUtf8(ok))) << ok;
    for (const char* no : {"a.png", "folder", "b.md.exe", "c.", ".md.bak", "d.markdown"})
        EXPECT_FALSE(docimport::isSupportedImportFile(QString::fromUtf8(no))) << no;
}

TEST(DocumentImport, HtmlBecomesMarkdownWithoutScripts) {
    const QByteArray html = "<html><head><script>alert(1)</script><style>p{}</style></head><body>"
                            "<h1>Title</h1><p>Some <b>bold</b> text and <a href=\"https://example.com\">a link</a>.</p>"
                            "<ul><li>one</li><li>two</li></ul></body></html>";
    const QString md = docimport::toMarkdown(QStringLiteral("x.html"), html).value_or(QString());
    EXPECT_TRUE(md.contains(QStringLiteral("# Title"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("**bold**")));
    EXPECT_TRUE(md.contains(QStringLiteral("[a link](https://example.com)")));
    EXPECT_TRUE(md.contains(QStringLiteral("- one")));
    EXPECT_FALSE(md.contains(QStringLiteral("alert")));
    // Text files keep their text; a byte order mark goes; bytes that are no UTF-8 are kept.
    EXPECT_EQ(docimport::toMarkdown(QStringLiteral("t.txt"), QByteArray("\xEF\xBB\xBFhello")), QStringLiteral("hello"));
    EXPECT_EQ(docimport::toMarkdown(QStringLiteral("t.txt"), QByteArray("caf\xE9")), QStringLiteral("caf\u00E9"));
    EXPECT_FALSE(docimport::toMarkdown(QStringLiteral("t.docx"), QByteArray("PK")));
    ScopedLocalization en(QStringLiteral("en"));
    EXPECT_THROW(docimport::toMarkdown(QStringLiteral("t.doc"), QByteArray("x")), ArgumentError);
}

class DocumentImportVault : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(tmp.file("appdata")); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = tmp.file(name);
        writeFile(path, bytes);
        return path;
    }
    TempDir tmp;
    TestVault vault;
};

TEST_F(DocumentImportVault, EachUsableFileBecomesATaggedNoteAndTheRestAreToldOrSkipped) {
    QDir(tmp.path()).mkdir(QStringLiteral("folder.md"));
    QFile::link(QStringLiteral("/nonexistent/target.md"), tmp.file("dangling.md"));
    const QStringList paths{
        file("Meeting.MD", "# Agenda\n\n- [[Plan]] item\n- [x](att://../../mk.json)\n"),
        file("legacy.doc", "binary"),
        file("empty.txt", "   \n\n"),
        file("page.html", "<h2>From the web</h2><p><img src=\"file:///etc/passwd\">text</p>"),
        tmp.file("folder.md"),
        tmp.file("dangling.md"),
        tmp.file("gone.md"),
        file("slides.pptx", "PK"),
    };
    const docimport::ImportReport report = run(docimport::importFiles(vault.sessionShared(), paths));
    ASSERT_EQ(report.noteIds.size(), 2);
    const IndexRecord meeting = *vault.store().findRecord(report.noteIds[0]);
    EXPECT_EQ(meeting.title, QStringLiteral("Meeting"));
    EXPECT_EQ(meeting.tags, QStringList{QStringLiteral("Imported")});
    EXPECT_EQ(vault.store().findRecord(report.noteIds[1])->title, QStringLiteral("page"));
    ASSERT_EQ(report.messages.size(), 2);
    EXPECT_TRUE(report.messages[0].startsWith(QStringLiteral("Legacy .doc/.ppt format is not supported")));
    EXPECT_TRUE(report.messages[1].contains(QStringLiteral("slides.pptx")));
    // A planted attachment link names no file of the vault: nothing was read or copied.
    EXPECT_TRUE(vault.store().listAttachmentNames(report.noteIds[0]).isEmpty());
}

TEST_F(DocumentImportVault, AFileOverTheLimitIsRefusedWithItsName) {
    const QString big = tmp.file("huge.txt");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(docimport::kMaxImportBytes + 1));
    }
    const docimport::ImportReport report = run(docimport::importFiles(vault.sessionShared(), {big}));
    EXPECT_TRUE(report.noteIds.isEmpty());
    ASSERT_EQ(report.messages.size(), 1);
    EXPECT_TRUE(report.messages[0].contains(QStringLiteral("huge.txt")));
}
