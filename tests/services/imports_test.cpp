// Documents and packages from outside into a real vault: every format, damaged and hostile
// files, archives that climb out of their folder or inflate beyond the bounds, the memory an
// import takes and the modes of the files it writes.

#include "enc_store_fixture.h"
#include "qstring_printer.h"

#include "core/derived/derived_service.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/tags/tag_service_v2.h"
#include "config/s.h"
#include "export/models/export_document.h"
#include "l10n/app_localizations.h"
#include "platform/app_paths.h"
#include "platform/file_lock.h"
#include "services/imports/bounded_zip.h"
#include "services/imports/document_import.h"
#include "services/imports/notes_package.h"
#include "services/imports/pdf_reader_driver.h"
#include "services/session/note_catalogue.h"
#include "utils/atomic_file.h"
#include "utils/log.h"
#include "vault_session_support.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QSet>

#include <mutex>
#include <set>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <zlib.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace skerrow::test {
namespace {

using namespace imports;

using Entries = std::vector<std::pair<QString, QByteArray>>;

void writeZip(const QString& path, const Entries& entries) {
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [name, bytes] : entries) {
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, Z_BEST_SPEED));
        f.write(bytes);
        f.close();
    }
    zip.close();
}

const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

Entries docxEntries() {
    return {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
            {QStringLiteral("word/document.xml"),
             R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><w:body>
<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Quarterly plan</w:t></w:r></w:p>
<w:p><w:r><w:t>First </w:t></w:r><w:r><w:t>paragraph.</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr/></w:pPr><w:r><w:t>an item</w:t></w:r></w:p>
<w:p><w:r><w:drawing><a:blip r:embed="rId5"/></w:drawing></w:r></w:p>
</w:body></w:document>)"},
            {QStringLiteral("word/_rels/document.xml.rels"),
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/></Relationships>)"},
            {QStringLiteral("word/media/image1.png"), kPng}};
}

// A slide of one text shape, in PresentationML's namespaces.
QByteArray pptxSlide(const QByteArray& text) {
    return "<p:sld xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main' "
           "xmlns:p='http://schemas.openxmlformats.org/presentationml/2006/main'><p:cSld><p:spTree><p:sp><p:nvSpPr>"
           "<p:cNvPr id='2' name='t'/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:txBody><a:p><a:r><a:t>" +
           text + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// A one-page PDF with its cross-reference table computed.
QByteArray minimalPdf(const QByteArray& text) {
    const QByteArray stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Imports go into a vault opened in a session, as the program opens it.
class ImportsTest : public StoreTest {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp_.file(QStringLiteral("appdata")));
        vault_ = freshVaultCopy();
        session_ = std::make_unique<TestVaultSession>(vault_, kVaultPassword, derivedStart_);
        repo_ = (*session_)->storeShared();
        QDir().mkpath(tmp_.file(QStringLiteral("in")));
    }
    void TearDown() override {
        repo_.reset();
        session_.reset();
        AppPaths::setAppDataDirOverride({});
    }
    std::shared_ptr<VaultSession> session() const { return session_->shared(); }
    QString in(const QString& name) const { return tmp_.file(QStringLiteral("in/") + name); }
    QString put(const QString& name, const QByteArray& bytes) {
        writeFile(in(name), bytes);
        return in(name);
    }
    QString putZip(const QString& name, const Entries& entries) {
        writeZip(in(name), entries);
        return in(name);
    }
    const IndexRecord* record(const QString& id) const {
        for (const auto& r : repo_->records())
            if (r.id == id) return &r;
        return nullptr;
    }
    QString plain(const QString& id) { return run(repo_->readPlain(id)); }
    // An imported document's note as Markdown, written from the blocks of its primary document.
    QString markdownOf(const QString& id) {
        const std::optional<json::Object> doc = run(repo_->readPrimaryJson(id));
        if (!doc) return QStringLiteral("<no primary document>");
        // Read as the editor reads it: the document's body as a draft.
        json::Object draft;
        draft["format"] = "qvnote.draft";
        draft["schema_version"] = 1;
        draft["payload_kind"] = "blocks_v1_sub";
        draft["doc"] = doc->at("doc");
        doc::NodeIdSource ids;
        const std::optional<std::vector<json::Object>> blocks = rich::readDraftBlocks(draft, ids);
        return blocks ? rich::blocks::writeMarkdown(*blocks) : QStringLiteral("<no blocks>");
    }
    // The addresses of the image blocks of a note's primary document, in order.
    QStringList imageUrls(const QString& id) {
        QStringList out;
        const std::optional<json::Object> doc = run(repo_->readPrimaryJson(id));
        if (!doc) return out;
        const json::Object& body = doc->at("doc").as_object();
        const json::Object& blocks = body.at("blocks").as_object();
        for (const json::Value& b : body.at("root").as_array()) {
            const json::Object& block = blocks.at(b.as_string()).as_object();
            if (json::getString(block, "type") != QLatin1String("image")) continue;
            const json::Object* content = json::optObject(block, "content");
            out << (content ? json::optString(*content, "url").value_or(QString()) : QString());
        }
        return out;
    }
    QStringList tagNames(const IndexRecord& r) const {
        QStringList out;
        for (const QString& id : r.tags) {
            const std::optional<TagNode> tag = (*session_)->tags().getTag(id);
            out << (tag ? tag->name : id);
        }
        return out;
    }

    VaultSession::DerivedIndexStart derivedStart_ = VaultSession::DerivedIndexStart::off;
    QString vault_;
    std::unique_ptr<TestVaultSession> session_;
    std::shared_ptr<EncryptedRepo> repo_;
};

TEST_F(ImportsTest, EveryFormatBecomesANoteAndDamagedFilesFailWithoutANote) {
    Entries pptx = {{QStringLiteral("ppt/presentation.xml"), "<p/>"},
                    {QStringLiteral("ppt/slides/slide2.xml"), pptxSlide("Second")},
                    {QStringLiteral("ppt/slides/slide1.xml"), pptxSlide("Opening")}};
    QByteArray truncated = [&] {
        writeZip(in(QStringLiteral("whole.docx")), docxEntries());
        return readFile(in(QStringLiteral("whole.docx"))).left(200);
    }();
    const QStringList files = {
        put(QStringLiteral("notes.txt"), "plain text body"),
        put(QStringLiteral("readme.md"), "# Title\n\n**bold**"),
        put(QStringLiteral("page.html"), "<h1>Web</h1><p>text <img src=\"data:image/png;base64," + kPng.toBase64() + "\"></p>"),
        putZip(QStringLiteral("plan.docx"), docxEntries()),
        putZip(QStringLiteral("deck.pptx"), pptx),
        put(QStringLiteral("paper.pdf"), minimalPdf("Hello from a PDF")),
        put(QStringLiteral("empty.txt"), "  \n\n "),
        put(QStringLiteral("old.doc"), "legacy"),
        put(QStringLiteral("broken.docx"), "not a zip at all"),
        put(QStringLiteral("cut.docx"), truncated),
        put(QStringLiteral("broken.pdf"), "%PDF-1.4 garbage"),
        in(QStringLiteral("missing.txt")),
    };
    const DocumentImportReport report = run(importDocuments(session(), files));
    ASSERT_EQ(report.files.size(), std::size_t(files.size()));
    using K = DocumentImportOutcome::Kind;
    const std::vector<K> want = {K::created, K::created, K::created, K::created, K::created, K::created,
                                 K::skipped, K::failed,  K::failed,  K::failed,  K::failed,  K::skipped};
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(int(report.files[i].kind), int(want[i])) << files[int(i)].toStdString() << " " << report.files[i].message.toStdString();
    EXPECT_EQ(report.succeeded(), 6);
    EXPECT_EQ(report.failed(), 4);
    EXPECT_EQ(run(repo_->list()).size(), 6);  // failed files created nothing

    const QString txt = report.files[0].noteId;
    EXPECT_EQ(record(txt)->title, QStringLiteral("notes"));
    EXPECT_EQ(tagNames(*record(txt)), QStringList{QStringLiteral("Imported")});
    EXPECT_TRUE(markdownOf(txt).contains(QStringLiteral("plain text body"))) << markdownOf(txt).toStdString();
    const QString html = report.files[2].noteId;
    EXPECT_EQ(imageUrls(html), QStringList{QStringLiteral("att://imported_img_1.png")});
    EXPECT_EQ(run(repo_->readAttachment(html, QStringLiteral("imported_img_1.png"))), kPng);
    const QString docx = report.files[3].noteId;
    EXPECT_TRUE(markdownOf(docx).contains(QStringLiteral("# Quarterly plan"))) << markdownOf(docx).toStdString();
    EXPECT_TRUE(markdownOf(docx).contains(QStringLiteral("First paragraph.")));
    EXPECT_TRUE(markdownOf(docx).contains(QStringLiteral("- an item")));
    EXPECT_EQ(imageUrls(docx), QStringList{QStringLiteral("att://image1.png")});
    EXPECT_EQ(run(repo_->readAttachment(docx, QStringLiteral("image1.png"))), kPng);
    const QString deck = markdownOf(report.files[4].noteId);
    EXPECT_LT(deck.indexOf(QStringLiteral("Opening")), deck.indexOf(QStringLiteral("Second")));
    EXPECT_TRUE(markdownOf(report.files[5].noteId).contains(QStringLiteral("Hello from a PDF")));
    EXPECT_TRUE(report.files[7].message.contains(QStringLiteral(".docx/.pptx")));
}

