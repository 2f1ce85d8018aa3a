// Outside documents as the import reads them: Word and PowerPoint packages through the bounded
// ZIP reader, HTML through the paste converter, and PDF page text through its cleaner. The
// first byte picks the door:
//   'd' / 'p'  a .docx / .pptx zipped here from parts: "NAME\nCONTENT" separated by NUL bytes
//   'z'        the rest as the raw bytes of a .docx file (the ZIP reader itself)
//   'h'        an .html file
//   't'        PDF page text, pages split at form feeds
// A refused file is a DocumentImportError (or an AppError); anything else ends the run. What
// is taken in stays within the note's cap, names its pictures by plain, unique file names, and
// reads into blocks as the import does.

#include "fuzz_support.h"

#include "export/models/export_document.h"
#include "export/export_context.h"
#include "export/renderers/docx_renderer.h"
#include "import/document_parsers.h"
#include "services/imports/document_import.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <set>


using namespace skerrow;
using namespace skerrow::fuzz;
using namespace skerrow::imports;

namespace {

// A Word file as the app's own export writes it: headings, styled runs, lists, a link, code,
// a quote and a table.
Parts exportedWordParts() {
    using T = ExportBlockType;
    int n = 0;
    auto block = [&n](T type, const QString& text, QList<ExportSpan> spans = {}, QVariantMap data = {}, int level = 0) {
        ExportBlock b;
        b.id = QStringLiteral("b%1").arg(++n);
        b.type = type;
        b.level = level;
        b.content = ExportTextRun{text, spans};
        b.data = data;
        return b;
    };
    auto span = [](ExportSpanType type, int start, int end, QVariantMap data = {}) {
        ExportSpan s;
        s.type = type;
        s.start = start;
        s.end = end;
        if (!data.isEmpty()) s.data = data;
        return s;
    };
    ExportDocument d;
    d.noteId = QStringLiteral("n1");
    d.metadata.title = QStringLiteral("Plan & <Notes>");
    d.metadata.created = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10), Qt::UTC);
    d.metadata.updated = d.metadata.created;
    const QVariantMap ordered{{QStringLiteral("listType"), QStringLiteral("ordered")}};
    auto cell = [](const char* text) { return QVariantMap{{QStringLiteral("text"), QString::fromUtf8(text)}}; };
    d.blocks = {
        block(T::heading, QStringLiteral("Goals"), {}, {{QStringLiteral("level"), 1}}),
        block(T::paragraph, QStringLiteral("Bold italic link 中文"),
              {span(ExportSpanType::bold, 0, 4), span(ExportSpanType::italic, 5, 11),
               span(ExportSpanType::link, 12, 16, {{QStringLiteral("url"), QStringLiteral("https://example.org/a")}})}),
        block(T::listItem, QStringLiteral("first item")),
        block(T::listItem, QStringLiteral("nested item"), {}, {}, 1),
        block(T::listItem, QStringLiteral("step one"), {}, ordered),
        block(T::codeBlock, QStringLiteral("int main() { return 0; }"), {}, {{QStringLiteral("language"), QStringLiteral("cpp")}}),
        block(T::blockquote, QStringLiteral("A quoted line")),
        block(T::table, QString(), {},
              {{QStringLiteral("cols"), 2},
               {QStringLiteral("cells"), QVariantList{QVariantList{cell("a"), cell("b")}, QVariantList{cell("1"), cell("2")}}}}),
    };
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("n1")};
    b.format = ExportFormat::doc;
    b.options = ExportOptions::defaults();
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("V");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    DocxRenderer renderer;
    return run(renderer.renderParts(d, b.build())).entries;
}

const QByteArray kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray wordDocument(const QByteArray& body) {
    return "<?xml version=\"1.0\"?><w:document xmlns:w=\"" + kW +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" + body +
           "</w:body></w:document>";
}

