// The Word writer: the package's entries and parts, relationships, media and content types,
// page and styles from the options, every block kind, text runs, formulas, header presets and
// decorations; the faults that made documents unreadable or fetched from outside; and the file
// read back by python-docx and converted by LibreOffice.

#include "export/renderers/docx_renderer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <cmath>
#include <numbers>

#include "qstring_printer.h"
#include "test_support.h"

using namespace skerrow;
using namespace skerrow::test;

namespace {

using T = ExportBlockType;
using S = ExportSpanType;

QByteArray imageBytes(int w, int h, const char* format, QColor color = QColor(40, 120, 200)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

ExportSpan span(S t, int start, int end, QVariantMap data = {}) {
    ExportSpan s;
    s.type = t;
    s.start = start;
    s.end = end;
    if (!data.isEmpty()) s.data = data;
    return s;
}

ExportBlock block(T t, const QString& text, QVariantMap data = {}, QList<ExportSpan> spans = {}, int level = 0) {
    static int n = 0;
    ExportBlock b;
    b.id = QStringLiteral("b%1").arg(++n);
    b.type = t;
    b.level = level;
    b.content = ExportTextRun{text, spans};
    b.data = data;
    return b;
}

ExportDocument docOf(QList<ExportBlock> blocks, const QString& title = QStringLiteral("Plan & <Notes> \"q\"")) {
    ExportDocument d;
    d.noteId = QStringLiteral("n1");
    d.metadata.title = title;
    d.metadata.created = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10, 123), Qt::UTC);
    d.metadata.updated = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime);
    d.blocks = std::move(blocks);
    return d;
}

ExportContext contextWith(ExportOptions options = ExportOptions::defaults()) {
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("n1")};
    b.format = ExportFormat::doc;
    b.options = options;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("V");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    return b.build();
}

// A formula picture painted here, in place of the typesetter's page (it needs the web engine).
QCoro::Task<std::optional<typography::MathImageResult>> paintFormula(QStringList* asked, QString latex, bool display) {
    if (asked) *asked << latex + (display ? QStringLiteral(" display") : QStringLiteral(" text"));
    typography::MathImageResult r;
    r.pngBytes = imageBytes(80, 40, "PNG", Qt::white);
    r.width = 40;
    r.height = 20;
    co_return r;
}

DocxServices paintedFormulas(QStringList* asked = nullptr) {
    DocxServices s;
    s.renderMath = [asked](QString latex, bool display) { return paintFormula(asked, std::move(latex), display); };
    return s;
}

struct Rendered {
    std::vector<std::pair<QString, QByteArray>> entries;
    QString part(const QString& name) const {
        for (const auto& [n, b] : entries)
            if (n == name) return QString::fromUtf8(b);
        return {};
    }
    QString body() const { return part(QStringLiteral("word/document.xml")); }
    QStringList names() const {
        QStringList out;
        for (const auto& e : entries) out << e.first;
        return out;
    }
};

Rendered render(const ExportDocument& d, ExportOptions o = ExportOptions::defaults(), DocxServices s = paintedFormulas()) {
    DocxRenderer w(std::move(s));
    return Rendered{run(w.renderParts(d, contextWith(o))).entries};
}

// The parsing error of an XML part, or empty when it is well formed.
QString xmlError(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    while (!r.atEnd()) r.readNext();
    return r.hasError() ? r.errorString() + QStringLiteral(" at line ") + QString::number(r.lineNumber()) : QString();
}

int count(const QString& text, const QString& what) { return int(text.count(what)); }

TEST(DocxPackage, EntriesInOrderEveryPartWellFormedAndOnlyTheFixedRelationships) {
    TempDir tmp;
    DocxRenderer w(paintedFormulas());
    // The run's artifact: the file streamed into a temporary file, moved into place as the saver does.
    const ExportArtifact a = run(w.renderDocument(docOf({block(T::paragraph, "plain")}), contextWith()));
    ASSERT_TRUE(a.file);
    EXPECT_FALSE(a.bytes);
    a.file->moveTo(tmp.file("a.docx"));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), tmp.file("a.docx")});
    ASSERT_TRUE(unzip.waitForFinished(-1));
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                           "word/numbering.xml", "word/settings.xml", "word/webSettings.xml",
                           "word/_rels/document.xml.rels", "docProps/core.xml", "docProps/app.xml"}));

    const Rendered r = render(docOf({block(T::paragraph, "plain")}));
    for (const auto& [name, xml] : r.entries) {
        EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n")) << name.toStdString();
        EXPECT_EQ(xmlError(xml), QString()) << name.toStdString();
    }
    const QString types = r.part("[Content_Types].xml");
    EXPECT_EQ(count(types, "<Default "), 2);
    EXPECT_EQ(count(types, "<Override "), 7);
    const QString rels = r.part("word/_rels/document.xml.rels");
    EXPECT_EQ(count(rels, "<Relationship "), 4);
    EXPECT_FALSE(rels.contains("rId5"));
    const QString core = r.part("docProps/core.xml");
    EXPECT_TRUE(core.contains("<dc:title>Plan &amp; &lt;Notes&gt; &quot;q&quot;</dc:title>"));
    EXPECT_TRUE(core.contains("<dc:subject></dc:subject>"));
    EXPECT_TRUE(core.contains(">2024-03-05T08:09:10.123Z</dcterms:created>"));
    EXPECT_TRUE(r.part("docProps/app.xml").contains("<AppVersion>0.3.0</AppVersion>"));
    // The title is escaped once in the header paragraph too.
    EXPECT_TRUE(r.body().contains(">Plan &amp; &lt;Notes&gt; &quot;q&quot;</w:t>"));
}

