// The document parsers over small packages zipped here part by part: Word headings, lists,
// run styles (a property switched off stays off), links, tables and pictures, elements found
// by namespace whatever their prefix; PowerPoint slide order, titles, bodies, pictures and
// speaker notes; PDF page furniture, bullets, tables and wrapped lines; the HTML Markdown's
// tidying that leaves code and indentation alone.

#include "import/document_parsers.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow::imports;
using skerrow::test::zipOf;

namespace {

using Parts = std::vector<std::pair<QString, QByteArray>>;

const QByteArray kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const QByteArray kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
const QByteArray kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
const QByteArray kRels = "http://schemas.openxmlformats.org/package/2006/relationships";

// A body under the conventional prefixes, or under others bound to the same namespaces.
QByteArray document(const QByteArray& body, bool otherPrefixes = false) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"" + kW + "\" xmlns:r=\"" + kR +
                     "\" xmlns:a=\"" + kA + "\"><w:body>" + body + "<w:sectPr/></w:body></w:document>";
    if (otherPrefixes) xml.replace("w:", "ns0:").replace("xmlns:w=", "xmlns:ns0=").replace("r:", "rel:").replace("xmlns:r=", "xmlns:rel=");
    return xml;
}

QByteArray para(const QByteArray& text, const QByteArray& props = {}) {
    return "<w:p>" + (props.isEmpty() ? QByteArray() : "<w:pPr>" + props + "</w:pPr>") + "<w:r><w:t xml:space=\"preserve\">" +
           text + "</w:t></w:r></w:p>";
}

QByteArray listPara(const QByteArray& text, int level, int numId) {
    return para(text, "<w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\"" +
                          QByteArray::number(numId) + "\"/></w:numPr>");
}

const QByteArray kNumbering = "<w:numbering xmlns:w=\"" + kW +
                              "\"><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
                              "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
                              "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                              "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";

const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

QByteArray docxRels() {
    return "<Relationships xmlns=\"" + kRels +
           "\"><Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>"
           "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"https://example.com/\" TargetMode=\"External\"/>"
           "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"../../outside.png\"/></Relationships>";
}

QString docx(const QByteArray& body, bool otherPrefixes = false, std::vector<ExtractedImage>* images = nullptr) {
    const std::optional<DocumentParseResult> r = parseDocxToMarkdown(zipOf({{"word/document.xml", document(body, otherPrefixes)},
                                                                             {"word/_rels/document.xml.rels", docxRels()},
                                                                             {"word/numbering.xml", kNumbering},
                                                                             {"word/media/image1.png", kPng}}));
    if (!r) return QStringLiteral("<none>");
    if (images) *images = r->images;
    return r->markdown;
}

QByteArray run(const QByteArray& text, const QByteArray& props) {
    return "<w:r><w:rPr>" + props + "</w:rPr><w:t>" + text + "</w:t></w:r>";
}

QByteArray image(const char* rel) {
    return QByteArray("<w:r><w:drawing><a:graphic><a:graphicData><a:blip r:embed=\"") + rel +
           "\"/></a:graphicData></a:graphic></w:drawing></w:r>";
}

}  // namespace

