// The vector PDF writer, read back by independent readers: pdftotext for the text, pdfinfo for
// pages, size and information fields, pdftohtml -xml for the outline and the link targets.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>

#include "export/renderers/pdf/pdf_post_pass.h"
#include "export/renderers/pdf/pdf_semantic_renderer.h"
#include "qstring_printer.h"
#include "test_support.h"

using namespace skerrow;

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Written {
    test::TempDir dir;
    QString path;
    explicit Written(const QByteArray& bytes) : path(dir.path() + QStringLiteral("/out.pdf")) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString text() const {
        return run(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    }
    QString info() const { return run(QStringLiteral("pdfinfo"), {path}); }
    int pages() const {
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info());
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QString infoField(const QString& name) const {
        const auto m = QRegularExpression(QStringLiteral("(?m)^") + name + QStringLiteral(":\\s+(.*)$")).match(info());
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    }
    QString xml() const {
        return run(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-i"),
                                                 QStringLiteral("-stdout"), QStringLiteral("-q"), path});
    }
};

ExportBlock block(ExportBlockType type, const QString& text, const QString& id = {}) {
    ExportBlock b;
    b.id = id.isEmpty() ? text.left(8) : id;
    b.type = type;
    b.content.text = text;
    return b;
}

ExportBlock heading(int level, const QString& text) {
    ExportBlock b = block(ExportBlockType::heading, text);
    b.level = level;
    b.data.insert(QStringLiteral("level"), level);
    return b;
}

ExportDocument note(const QString& title, QList<ExportBlock> blocks) {
    ExportDocument d;
    d.noteId = QStringLiteral("n-") + title.left(4);
    d.metadata.title = title;
    d.metadata.updated = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    d.blocks = std::move(blocks);
    return d;
}

ExportSpan linkSpan(int start, int end, const QString& url) {
    ExportSpan s;
    s.type = ExportSpanType::link;
    s.start = start;
    s.end = end;
    s.data = QVariantMap{{QStringLiteral("url"), url}};
    return s;
}

QByteArray png(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x20, 0x80, 0xe0));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

ExportBlock tableBlock(const QList<QStringList>& rows) {
    ExportBlock b = block(ExportBlockType::table, QString(), QStringLiteral("tbl"));
    QVariantList cells;
    for (const QStringList& row : rows) {
        QVariantList r;
        for (const QString& c : row) r.append(QVariantMap{{QStringLiteral("text"), c}});
        cells.append(QVariant(r));
    }
    b.data.insert(QStringLiteral("cells"), cells);
    b.data.insert(QStringLiteral("rows"), int(rows.size()));
    b.data.insert(QStringLiteral("cols"), int(rows.value(0).size()));
    return b;
}

// Page texts, one per page (pdftotext ends each with a form feed).
QStringList pageTexts(const QString& text) {
    QStringList pages = text.split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

QByteArray render(const QList<ExportDocument>& docs, const ExportOptions& options = ExportOptions::defaults()) {
    return PdfSemanticRenderer::renderDocuments(docs, options, CancelToken());
}

}  // namespace

TEST(PdfSemanticRenderer, OneNoteWritesItsTextTitleAndFields) {
    const Written pdf(
        render({note(QStringLiteral("Weekly plan"),
                     {heading(1, QStringLiteral("Goals")),
                      block(ExportBlockType::paragraph, QStringLiteral("Ship the export on Friday.")),
                      block(ExportBlockType::paragraph, QStringLiteral("中文搜索可以找到这段文字，第3章 word0"))})}));
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Weekly plan"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Goals"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ship the export on Friday."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("中文搜索可以找到这段文字，第3章 word0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2024.03.05"))) << text.toStdString();
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_EQ(pdf.infoField(QStringLiteral("Title")), QStringLiteral("Weekly plan"));
    EXPECT_EQ(pdf.infoField(QStringLiteral("Author")), QStringLiteral("Skerrow Notes"));
    EXPECT_EQ(pdf.infoField(QStringLiteral("Creator")), QStringLiteral("Skerrow Notes Export"));
    EXPECT_TRUE(pdf.info().contains(QStringLiteral("595.28 x 841.89 pts (A4)")) ||
                pdf.info().contains(QStringLiteral("595 x 842 pts (A4)")))
        << pdf.info().toStdString();
}