// A Markdown table of a thousand columns over two thousand one-cell rows (14 KB) is cut at the
// cell limit, the outcome says so, and the stored note keeps only the cells the file wrote: the
// table's size claims the rest. A table within the limit imports whole and says nothing.
TEST_F(ImportsTest, AWideMarkdownTableIsCutAtTheCellLimitAndTheOutcomeSaysSo) {
    const QByteArray wide = "|" + QByteArray("h|").repeated(1000) + "\n|" + QByteArray("---|").repeated(1000) + "\n" +
                            QByteArray("|x|\n").repeated(2000);
    const QStringList files = {put(QStringLiteral("wide.md"), wide),
                               put(QStringLiteral("small.md"), "| a | b |\n| --- | --- |\n| 1 |\n")};
    const DocumentImportReport report = run(importDocuments(session(), files));
    ASSERT_EQ(report.succeeded(), 2);
    EXPECT_EQ(report.files[0].notice, QStringLiteral("A table was cut at 250,000 cells: its other 1,751 rows follow it as text"));
    EXPECT_TRUE(report.files[1].notice.isEmpty()) << report.files[1].notice.toStdString();

    const std::optional<json::Object> doc = run(repo_->readPrimaryJson(report.files[0].noteId));
    ASSERT_TRUE(doc);
    const json::Object& body = doc->at("doc").as_object();
    const json::Object& blocks = body.at("blocks").as_object();
    const json::Array& root = body.at("root").as_array();
    ASSERT_EQ(root.size(), 1u + 1751u);
    const json::Object& table = blocks.at(root[0].as_string()).as_object();
    ASSERT_EQ(json::getString(table, "type"), QStringLiteral("table"));
    const json::Object& content = table.at("content").as_object();
    EXPECT_EQ(json::getInt(content, "rows"), 250);
    EXPECT_EQ(json::getInt(content, "cols"), 1000);
    std::size_t stored = 0;
    for (const json::Value& row : content.at("cells").as_array()) stored += row.as_array().size();
    EXPECT_EQ(stored, 1000u + 249u);
    // The rows past the cut are the note's text, each as it was written.
    const json::Object& last = blocks.at(root.back().as_string()).as_object();
    EXPECT_EQ(doc::textFromJson(json::optObject(last, "content")).text, QStringLiteral("|x|"));
    // Read as the editor reads it, the table is its whole grid.
    const QString md = markdownOf(report.files[0].noteId);
    EXPECT_TRUE(md.startsWith(QStringLiteral("| h | h |"))) << md.left(40).toStdString();
    EXPECT_EQ(md.count(QStringLiteral("\n| x |  |  |")), 249) << md.left(200).toStdString();
}

// Where the PDF reader's module is looked for while it lives; the default places after.
struct PdfReaderAt {
    explicit PdfReaderAt(QStringList places) { setPdfReaderPlaces(std::move(places)); }
    ~PdfReaderAt() { setPdfReaderPlaces({}); }
};


// The PDF reader is a module loaded on the first PDF: one that is missing, not a library or
// another library fails that file with the user's message and imports the rest; once the
// module is back, the same file reads.
TEST_F(ImportsTest, AMissingOrBrokenPdfReaderFailsThePdfOnlyAndSaysSo) {
    const QString pdf = put(QStringLiteral("paper.pdf"), minimalPdf("Hello from a PDF"));
    const QString txt = put(QStringLiteral("notes.txt"), "plain text body");
    const QString garbage = put(QStringLiteral("libapp_pdf_reader.so"), "not a library at all");
    const QString empty = put(QStringLiteral("empty.so"), "");
    ASSERT_FALSE(test::foreignLibraryPath().isEmpty());
    struct Case {
        const char* what;
        QStringList places;
        const char* locale;
        QString message;
        const char* reason;  // in the log (its paths are masked)
    };
    const QString en = QStringLiteral("The PDF reader could not be loaded");
    const std::vector<Case> cases = {
        {"missing", {in(QStringLiteral("nowhere/libapp_pdf_reader.so"))}, "en", en, "No such file"},
        {"not a library", {garbage, empty}, "en", en, "file too short"},
        {"another library", {test::foreignLibraryPath()}, "en", en, "has no skerrowReadPdfTextV1"},
        {"missing, in Chinese", {in(QStringLiteral("nowhere/libapp_pdf_reader"))}, "zh", QStringLiteral("无法加载 PDF 阅读器"), "No such file"},
    };
    int notes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PdfReaderAt at(c.places);
        ScopedLocalization locale(QString::fromLatin1(c.locale));
        log::Capture log;
        const DocumentImportReport report = run(importDocuments(session(), {pdf, txt}));
        ASSERT_EQ(report.files.size(), std::size_t(2));
        EXPECT_EQ(int(report.files[0].kind), int(DocumentImportOutcome::Kind::failed));
        EXPECT_EQ(report.files[0].message, c.message);
        EXPECT_EQ(int(report.files[1].kind), int(DocumentImportOutcome::Kind::created));
        EXPECT_FALSE(pdfReaderLoaded());
        // Why, for whoever reads the log.
        EXPECT_TRUE(log.contains(QStringLiteral("The PDF reader module did not load: ")));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.reason))) << log.lines().join('\n').toStdString();
        EXPECT_EQ(run(repo_->list()).size(), ++notes);  // the text file only
    }
    // The default places: the module the build made.
    const DocumentImportReport report = run(importDocuments(session(), {pdf}));
    ASSERT_EQ(int(report.files[0].kind), int(DocumentImportOutcome::Kind::created)) << report.files[0].message.toStdString();
    EXPECT_TRUE(markdownOf(report.files[0].noteId).contains(QStringLiteral("Hello from a PDF")));
    EXPECT_TRUE(pdfReaderLoaded());
}