TEST(DocxPackage, MediaTakeOneCounterAndTheRelationshipsAfterTheFixedFour) {
    ExportDocument d = docOf({block(T::image, "", {{"resourceId", "j1"}}), block(T::image, "", {{"resourceId", "j2"}}),
                              block(T::image, "", {{"resourceId", "p1"}}), block(T::image, "", {{"resourceId", "s1"}}),
                              block(T::image, "", {{"resourceId", "b1"}}), block(T::image, "", {{"resourceId", "g1"}})});
    d.resources.insert(ResolvedResource::make("j1", imageBytes(10, 10, "JPEG"), "image/jpeg", 10, 10));
    d.resources.insert(ResolvedResource::make("j2", imageBytes(10, 10, "JPEG"), "image/jpeg", 10, 10));
    d.resources.insert(ResolvedResource::make("p1", imageBytes(10, 10, "PNG"), "image/png", 10, 10));
    // An SVG and a BMP are stored as PNG pictures a reader shows.
    d.resources.insert(ResolvedResource::make(
        "s1", "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'><rect width='30' height='20' fill='red'/></svg>",
        "image/svg+xml"));
    d.resources.insert(ResolvedResource::make("b1", imageBytes(12, 6, "BMP"), "image/bmp", 12, 6));
    // A GIF goes in as it is, under a content type of its own.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    d.resources.insert(ResolvedResource::make("g1", gif, "image/gif", 1, 1));
    const Rendered r = render(d);
    EXPECT_EQ(r.names().mid(10), (QStringList{"word/media/image_0.jpeg", "word/media/image_1.jpeg", "word/media/image_2.png",
                                              "word/media/image_3.png", "word/media/image_4.png", "word/media/image_5.gif"}));
    EXPECT_EQ(r.entries[15].second, gif);
    const QString rels = r.part("word/_rels/document.xml.rels");
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(rels.contains(QStringLiteral("Id=\"rId%1\"").arg(5 + i) + QStringLiteral(
                                      " Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                                      "Target=\"media/image_%1.").arg(i)))
            << i;
    const QString types = r.part("[Content_Types].xml");
    EXPECT_EQ(count(types, "Extension=\"png\""), 1);
    EXPECT_EQ(count(types, "Extension=\"jpeg\""), 1);
    EXPECT_EQ(count(types, "<Default Extension=\"gif\" ContentType=\"image/gif\"/>"), 1);
    EXPECT_FALSE(types.contains("svg"));
    const QImage svg = QImage::fromData(r.entries[13].second, "PNG");
    EXPECT_EQ(svg.size(), QSize(30, 20));
    EXPECT_EQ(svg.pixelColor(15, 10), QColor(Qt::red));
    EXPECT_EQ(QImage::fromData(r.entries[14].second, "PNG").size(), QSize(12, 6));
}

TEST(DocxFaults, CharactersXmlCannotHoldAreDroppedInEveryPart) {
    const QString bad = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0x1F) + QChar(0xFFFF) + QChar(0xFFFE) +
                        QChar(0xD800) + QStringLiteral("c\td") + QChar(0xDC00) + QStringLiteral("\U0001F600");
    ExportDocument d = docOf({block(T::paragraph, bad), block(T::codeBlock, bad)}, bad);
    d.metadata.tags = {bad};
    const Rendered r = render(d);
    for (const auto& [name, xml] : r.entries) {
        if (name.startsWith("word/media")) continue;
        EXPECT_EQ(xmlError(xml), QString()) << name.toStdString();
    }
    EXPECT_TRUE(r.body().contains(QStringLiteral(">abc\td\U0001F600</w:t>")));
    EXPECT_TRUE(r.part("docProps/core.xml").contains(QStringLiteral("<dc:subject>abc\td\U0001F600</dc:subject>")));
    EXPECT_EQ(DocxRenderer::esc(QStringLiteral("<a href='x'>&")), QStringLiteral("&lt;a href=&apos;x&apos;&gt;&amp;"));
}

TEST(DocxFaults, OnlyWebAndMailLinksBecomeHyperlinks) {
    const auto linked = [](const char* url) {
        return block(T::paragraph, "see here", {}, {span(S::link, 4, 7, {{"url", QString::fromUtf8(url)}})});
    };
    const Rendered r = render(docOf({linked("file:///etc/passwd"), linked("\\\\server\\share\\x"), linked("javascript:x"),
                                     linked("https://example.org/?a=1&b=2"), linked("mailto:a@b.org")}));
    const QString rels = r.part("word/_rels/document.xml.rels");
    EXPECT_EQ(count(rels, "relationships/hyperlink"), 2);
    EXPECT_FALSE(rels.contains("file:") || rels.contains("server") || rels.contains("javascript"));
    EXPECT_TRUE(rels.contains("Target=\"https://example.org/?a=1&amp;b=2\" TargetMode=\"External\""));
    EXPECT_TRUE(rels.contains("Target=\"mailto:a@b.org\" TargetMode=\"External\""));
    EXPECT_EQ(count(r.body(), "<w:hyperlink "), 2);
    // The refused links are still their text.
    EXPECT_EQ(count(r.body(), ">here</w:t>"), 5);
}