TEST(PdfSemanticRenderer, EveryBlockKindLeavesItsTextAsText) {
    auto with = [](ExportBlock b, const QString& key, const QVariant& v) {
        b.data.insert(key, v);
        return b;
    };
    ExportBlock ordered = with(block(ExportBlockType::listItem, QStringLiteral("Ordered second")),
                               QStringLiteral("listType"), QStringLiteral("ordered"));
    ordered.listNumber = 2;
    ExportBlock collapsible = block(ExportBlockType::collapsible, QStringLiteral("Hidden body text"));
    collapsible.data.insert(QStringLiteral("title"),
                            QVariantMap{{QStringLiteral("text"), QStringLiteral("Fold title")}});
    struct Case {
        ExportBlock block;
        QString expected;  // found in the page text, in this form
    };
    const QList<Case> cases = {
        {block(ExportBlockType::paragraph, QStringLiteral("Plain paragraph")), QStringLiteral("Plain paragraph")},
        {heading(2, QStringLiteral("Second level")), QStringLiteral("Second level")},
        {block(ExportBlockType::codeBlock, QStringLiteral("int main() {\n    return 0;\n}")),
         QStringLiteral("return 0;")},
        {with(block(ExportBlockType::mathBlock, QString()), QStringLiteral("latex"), QStringLiteral("E = mc^2")),
         QStringLiteral("E = mc^2")},
        {block(ExportBlockType::blockquote, QStringLiteral("Quoted words")), QStringLiteral("Quoted words")},
        {block(ExportBlockType::listItem, QStringLiteral("Bullet item")), QStringLiteral("• Bullet item")},
        {ordered, QStringLiteral("2. Ordered second")},
        {with(block(ExportBlockType::todoItem, QStringLiteral("Done task")), QStringLiteral("checked"), true),
         QStringLiteral("Done task")},
        {tableBlock({{QStringLiteral("Name"), QStringLiteral("Qty")}, {QStringLiteral("Apples"), QStringLiteral("7")}}),
         QStringLiteral("Apples")},
        {collapsible, QStringLiteral("Fold title")},
        {collapsible, QStringLiteral("Hidden body text")},
        {block(ExportBlockType::embed, QStringLiteral("![[Other note]]")), QStringLiteral("![[Other note]]")},
        {with(block(ExportBlockType::diagram, QString()), QStringLiteral("code"), QStringLiteral("graph TD; A-->B")),
         QStringLiteral("graph TD; A-->B")},
        {block(ExportBlockType::raw, QStringLiteral("Raw markdown kept")), QStringLiteral("Raw markdown kept")},
        // A picture whose bytes are missing names itself instead of vanishing.
        {with(block(ExportBlockType::image, QString(), QStringLiteral("img")), QStringLiteral("resourceId"),
              QStringLiteral("gone.png")),
         QStringLiteral("[gone.png]")},
    };
    QList<ExportBlock> blocks;
    for (const Case& c : cases) blocks.append(c.block);
    blocks.append(block(ExportBlockType::hr, QString(), QStringLiteral("hr")));
    blocks.append(block(ExportBlockType::paragraph, QStringLiteral("After the rule")));
    const Written pdf(render({note(QStringLiteral("Kinds"), blocks)}));
    const QString text = pdf.text().simplified();
    for (const Case& c : cases)
        EXPECT_TRUE(text.contains(c.expected)) << valueName(c.block.type).toStdString() << ": " << text.toStdString();
    // In the notes' order.
    EXPECT_LT(text.indexOf(QStringLiteral("Plain paragraph")), text.indexOf(QStringLiteral("Quoted words")));
    EXPECT_LT(text.indexOf(QStringLiteral("Quoted words")), text.indexOf(QStringLiteral("After the rule")));
}