TEST(DocxToMarkdown, ParagraphKindsBecomeTheirMarkdownLines) {
    struct Case {
        const char* what;
        QByteArray body;
        const char* markdown;
    };
    const Case cases[] = {
        {"heading", para("Intro", "<w:pStyle w:val=\"Heading2\"/>"), "## Intro\n\n"},
        {"title without a digit", para("Deck", "<w:pStyle w:val=\"Title\"/>"), "###### Deck\n\n"},
        {"bullets nest tightly", listPara("a", 0, 1) + listPara("b", 1, 1) + listPara("c", 0, 1) + para("after"),
         "- a\n  - b\n- c\nafter\n\n"},
        {"decimal lists are ordered at every level", listPara("one", 0, 2) + listPara("deep", 2, 2), "1. one\n    1. deep\n"},
        {"a numbered heading is a list item", para("H", "<w:pStyle w:val=\"Heading1\"/><w:numPr><w:numId w:val=\"2\"/></w:numPr>"),
         "1. H\n"},
        {"empty paragraphs write nothing", para("  ") + para("x"), "x\n\n"},
        {"bookmarks and other children are skipped", "<w:p><w:bookmarkStart/><w:r><w:t>kept</w:t></w:r><w:ins><w:r><w:t>tracked</w:t></w:r></w:ins></w:p>",
         "kept\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(docx(c.body), QString::fromUtf8(c.markdown)) << c.what;
}

TEST(DocxToMarkdown, RunMarkersFollowTheirPropertiesAndAValueOfOffSwitchesOff) {
    struct Case {
        QByteArray props;
        const char* markdown;
    };
    const Case cases[] = {
        {"<w:b/>", "**t**"},
        {"<w:i/>", "*t*"},
        {"<w:b/><w:i/>", "***t***"},
        {"<w:b/><w:i/><w:strike/>", "~~***t***~~"},
        {"<w:dstrike/>", "~~t~~"},
        {"<w:bCs/>", "**t**"},
        {"<w:b w:val=\"0\"/>", "t"},
        {"<w:b w:val=\"false\"/><w:i w:val=\"off\"/>", "t"},
        {"<w:b w:val=\"true\"/><w:strike w:val=\"0\"/>", "**t**"},
        {"<w:i w:val=\"1\"/>", "*t*"},
        {"<w:u w:val=\"single\"/><w:color w:val=\"FF0000\"/>", "t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docx("<w:p>" + run("t", c.props) + "</w:p>"), QString::fromUtf8(c.markdown) + QStringLiteral("\n\n"))
            << c.props.constData();
}

TEST(DocxToMarkdown, LinksJoinTheirRunsAndInternalOnesKeepTheirText) {
    EXPECT_EQ(docx("<w:p><w:hyperlink r:id=\"rId6\"><w:r><w:t>Exam</w:t></w:r><w:r><w:t>ple</w:t></w:r></w:hyperlink></w:p>"),
              QStringLiteral("[Example](https://example.com/)\n\n"));
    EXPECT_EQ(docx("<w:p><w:hyperlink w:anchor=\"top\"><w:r><w:t>Back</w:t></w:r></w:hyperlink></w:p>"), QStringLiteral("Back\n\n"));
    // A relationship of another kind gives no address.
    EXPECT_EQ(docx("<w:p><w:hyperlink r:id=\"rId5\"><w:r><w:t>pic</w:t></w:r></w:hyperlink></w:p>"), QStringLiteral("pic\n\n"));
}

TEST(DocxToMarkdown, TablesPadShortRowsAndEscapeTheirCells) {
    const QByteArray cell = "<w:tc>" + para("x") + "</w:tc>";
    const QByteArray table = "<w:tbl><w:tr><w:tc>" + para("A") + "</w:tc><w:tc>" + para("B") + "</w:tc><w:tc>" + para("C") +
                             "</w:tc></w:tr><w:tr><w:tc>" + para("a") + para("b|c") + "</w:tc>" + cell + "</w:tr></w:tbl>";
    EXPECT_EQ(docx(table), QStringLiteral("\n| A | B | C |\n| --- | --- | --- |\n| a<br>b\\|c | x |  |\n\n"));
    EXPECT_EQ(docx("<w:tbl></w:tbl>"), QString());
}

TEST(DocxToMarkdown, APictureUsedTwiceIsExtractedOnceAndOneOutsideThePackageNever) {
    std::vector<ExtractedImage> images;
    const QString md = docx("<w:p>" + image("rId5") + "</w:p><w:p>" + image("rId5") + "</w:p><w:p>" + image("rId7") +
                                "<w:r><w:t>kept text</w:t></w:r></w:p>",
                            false, &images);
    EXPECT_EQ(md, QStringLiteral("![](att://image1.png)\n\n![](att://image1.png)\n\nkept text\n\n"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].name, QStringLiteral("image1.png"));
    EXPECT_EQ(images[0].bytes, kPng);
}

TEST(DocxToMarkdown, ElementsAreFoundByNamespaceWhateverTheirPrefix) {
    const QByteArray body = para("Intro", "<w:pStyle w:val=\"Heading1\"/>") + "<w:p>" + run("bold", "<w:b/>") +
                            "<w:hyperlink r:id=\"rId6\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>";
    const QString expected = QStringLiteral("# Intro\n\n**bold**[link](https://example.com/)\n\n");
    EXPECT_EQ(docx(body, false), expected);
    EXPECT_EQ(docx(body, true), expected);
    // The right local names in another namespace are not Word's.
    EXPECT_EQ(docx("<x:p xmlns:x=\"urn:other\"><x:r><x:t>alien</x:t></x:r></x:p>" + para("ours")), QStringLiteral("ours\n\n"));
}

TEST(DocxToMarkdown, PackagesThatCannotBeReadGiveNone) {
    EXPECT_FALSE(parseDocxToMarkdown(QByteArray("not a zip")));
    EXPECT_FALSE(parseDocxToMarkdown(zipOf({{"word/other.xml", "<a/>"}})));
    EXPECT_FALSE(parseDocxToMarkdown(zipOf({{"word/document.xml", "<w:document xmlns:w=\"" + kW + "\"><w:body>"}})));
    EXPECT_FALSE(parseDocxToMarkdown(zipOf({{"word/document.xml", "<w:document xmlns:w=\"" + kW + "\"/>"}})));
    EXPECT_FALSE(parseDocxToMarkdown(zipOf({{"word/document.xml", document(para("bad \xff utf"))}})));
    // An empty body is an empty note, not a failure.
    const std::optional<DocumentParseResult> empty = parseDocxToMarkdown(zipOf({{"word/document.xml", document("")}}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->markdown.isEmpty());
}

namespace {

QByteArray shape(const QByteArray& type, const QByteArray& paragraphs) {
    const QByteArray ph = type.isEmpty() ? QByteArray("<p:nvPr/>") : "<p:nvPr><p:ph type=\"" + type + "\"/></p:nvPr>";
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"s\"/><p:cNvSpPr/>" + ph + "</p:nvSpPr><p:txBody>" + paragraphs +
           "</p:txBody></p:sp>";
}

QByteArray ap(const QByteArray& a, const QByteArray& b = {}) {
    return "<a:p><a:r><a:t>" + a + "</a:t></a:r>" + (b.isEmpty() ? QByteArray() : "<a:r><a:t>" + b + "</a:t></a:r>") + "</a:p>";
}

QByteArray slide(const QByteArray& shapes) {
    return "<p:sld xmlns:a=\"" + kA + "\" xmlns:p=\"" + kP + "\" xmlns:r=\"" + kR + "\"><p:cSld><p:spTree>" + shapes +
           "</p:spTree></p:cSld></p:sld>";
}

QByteArray notes(const QByteArray& text) {
    return "<p:notes xmlns:a=\"" + kA + "\" xmlns:p=\"" + kP + "\"><p:cSld><p:spTree>" + shape("sldImg", "") +
           shape("body", ap(text)) + shape("sldNum", ap("7")) + "</p:spTree></p:cSld></p:notes>";
}

QByteArray slideRels(const char* target) {
    return "<Relationships xmlns=\"" + kRels +
           "\"><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" +
           target + "\"/></Relationships>";
}

}  // namespace

TEST(PptxToMarkdown, SlidesInNumberOrderWithTitlesBodiesPicturesAndNotes) {
    const QByteArray deck = zipOf({
        {"ppt/slides/slide10.xml", slide(shape("title", ap("Tenth")))},
        {"ppt/slides/slide2.xml", slide(shape("ctrTitle", ap("Hello ", "World")) + shape("body", ap("point one") + ap("point two")) +
                                        shape("sldNum", ap("2")) + shape("ftr", ap("footer")))},
        {"ppt/slides/slide1.xml", slide(shape("", ap("no title here")))},
        {"ppt/slides/_rels/slide2.xml.rels", slideRels("../media/image1.png")},
        {"ppt/slides/_rels/slide10.xml.rels", slideRels("../media/image1.png")},
        {"ppt/media/image1.png", kPng},
        {"ppt/notesSlides/notesSlide2.xml", notes("Say hello")},
    });
    const std::optional<DocumentParseResult> r = parsePptxToMarkdown(deck);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->markdown, QStringLiteral("## Slide 1\n\nno title here\n\n\n---\n\n"
                                          "## HelloWorld\n\npoint one\npoint two\n\n![](att://image1.png)\n\n\n"
                                          "> **Notes:** Say hello\n\n---\n\n"
                                          "## Tenth\n\n![](att://image1.png)\n\n\n---\n\n"));
    ASSERT_EQ(r->images.size(), 1u);  // shared by two slides, extracted once
    EXPECT_EQ(r->images[0].name, QStringLiteral("image1.png"));
}

TEST(PptxToMarkdown, ASlideThatIsNoXmlGivesItsRawTextsAndBadUtf8GivesNone) {
    const std::optional<DocumentParseResult> raw =
        parsePptxToMarkdown(zipOf({{"ppt/slides/slide1.xml", "<p:sld><a:t>first</a:t><a:t> </a:t><a:t>second</a:t>"}}));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->markdown, QStringLiteral("## Slide 1\nfirst\nsecond\n\n---\n\n"));
    EXPECT_FALSE(parsePptxToMarkdown(zipOf({{"ppt/slides/slide1.xml", "<p:sld>\xc3\x28</p:sld>"}})));
    // A picture whose target climbs out of the package is not read.
    const std::optional<DocumentParseResult> out = parsePptxToMarkdown(
        zipOf({{"ppt/slides/slide1.xml", slide(shape("title", ap("T")))}, {"ppt/slides/_rels/slide1.xml.rels", slideRels("../../../x.png")}}));
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->images.empty());
}

TEST(CleanPdfText, PageFurnitureGoesAndBodyLinesStay) {
    struct Case {
        const char* what;
        QStringList pages;
        const char* text;
    };
    const Case cases[] = {
        {"page marks alone", {"Body one.\n- 12 -\nPage 3 of 9\n第 2 / 10 页\n7"}, "Body one."},
        {"words a filter once took for furniture", {"Alpha\n项目\nCopyright notice follows.\n2024-05-01"},
         "Alpha 项目Copyright notice follows.\n2024-05-01"},
        {"a repeated footer goes, a body date stays",
         {"Intro text.\nCopyright 2024 Acme", "Meeting on 2024-05-01.\nCopyright 2024 Acme", "End.\nCopyright 2024 Acme"},
         "Intro text.\nMeeting on 2024-05-01.\nEnd."},
        {"a repeated longer Page line goes", {"Page 1 of 3 - Report\nOne.", "Page 2 of 3 - Report\nTwo.", "Page 3 of 3 - Report\nThree."},
         "One.\nTwo.\nThree."},
        {"one and two character lines", {"页\nA\nok."}, "A ok."},
        {"wrapped English and Chinese", {"This is a\nwrapped line.\n中文\n换行。\nEnds with:\nnext"},
         "This is a wrapped line.\n中文换行。\nEnds with:\nnext"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanPdfText(c.pages), QString::fromUtf8(c.text)) << c.what;
}

TEST(CleanPdfText, BulletsBecomeListsAndOIsNestedOnlyUnderAnItem) {
    EXPECT_EQ(cleanPdfText(QStringList{"Intro.\n• first\no nested\n▪ third level\n2. numbered"}),
              QStringLiteral("Intro.\n\n- first\n\n  - nested\n\n    - third level\n\n2. numbered"));
    EXPECT_EQ(cleanPdfText(QStringList{"Disse:\no que foi"}), QStringLiteral("Disse:\no que foi"));
}

TEST(CleanPdfText, ColumnAlignedLinesBecomeATable) {
    EXPECT_EQ(detectPdfTables(QStringLiteral("Name   Age   City\nBob   25   Pa|ris\nafter")),
              QStringLiteral("\n| Name | Age | City |\n| --- | --- | --- |\n| Bob | 25 | Pa\\|ris |\n\nafter"));
    EXPECT_EQ(detectPdfTables(QStringLiteral("Only   one   row")), QStringLiteral("Only  one  row"));
    EXPECT_EQ(detectPdfTables(QStringLiteral("two  spaces  stay")), QStringLiteral("two  spaces  stay"));
    EXPECT_TRUE(cleanPdfText(QStringList{"Name\tAge\nBob\t25"}).startsWith(QStringLiteral("| Name | Age |\n| --- | --- |\n| Bob | 25 |")));
}

TEST(HtmlMarkdownTidy, RulesNumbersAndLinksAreFixedWhileCodeAndIndentationStay) {
    struct Case {
        const char* what;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"rule marker", "one skerrownotesCUTLINE two", "one\n\n---\n\ntwo"},
        {"escaped list number", "3\\. Step", "3. Step"},
        {"ideographic enumeration", "1、first", "1. first"},
        {"links in a row", "[a](x) [b](y)", "[a](x)\n- [b](y)"},
        {"nested list indentation stays", "- a\n  - b\n    - c", "- a\n  - b\n    - c"},
        {"code is untouched", "```js\n  var f = function() {};\n  .css-x {color: red}\n1\\. not a list\n```\nafter   ",
         "```js\n  var f = function() {};\n  .css-x {color: red}\n1\\. not a list\n```\nafter"},
        {"prose about functions stays", "Call function(x) here", "Call function(x) here"},
        {"blank runs fold", "a\n\n\n\nb", "a\n\nb"},
    };
    for (const Case& c : cases) EXPECT_EQ(postProcessHtmlMarkdown(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.what;
    EXPECT_EQ(cleanHtmlInput(QStringLiteral("<html><head><title>t</title></head><BODY class=x><p>in</p></body></html>")),
              QStringLiteral("<p>in</p>"));
    EXPECT_EQ(cleanHtmlInput(QStringLiteral("<p>fragment</p>")), QStringLiteral("<p>fragment</p>"));
}

namespace {

QString docxWith(const QByteArray& body, const QByteArray& numbering, const QByteArray& styles = {}) {
    Parts parts = {{"word/document.xml", document(body)}, {"word/numbering.xml", numbering}};
    if (!styles.isEmpty()) parts.push_back({"word/styles.xml", styles});
    const std::optional<DocumentParseResult> r = parseDocxToMarkdown(zipOf(parts));
    return r ? r->markdown : QStringLiteral("<none>");
}

QByteArray abstractNum(int id, const QByteArray& levels) {
    return "<w:abstractNum w:abstractNumId=\"" + QByteArray::number(id) + "\">" + levels + "</w:abstractNum><w:num w:numId=\"" +
           QByteArray::number(id + 1) + "\"><w:abstractNumId w:val=\"" + QByteArray::number(id) + "\"/></w:num>";
}

QByteArray level(int n, const char* format) {
    return "<w:lvl w:ilvl=\"" + QByteArray::number(n) + "\"><w:numFmt w:val=\"" + format + "\"/></w:lvl>";
}

QByteArray numberingOf(const QByteArray& abstracts) { return "<w:numbering xmlns:w=\"" + kW + "\">" + abstracts + "</w:numbering>"; }

QByteArray nested(int depth, const QByteArray& open, const QByteArray& close, const QByteArray& inner) {
    QByteArray out;
    out.reserve((open.size() + close.size()) * depth + inner.size());
    for (int i = 0; i < depth; ++i) out += open;
    out += inner;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

}  // namespace

TEST(DocxToMarkdown, EveryNumberFormatButBulletsIsAnOrderedListLevelByLevel) {
    const QByteArray numbering = numberingOf(abstractNum(0, level(0, "lowerLetter")) + abstractNum(1, level(0, "upperRoman")) +
                                             abstractNum(2, level(0, "decimal") + level(1, "bullet")) +
                                             abstractNum(3, level(0, "bullet") + level(1, "lowerRoman")) +
                                             abstractNum(4, level(0, "none")));
    struct Case {
        const char* what;
        QByteArray body;
        const char* markdown;
    };
    const Case cases[] = {
        {"letters", listPara("a", 0, 1) + listPara("b", 0, 1), "1. a\n1. b\n"},
        {"roman numerals", listPara("i", 0, 2), "1. i\n"},
        {"decimal over bullets", listPara("one", 0, 3) + listPara("dot", 1, 3), "1. one\n  - dot\n"},
        {"bullets over numerals", listPara("dot", 0, 4) + listPara("ii", 1, 4), "- dot\n  1. ii\n"},
        {"a level the numbering lacks reads its first", listPara("deep", 3, 1), "      1. deep\n"},
        {"no format shown", listPara("plain", 0, 5), "- plain\n"},
        {"numbering taken off", listPara("off", 0, 0), "off\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(docxWith(c.body, numbering), QString::fromUtf8(c.markdown)) << c.what;
}

// Word's style gallery and python-docx number "List Bullet" paragraphs through the style alone.
TEST(DocxToMarkdown, AListStyleNumbersItsParagraphsThroughTheStylesTheyAreBasedOn) {
    const QByteArray numbering = numberingOf(abstractNum(0, level(0, "bullet") + level(1, "bullet")) + abstractNum(1, level(0, "decimal")));
    auto style = [](const char* id, const char* name, const QByteArray& inner) {
        return QByteArray("<w:style w:type=\"paragraph\" w:styleId=\"") + id + "\"><w:name w:val=\"" + name + "\"/>" + inner + "</w:style>";
    };
    const QByteArray styles = "<w:styles xmlns:w=\"" + kW + "\">" +
                              style("ListBullet", "List Bullet", "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr>") +
                              style("Steps", "Steps", "<w:basedOn w:val=\"ListNumberX\"/>") +
                              style("ListNumberX", "Numbered", "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr>") +
                              style("ListBullet2", "List Bullet 2", "") + style("ListNumber", "List Number", "") +
                              style("Loop", "Loop", "<w:basedOn w:val=\"Loop\"/>") +
                              style("Unlisted", "Unlisted", "<w:pPr><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr>") + "</w:styles>";
    auto styled = [](const char* text, const char* id, const QByteArray& more = {}) {
        return para(text, QByteArray("<w:pStyle w:val=\"") + id + "\"/>" + more);
    };
    struct Case {
        const char* what;
        QByteArray body;
        const char* markdown;
    };
    const Case cases[] = {
        {"the style's numbering", styled("a", "ListBullet") + styled("b", "ListBullet"), "- a\n- b\n"},
        {"the paragraph's level over the style's numbering", styled("deep", "ListBullet", "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr>"),
         "  - deep\n"},
        {"through the style it is based on", styled("step", "Steps"), "1. step\n"},
        {"by the gallery's name alone", styled("inner", "ListBullet2") + styled("n", "ListNumber"), "  - inner\n1. n\n"},
        {"a style based on itself", styled("kept", "Loop"), "kept\n\n"},
        {"a style that takes numbering off", styled("plain", "Unlisted"), "plain\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(docxWith(c.body, numbering, styles), QString::fromUtf8(c.markdown)) << c.what;
}

TEST(DocxToMarkdown, ParagraphsOfOnlyZeroWidthSpacesAfterTablesWriteNothing) {
    const QByteArray zw = "\xe2\x80\x8b";  // U+200B
    const QByteArray table = "<w:tbl><w:tr><w:tc>" + para("A") + para(zw) + "</w:tc></w:tr></w:tbl>";
    EXPECT_EQ(docx(table + para(zw) + "<w:p>" + run(zw, "<w:b/>") + "</w:p>" + para("after")),
              QStringLiteral("\n| A |\n| --- |\n\nafter\n\n"));
    const std::optional<DocumentParseResult> deck = parsePptxToMarkdown(
        zipOf({{"ppt/slides/slide1.xml", slide(shape("title", ap("T")) + shape("body", ap(zw) + ap("point")) + shape("", ap(zw)))}}));
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->markdown, QStringLiteral("## T\n\npoint\n\n\n---\n\n"));
}

// Small packages that once ended the process: each level of nesting cost a stack frame to
// read, search and free the tree.
TEST(DocumentDepth, NestingBeyondTheBoundIsRefusedAndWithinItReadsEveryLevelOnce) {
    const auto refusal = [](const auto& parse) -> std::optional<DocumentRefused::Reason> {
        try {
            parse();
        } catch (const DocumentRefused& e) {
            return e.reason();
        }
        return std::nullopt;
    };
    const QByteArray deepRun = "<w:p>" + nested(300000, "<w:ins>", "</w:ins>", "<w:r><w:t>x</w:t></w:r>") + "</w:p>";
    EXPECT_EQ(refusal([&] { return parseDocxToMarkdown(zipOf({{"word/document.xml", document(deepRun)}})); }),
              DocumentRefused::Reason::tooDeep);
    const QByteArray groups = nested(300000, "<p:grpSp>", "</p:grpSp>", shape("", ap("x")));
    EXPECT_EQ(refusal([&] { return parsePptxToMarkdown(zipOf({{"ppt/slides/slide1.xml", slide(groups)}})); }),
              DocumentRefused::Reason::tooDeep);

    // document, body, p and the run's two levels around the nesting: exactly at the bound.
    const int within = kMaxXmlDepth - 5;
    const QByteArray edge = "<w:p>" + nested(within, "<w:hyperlink>", "</w:hyperlink>", "<w:r><w:t>deep text</w:t></w:r>") + "</w:p>";
    EXPECT_EQ(docx(edge), QStringLiteral("deep text\n\n"));
    const QByteArray over = "<w:p>" + nested(within + 1, "<w:hyperlink>", "</w:hyperlink>", "<w:r><w:t>x</w:t></w:r>") + "</w:p>";
    EXPECT_EQ(refusal([&] { return parseDocxToMarkdown(zipOf({{"word/document.xml", document(over)}})); }),
              DocumentRefused::Reason::tooDeep);

    // Runs nested in runs: each piece of text read once, not once per run around it.
    const QByteArray runs = "<w:p>" + nested(500, "<w:r><w:t>a</w:t>", "</w:r>", QByteArray()) + "</w:p>";
    EXPECT_EQ(docx(runs), QString(500, u'a') + QStringLiteral("\n\n"));
}

// Tables nested in cells cost the cube of their depth when every level read the whole tree
// below it: now the outer table is a table and everything inside a cell is its text, once.
TEST(DocumentDepth, TablesInCellsBecomeTheirCellsTextEachWordOnce) {
    const QByteArray open = "<w:tbl><w:tr><w:tc>";
    const QByteArray close = "</w:tc></w:tr></w:tbl>";
    QByteArray inner;
    const int levels = 300;
    for (int i = levels; i >= 1; --i) inner = open + para("L" + QByteArray::number(i) + "w") + inner + close;
    const QString md = docx(inner);
    for (int i = 1; i <= levels; ++i)
        ASSERT_EQ(md.count(QStringLiteral("L%1w").arg(i)), 1) << i;
    EXPECT_TRUE(md.startsWith(QStringLiteral("\n| L1w<br>L2w L3w L4w"))) << md.left(60).toStdString();
    EXPECT_EQ(md.count(QStringLiteral("| --- |")), 1);

    const QByteArray twoByTwo = "<w:tbl><w:tr><w:tc>" + para("A") + "<w:tbl><w:tr><w:tc>" + para("x") + "</w:tc><w:tc>" + para("y") +
                                "</w:tc></w:tr><w:tr><w:tc>" + para("z") + "</w:tc></w:tr></w:tbl></w:tc><w:tc>" + para("B") +
                                "</w:tc></w:tr></w:tbl>";
    EXPECT_EQ(docx(twoByTwo), QStringLiteral("\n| A<br>x \\| y<br>z | B |\n| --- | --- |\n\n"));
}

TEST(DocumentDepth, TextPastTheCapIsRefusedWhileItIsBuilt) {
    QByteArray rows;
    for (int i = 0; i < 200; ++i) rows += "<w:tr><w:tc>" + para("x") + "</w:tc></w:tr>";
    QByteArray wide = "<w:tr>";
    for (int i = 0; i < 5000; ++i) wide += "<w:tc/>";
    wide += "</w:tr>";
    const QByteArray bytes = zipOf({{"word/document.xml", document("<w:tbl>" + wide + rows + "</w:tbl>")}});
    // Each short row is padded to the first row's width: five thousand cells a row.
    EXPECT_THROW(parseDocxToMarkdown(bytes, 100000), DocumentRefused);
    EXPECT_NO_THROW(parseDocxToMarkdown(bytes, 10000000));
    const QByteArray deck = zipOf({{"ppt/slides/slide1.xml", slide(shape("body", ap(QByteArray(3000, 'p'))))},
                                   {"ppt/slides/slide2.xml", slide(shape("body", ap(QByteArray(3000, 'q'))))}});
    EXPECT_THROW(parsePptxToMarkdown(deck, 4000), DocumentRefused);
    EXPECT_NO_THROW(parsePptxToMarkdown(deck, 7000));
}