// The PDF's bounds are kept across the module's entry: a page count over the limit reads no
// page, a text over the cap stops the reading.
TEST(DocumentFormats, PdfBoundsAreKeptThroughTheReaderModule) {
    TempDir tmp;
    const QString pdf = tmp.file(QStringLiteral("paper.pdf"));
    writeFile(pdf, minimalPdf("Hello from a PDF"));
    ScopedLocalization en(QStringLiteral("en"));
    struct Case {
        const char* what;
        int maxPages;
        qint64 maxChars;
        const char* error;  // nothing: read
    };
    for (const Case& c : std::vector<Case>{{"within", 1, 1000, nullptr},
                                           {"too many pages", 0, 1000, "PDF has too many pages (over 0)"},
                                           {"text over the cap", 1, 5, "Document text too large"}}) {
        SCOPED_TRACE(c.what);
        DocumentLimits limits;
        limits.maxPdfPages = c.maxPages;
        limits.maxMarkdownChars = c.maxChars;
        if (!c.error) {
            EXPECT_EQ(parsePdf(pdf, limits).markdown, QStringLiteral("Hello from a PDF"));
            continue;
        }
        try {
            parsePdf(pdf, limits);
            ADD_FAILURE() << "read";
        } catch (const DocumentImportError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
    try {
        writeFile(pdf, "%PDF-1.4 garbage");
        parsePdf(pdf);
        ADD_FAILURE() << "read";
    } catch (const DocumentImportError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("PDF is damaged or cannot be read"));
    }
}

// The front matter of the Markdown export reads back into the note as it was written.
TEST(DocumentFormats, FrontMatterValuesReadWithTheirQuotesAndEscapes) {
    ExportMetadata m;
    m.title = QStringLiteral("t");
    m.subtitle = QStringLiteral("Path C:\\Users\\x \"quoted\": one");
    m.aliases = {QStringLiteral("plain"), QStringLiteral("tab\there")};
    const MarkdownNote note = readMarkdownNote(m.toFrontmatter() + QStringLiteral("Body"), true);
    EXPECT_EQ(note.subtitle, m.subtitle);
    const MarkdownNote single = readMarkdownNote(QStringLiteral("---\nsubtitle: 'it''s'\naliases: [a, \"b\\\\c\"]\n---\nBody"), true);
    EXPECT_EQ(single.subtitle, QStringLiteral("it's"));
    EXPECT_EQ(single.aliases, (QStringList{QStringLiteral("a"), QStringLiteral("b\\c")}));
}

TEST(DocumentFormats, AcceptedExtensionsIgnoreCase) {
    for (const char* ok : {"a.txt", "b.MD", "c.Html", "d.htm", "e.docx", "f.doc", "g.PDF", "h.pptx", "i.ppt"})
        EXPECT_TRUE(isSupportedImportFile(QString::fromUtf8(ok))) << ok;
    for (const char* no : {"a.png", "folder", "b.md.exe", "c.", ".md.bak", "d.markdown"})
        EXPECT_FALSE(isSupportedImportFile(QString::fromUtf8(no))) << no;
}

TEST(DocumentFormats, HtmlBecomesMarkdownWithoutScripts) {
    const QByteArray html = "<html><head><script>alert(1)</script><style>p{}</style></head><body>"
                            "<h1>Title</h1><p>Some <b>bold</b> text and <a href=\"https://example.com\">a link</a>.</p>"
                            "<ul><li>one</li><li>two</li></ul></body></html>";
    const QString md = parseHtml(html).markdown;
    EXPECT_TRUE(md.contains(QStringLiteral("# Title"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("**bold**")));
    EXPECT_TRUE(md.contains(QStringLiteral("[a link](https://example.com)")));
    EXPECT_TRUE(md.contains(QStringLiteral("- one")));
    EXPECT_FALSE(md.contains(QStringLiteral("alert")));
    EXPECT_FALSE(md.contains(QStringLiteral("p{}")));
}

// A damaged page of 8 KB whose unclosed quotes and strikes the parser reopens again and again
// (found by fuzzing: the import asked for more than 2 GB). It reads as the page shows it: its
// headings, quotes and code, each style one span, no markup left over as text.
TEST(DocumentFormats, HtmlOfUnclosedQuotesReadsAsThePageShows) {
    const QByteArray html = test::readFile(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/document/unclosed_quotes.html"));
    ASSERT_GT(html.size(), 7000);
    const DocumentParseResult r = parseHtml(html);
    QMap<QString, int> kinds;
    QStringList headings;
    for (const json::Object& b : r.blocks) {
        const QString type = doc::blockType(b);
        ++kinds[type];
        const doc::FormatText t = doc::textFromJson(doc::objectMember(b, "content"));
        EXPECT_FALSE(t.text.contains(QStringLiteral("~~"))) << t.text.toStdString();
        EXPECT_FALSE(t.text.contains(QStringLiteral("**"))) << t.text.toStdString();
        std::set<std::pair<QString, int>> starts;
        for (const doc::FormatSpan& s : t.spans)
            EXPECT_TRUE(starts.insert({s.kind, s.start}).second) << "two " << s.kind.toStdString() << " spans at " << s.start;
        if (type == doc::block::heading) headings << t.text;
    }
    EXPECT_GE(kinds.value(QStringLiteral("blockquote")), 10) << r.markdown.toStdString();
    EXPECT_GE(kinds.value(QStringLiteral("code_block")), 5);
    EXPECT_EQ(headings.size(), 2);
    for (const QString& h : headings) EXPECT_EQ(h, QStringLiteral("Title"));
    EXPECT_LT(r.markdown.size(), 4 * html.size());
}

TEST_F(ImportsTest, BoundsAreCountedWhileInflatingNotTakenFromHeaders) {
    // Five megabytes of zeros deflate to a few kilobytes.
    const QString bomb = putZip(QStringLiteral("bomb.docx"), {{QStringLiteral("word/document.xml"), QByteArray(5 << 20, '\0')}});
    DocumentLimits limits;
    limits.zip.maxUncompressedBytes = 1 << 20;
    const DocumentImportReport report = run(importDocuments(session(), {bomb}, limits));
    ASSERT_EQ(report.failed(), 1);
    EXPECT_TRUE(report.files[0].message.contains(QStringLiteral("too much data"))) << report.files[0].message.toStdString();

    Entries many;
    for (int i = 0; i < 50; ++i) many.emplace_back(QStringLiteral("e%1").arg(i), "x");
    const QString crowded = putZip(QStringLiteral("crowded.zip"), many);
    ZipLimits few;
    few.maxEntries = 10;
    EXPECT_THROW(BoundedZip(crowded, few), ArchiveError);

    DocumentLimits small;
    small.maxTextBytes = 10;
    const DocumentImportReport big =
        run(importDocuments(session(), {put(QStringLiteral("big.txt"), QByteArray(100, 'a'))}, small));
    EXPECT_EQ(big.failed(), 1);
    EXPECT_TRUE(run(repo_->list()).isEmpty());
}

// More files than one stored batch holds, a damaged one among them: each outcome keeps its
// file's place, every good file is one note with its own text, and the damaged one adds none.
TEST_F(ImportsTest, ManyFilesAreStoredInBatchesAndEachOutcomeKeepsItsFile) {
    QStringList files;
    for (int i = 0; i < 150; ++i)
        files << (i == 70 ? put(QStringLiteral("broken.docx"), "not a zip")
                          : put(QStringLiteral("n%1.md").arg(i), QStringLiteral("# Note %1\n\nbody %1").arg(i).toUtf8()));
    const DocumentImportReport report = run(importDocuments(session(), files));
    ASSERT_EQ(report.files.size(), std::size_t(150));
    EXPECT_EQ(report.succeeded(), 149);
    EXPECT_EQ(report.failed(), 1);
    EXPECT_EQ(int(report.files[70].kind), int(DocumentImportOutcome::Kind::failed));
    EXPECT_EQ(run(repo_->list()).size(), 149);
    const QStringList ids = report.createdIds();
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 149);
    for (int i : {0, 63, 64, 69, 71, 128, 149}) {
        ASSERT_EQ(report.files[std::size_t(i)].path, files[i]);
        EXPECT_EQ(record(report.files[std::size_t(i)].noteId)->title, QStringLiteral("n%1").arg(i));
        EXPECT_TRUE(markdownOf(report.files[std::size_t(i)].noteId).contains(QStringLiteral("body %1").arg(i)));
    }
}

TEST_F(ImportsTest, BlankBaseNameIsTitledWithTheImportTime) {
    const qint64 at = QDateTime(QDate(2025, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
    EXPECT_EQ(importedNoteTitle(QStringLiteral("/x/  .txt"), at), QStringLiteral("2025-03-07 09:05 (Imported)"));
    EXPECT_EQ(importedNoteTitle(QStringLiteral("/x/ Plan .txt"), at), QStringLiteral("Plan"));
    EXPECT_TRUE(isSupportedImportFile(QStringLiteral("a.PDF")));
    EXPECT_FALSE(isSupportedImportFile(QStringLiteral("a.exe")));
}

QByteArray packageIndex(int version, const QStringList& ids) {
    QByteArray items;
    for (const QString& id : ids) {
        if (!items.isEmpty()) items += ",";
        items += "{\"id\":\"" + id.toUtf8() + "\",\"title\":\"T " + id.toUtf8() +
                 "\",\"created\":1600000000000,\"updated\":1600000001000,\"tags\":[\"a\"],\"pinned\":true}";
    }
    return "{\"format_version\":" + QByteArray::number(version) + ",\"items\":[" + items + "]}";
}

TEST_F(ImportsTest, NotesPackageAppendsUnderNewIdsAndAttachmentsStayInsideTheNote) {
    const QByteArray doc = R"({"format":"qvnote.primary","note_id":"src1","doc":{"blocks":{}}})";
    const QString pkg = putZip(QStringLiteral("p.qvn"),
                               {{QStringLiteral("index.partial.json"), packageIndex(2, {QStringLiteral("src1"), QStringLiteral("src2"), QStringLiteral("gone")})},
                                {QStringLiteral("notes/src1.json"), doc},
                                {QStringLiteral("notes/src2.md"), "---\ntitle: T src2\n---\n\nbody two"},
                                {QStringLiteral("notes/attachments/src1/pic.png"), kPng},
                                {QStringLiteral("notes/attachments/src1/sub/deep.bin"), "deep"},
                                {QStringLiteral("notes/attachments/src1/../../../escape.bin"), "evil"}});
    const PackageImportReport report = run(importNotesPackage(session(), pkg));
    ASSERT_EQ(report.imported, 2);
    const QString a = report.newIds[0];
    EXPECT_NE(a, QStringLiteral("src1"));
    EXPECT_EQ(record(a)->title, QStringLiteral("T src1"));
    EXPECT_EQ(record(a)->created, 1600000000000);
    EXPECT_TRUE(record(a)->pinned);
    EXPECT_EQ(json::optString(*run(repo_->readPrimaryJson(a)), "note_id"), a);
    EXPECT_EQ(run(repo_->readAttachment(a, QStringLiteral("pic.png"))), kPng);
    EXPECT_EQ(run(repo_->readAttachment(a, QStringLiteral("deep.bin"))), QByteArray("deep"));
    // The climbing name keeps only its base name, inside the new note's folder.
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/escape.bin")));
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/notes/escape.bin")));
    EXPECT_TRUE(plain(report.newIds[1]).contains(QStringLiteral("body two")));
    // Twice: twice the notes, nothing replaced.
    EXPECT_EQ(run(importNotesPackage(session(), pkg)).imported, 2);
    EXPECT_EQ(run(repo_->list()).size(), 4);
}

// A package's attachment names come as the archive spells them: one ending in a space or a tab,
// and another holding the same bytes, both read back after the import (the second was stored as
// an alias naming the first, whose name reads back trimmed; found by fuzzing the import).
TEST_F(ImportsTest, NotesPackageAttachmentsWithOuterSpacesAndTheSameBytesReadBack) {
    const QByteArray doc = R"({"format":"qvnote.primary","note_id":"src1","doc":{"blocks":{}}})";
    const QString pkg = putZip(QStringLiteral("spaces.qvn"),
                               {{QStringLiteral("index.partial.json"), packageIndex(2, {QStringLiteral("src1")})},
                                {QStringLiteral("notes/src1.json"), doc},
                                {QStringLiteral("notes/attachments/src1/scan.png "), kPng},
                                {QStringLiteral("notes/attachments/src1/sub/tab\t"), kPng},
                                {QStringLiteral("notes/attachments/src1/scan-copy.png"), kPng}});
    const PackageImportReport report = run(importNotesPackage(session(), pkg));
    ASSERT_EQ(report.imported, 1);
    const QString id = report.newIds[0];
    QStringList names = repo_->listAttachmentNames(id);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("scan-copy.png"), QStringLiteral("scan.png "), QStringLiteral("tab\t")}));
    for (const QString& name : names) EXPECT_EQ(run(repo_->readAttachment(id, name)), kPng) << name.toStdString();
}

// The session's index follows every write; an import's notes come in without a rebuild.
class ImportsSearchTest : public ImportsTest {
protected:
    ImportsSearchTest() { derivedStart_ = VaultSession::DerivedIndexStart::awaited; }
    QStringList searched(const QString& query) {
        QStringList ids;
        for (const SearchResult& r : (*session_)->notes().search({query})) ids << r.noteId;
        return ids;
    }
};

// Each note of a package is announced once as "imported" when its batch is in, a document note
// with its document (under its new id), and search finds both kinds of note at once.
TEST_F(ImportsSearchTest, APackagesNotesAreSearchableAtOnceAndEachIsAnnouncedOnce) {
    const QByteArray doc =
        R"({"format":"qvnote.primary","note_id":"src1","meta":{"title":"T src1"},"doc":{"root":["b1"],)"
        R"("blocks":{"b1":{"id":"b1","type":"paragraph","content":{"text":"the marmoset sleeps","spans":[]},"attrs":{}}}}})";
    const QString pkg = putZip(
        QStringLiteral("p.qvn"),
        {{QStringLiteral("index.partial.json"), packageIndex(2, {QStringLiteral("src1"), QStringLiteral("src2")})},
         {QStringLiteral("notes/src1.json"), doc},
         {QStringLiteral("notes/src2.md"), "---\ntitle: T src2\n---\n\nthe quokka grins"}});
    std::vector<NoteChange> heard;
    const int listener = (*session_)->subscribeNoteChanged([&](const NoteChange& c) { heard.push_back(c); });
    const PackageImportReport report = run(importNotesPackage(session(), pkg));
    (*session_)->unsubscribeNoteChanged(listener);
    ASSERT_EQ(report.newIds.size(), 2);
    ASSERT_EQ(heard.size(), 2u);
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(heard[size_t(i)].noteId, report.newIds[i]);
        EXPECT_EQ(heard[size_t(i)].kind, NoteChangeKind::imported);
    }
    ASSERT_NE(heard[0].document, nullptr);
    EXPECT_EQ(json::optString(*heard[0].document, "note_id"), report.newIds[0]);
    EXPECT_EQ(heard[1].document, nullptr);  // a Markdown note: the index reads it from the store

    run((*session_)->derived().flushPending());
    EXPECT_EQ(searched(QStringLiteral("marmoset")), QStringList{report.newIds[0]});
    EXPECT_EQ(searched(QStringLiteral("quokka")), QStringList{report.newIds[1]});
}