TEST(DocxFaults, ColoursThatAreNotHexTakeTheDefault) {
    const Rendered r = render(docOf({block(T::paragraph, "ab", {},
                                           {span(S::textColor, 0, 0, {{"color", "red;x"}}),
                                            span(S::highlight, 1, 1, {{"color", "\"/><w:b/>"}})})}));
    EXPECT_EQ(xmlError(r.body().toUtf8()), QString());
    EXPECT_TRUE(r.body().contains("<w:color w:val=\"000000\"/>"));
    EXPECT_TRUE(r.body().contains("w:fill=\"FFFF00\""));
}

TEST(DocxPage, SectionAndDefaultsFollowTheOptions) {
    ExportOptions o = ExportOptions::defaults();
    Rendered r = render(docOf({}), o);
    EXPECT_TRUE(r.body().contains("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"));
    EXPECT_TRUE(r.body().contains("<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\""));
    EXPECT_TRUE(r.part("word/styles.xml").contains("<w:sz w:val=\"22\"/>\n<w:szCs w:val=\"22\"/>"));
    EXPECT_TRUE(r.part("word/styles.xml").contains("w:line=\"276\""));
    EXPECT_FALSE(r.body().contains("w:background"));

    o.word.orientation = PrintOrientation::landscape;
    o.word.customMargins = PageMargins{10, 20, 30, 40};
    o.editorFontSize = 16;
    o.editorLineHeight = 1.6;
    o.colorMode = ExportColorMode::asEditor;
    o.paperColorHex = QStringLiteral("#FFF8E1");
    o.inkColorHex = QStringLiteral("#333333");
    r = render(docOf({}), o);
    EXPECT_TRUE(r.body().contains("<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"));
    EXPECT_TRUE(r.body().contains("<w:pgMar w:top=\"567\" w:right=\"1134\" w:bottom=\"1701\" w:left=\"2268\""));
    EXPECT_TRUE(r.part("word/styles.xml").contains("<w:sz w:val=\"24\"/>"));
    EXPECT_TRUE(r.part("word/styles.xml").contains("w:line=\"384\""));
    EXPECT_TRUE(r.part("word/styles.xml").contains("<w:color w:val=\"333333\"/>"));
    EXPECT_TRUE(r.body().contains("<w:background w:color=\"FFF8E1\"/>"));
    EXPECT_TRUE(r.part("word/settings.xml").contains("<w:displayBackgroundShape/>"));
}

TEST(DocxRuns, SpansCutTheTextIntoRunsWithTheirProperties) {
    DocxRenderer w(paintedFormulas());
    const auto runsOf = [](const QString& body, const QString& text) {
        // The run properties written before the text.
        const qsizetype at = body.indexOf(QStringLiteral(">") + text + QStringLiteral("</w:t>"));
        const qsizetype start = body.lastIndexOf(QStringLiteral("<w:r>"), at);
        return body.mid(start, at - start);
    };
    Rendered r = render(docOf({block(T::paragraph, "Hello world", {}, {span(S::bold, 6, 10)})}));
    EXPECT_TRUE(runsOf(r.body(), "Hello ").contains("<w:rPr>\n</w:rPr>"));
    EXPECT_TRUE(runsOf(r.body(), "world").contains("<w:b/>"));
    r = render(docOf({block(T::paragraph, "abcdefgh", {}, {span(S::italic, 0, 4), span(S::bold, 2, 7)})}));
    EXPECT_TRUE(runsOf(r.body(), "ab").contains("<w:i/>"));
    EXPECT_FALSE(runsOf(r.body(), "ab").contains("<w:b/>"));
    EXPECT_TRUE(runsOf(r.body(), "cde").contains("<w:i/>\n<w:b/>"));
    EXPECT_TRUE(runsOf(r.body(), "fgh").contains("<w:b/>"));
    EXPECT_FALSE(runsOf(r.body(), "fgh").contains("<w:i/>"));
    r = render(docOf({block(T::paragraph, "abcdefghij", {},
                            {span(S::underline, 0, 0), span(S::strikethrough, 1, 1), span(S::code, 2, 2),
                             span(S::superscript, 3, 3), span(S::subscript, 4, 4), span(S::wikilink, 5, 5),
                             span(S::highlight, 6, 6, {{"color", "#AABBCC"}}), span(S::textColor, 7, 7, {{"color", "e53935"}}),
                             span(S::fontSize, 8, 8, {{"scale", 1.5}})})}));
    EXPECT_TRUE(runsOf(r.body(), "a").contains("<w:u w:val=\"single\"/>"));
    EXPECT_TRUE(runsOf(r.body(), "b").contains("<w:strike/>"));
    EXPECT_TRUE(runsOf(r.body(), "c").contains("w:ascii=\"Consolas\""));
    EXPECT_TRUE(runsOf(r.body(), "d").contains("\"superscript\""));
    EXPECT_TRUE(runsOf(r.body(), "e").contains("\"subscript\""));
    EXPECT_TRUE(runsOf(r.body(), "f").contains("<w:color w:val=\"0563C1\"/>"));
    EXPECT_TRUE(runsOf(r.body(), "g").contains("w:fill=\"AABBCC\""));
    EXPECT_TRUE(runsOf(r.body(), "h").contains("<w:color w:val=\"e53935\"/>"));
    EXPECT_TRUE(runsOf(r.body(), "i").contains("<w:sz w:val=\"33\"/>"));
    // Two neighbouring links share the first hyperlink; text between closes it.
    const QVariantMap u1{{"url", "https://a.org"}}, u2{{"url", "https://b.org"}};
    r = render(docOf({block(T::paragraph, "aabb", {}, {span(S::link, 0, 1, u1), span(S::link, 2, 3, u2)}),
                      block(T::paragraph, "aa bb", {}, {span(S::link, 0, 1, u1), span(S::link, 3, 4, u2)})}));
    EXPECT_EQ(count(r.part("word/_rels/document.xml.rels"), "relationships/hyperlink"), 3);
    EXPECT_EQ(count(r.body(), "</w:hyperlink>"), 3);
}