TEST(PdfSemanticRenderer, HeadingsBecomeNestedOutlineEntries) {
    const Written pdf(
        render({note(QStringLiteral("Outline"),
                     {heading(1, QStringLiteral("Alpha")), block(ExportBlockType::paragraph, QStringLiteral("a")),
                      heading(2, QStringLiteral("Alpha one")), heading(3, QStringLiteral("Alpha one deep")),
                      heading(2, QStringLiteral("Alpha two")), heading(1, QStringLiteral("Beta 中文")),
                      block(ExportBlockType::paragraph, QStringLiteral("b"))})}));
    const QString xml = pdf.xml();
    // pdftohtml writes <outline> with nested <outline> for children.
    const qsizetype start = xml.indexOf(QStringLiteral("<outline>"));
    ASSERT_GE(start, 0) << xml.toStdString();
    QString outline = xml.mid(start);
    outline = outline.left(outline.lastIndexOf(QStringLiteral("</outline>")) + 10);
    outline.remove(QRegularExpression(QStringLiteral("\\s*page=\"\\d+\"")));
    outline.remove(QRegularExpression(QStringLiteral("\\s+")));
    EXPECT_EQ(outline,
              QStringLiteral("<outline><item>Alpha</item><outline><item>Alphaone</item><outline><item>"
                             "Alphaonedeep</item></outline><item>Alphatwo</item></outline><item>Beta中文</item>"
                             "</outline>"))
        << outline.toStdString();
    EXPECT_EQ(pdf.info().contains(QStringLiteral("Syntax Error")), false);
}

TEST(PdfSemanticRenderer, OnlyWebAndMailLinksBecomeAnnotations) {
    ExportBlock p = block(ExportBlockType::paragraph, QStringLiteral("web mail script file share"));
    p.content.spans = {linkSpan(0, 2, QStringLiteral("https://example.com/a?b=1")),
                       linkSpan(4, 7, QStringLiteral("mailto:someone@example.com")),
                       linkSpan(9, 14, QStringLiteral("javascript:alert(1)")),
                       linkSpan(16, 19, QStringLiteral("file:///etc/passwd")),
                       linkSpan(21, 25, QStringLiteral("\\\\server\\share"))};
    const Written pdf(render({note(QStringLiteral("Links"), {p})}));
    const QString xml = pdf.xml();
    QStringList hrefs;
    auto it = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(xml);
    while (it.hasNext()) hrefs << it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    hrefs.removeDuplicates();
    EXPECT_EQ(hrefs,
              (QStringList{QStringLiteral("https://example.com/a?b=1"), QStringLiteral("mailto:someone@example.com")}))
        << xml.toStdString();
    // The unsafe ones stay as their words.
    EXPECT_TRUE(pdf.text().simplified().contains(QStringLiteral("web mail script file share")));
}

TEST(PdfSemanticRenderer, UnsafeSchemesAreNotLinks) {
    const struct {
        const char* url;
        bool safe;
    } cases[] = {{"https://example.com", true},
                 {"HTTP://EXAMPLE.COM/x", true},
                 {"mailto:a@b.c", true},
                 {"javascript:alert(1)", false},
                 {"file:///etc/passwd", false},
                 {"\\\\host\\share", false},
                 {"http://", false},
                 {"", false},
                 {"data:text/html,<b>x</b>", false},
                 {"qv://note/1", false}};
    for (const auto& c : cases) EXPECT_EQ(isSafeLinkUrl(QString::fromLatin1(c.url)), c.safe) << c.url;
}

TEST(PdfSemanticRenderer, ChineseIdeographsSharingARadicalGlyphAreFound) {
    // Every ideograph that the CJK face draws with the glyph of a radical or compatibility code
    // point: the text map must name the ideograph, or a search for it finds nothing.
    QFont face(QStringLiteral("Noto Sans CJK SC"));
    const QRawFont raw = QRawFont::fromFont(face);
    ASSERT_TRUE(raw.isValid());
    QString shared;
    for (char32_t c = 0x2E80; c <= 0xFAFF; ++c) {
        if (c == 0x2FE0) c = 0xF900;
        const QString one = QString::fromUcs4(&c, 1);
        const QString ideograph = one.normalized(QString::NormalizationForm_KC);
        if (ideograph == one || ideograph.size() != 1) continue;
        const QList<quint32> a = raw.glyphIndexesForString(one), b = raw.glyphIndexesForString(ideograph);
        if (!a.isEmpty() && !b.isEmpty() && a[0] != 0 && a[0] == b[0] && !shared.contains(ideograph))
            shared += ideograph;
    }
    ASSERT_GT(shared.size(), 20) << "the face shares no glyphs: the fixture tests nothing";
    const Written pdf(
        render({note(QStringLiteral("中文"), {block(ExportBlockType::paragraph, shared),
                                              block(ExportBlockType::paragraph, QStringLiteral("中文笔记"))})}));
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("中文笔记"))) << text.toStdString();
    QString missing;
    for (QChar c : shared)
        if (!text.contains(c)) missing += c;
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << shared.size()
                                   << " not found: " << missing.toStdString();
}