TEST_F(ImportsTest, NotesPackageRefusalsTable) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const QString noIndex = putZip(QStringLiteral("noindex.qvn"), {{QStringLiteral("notes/x.md"), "x"}});
    const QString noItems = putZip(QStringLiteral("noitems.qvn"), {{QStringLiteral("index.partial.json"), "{\"items\":[]}"}});
    const QString badUtf8 = putZip(QStringLiteral("bad.qvn"), {{QStringLiteral("index.partial.json"), packageIndex(1, {QStringLiteral("x")})},
                                                               {QStringLiteral("notes/x.md"), "\xff\xfe bad"}});
    const QString unknownDoc = putZip(QStringLiteral("schema.qvn"), {{QStringLiteral("index.partial.json"), packageIndex(2, {QStringLiteral("x")})},
                                                                    {QStringLiteral("notes/x.json"), R"({"doc":{"blocks":{}}})"}});
    const std::vector<std::pair<QString, QString>> cases = {
        {put(QStringLiteral("four.qvn"), QByteArray("PK\x03\x04", 4)), QStringLiteral("Not a valid notes package")},
        {put(QStringLiteral("text.qvn"), "hello world"), QStringLiteral("Not a valid notes package")},
        {noIndex, QStringLiteral("Missing index.partial.json")},
        {noItems, QStringLiteral("No note entries")},
        {badUtf8, QStringLiteral("Malformed UTF-8")},
        {unknownDoc, QStringLiteral("Unknown schema")},
    };
    for (const auto& [path, message] : cases) {
        QString got = QStringLiteral("<no error>");
        try {
            run(importNotesPackage(session(), path));
        } catch (const ArchiveError& e) {
            got = e.message();
        } catch (const std::exception& e) {
            got = errorText(e);
        }
        EXPECT_TRUE(got.contains(message)) << path.toStdString() << ": " << got.toStdString();
    }
    EXPECT_TRUE(run(repo_->list()).isEmpty());

    int encrypted = 0;
    const QString enc = putZip(QStringLiteral("enc.qvn"), {{QStringLiteral("index.partial.json"), packageIndex(1, {QStringLiteral("e1"), QStringLiteral("e2")})},
                                                           {QStringLiteral("notes/e1.md.enc"), "x"},
                                                           {QStringLiteral("notes/e2.md.enc"), "x"}});
    EXPECT_EQ(run(importNotesPackage(session(), enc, {}, [&] { ++encrypted; })).imported, 0);
    EXPECT_EQ(encrypted, 2);
}

// A package of n Markdown notes; every tenth note carries two attachments.
Entries bigPackage(int n) {
    Entries e;
    QStringList ids;
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        ids << id;
        e.emplace_back(QStringLiteral("notes/%1.md").arg(id), "body of " + id.toUtf8());
        if (i % 10 == 0) {
            e.emplace_back(QStringLiteral("notes/attachments/%1/a.bin").arg(id), "first " + id.toUtf8());
            e.emplace_back(QStringLiteral("notes/attachments/%1/b.bin").arg(id), "second " + id.toUtf8());
        }
    }
    e.emplace_back(QStringLiteral("index.partial.json"), packageIndex(1, ids));
    return e;
}

// The ids of the note files in a vault's notes folder.
QSet<QString> noteFileIds(const QString& vault) {
    QSet<QString> ids;
    for (const QString& name : QDir(vault + QStringLiteral("/notes")).entryList(QDir::Files | QDir::Hidden))
        ids.insert(name.section(QLatin1Char('.'), 0, 0));
    return ids;
}