TEST(DocxBlocks, EveryKindWritesItsParagraphs) {
    ExportDocument d = docOf({
        block(T::heading, "H0", {{"level", 0}}), block(T::heading, "H9", {{"level", 9}}),
        block(T::listItem, "deep", {{"listType", "bullet"}}, {}, 12), block(T::listItem, "first", {{"listType", "ordered"}}),
        block(T::paragraph, "between"), block(T::listItem, "second", {{"listType", "ordered"}}),
        block(T::todoItem, "done", {{"checked", true}}), block(T::todoItem, "open"),
        block(T::blockquote, "quoted"), block(T::hr, ""),
        block(T::codeBlock, "a\n\nb", {{"language", "JS "}}),
        block(T::collapsible, "hidden body", {{"title", QVariantMap{{"text", "More"}}}}),
        block(T::embed, "", {{"target", "Other & co"}}),
        block(T::refBlock, "fallback", {{"targetTitle", "Plan"}, {"refPreview", "the preview"}}),
        block(T::raw, "", {{"raw", "<x>\n\ny"}}),
        block(T::asset, "a&b.pdf", {{"resourceId", "f1"}}), block(T::asset, "", {{"resourceId", "missing"}}),
        block(T::diagram, "graph TD; A-->B"),
        block(T::table, "", {{"cols", 2}, {"cells", QVariantList{QVariantList{QVariantMap{{"text", "h1"}}, QVariantMap{{"text", "h2"}}},
                                                                 QVariantList{QVariantMap{{"text", "r1"}, {"align", "right"}}},
                                                                 QVariantList{QVariantMap{{"text", "r2"}, {"align", "middle\"/>"}}}}}}),
    });
    d.resources.insert(ResolvedResource::make("f1", QByteArray(2048, 'x'), "application/pdf"));
    const Rendered r = render(d);
    const QString b = r.body();
    EXPECT_EQ(xmlError(b.toUtf8()), QString());
    EXPECT_TRUE(b.contains("<w:pStyle w:val=\"Heading1\"/>\n<w:keepNext/>"));
    EXPECT_TRUE(b.contains("<w:pStyle w:val=\"Heading6\"/>"));
    EXPECT_TRUE(b.contains("<w:ilvl w:val=\"8\"/>\n<w:numId w:val=\"1\"/>"));
    EXPECT_EQ(count(b, "<w:numId w:val=\"2\"/>"), 2);  // both ordered items count on in one list
    EXPECT_TRUE(b.contains("w:char=\"F0FE\""));
    EXPECT_TRUE(b.contains("w:char=\"F0A8\""));
    EXPECT_TRUE(b.contains("<w:color w:val=\"888888\"/>\n<w:strike/>\n</w:rPr>\n<w:t xml:space=\"preserve\">done"));
    EXPECT_TRUE(b.contains("<w:pStyle w:val=\"Quote\"/>"));
    EXPECT_TRUE(b.contains("<w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"CCCCCC\"/>"));
    // Code: its label, then a, two breaks, b in one paragraph.
    EXPECT_TRUE(b.contains(">JS </w:t>"));
    const QRegularExpression code(QStringLiteral(">a</w:t>\n</w:r>\n<w:r>\n<w:br/>\n</w:r>\n<w:r>\n<w:br/>\n</w:r>\n<w:r>\n<w:rPr>"));
    EXPECT_TRUE(code.match(b).hasMatch());
    EXPECT_TRUE(b.contains(">More</w:t>"));
    EXPECT_TRUE(b.contains(QStringLiteral(">\U0001F4C4 Embedded: Other &amp; co</w:t>")));
    EXPECT_TRUE(b.contains(QStringLiteral(">\U0001F517 Plan</w:t>")));
    EXPECT_TRUE(b.contains(">the preview</w:t>"));
    EXPECT_TRUE(b.contains(">&lt;x&gt;</w:t>"));
    EXPECT_TRUE(b.contains(QStringLiteral(">\U0001F4CE a&amp;b.pdf (2.0 KB)</w:t>")));
    EXPECT_TRUE(b.contains(QStringLiteral(">\U0001F4CE missing</w:t>")));
    // No diagram service: its label and the source as code.
    EXPECT_TRUE(b.contains(">[mermaid diagram]</w:t>"));
    EXPECT_TRUE(b.contains(">graph TD; A--&gt;B</w:t>"));
    // Table: header row repeated and shaded, row 1 plain, row 2 shaded lighter.
    EXPECT_TRUE(b.contains("<w:trPr>\n<w:tblHeader/>"));
    EXPECT_EQ(count(b, "w:fill=\"F0F0F0\"/>\n<w:tcMar>"), 2);
    EXPECT_EQ(count(b, "w:fill=\"FAFAFA\"/>\n<w:tcMar>"), 1);
    EXPECT_TRUE(b.contains("<w:jc w:val=\"right\"/>"));
    EXPECT_FALSE(b.contains("middle"));  // no justification a reader would refuse
    // The grid readers require, one column per cell of the widest row.
    EXPECT_EQ(count(b, "<w:gridCol w:w=\"4515\"/>"), 2);
}