TEST(PdfSemanticRenderer, TextMapRepairRewritesRadicalsOnly) {
    const QByteArray cmap =
        "2 beginbfchar\n<0001> <2F42>\n<0002> <0041>\nendbfchar\n"
        "1 beginbfrange\n<0010> <0012> <2F00>\nendbfrange\n";
    bool changed = false;
    const QByteArray fixed = repairToUnicodeMap(cmap, &changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(fixed.contains("<0001> <6587>")) << fixed.toStdString();  // 文
    EXPECT_TRUE(fixed.contains("<0002> <0041>"));
    // U+2F00..2F02 are 一 丨 丶: the range written out.
    EXPECT_TRUE(fixed.contains("<0010> <0012> [<4E00><4E28><4E36>]")) << fixed.toStdString();
    // Ligatures give their letters back; a radical without a decomposition takes the face's
    // ideograph when one is named.
    const QByteArray lig = "2 beginbfchar\n<0005> <FB01>\n<0006> <2E90>\nendbfchar\n";
    const QByteArray ligFixed = repairToUnicodeMap(lig, &changed, {{char32_t(0x2E90), char32_t(0x5C22)}});
    EXPECT_TRUE(ligFixed.contains("<0005> <00660069>")) << ligFixed.toStdString();
    EXPECT_TRUE(ligFixed.contains("<0006> <5C22>")) << ligFixed.toStdString();
    const QByteArray clean = "1 beginbfchar\n<0001> <6587>\nendbfchar\n";
    EXPECT_EQ(repairToUnicodeMap(clean, &changed), clean);
    EXPECT_FALSE(changed);
}

TEST(PdfSemanticRenderer, NothingTooBigEndsTheRun) {
    ExportDocument d = note(QStringLiteral("Big things"), {});
    ExportBlock img = block(ExportBlockType::image, QString(), QStringLiteral("tall"));
    img.data.insert(QStringLiteral("resourceId"), QStringLiteral("tall.png"));
    d.resources.insert(
        ResolvedResource::make(QStringLiteral("tall.png"), png(200, 3000), QStringLiteral("image/png"), 200, 3000));
    d.blocks.append(img);
    d.blocks.append(block(ExportBlockType::paragraph, QStringLiteral("After the picture")));
    QStringList words;
    for (int i = 0; i < 1500; ++i) words << QStringLiteral("word%1").arg(i);
    d.blocks.append(tableBlock(
        {{QStringLiteral("Head A"), QStringLiteral("Head B")}, {words.join(u' '), QStringLiteral("short")}}));
    d.blocks.append(block(ExportBlockType::codeBlock, QStringList(300, QStringLiteral("line of code")).join(u'\n')));
    const Written pdf(render({d}));
    const QString text = pdf.text();
    // The picture is scaled into one page of its own (the title block fills part of page 1):
    // the paragraph after it follows on page 3.
    const QStringList pages = pageTexts(text);
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[2].contains(QStringLiteral("After the picture"))) << pages[2].toStdString();
    // Scaled, not cut off: page 2's bottom margin stays paper, and so do its sides (the aspect kept).
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
         QStringLiteral("2"), QStringLiteral("-png"), pdf.path, pdf.dir.file(QStringLiteral("p"))});
    const QImage page2(pdf.dir.file(QStringLiteral("p-02.png")));
    ASSERT_FALSE(page2.isNull());
    EXPECT_EQ(QColor(page2.pixel(page2.width() / 2, page2.height() * 95 / 100)), QColor(Qt::white));
    EXPECT_GT(QColor(page2.pixel(page2.width() / 2, page2.height() / 2)).blue(), 200);
    EXPECT_EQ(QColor(page2.pixel(page2.width() / 5, page2.height() / 2)), QColor(Qt::white));
    // The tall row's text is all there, split between pages.
    const QString flat = text.simplified();
    for (int i : {0, 700, 1499}) EXPECT_TRUE(flat.contains(QStringLiteral("word%1").arg(i))) << i;
    EXPECT_EQ(flat.count(QStringLiteral("line of code")), 300);
    EXPECT_GT(pdf.pages(), 4);
}