class PackageBatchTest : public ImportsTest {
protected:
    ~PackageBatchTest() override { fileio::setWriteStepHook({}); }
    // Every note of the vault reads back whole: its body, and its two attachments when it has them.
    void expectWholeNotes(const std::shared_ptr<EncryptedRepo>& repo, const QString& vault) {
        const QList<IndexRecord> notes = run(repo->list());
        QSet<QString> recordIds;
        for (const IndexRecord& r : notes) {
            recordIds.insert(r.id);
            const QString source = r.title.mid(2);  // "T s12" -> "s12"
            EXPECT_EQ(run(repo->readPlain(r.id)), QStringLiteral("body of ") + source);
            if (source.mid(1).toInt() % 10 == 0) {
                EXPECT_EQ(run(repo->readAttachment(r.id, QStringLiteral("a.bin"))), "first " + source.toUtf8());
                EXPECT_EQ(run(repo->readAttachment(r.id, QStringLiteral("b.bin"))), "second " + source.toUtf8());
            }
        }
        EXPECT_EQ(recordIds, noteFileIds(vault));
        const QStringList journals = QDir(vault + QStringLiteral("/.import_journal")).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(journals.isEmpty()) << journals.join(QLatin1Char(',')).toStdString();
    }
};

TEST_F(PackageBatchTest, AKillAtAnyWriteLeavesEachBatchWholeOrAbsent) {
    const QString pkg = putZip(QStringLiteral("big.qvn"), bigPackage(600));
    // The vault as a kill would leave it, at each step of each attachment and index write.
    std::mutex m;
    QStringList kills;
    int n = 0;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString& path) {
        if (step != fileio::WriteStep::createTemp && step != fileio::WriteStep::rename) return;
        const bool index = path.endsWith(QStringLiteral("/index.json.enc")) || path.endsWith(QStringLiteral("/index.json.enc.tmp"));
        const bool attachment = path.contains(QStringLiteral("/attachments/"));
        std::lock_guard lock(m);
        // Every index write, and a few attachment writes in each batch.
        if (!index && !(attachment && (n++ % 37 == 0))) return;
        const QString copy = tmp_.file(QStringLiteral("kill%1").arg(kills.size()));
        copyTree(vault_, copy);
        kills << copy;
    });
    const PackageImportReport report = run(importNotesPackage(session(), pkg));
    fileio::setWriteStepHook({});
    ASSERT_EQ(report.imported, 600);
    expectWholeNotes(repo_, vault_);
    ASSERT_GE(kills.size(), 6);
    std::set<qsizetype> counts;
    for (const QString& copy : kills) {
        SCOPED_TRACE(copy.toStdString());
        auto reopened = openVault(copy);
        const qsizetype count = run(reopened->list()).size();
        counts.insert(count);
        // Whole batches only: 250, 250 and 100 notes.
        EXPECT_TRUE(count == 0 || count == 250 || count == 500 || count == 600) << count;
        expectWholeNotes(reopened, copy);
    }
    // The kills fell inside different batches.
    EXPECT_GE(counts.size(), 2u);
}

TEST_F(PackageBatchTest, AFailedSaveOrACancelTakesBackOnlyTheBatchItCuts) {
    const QString pkg = putZip(QStringLiteral("big.qvn"), bigPackage(600));
    int indexWrites = 0;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::rename && path.endsWith(QStringLiteral("/index.json.enc")) && ++indexWrites == 2)
            throw IoError(QStringLiteral("disk full"));
    });
    EXPECT_THROW(run(importNotesPackage(session(), pkg)), std::exception);
    fileio::setWriteStepHook({});
    EXPECT_EQ(run(repo_->list()).size(), 250);
    expectWholeNotes(repo_, vault_);
    // The same on disk, as the next opening finds it.
    EXPECT_EQ(run(openVault(vault_)->list()).size(), 250);

    // Cancelled once the first batch is in: that batch stays, nothing after it.
    bool cancel = false;
    std::vector<std::pair<int, int>> steps;
    auto progress = [&](int done, int total) {
        steps.emplace_back(done, total);
        cancel = true;
    };
    const PackageImportReport report =
        run(importNotesPackage(session(), pkg, {}, {}, progress, [&] { return cancel; }));
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.imported, 250);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{250, 600}}));
    EXPECT_EQ(run(repo_->list()).size(), 500);
    expectWholeNotes(repo_, vault_);

    // A cancel the store sees before its save leaves none of the batch's files or records.
    std::vector<ImportedNote> batch(3);
    for (ImportedNote& note : batch) {
        note.meta.title = QStringLiteral("T s1");
        note.plain = QStringLiteral("body of s1");
        note.attachments.emplace_back(QStringLiteral("a.bin"), "x");
    }
    EXPECT_FALSE(run(repo_->importNotes(std::move(batch), [] { return true; })).has_value());
    EXPECT_EQ(run(repo_->list()).size(), 500);
    expectWholeNotes(repo_, vault_);
    EXPECT_EQ(QDir(vault_ + QStringLiteral("/notes/attachments")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 50);
}

// ---- bounds, memory and file modes ----

// The process's peak resident memory since the last reset, in bytes (Linux).
qint64 peakResident() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Starts a new peak at the current resident size.
void resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("5");
}

// A ZIP whose one entry claims declaredBytes and holds data (deflated), whatever the truth.
void writeZipWithDeclaredSize(const QString& path, const QString& name, const QByteArray& data, ulong declaredBytes) {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    QuaZipNewInfo info(name);
    info.uncompressedSize = declaredBytes;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    QuaZipFile f(&zip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly, info, nullptr, crc, Z_DEFLATED, Z_BEST_SPEED, true));
    f.write(out);
    f.close();
    zip.close();
}

TEST_F(ImportsTest, AnEntryIsRefusedOnItsHeaderOrStopsWhereTheHeaderSaid) {
    const QByteArray zeros(8 << 20, '\0');
    struct Case {
        const char* what;
        ulong declared;
        bool tooLarge;       // refused on its header, nothing inflated
        qint64 maxInflated;  // what a read may inflate before it stops
    };
    const std::vector<Case> cases = {
        {"honest bomb", ulong(zeros.size()), true, 0},
        {"header claims less", 1000, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = in(QString::fromUtf8(c.what) + QStringLiteral(".zip"));
        writeZipWithDeclaredSize(path, QStringLiteral("big.bin"), zeros, c.declared);
        BoundedZip zip(path, {});
        bool tooLarge = false;
        QString message;
        try {
            zip.read(QStringLiteral("big.bin"), 1 << 20);
        } catch (const EntryTooLargeError& e) {
            tooLarge = true;
            message = e.message();
            EXPECT_EQ(e.entry(), QStringLiteral("big.bin"));
        } catch (const ArchiveError& e) {
            message = e.message();
        }
        EXPECT_EQ(tooLarge, c.tooLarge) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("big.bin"))) << message.toStdString();
        EXPECT_LE(zip.largestRead(), c.maxInflated);
    }
}