void writeSeeds(const QString& folder) {
    const Parts word = exportedWordParts();
    writeSeed(folder, 'd', framed(word));
    writeSeed(folder, 'z', zipOf(word));
    // Nested tables, numbering by letters, a picture relationship, deep nesting near the bound.
    writeSeed(folder, 'd',
              framed({{"word/document.xml",
                       wordDocument("<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>inner</w:t></w:r></w:p>"
                                    "</w:tc></w:tr></w:tbl></w:tc><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                                    "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr>"
                                    "<w:r><w:t>lettered</w:t></w:r></w:p>"
                                    "<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>")},
                      {"word/numbering.xml",
                       "<w:numbering xmlns:w=\"" + kW + "\"><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\">"
                       "<w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum><w:num w:numId=\"3\">"
                       "<w:abstractNumId w:val=\"1\"/></w:num></w:numbering>"},
                      {"word/_rels/document.xml.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                       "Target=\"https://example.org/\" TargetMode=\"External\"/></Relationships>"}}));
    writeSeed(folder, 'd', framed({{"word/document.xml", wordDocument(QByteArray(900, 'x').replace("x", "<w:p>") + "deep")}}));
    const QByteArray slide =
        "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree>"
        "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>Quarterly plan</a:t>"
        "</a:r></a:p></p:txBody></p:sp><p:grpSp><p:sp><p:txBody><a:p><a:pPr lvl=\"1\"/><a:r><a:t>a point</a:t></a:r></a:p>"
        "</p:txBody></p:sp></p:grpSp></p:spTree></p:cSld></p:sld>";
    writeSeed(folder, 'p',
              framed({{"ppt/presentation.xml", "<p:presentation/>"},
                      {"ppt/slides/slide1.xml", slide},
                      {"ppt/slides/slide2.xml", "<p:sld><a:t>second</a:t></p:sld>"},
                      {"ppt/notesSlides/notesSlide1.xml", "<p:notes><a:t>speaker note</a:t></p:notes>"},
                      {"ppt/slides/_rels/slide1.xml.rels",
                       "<Relationships><Relationship Id=\"rId2\" Target=\"../media/image1.png\"/></Relationships>"}}));
    writeSeed(folder, 'h',
              "<html><head><style>p{}</style></head><body><h1>Title</h1><p><b>bold</b> <a href=\"https://a.example/\">"
              "link</a></p><ul><li>one<ul><li>two</li></ul></li></ul><table><tr><td colspan=\"2\">wide</td></tr>"
              "<tr><td>a</td><td>b</td></tr></table><img src=\"data:image/png;base64,iVBORw0KGgo=\"><pre>code</pre>"
              "<blockquote>q</blockquote></body></html>");
    writeSeed(folder, 't',
              "Annual report\nPage 1 of 2\n• first bullet\no nested\nName   Count   Share\nApples   3   50%\n"
              "a line that wraps\nonto the next\n\fAnnual report\n第 2 / 2 页\n中文段落\n继续\n© 2024 Example\n");
}

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

DocumentLimits limits() {
    DocumentLimits l;
    l.maxMarkdownChars = 1024 * 1024;  // a small cap, so that text beyond it shows quickly
    l.maxXmlPartBytes = 4 * 1024 * 1024;
    return l;
}

void checkResult(const DocumentParseResult& r, const DocumentLimits& l) {
    check(r.markdown.size() <= l.maxMarkdownChars, "imported text within the note's cap");
    std::set<QString> names;
    for (const ExtractedImage& img : r.images) {
        check(!img.name.isEmpty() && !img.name.contains(QLatin1Char('/')) && !img.name.contains(QLatin1Char('\\')) &&
                  img.name != QLatin1String(".") && img.name != QLatin1String("..") && !img.name.contains(QChar(0)),
              "a picture is named by one plain file name");
        check(names.insert(img.name).second, "no two pictures of one name");
    }
    if (r.blocks.empty()) readMarkdownNote(r.markdown, true);
}

void importFile(const QString& name, const QByteArray& bytes) {
    const QString path = workDir().path() + QLatin1Char('/') + name;
    putFile(path, bytes);
    const DocumentLimits l = limits();
    try {
        checkResult(parseDocumentFile(path, l), l);
    } catch (const DocumentImportError&) {
    } catch (const AppError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    if (!workDir().isValid()) fail("cannot create the work folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char selector = char(data[0]);
    const QByteArray rest = bytesOf(data + 1, size - 1);
    switch (selector) {
    case 'd': importFile(QStringLiteral("in.docx"), zipOf(partsOf(rest))); break;
    case 'p': importFile(QStringLiteral("in.pptx"), zipOf(partsOf(rest))); break;
    case 'z': importFile(QStringLiteral("in.docx"), rest); break;
    case 'h': importFile(QStringLiteral("in.html"), rest); break;
    case 't': {
        const QString text = cleanPdfText(textOf(rest));
        check(text.size() <= 4 * (rest.size() + 16), "cleaned PDF text grows at most a little");
        readMarkdownNote(text, false);
        break;
    }
    default: break;
    }
    return 0;
}