TEST(PdfSemanticRenderer, TableHeaderRepeatsOnEveryPageItSpans) {
    QList<QStringList> rows{{QStringLiteral("Column Head"), QStringLiteral("Value")}};
    for (int i = 0; i < 120; ++i) rows.append({QStringLiteral("row %1").arg(i), QString::number(i * i)});
    const Written pdf(render({note(QStringLiteral("Table"), {tableBlock(rows)})}));
    const QStringList pages = pageTexts(pdf.text());
    ASSERT_GE(pages.size(), 2);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].count(QStringLiteral("Column Head")), 1) << "page " << i + 1;
    EXPECT_TRUE(pages.back().contains(QStringLiteral("row 119")));
}

TEST(PdfSemanticRenderer, AHeadingStaysWithTheBlockAfterIt) {
    // Push the heading down a line at a time across the page end: it never ends a page alone.
    for (int before = 30; before < 60; ++before) {
        QList<ExportBlock> blocks;
        for (int i = 0; i < before; ++i)
            blocks.append(block(ExportBlockType::paragraph, QStringLiteral("filler %1").arg(i)));
        blocks.append(heading(2, QStringLiteral("Kept heading")));
        blocks.append(block(ExportBlockType::paragraph, QStringLiteral("Body after heading")));
        const QStringList pages = pageTexts(Written(render({note(QStringLiteral("Keep"), blocks)})).text());
        int headingPage = -1, bodyPage = -1;
        for (int p = 0; p < pages.size(); ++p) {
            if (pages[p].contains(QStringLiteral("Kept heading"))) headingPage = p;
            if (pages[p].contains(QStringLiteral("Body after heading"))) bodyPage = p;
        }
        ASSERT_GE(headingPage, 0);
        EXPECT_EQ(headingPage, bodyPage) << before << " paragraphs before";
    }
}

TEST(PdfSemanticRenderer, NotesOfOneFileStartOnFreshPagesWithTheirOwnHeader) {
    auto filled = [](const QString& title, int paragraphs) {
        QList<ExportBlock> blocks;
        for (int i = 0; i < paragraphs; ++i)
            blocks.append(block(ExportBlockType::paragraph, title + QStringLiteral(" paragraph %1").arg(i)));
        return note(title, blocks);
    };
    const ExportDocument a = filled(QStringLiteral("Alpha"), 1), b = filled(QStringLiteral("Bravo"), 60),
                         c = filled(QStringLiteral("Charlie"), 1);
    const Written one(render({b}));
    const int bPages = one.pages();
    ASSERT_GE(bPages, 2);
    const Written pdf(render({a, b, c}));
    EXPECT_EQ(pdf.pages(), 1 + bPages + 1);
    EXPECT_EQ(pdf.infoField(QStringLiteral("Title")), QStringLiteral("Exported Notes"));
    const QStringList pages = pageTexts(pdf.text());
    ASSERT_EQ(pages.size(), 2 + bPages);
    // Page 1: no running header, so the title once; Bravo's first page: its header and its title.
    EXPECT_EQ(pages[0].count(QStringLiteral("Alpha")), 2);  // the title and "Alpha paragraph 0"
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Bravo paragraph 0")));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Charlie paragraph 0")));
    // Page numbers count through the whole file.
    EXPECT_TRUE(pages.back().contains(QString::number(2 + bPages)));
}

TEST(PdfSemanticRenderer, CancelStopsALongNoteBetweenPages) {
    QList<ExportBlock> blocks;
    for (int i = 0; i < 3000; ++i) blocks.append(block(ExportBlockType::paragraph, QStringLiteral("line %1").arg(i)));
    CancelToken token;
    int seen = 0;
    EXPECT_THROW(
        PdfSemanticRenderer::renderDocuments({note(QStringLiteral("Long"), blocks)}, ExportOptions::defaults(), token,
                                             [&](int pages) {
                                                 seen = pages;
                                                 if (pages == 50) token.cancel();
                                             }),
        CancelledException);
    EXPECT_EQ(seen, 50);
}