TEST_F(ImportsTest, APackageBombIsLeftOutByNameBeforeItInflatesAndTheOtherNotesComeIn) {
    QString pkg;
    {
        // Two notes of 100 MB each deflate to a few hundred kilobytes.
        const QByteArray huge(100 << 20, 'a');
        pkg = putZip(QStringLiteral("bomb.qvn"), {{QStringLiteral("index.partial.json"),
                                                   packageIndex(1, {QStringLiteral("b1"), QStringLiteral("ok"), QStringLiteral("b2")})},
                                                  {QStringLiteral("notes/b1.md"), huge},
                                                  {QStringLiteral("notes/attachments/b1/a.bin"), "of the bomb"},
                                                  {QStringLiteral("notes/ok.md"), "---\ntitle: T ok\n---\n\nbody ok"},
                                                  {QStringLiteral("notes/attachments/ok/a.bin"), "kept"},
                                                  {QStringLiteral("notes/b2.md"), huge}});
    }
    ASSERT_LT(QFileInfo(pkg).size(), 2 << 20);
    resetPeakResident();
    const qint64 before = peakResident();
    const PackageImportReport report = run(importNotesPackage(session(), pkg));
    const qint64 peak = peakResident() - before;
    EXPECT_LT(peak, qint64(64) << 20) << peak;
    // Refused on their headers: not a byte of them inflated.
    EXPECT_LE(report.largestEntryBytes, qint64(16) << 20);
    EXPECT_LT(report.inflatedBytes, qint64(1) << 20);

    ASSERT_EQ(report.imported, 1);
    EXPECT_TRUE(plain(report.newIds[0]).contains(QStringLiteral("body ok")));
    EXPECT_EQ(run(repo_->readAttachment(report.newIds[0], QStringLiteral("a.bin"))), QByteArray("kept"));
    ASSERT_EQ(report.leftOut.size(), 2);
    EXPECT_TRUE(report.leftOut[0].contains(QStringLiteral("notes/b1.md"))) << report.leftOut[0].toStdString();
    EXPECT_TRUE(report.leftOut[0].contains(QStringLiteral("16.0 MB"))) << report.leftOut[0].toStdString();
    EXPECT_TRUE(report.leftOut[1].contains(QStringLiteral("notes/b2.md")));
    // Nothing of the bombs in the vault: one note, its files, no journal.
    const QList<IndexRecord> notes = run(repo_->list());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(noteFileIds(vault_), QSet<QString>{notes[0].id});
    EXPECT_TRUE(QDir(vault_ + QStringLiteral("/.import_journal")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(vault_ + QStringLiteral("/notes/attachments")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // In Chinese too.
    ScopedLocalization zh(QStringLiteral("zh"));
    const PackageImportReport again = run(importNotesPackage(session(), pkg));
    ASSERT_EQ(again.leftOut.size(), 2);
    EXPECT_TRUE(again.leftOut[0].contains(QStringLiteral("笔记过大"))) << again.leftOut[0].toStdString();
}

TEST_F(ImportsTest, APackageIsReadABatchAtATimeCountedByWhatItsNotesHold) {
    // Documents of a megabyte each, in a package that allows four megabytes a batch.
    const QByteArray text(1 << 20, 'x');
    QStringList ids;
    Entries entries;
    for (int i = 0; i < 6; ++i) {
        const QString id = QStringLiteral("d%1").arg(i);
        ids << id;
        entries.emplace_back(QStringLiteral("notes/%1.json").arg(id),
                             R"({"format":"qvnote.primary","note_id":"x","doc":{"blocks":{},"text":")" + text + "\"}}");
    }
    entries.emplace_back(QStringLiteral("index.partial.json"), packageIndex(2, ids));
    const QString pkg = putZip(QStringLiteral("docs.qvn"), entries);
    PackageLimits limits;
    limits.batchBytes = 4 << 20;
    std::vector<int> steps;
    const PackageImportReport report =
        run(importNotesPackage(session(), pkg, limits, {}, [&](int done, int) { steps.push_back(done); }));
    EXPECT_EQ(report.imported, 6);
    // A parsed document counts a few times its text: one a batch.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    const json::Object doc = *run(repo_->readPrimaryJson(report.newIds[5]));
    const json::Object* body = json::optObject(doc, "doc");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(json::optString(*body, "text").value_or(QString()).size(), text.size());
}

// Every regular file below root whose mode is not 0600, with its mode.
QStringList filesNot0600(const QString& root, const std::function<bool(const QString&)>& keep = {}) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (keep && !keep(path)) continue;
        struct stat st{};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 07777) != 0600)
            out << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 0, 8);
    }
    return out;
}

TEST_F(ImportsTest, WhatAnImportWritesIsTheUsersAlone) {
    const mode_t previous = ::umask(022);
    const QString pkg = putZip(QStringLiteral("p.qvn"), {{QStringLiteral("index.partial.json"), packageIndex(2, {QStringLiteral("j"), QStringLiteral("m")})},
                                                         {QStringLiteral("notes/j.json"), R"({"format":"qvnote.primary","doc":{"blocks":{}}})"},
                                                         {QStringLiteral("notes/m.md"), "---\ntitle: m\n---\n\nbody"},
                                                         {QStringLiteral("notes/attachments/m/pic.png"), kPng}});
    const PackageImportReport report = run(importNotesPackage(session(), pkg));
    const DocumentImportReport docs = run(importDocuments(
        session(), {put(QStringLiteral("a.txt"), "text"), putZip(QStringLiteral("plan.docx"), docxEntries())}));
    QStringList created = report.newIds + docs.createdIds();
    ASSERT_EQ(created.size(), 4);
    const QStringList notOurs = filesNot0600(vault_, [&](const QString& path) {
        return std::any_of(created.begin(), created.end(), [&](const QString& id) { return path.contains(id); }) ||
               path.endsWith(QStringLiteral("/index.json.enc"));
    });
    EXPECT_TRUE(notOurs.isEmpty()) << notOurs.join(QLatin1Char('\n')).toStdString();
    // Each new note has its file under that rule.
    EXPECT_EQ(noteFileIds(vault_).intersect(QSet<QString>(created.begin(), created.end())).size(), 4);

    const QString archive = putZip(QStringLiteral("v.nbk"), {{QStringLiteral("v/mk.json"), "{}"}, {QStringLiteral("v/notes/a.json.enc"), "A"}});
    const QString target = tmp_.file(QStringLiteral("restored"));
    run(unpackVaultArchive(archive, target, vault_));
    const QStringList unpacked = filesNot0600(target);
    EXPECT_TRUE(unpacked.isEmpty()) << unpacked.join(QLatin1Char('\n')).toStdString();
    for (const QString& dir : {target, target + QStringLiteral("/notes")}) {
        struct stat st{};
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << dir.toStdString();
    }
    ::umask(previous);
}

TEST_F(ImportsTest, AVaultArchiveEntryIsStreamedToItsFileNotHeldWhole) {
    QString archive;
    {
        // Bytes that do not deflate, as a vault's encrypted files do not.
        QByteArray big(100 << 20, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
        archive = putZip(QStringLiteral("big.nbk"), {{QStringLiteral("mk.json"), "{}"}, {QStringLiteral("blobs/big.bin"), big}});
    }
    resetPeakResident();
    const qint64 before = peakResident();
    const QString target = tmp_.file(QStringLiteral("restored"));
    const UnpackReport report = run(unpackVaultArchive(archive, target, vault_));
    const qint64 peak = peakResident() - before;
    EXPECT_EQ(report.written, 2);
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/blobs/big.bin")).size(), qint64(100) << 20);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed blocks resident (its quarantine), so the streamed
    // chunks add up there; the bound is checked in the other builds.
    Q_UNUSED(peak);
#else
    EXPECT_LT(peak, qint64(32) << 20) << peak;
#endif
}

// A package that reads: three notes, two with attachments, one a primary document.
Entries soundPackage() {
    return {{QStringLiteral("index.partial.json"), packageIndex(2, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})},
            {QStringLiteral("notes/a.json"), R"({"format":"qvnote.primary","note_id":"a","doc":{"blocks":{}}})"},
            {QStringLiteral("notes/b.md"), "---\ntitle: T b\n---\n\n" + QByteArray(3000, 'b')},
            {QStringLiteral("notes/c.md"), "---\ntitle: T c\n---\n\nbody c"},
            {QStringLiteral("notes/attachments/a/pic.png"), kPng},
            {QStringLiteral("notes/attachments/b/x.bin"), QByteArray(2000, 'x')}};
}