TEST(DocxBlocks, HighlighterNodesColourTheCode) {
    DocxServices s = paintedFormulas();
    QString askedLanguage;
    s.highlight = [&askedLanguage](QString, QString language) -> std::optional<QList<DocxHlNode>> {
        askedLanguage = language;
        DocxHlNode kw{false, {}, QStringLiteral("keyword"), QStringLiteral("const"), std::nullopt};
        DocxHlNode space{true, QStringLiteral(" x = "), std::nullopt, std::nullopt, std::nullopt};
        DocxHlNode inner{false, {}, QStringLiteral("number"), QStringLiteral("1"), std::nullopt};
        DocxHlNode plainChild{true, QStringLiteral("\n"), std::nullopt, std::nullopt, std::nullopt};
        DocxHlNode str{false, {}, QStringLiteral("string extra"), std::nullopt, QList<DocxHlNode>{inner, plainChild}};
        return QList<DocxHlNode>{kw, space, str};
    };
    const Rendered r = render(docOf({block(T::codeBlock, "const x = 1\n", {{"language", " C++ "}})}), ExportOptions::defaults(), s);
    EXPECT_EQ(askedLanguage, QStringLiteral("cpp"));
    const QString b = r.body();
    EXPECT_TRUE(b.contains("<w:color w:val=\"0000FF\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">const"));
    EXPECT_TRUE(b.contains("<w:szCs w:val=\"18\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\"> x = "));
    EXPECT_TRUE(b.contains("<w:color w:val=\"098658\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">1"));
    EXPECT_EQ(DocxRenderer::hlColor(QStringLiteral("title.function_ x")), QStringLiteral("795E26"));
    EXPECT_EQ(DocxRenderer::hlColor(QStringLiteral("unknown")), QString());
}

// The export's own highlighter, as the program hands it to the writer.
TEST(DocxBlocks, TheExportHighlighterColoursKnownLanguagesAndLeavesOthersPlain) {
    DocxServices s = paintedFormulas();
    s.highlight = docxHighlight;
    const QString code = QStringLiteral("def area(r):\n    return 3.14 * r  # circle\nprint('done')\n");
    const QString coloured = render(docOf({block(T::codeBlock, code, {{"language", "Python"}})}), ExportOptions::defaults(), s).body();
    EXPECT_TRUE(coloured.contains("<w:color w:val=\"0000FF\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">def</w:t>"));
    EXPECT_TRUE(coloured.contains("<w:color w:val=\"008000\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\"># circle</w:t>"));
    EXPECT_TRUE(coloured.contains("<w:color w:val=\"A31515\"/>\n</w:rPr>\n<w:t xml:space=\"preserve\">&apos;done&apos;</w:t>"));
    // Every character of the code is written once, in order.
    QString texts;
    static const QRegularExpression run(QStringLiteral("<w:t xml:space=\"preserve\">([^<]*)</w:t>|<w:br/>"));
    const qsizetype start = coloured.indexOf(QStringLiteral(">def<")) - 200;
    for (auto it = run.globalMatch(coloured, std::max<qsizetype>(0, start)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        texts += m.captured(0) == QStringLiteral("<w:br/>") ? QStringLiteral("\n") : m.captured(1);
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("def area(r):\n    return 3.14 * r  # circle\nprint(&apos;done&apos;)")))
        << texts.toStdString();
    const QString plain = render(docOf({block(T::codeBlock, "just words\n", {{"language", "no-such-language"}})}), ExportOptions::defaults(), s).body();
    EXPECT_TRUE(plain.contains("<w:t xml:space=\"preserve\">just words</w:t>"));
    EXPECT_FALSE(plain.contains("<w:color w:val=\"0000FF\"/>"));
}

TEST(DocxImages, WidthsFollowTheBlockTheResourceAndThePage) {
    const ResolvedResource big = ResolvedResource::make("p", imageBytes(12, 8, "PNG"), "image/png", 1200, 800);
    const ResolvedResource unsized = ResolvedResource::make("u", imageBytes(12, 8, "PNG"), "image/png");
    const struct {
        const char* name;
        ResolvedResource resource;
        QVariant width;
        qint64 cx, cy;
    } cases[] = {
        // A4 is 210 mm wide (595.28 points): 602 pixels between margins of 25.4 mm.
        {"natural size capped at 0.9 of the width", big, {}, 542, 361},
        {"asked width below the floor", big, 30, 50, 33},
        {"asked width beyond the page", big, 2000, 602, 401},
        {"size unknown", unsized, {}, 542, 300},
    };
    for (const auto& c : cases) {
        QVariantMap data{{"resourceId", c.resource.id}, {"alt", "A caption"}};
        if (c.width.isValid()) data["width"] = c.width;
        ExportDocument d = docOf({block(T::image, "", data)});
        d.resources.insert(c.resource);
        const QString b = render(d).body();
        EXPECT_TRUE(b.contains(QStringLiteral("<wp:extent cx=\"%1\" cy=\"%2\"/>").arg(c.cx * 9525).arg(c.cy * 9525)))
            << c.name;
        EXPECT_TRUE(b.contains(">A caption</w:t>")) << c.name;
    }
    EXPECT_EQ(DocxRenderer::contentWidthPx(WordExportOptions{}), 602);
}

TEST(DocxFormulas, OneDisplayPictureServesTheBlockAndTheInlineUse) {
    QStringList asked;
    const ExportDocument d = docOf({block(T::paragraph, "x\uFFFCy", {}, {span(S::mathInline, 1, 1, {{"latex", "a^2"}})}),
                                    block(T::mathBlock, "", {{"latex", "a^2"}}),
                                    block(T::paragraph, "\uFFFC", {}, {span(S::mathInline, 0, 0, {{"latex", "b"}})}),
                                    block(T::mathBlock, "")});
    const Rendered r = render(d, ExportOptions::defaults(), paintedFormulas(&asked));
    EXPECT_EQ(asked, (QStringList{"a^2 display", "b text"}));
    EXPECT_EQ(r.names().mid(10), (QStringList{"word/media/math_0.png", "word/media/math_1.png"}));
    EXPECT_EQ(count(r.body(), "descr=\"Math: a^2\""), 2);
    EXPECT_TRUE(r.body().contains("<wp:extent cx=\"381000\" cy=\"190500\"/>"));
    EXPECT_TRUE(r.body().contains(">x</w:t>"));
    EXPECT_FALSE(r.body().contains(QStringLiteral("\uFFFC")));
    // The empty formula block: a Cambria Math run with empty text.
    EXPECT_TRUE(r.body().contains("w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/>\n<w:sz w:val=\"22\"/>\n</w:rPr>\n"
                                  "<w:t xml:space=\"preserve\"></w:t>"));
}

TEST(DocxHeader, PresetsWriteTheirParagraphs) {
    ExportDocument d = docOf({}, QStringLiteral("Title"));
    d.metadata.tags = {QStringLiteral("a"), QStringLiteral("b")};
    d.metadata.subtitle = QStringLiteral("Sub");
    d.metadata.authorLine = QStringLiteral("By me");
    d.metadata.abstractText = QStringLiteral("Short & sweet");
    d.metadata.coverImageId = QStringLiteral("cover");
    d.resources.insert(ResolvedResource::make("cover", imageBytes(1000, 500, "PNG"), "image/png", 1000, 500));
    const QString meta = QStringLiteral(">a, b  |  2024-03-05</w:t>");
    struct Case {
        const char* preset;
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        {"defaultStyle", {"w:after=\"40\"", meta}, {"w:jc"}},
        {"minimal", {"w:after=\"240\""}, {meta}},
        {"classic", {"<w:jc w:val=\"center\"/>", meta}, {"Sub"}},
        {"academic", {">Sub</w:t>", ">By me</w:t>", ">Abstract  </w:t>", ">Short &amp; sweet</w:t>", meta}, {}},
        {"newspaper", {"<w:caps/>", "w:ascii=\"Georgia\"", "w:sz=\"18\" w:space=\"1\" w:color=\"333333\"", "<wp:extent cx=\"5734050\" cy=\"1524000\"/>", meta}, {}},
        {"magazine", {"w:before=\"240\"", "<wp:extent cx=\"5734050\" cy=\"1905000\"/>", "w:sz=\"12\"", meta}, {}},
    };
    for (const Case& c : cases) {
        d.metadata.headerPresetId = QString::fromUtf8(c.preset);
        const QString b = render(d).body();
        EXPECT_EQ(xmlError(b.toUtf8()), QString()) << c.preset;
        for (const QString& p : c.present) EXPECT_TRUE(b.contains(p)) << c.preset << " " << p.toStdString();
        for (const QString& a : c.absent) EXPECT_FALSE(b.contains(a)) << c.preset << " " << a.toStdString();
    }
    ExportOptions o = ExportOptions::defaults();
    o.word.showMetadata = false;
    d.metadata.headerPresetId = std::nullopt;
    d.metadata.tags.clear();
    const QString b = render(d, o).body();
    EXPECT_TRUE(b.contains("<w:spacing w:after=\"120\"/>"));
    EXPECT_FALSE(b.contains("2024-03-05"));
}

TEST(DocxHeader, CoverCropKeepsTheMiddleAtTheTargetAspect) {
    // 1000 x 500 into 601 x 160: the full width, 266 rows from row 117.
    QImage source(1000, 500, QImage::Format_RGB32);
    source.fill(Qt::red);
    QPainter p(&source);
    p.fillRect(0, 117, 1000, 266, Qt::blue);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");
    const std::optional<QByteArray> out = cropImageToCover(ResolvedResource::make("c", png, "image/png", 1000, 500), 601, 160);
    ASSERT_TRUE(out);
    const QImage cropped = QImage::fromData(*out, "PNG");
    EXPECT_EQ(cropped.size(), QSize(601, 160));
    for (int y : {0, 80, 159}) EXPECT_EQ(cropped.pixelColor(300, y), QColor(Qt::blue)) << y;
    EXPECT_FALSE(cropImageToCover(ResolvedResource::make("c", png, "image/png"), 601, 160));
}

TEST(DocxDecorations, AnchorsRotateWithinOneTurnAndLabelsAreCut) {
    const auto rot = [](double radians) {
        const QString x = anchorDrawingXml(10, 10, 0, 0, 1, QStringLiteral("it's"), radians, QStringLiteral("rId5"));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("rot=\"(\\d+)\"")).match(x);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    EXPECT_EQ(rot(std::numbers::pi / 2), 5400000);
    EXPECT_EQ(rot(-std::numbers::pi / 2), 21600000 - 5400000);
    EXPECT_EQ(rot(0), -1);
    EXPECT_EQ(rot(2 * std::numbers::pi), -1);
    const QString x = anchorDrawingXml(10, 10, 0, 0, 1, QStringLiteral("it's <a>"), 0, QStringLiteral("rId5"));
    EXPECT_TRUE(x.contains("name=\"it's &lt;a&gt;\""));
    EXPECT_EQ(xmlError(("<w:r xmlns:w='w' xmlns:wp='wp' xmlns:r='r'>" + x + "</w:r>").toUtf8()), QString());

    Decoration note;
    note.kind = DecorationKind::stickyNote;
    note.extras = json::Object{{"text", json::str(QString(45, u's'))}};
    EXPECT_EQ(docxDecorationLabel(note), QStringLiteral("Sticky note: ") + QString(40, u's') + QChar(0x2026));
    note.extras.reset();
    EXPECT_EQ(docxDecorationLabel(note), QStringLiteral("Sticky note"));
}

QVariantMap decorationMap(const QString& id, const QString& rel, const QVariant& blockId, double scale,
                          std::optional<QPointF> pagePos) {
    QVariantMap m{{"id", id},
                  {"kind", "sticker"},
                  {"resource_id", "star"},
                  {"anchor", QVariantMap{{"block_id", blockId}, {"rel", rel}, {"dx", 5.0}, {"dy", 6.0}}},
                  {"transform", QVariantMap{{"scale", scale}, {"rotation", std::numbers::pi / 2}, {"z_index", 0}, {"opacity", 1.0}}},
                  {"locked", false}};
    if (pagePos) m["_export_doc_pos"] = QVariantMap{{"x", pagePos->x()}, {"y", pagePos->y()}};
    return m;
}

TEST(DocxDecorations, PlacedOnThePageCentredOnTheirUnscaledSizeAndAnchoredFirst) {
    QImage star(36, 36, QImage::Format_ARGB32);
    star.fill(Qt::yellow);
    const DecorationPictureSource pictures = [star](const QString& id) { return id == "star" ? star : QImage(); };
    const QList<QVariantMap> maps = {decorationMap("d1", "after", "p1", 2.0, QPointF(100, 200)),
                                     decorationMap("d2", "free", QVariant(), 1.0, std::nullopt),
                                     decorationMap("d3", "after", "p1", 1.0, std::nullopt),  // no page position: left out
                                     QVariantMap{{"id", "broken"}}};
    const QList<DocxDecoration> placed = prepareDocxDecorations(maps, 1.0, pictures);
    ASSERT_EQ(placed.size(), 2);
    EXPECT_EQ(placed[0].id, QStringLiteral("d1"));
    EXPECT_DOUBLE_EQ(placed[0].width, 72);
    EXPECT_DOUBLE_EQ(placed[0].x, 82);
    EXPECT_DOUBLE_EQ(placed[0].y, 137);
    EXPECT_EQ(placed[0].label, QStringLiteral("Sticker: star"));
    EXPECT_DOUBLE_EQ(placed[1].x, 5);
    EXPECT_DOUBLE_EQ(placed[1].y, 6 - 45);

    DocxServices s = paintedFormulas();
    s.decorationPictures = pictures;
    ExportDocument d = docOf({block(T::image, "", {{"resourceId", "p"}})});
    d.resources.insert(ResolvedResource::make("p", imageBytes(10, 10, "PNG"), "image/png", 10, 10));
    d.decorations = maps;
    const Rendered r = render(d, ExportOptions::defaults(), s);
    EXPECT_EQ(r.names().mid(10), (QStringList{"word/media/decoration_0.png", "word/media/decoration_1.png",
                                              "word/media/image_2.png"}));
    const QString b = r.body();
    EXPECT_EQ(xmlError(b.toUtf8()), QString());
    const qsizetype body = b.indexOf("<w:body>");
    EXPECT_EQ(b.indexOf("<wp:anchor", body), b.indexOf("<w:p>", body) + QStringLiteral("<w:p>\n<w:pPr>\n<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"0\" w:lineRule=\"auto\"/>\n</w:pPr>\n<w:r>\n<w:drawing>\n").size());
    EXPECT_TRUE(b.contains("<wp:posOffset>781050</wp:posOffset>"));   // 82 px
    EXPECT_TRUE(b.contains("<wp:posOffset>1304925</wp:posOffset>"));  // 137 px
    EXPECT_TRUE(b.contains("<a:xfrm rot=\"5400000\">"));
    // The body's picture follows the decorations' drawing ids.
    EXPECT_TRUE(b.contains("<wp:docPr id=\"3\" name=\"Image 3\""));
}

// What the house's readers make of a document holding every block kind.
ExportDocument allBlocks(const QString& words) {
    ExportDocument d = docOf({
        block(T::heading, words + " heading", {{"level", 1}}),
        block(T::paragraph, "bold italic struck red", {},
              {span(S::bold, 0, 3), span(S::italic, 5, 10), span(S::strikethrough, 12, 17),
               span(S::textColor, 19, 21, {{"color", "#FF0000"}})}),
        block(T::listItem, "bullet item"), block(T::listItem, "ordered item", {{"listType", "ordered"}}),
        block(T::todoItem, "task item", {{"checked", true}}),
        block(T::table, "", {{"cols", 2}, {"cells", QVariantList{QVariantList{QVariantMap{{"text", "cellA"}}, QVariantMap{{"text", "cellB"}}},
                                                                 QVariantList{QVariantMap{{"text", "cellC"}}, QVariantMap{{"text", "cellD"}}}}}}),
        block(T::image, "", {{"resourceId", "pic"}}),
        block(T::codeBlock, "let codeword = 1;", {{"language", "js"}}),
        block(T::mathBlock, "", {{"latex", "x^2"}}),
        block(T::blockquote, "quoted words"),
    }, words + " title");
    d.metadata.headerPresetId = QStringLiteral("classic");
    d.resources.insert(ResolvedResource::make("pic", imageBytes(40, 30, "PNG"), "image/png", 40, 30));
    return d;
}

TEST(DocxReaders, PythonDocxReadsStylesRunsTablesNumberingAndPictures) {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no system python";
    TempDir tmp;
    DocxRenderer w(paintedFormulas());
    writeFile(tmp.file("all.docx"), run(w.renderToBytes(allBlocks(QStringLiteral("Alpha")), contextWith())));
    const QString script = QStringLiteral(R"(
import sys, docx
d = docx.Document(sys.argv[1])
ps = d.paragraphs
out = []
out.append('title=' + ps[0].style.name + ':' + ps[0].text)
h = [p for p in ps if p.text == 'Alpha heading'][0]
out.append('heading=' + h.style.name)
runs = [r for p in ps for r in p.runs]
out.append('bold=' + [r.text for r in runs if r.bold][0])
out.append('italic=' + [r.text for r in runs if r.italic][0])
out.append('strike=' + [r.text for r in runs if r.font.strike][0])
out.append('red=' + [str(r.font.color.rgb) for r in runs if r.text == 'red'][0])
lists = [p for p in ps if p._p.pPr is not None and p._p.pPr.numPr is not None]
out.append('numbered=' + ','.join(p.text + ':' + str(p._p.pPr.numPr.numId.val) for p in lists))
t = d.tables[0]
out.append('table=' + '|'.join(c.text for row in t.rows for c in row.cells))
out.append('pictures=%d' % len(d.inline_shapes))
out.append('code=' + [p.style.name for p in ps if 'codeword' in p.text][0])
print('\n'.join(out))
)");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, tmp.file("all.docx")});
    ASSERT_TRUE(py.waitForFinished(-1));
    const QByteArray errors = py.readAllStandardError();
    if (py.exitCode() != 0 && errors.contains("No module named 'docx'")) GTEST_SKIP() << "python3-docx missing";
    EXPECT_EQ(py.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed().split(u'\n'),
              (QStringList{"title=Title:Alpha title", "heading=Heading 1", "bold=bold", "italic=italic", "strike=struck",
                           "red=FF0000", "numbered=bullet item:1,ordered item:2", "table=cellA|cellB|cellC|cellD",
                           "pictures=2", "code=Code"}));
}

TEST(DocxReaders, LibreOfficeConvertsEnglishAndChineseDocumentsWithTheirWords) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    for (const QString& words : {QStringLiteral("Alpha"), QStringLiteral("阿尔法")}) {
        TempDir tmp;
        DocxRenderer w(paintedFormulas());
        writeFile(tmp.file("all.docx"), run(w.renderToBytes(allBlocks(words), contextWith())));
        QProcess lo;
        // A profile of its own, so runs side by side never share one.
        lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + tmp.file("profile"), QStringLiteral("--headless"),
                           QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), tmp.path(),
                           tmp.file("all.docx")});
        ASSERT_TRUE(lo.waitForFinished(-1));
        ASSERT_TRUE(QFile::exists(tmp.file("all.pdf"))) << lo.readAllStandardError().toStdString();
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {tmp.file("all.pdf"), QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(-1));
        const QString got = QString::fromUtf8(text.readAllStandardOutput());
        for (const QString& expected : {words + QStringLiteral(" title"), words + QStringLiteral(" heading"),
                                        QStringLiteral("cellD"), QStringLiteral("codeword"), QStringLiteral("quoted words")})
            EXPECT_TRUE(got.contains(expected)) << expected.toStdString() << "\n" << got.toStdString();
    }
}

}  // namespace