TEST(PdfSemanticRenderer, PageSetupFollowsTheOptions) {
    ExportOptions o = ExportOptions::defaults();
    PdfExportOptions pdf = o.pdf;
    pdf.paperSize = PaperSize::letter;
    pdf.orientation = PrintOrientation::landscape;
    o = o.copyWith({.pdf = pdf});
    const Written written(
        render({note(QStringLiteral("Wide"), {block(ExportBlockType::paragraph, QStringLiteral("x"))})}, o));
    EXPECT_TRUE(written.info().contains(QStringLiteral("792 x 612 pts"))) << written.info().toStdString();
}

TEST(PdfSemanticRenderer, AsEditorColoursPaintThePaperUnderEverything) {
    ExportOptions o = ExportOptions::defaults().copyWith({.colorMode = ExportColorMode::asEditor,
                                                          .paperColorHex = QStringLiteral("#202020"),
                                                          .inkColorHex = QStringLiteral("#e0e0e0")});
    const Written pdf(
        render({note(QStringLiteral("深色笔记 Dark"),
                     {heading(1, QStringLiteral("标题 Heading")),
                      block(ExportBlockType::paragraph, QStringLiteral("正文在深色纸上 body on dark paper"))})},
               o));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("正文在深色纸上 body on dark paper")));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), pdf.path,
                                     pdf.dir.file(QStringLiteral("d"))});
    const QImage page(pdf.dir.file(QStringLiteral("d-1.png")));
    ASSERT_FALSE(page.isNull());
    // The margins too: the corner is paper, not white.
    EXPECT_EQ(QColor(page.pixel(1, 1)), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(QColor(page.pixel(page.width() - 2, page.height() - 2)), QColor(0x20, 0x20, 0x20));
    // Without the mode the page stays white.
    const Written plain(render({note(QStringLiteral("Light"), {})}));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), plain.path,
                                     plain.dir.file(QStringLiteral("l"))});
    EXPECT_EQ(QColor(QImage(plain.dir.file(QStringLiteral("l-1.png"))).pixel(1, 1)), QColor(Qt::white));
}

TEST(PdfSemanticRenderer, TableCellsKeepTheirAlignment) {
    ExportBlock t = tableBlock({{QStringLiteral("Lefty"), QStringLiteral("Middle"), QStringLiteral("Righty")},
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}});
    QVariantList rows = t.data.value(QStringLiteral("cells")).toList();
    QVariantList head = rows[0].toList();
    const char* aligns[] = {"left", "center", "right"};
    for (int c = 0; c < 3; ++c) {
        QVariantMap m = head[c].toMap();
        m.insert(QStringLiteral("align"), QString::fromLatin1(aligns[c]));
        head[c] = m;
    }
    rows[0] = head;
    t.data.insert(QStringLiteral("cells"), rows);
    const Written pdf(render({note(QStringLiteral("Aligned"), {t})}));
    // Word boxes from pdftotext: each word's left and right edge in points.
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf.path, QStringLiteral("-")});
    auto box = [&html](const QString& word) {
        const auto m =
            QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>") + word +
                               QStringLiteral("<"))
                .match(html);
        EXPECT_TRUE(m.hasMatch()) << word.toStdString();
        return std::pair<double, double>{m.captured(1).toDouble(), m.captured(2).toDouble()};
    };
    // A4 with standard margins: content from 74 to 533.28, three columns of 153.09.
    const double left = 74, col = (595.28 - 74 - 62) / 3, pad = 8;
    const auto [l0, l1] = box(QStringLiteral("Lefty"));
    const auto [m0, m1] = box(QStringLiteral("Middle"));
    const auto [r0, r1] = box(QStringLiteral("Righty"));
    EXPECT_NEAR(l0, left + pad, 1.5);
    EXPECT_NEAR((m0 + m1) / 2, left + col * 1.5, 1.5);
    EXPECT_NEAR(r1, left + col * 3 - pad, 1.5);
    (void)l1;
    (void)r0;
}