TEST_F(ImportsTest, ATruncatedOrBitFlippedPackageLeavesTheVaultWhole) {
    const Entries sound = soundPackage();
    QSet<QByteArray> bodies;
    for (const auto& [name, bytes] : sound)
        if (name.endsWith(QStringLiteral(".md"))) bodies.insert(bytes);
    const QString good = putZip(QStringLiteral("good.qvn"), sound);
    const QByteArray bytes = readFile(good);
    QList<QByteArray> variants;
    for (qsizetype cut : {qsizetype(5), qsizetype(40), bytes.size() / 2, bytes.size() - 23, bytes.size() - 1})
        variants << bytes.left(cut);
    for (qsizetype at = 4; at < bytes.size(); at += 37) {
        QByteArray flipped = bytes;
        flipped[at] = char(flipped[at] ^ (1 << (at % 8)));
        variants << flipped;
    }
    const QMap<QString, QString> outside = treeState(tmp_.file(QStringLiteral("in")));
    int refused = 0;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        const QString path = put(QStringLiteral("v%1.qvn").arg(i), variants[i]);
        try {
            run(importNotesPackage(session(), path));
        } catch (const std::exception&) {
            ++refused;
        }
        // Whatever came in reads back; no file is without its record, no batch is left open.
        const QList<IndexRecord> notes = run(repo_->list());
        QSet<QString> ids;
        for (const IndexRecord& r : notes) {
            ids.insert(r.id);
            // A note that came in is one of the package's, byte for byte.
            const std::optional<json::Object> doc = run(repo_->readPrimaryJson(r.id));
            if (doc)
                EXPECT_NE(json::optObject(*doc, "doc"), nullptr);
            else
                EXPECT_TRUE(bodies.contains(run(repo_->readPlain(r.id)).toUtf8())) << r.title.toStdString();
        }
        EXPECT_EQ(ids, noteFileIds(vault_));
        EXPECT_TRUE(QDir(vault_ + QStringLiteral("/.import_journal")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QFile::remove(path);
    }
    // Every cut is refused; most flips are.
    EXPECT_GE(refused, 5);
    EXPECT_EQ(treeState(tmp_.file(QStringLiteral("in"))), outside);
}

TEST_F(ImportsTest, PackageNamesThatClimbOrAreAbsoluteStayInsideTheNewNote) {
    const QString root = tmp_.file(QString());
    const QString pkg = putZip(QStringLiteral("names.qvn"),
                               {{QStringLiteral("index.partial.json"),
                                 packageIndex(1, {QStringLiteral("../../../../escape"), QStringLiteral("/tmp/abs"), QStringLiteral("ok")})},
                                {QStringLiteral("notes/../../../../escape.md"), "---\ntitle: e\n---\n\nclimbing"},
                                {QStringLiteral("notes//tmp/abs.md"), "---\ntitle: a\n---\n\nabsolute"},
                                {QStringLiteral("notes/ok.md"), "---\ntitle: ok\n---\n\nok"},
                                {QStringLiteral("notes/attachments/ok//etc/abs.bin"), "abs"},
                                {QStringLiteral("notes/attachments/ok/..\\..\\win.bin"), "win"}});
    const QMap<QString, QString> before = treeState(root);
    const PackageImportReport report = run(importNotesPackage(session(), pkg));
    ASSERT_EQ(report.imported, 3);
    for (const QString& id : report.newIds) EXPECT_TRUE(noteFileIds(vault_).contains(id));
    // Only the vault changed, and in it only what the notes own.
    auto outsideVault = [](QMap<QString, QString> tree) {
        for (auto it = tree.begin(); it != tree.end();) it = it.key().startsWith(QStringLiteral("vault")) ? tree.erase(it) : std::next(it);
        return tree;
    };
    EXPECT_EQ(outsideVault(treeState(root)), outsideVault(before));
    QStringList stray;
    QDirIterator it(vault_, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(vault_).relativeFilePath(it.next());
        if (rel.contains(QStringLiteral("escape")) || rel.contains(QStringLiteral("tmp")) || rel.contains(QStringLiteral("etc")) ||
            rel.contains(QStringLiteral("abs.md")))
            stray << rel;
    }
    EXPECT_TRUE(stray.isEmpty()) << stray.join(QLatin1Char('\n')).toStdString();
    const QString ok = report.newIds[2];
    EXPECT_EQ(run(repo_->readAttachment(ok, QStringLiteral("abs.bin"))), QByteArray("abs"));
}

TEST_F(PackageBatchTest, ManyTinyEntriesImportWholeAndTooManyAreRefusedBeforeAnyNote) {
    // Three thousand notes, one in ten with two attachments: 3,601 entries.
    const QString pkg = putZip(QStringLiteral("many.qvn"), bigPackage(3000));
    PackageLimits few;
    few.zip.maxEntries = 3600;
    EXPECT_THROW(run(importNotesPackage(session(), pkg, few)), ArchiveError);
    EXPECT_TRUE(run(repo_->list()).isEmpty());
    const PackageImportReport report = run(importNotesPackage(session(), pkg));
    EXPECT_EQ(report.imported, 3000);
    EXPECT_EQ(run(repo_->list()).size(), 3000);
    EXPECT_EQ(QDir(vault_ + QStringLiteral("/notes/attachments")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 300);
    expectWholeNotes(repo_, vault_);
}

TEST_F(ImportsTest, DocumentContainersAndTextsAreBoundedPerEntry) {
    QStringList files;
    {
        const QByteArray huge(100 << 20, 'a');
        files << putZip(QStringLiteral("bomb.docx"), {{QStringLiteral("word/document.xml"), huge}});
        Entries picture = docxEntries();
        picture.back().second = QByteArray(70 << 20, 'p');
        files << putZip(QStringLiteral("picture.docx"), picture);
        files << put(QStringLiteral("long.txt"), huge.left(17 << 20));
    }
    const DocumentImportReport report = run(importDocuments(session(), files));
    using K = DocumentImportOutcome::Kind;
    ASSERT_EQ(report.files.size(), 3u);
    EXPECT_EQ(report.files[0].kind, K::failed);
    EXPECT_TRUE(report.files[0].message.contains(QStringLiteral("too large"))) << report.files[0].message.toStdString();
    EXPECT_TRUE(report.files[0].message.contains(QStringLiteral("word/document.xml")));
    // The text comes in without the picture beyond its bound.
    ASSERT_EQ(report.files[1].kind, K::created) << report.files[1].message.toStdString();
    EXPECT_TRUE(markdownOf(report.files[1].noteId).contains(QStringLiteral("Quarterly plan")));
    EXPECT_TRUE(repo_->listAttachmentNames(report.files[1].noteId).isEmpty());
    EXPECT_EQ(report.files[2].kind, K::failed);
    EXPECT_TRUE(report.files[2].message.contains(QStringLiteral("too large"))) << report.files[2].message.toStdString();
    EXPECT_EQ(run(repo_->list()).size(), 1);
}

// Files that make no note say why: a PDF that gives no text (scanned pages), a Word file nested
// past the reader's depth, one whose tables in cells would grow past the note's cap.
TEST_F(ImportsTest, FilesThatMakeNoNoteSayWhy) {
    ScopedLocalization en(QStringLiteral("en"));
    const QByteArray head = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p>)";
    const QByteArray tail = "</w:p></w:body></w:document>";
    QByteArray deep = head;
    for (int i = 0; i < 300000; ++i) deep += "<w:ins>";
    deep += tail;  // never closed: refused before the end is read
    QByteArray tables = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    for (int i = 0; i < 300; ++i) tables += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>" + QByteArray(100, 'x') + "</w:t></w:r></w:p>";
    for (int i = 0; i < 300; ++i) tables += "</w:tc></w:tr></w:tbl>";
    tables += "</w:body></w:document>";
    const QStringList files = {put(QStringLiteral("scan.pdf"), minimalPdf("")),
                               putZip(QStringLiteral("deep.docx"), {{QStringLiteral("word/document.xml"), deep}}),
                               putZip(QStringLiteral("tables.docx"), {{QStringLiteral("word/document.xml"), tables}})};
    DocumentLimits limits;
    limits.maxMarkdownChars = 20000;  // the nested tables hold 30,000 characters
    const DocumentImportReport report = run(importDocuments(session(), files, limits));
    using K = DocumentImportOutcome::Kind;
    ASSERT_EQ(report.files.size(), 3u);
    EXPECT_EQ(report.files[0].kind, K::skipped);
    EXPECT_TRUE(report.files[0].message.startsWith(QStringLiteral("The PDF holds no text"))) << report.files[0].message.toStdString();
    EXPECT_EQ(report.files[1].kind, K::failed);
    EXPECT_EQ(report.files[1].message, QStringLiteral("The document is nested too deeply (deeper than the limit of 1000)"));
    EXPECT_EQ(report.files[2].kind, K::failed);
    EXPECT_TRUE(report.files[2].message.startsWith(QStringLiteral("Document text too large"))) << report.files[2].message.toStdString();
    EXPECT_TRUE(run(repo_->list()).isEmpty());
}

TEST(UnpackNames, SafeEntryPathsTable) {
    EXPECT_EQ(commonTopFolder({QStringLiteral("top/mk.json"), QStringLiteral("top/notes/a")}), QStringLiteral("top/"));
    EXPECT_EQ(commonTopFolder({QStringLiteral("mk.json"), QStringLiteral("top/notes/a")}), QString());
    EXPECT_EQ(commonTopFolder({QStringLiteral("a\\x"), QStringLiteral("a/y")}), QStringLiteral("a/"));
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("top/notes/a.enc"), QStringLiteral("notes/a.enc")},
        {QStringLiteral("top\\notes\\b.enc"), QStringLiteral("notes/b.enc")},
        {QStringLiteral("top/../evil"), QString()},
        {QStringLiteral("/etc/passwd"), QString()},
        {QStringLiteral("C:/Windows/x"), QString()},
        {QStringLiteral("top/a/../../x"), QString()},
        {QStringLiteral("top/"), QString()},
        {QStringLiteral("top/./a"), QStringLiteral("a")},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(safeEntryPath(name, QStringLiteral("top/")), want) << name.toStdString();
}

TEST_F(ImportsTest, WholeVaultArchiveUnpacksOnlyIntoAnEmptyFolderOutsideTheOpenVault) {
    const QString archive = putZip(QStringLiteral("v.nbk"), {{QStringLiteral("v/mk.json"), "{}"},
                                                            {QStringLiteral("v/notes/a.json.enc"), "A"},
                                                            {QStringLiteral("v/../../escape.txt"), "evil"},
                                                            {QStringLiteral("v\\..\\..\\evil2.txt"), "evil"}});
    // Into the open vault, a folder inside it, or a folder that holds it: refused, nothing written.
    const QMap<QString, QString> before = treeState(vault_);
    for (const QString& target : {vault_, vault_ + QStringLiteral("/notes/new"), QFileInfo(vault_).absolutePath()})
        EXPECT_THROW(run(unpackVaultArchive(archive, target, vault_)), ArchiveError) << target.toStdString();
    EXPECT_EQ(treeState(vault_), before);
    // A folder that is not empty: refused.
    const QString full = tmp_.file(QStringLiteral("full"));
    QDir().mkpath(full);
    writeFile(full + QStringLiteral("/keep.txt"), "mine");
    EXPECT_THROW(run(unpackVaultArchive(archive, full, vault_)), ArchiveError);
    EXPECT_EQ(readFile(full + QStringLiteral("/keep.txt")), QByteArray("mine"));

    const QString target = tmp_.file(QStringLiteral("out/restored"));
    const UnpackReport report = run(unpackVaultArchive(archive, target, vault_));
    EXPECT_EQ(report.written, 2);
    EXPECT_EQ(report.skipped, 2);
    EXPECT_EQ(readFile(target + QStringLiteral("/notes/a.json.enc")), QByteArray("A"));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/mk.json")));
    EXPECT_FALSE(QFileInfo::exists(tmp_.file(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFileInfo::exists(tmp_.file(QStringLiteral("out/escape.txt"))));
    // No temporary sibling is left.
    EXPECT_EQ(QDir(tmp_.file(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("restored")});

    // A bomb stops part way: the target is not created and the temporary folder goes.
    const QString bomb = putZip(QStringLiteral("bomb.nbk"), {{QStringLiteral("mk.json"), "{}"}, {QStringLiteral("big"), QByteArray(4 << 20, '\0')}});
    ZipLimits limits;
    limits.maxUncompressedBytes = 1 << 20;
    const QString target2 = tmp_.file(QStringLiteral("out2/restored"));
    EXPECT_THROW(run(unpackVaultArchive(bomb, target2, vault_, limits)), ArchiveError);
    EXPECT_FALSE(QFileInfo::exists(target2));
    EXPECT_TRUE(QDir(tmp_.file(QStringLiteral("out2"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Only an archive with a vault at its top (its key file, under one top folder or none) is
// restored; any other ZIP is refused with the user's message before anything is written.
TEST_F(ImportsTest, AnArchiveWithoutAVaultAtItsTopIsRefusedBeforeAnythingIsUnpacked) {
    const struct {
        const char* name;
        Entries entries;
        bool vault;
    } cases[] = {
        {"one folder of loose files", {{QStringLiteral("hello/readme.txt"), "hi"}}, false},
        {"two top folders", {{QStringLiteral("a/mk.json"), "{}"}, {QStringLiteral("b/notes/x.json.enc"), "X"}}, false},
        {"the key file one folder down", {{QStringLiteral("v/inner/mk.json"), "{}"}, {QStringLiteral("v/notes/x.json.enc"), "X"}}, false},
        {"a folder named like the key file", {{QStringLiteral("v/mk.json/x"), "{}"}, {QStringLiteral("v/notes/x.json.enc"), "X"}}, false},
        {"a vault under its folder", {{QStringLiteral("v/mk.json"), "{}"}, {QStringLiteral("v/notes/x.json.enc"), "X"}}, true},
        {"a vault at the archive's top", {{QStringLiteral("mk.json"), "{}"}, {QStringLiteral("notes/x.json.enc"), "X"}}, true},
        {"a vault under its folder, Windows separators", {{QStringLiteral("v\\mk.json"), "{}"}, {QStringLiteral("v\\notes\\x.json.enc"), "X"}}, true},
    };
    int n = 0;
    QSet<QString> shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = putZip(QStringLiteral("case%1.zip").arg(n), c.entries);
        const QString parent = tmp_.file(QStringLiteral("out%1").arg(n++));
        const QString target = parent + QStringLiteral("/restored");
        if (c.vault) {
            EXPECT_EQ(run(unpackVaultArchive(archive, target, vault_)).written, 2);
            EXPECT_TRUE(QFileInfo(target + QStringLiteral("/mk.json")).isFile());
            continue;
        }
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("zh")}) {
            ScopedLocalization localization(lang);
            try {
                run(unpackVaultArchive(archive, target, vault_));
                ADD_FAILURE() << "restored";
            } catch (const ArchiveError& e) {
                EXPECT_EQ(e.message(), S::current().msg_restore_not_a_vault());
                shown.insert(e.message());
            }
            EXPECT_TRUE(S::current().msg_restore_not_a_vault().contains(QStringLiteral("mk.json")));
        }
        // Nothing written: neither the folder nor its parent nor any scratch.
        EXPECT_FALSE(fileio::entryExists(parent));
    }
    EXPECT_EQ(shown.size(), 2);  // the English and the Chinese text, not one for both
}

// A restore killed midway leaves its hidden scratch folder beside the target; the next restore
// into that folder takes it away, but not the locked one of a restore still running.
TEST_F(ImportsTest, TheNextRestoreClearsTheScratchKilledRestoresLeftBesideIt) {
    const QString parent = tmp_.file(QStringLiteral("vaults"));
    QDir().mkpath(parent);
    auto plantFolder = [&](const QString& name) {
        const QString p = parent + QLatin1Char('/') + name;
        QDir().mkpath(p + QStringLiteral("/notes"));
        writeFile(p + QStringLiteral("/notes/a.json.enc"), QByteArray(1000, 'a'));
        return p;
    };
    const QString killed = plantFolder(QStringLiteral(".restored.unpacking-9c1e44b02a7d3f10"));
    const QString killedOther = plantFolder(QStringLiteral(".Work.unpacking-ab"));
    const QString running = plantFolder(QStringLiteral(".Other.unpacking-cd"));
    const QString aVault = plantFolder(QStringLiteral("Work"));
    const QString hiddenOfTheUser = plantFolder(QStringLiteral(".Work.unpacking-notes"));
    const FileLock held = lockExclusiveAt(AT_FDCWD, QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held.fd, 0);

    const QString archive = putZip(QStringLiteral("v.nbk"), {{QStringLiteral("v/mk.json"), "{}"}, {QStringLiteral("v/notes/a.json.enc"), "A"}});
    run(unpackVaultArchive(archive, parent + QStringLiteral("/restored"), vault_));
    EXPECT_FALSE(fileio::entryExists(killed));
    EXPECT_FALSE(fileio::entryExists(killedOther));
    for (const QString& kept : {running, aVault, hiddenOfTheUser}) EXPECT_TRUE(QFileInfo(kept + QStringLiteral("/notes/a.json.enc")).isFile()) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(parent + QStringLiteral("/restored/mk.json")).isFile());
    ::close(held.fd);
}

// A restore killed while it unpacks leaves its scratch folder and no target; the next restore
// into that place takes the scratch away and restores whole.
TEST_F(ImportsTest, TheScratchOfARestoreKilledWhileItUnpacksGoesAtTheNextRestore) {
    const QString child = QStringLiteral(SKERROW_TEST_BIN_DIR "/vault_jobs_child");
    ASSERT_TRUE(QFile::exists(child));
    Entries entries{{QStringLiteral("v/mk.json"), "{}"}};
    QRandomGenerator random(11);
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes(2 << 20, '\0');
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        entries.emplace_back(QStringLiteral("v/notes/n%1.json.enc").arg(i), bytes);
    }
    const QString archive = putZip(QStringLiteral("big.nbk"), entries);
    const QString parent = tmp_.file(QStringLiteral("vaults"));
    const QString target = parent + QStringLiteral("/restored");
    QProcess proc;
    proc.start(child, {QStringLiteral("unpack"), archive, target});
    ASSERT_TRUE(proc.waitForStarted());
    ASSERT_TRUE(proc.waitForFinished(120000));
    ASSERT_EQ(proc.exitStatus(), QProcess::CrashExit) << proc.readAllStandardOutput().constData();
    const QStringList scratch = QDir(parent).entryList({QStringLiteral(".restored.unpacking-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(scratch.size(), 1);
    EXPECT_FALSE(fileio::entryExists(target));

    EXPECT_EQ(run(unpackVaultArchive(archive, target, vault_)).written, 41);
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("restored")});
}

}  // namespace
}  // namespace skerrow::test
