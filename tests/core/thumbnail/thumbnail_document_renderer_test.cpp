#include "core/thumbnail/thumbnail_document_renderer.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"

#include "image_compare.h"
#include "qstring_printer.h"
#include "services/thumbnails/thumbnail_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::thumbnail;

namespace {

json::Value parse(const char* text) { return json::parse(QString::fromUtf8(text)); }

json::Object paragraph(const QString& text) {
    json::Object b;
    b["type"] = "paragraph";
    json::Object c;
    c["text"] = json::str(text);
    b["content"] = c;
    return b;
}

// A primary document whose blocks are given in order as (id, block).
json::Object primaryOf(const std::vector<std::pair<QString, json::Object>>& blocks, json::Object meta = {}) {
    json::Array root;
    json::Object all;
    for (const auto& [id, block] : blocks) {
        root.push_back(json::str(id));
        json::Object b = block;
        b["id"] = json::str(id);
        all[json::str(id)] = b;
    }
    json::Object doc;
    doc["root"] = root;
    doc["blocks"] = all;
    json::Object primary;
    primary["doc"] = doc;
    primary["meta"] = meta;
    return primary;
}

ThumbnailPage pageOf(const json::Object& primary, const ThumbnailSources& base = {}) {
    ThumbnailSources s = base;
    s.primary = primary;
    std::optional<ThumbnailPage> page = ThumbnailGenerator::buildPage(s);
    EXPECT_TRUE(page);
    return page.value_or(ThumbnailPage{});
}

TEST(ThumbnailRichTextTest, SpansCutTheTextIntoStyledPieces) {
    TextStyle base;
    base.size = 11;
    const json::Value spans = parse(R"([{"start":2,"end":5,"kind":"bold"},{"start":4,"end":8,"kind":"italic"}])");
    const QList<RichPiece> pieces = ThumbnailDocumentRenderer::richPieces("abcdefghij", &spans, base, Qt::black, Qt::white);
    ASSERT_EQ(pieces.size(), 5);
    // Ends are inclusive, as stored: bold covers "cdef", italic "efghi".
    const std::vector<std::tuple<int, int, int, bool>> want = {
        {0, 2, 400, false}, {2, 4, 700, false}, {4, 6, 700, true}, {6, 9, 400, true}, {9, 10, 400, false}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pieces[i].start, std::get<0>(want[i]));
        EXPECT_EQ(pieces[i].end, std::get<1>(want[i]));
        EXPECT_EQ(pieces[i].style.weight, std::get<2>(want[i]));
        EXPECT_EQ(pieces[i].style.italic, std::get<3>(want[i]));
    }
}

// A link read from Markdown is drawn over its whole text on the card, its last character too.
TEST(ThumbnailRichTextTest, ALinkReadFromMarkdownCoversItsWholeText) {
    TextStyle base;
    base.size = 11;
    doc::NodeIdSource ids;
    const std::vector<json::Object> blocks = markdown::readMarkdown(QStringLiteral("see [the site](https://example.org) now"), ids).objects();
    ASSERT_EQ(blocks.size(), 1u);
    const json::Object* content = doc::objectMember(blocks[0], "content");
    ASSERT_TRUE(content);
    const QString text = doc::textMember(*content, "text");
    const QList<RichPiece> pieces =
        ThumbnailDocumentRenderer::richPieces(text, content->if_contains("spans"), base, Qt::black, Qt::white);
    QString linked;
    for (const RichPiece& p : pieces)
        if (p.style.underline) linked += text.mid(p.start, p.end - p.start);
    EXPECT_EQ(linked, QStringLiteral("the site"));
}

TEST(ThumbnailRichTextTest, ASpanPastTheEndAddsNoCutsAndFontSizeScales) {
    TextStyle base;
    base.size = 11;
    const json::Value past = parse(R"([{"start":0,"end":99,"kind":"underline"}])");
    const QList<RichPiece> one = ThumbnailDocumentRenderer::richPieces("hello", &past, base, Qt::black, Qt::white);
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one[0].style.underline);

    struct Case {
        const char* spans;
        double size;
    };
    for (const Case& c : {Case{R"([{"start":0,"end":5,"kind":"font_size","data":{"scale":1.5}}])", 16.5},
                          Case{R"([{"start":0,"end":5,"kind":"font_size","data":{"scale":0}}])", 11},
                          Case{R"([{"start":0,"end":5,"kind":"font_size","data":{"scale":-2}}])", 11}}) {
        SCOPED_TRACE(c.spans);
        const json::Value spans = parse(c.spans);
        const QList<RichPiece> pieces = ThumbnailDocumentRenderer::richPieces("hello", &spans, base, Qt::black, Qt::white);
        ASSERT_EQ(pieces.size(), 1);
        EXPECT_DOUBLE_EQ(pieces[0].style.size, c.size);
    }
}

TEST(ThumbnailTableTest, ThreeRowsOfFourFilledToTheWidest) {
    struct Case {
        const char* content;
        std::vector<int> widths;  // empty: the placeholder
    };
    const std::vector<Case> cases = {
        {R"({"cells":[[{"text":"a"},{"text":"b"},{},{},{},{}],[],[],[],[]]})", {4, 4, 4}},
        {R"({"cells":[[{"text":"a"},{"text":"b"}],[{"text":"1"},{"text":"2"},{"text":"3"},{"text":"4"}]]})", {4, 4}},
        {R"({"cells":[]})", {}},
        {R"({"cells":[[],[]]})", {}},
        {R"({"cells":"no"})", {}},
        {R"({"cells":["not a row",[{"text":"x"}]]})", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const QList<QStringList> cells = ThumbnailDocumentRenderer::tableCells(parse(c.content).as_object());
        ASSERT_EQ(cells.size(), qsizetype(c.widths.size()));
        for (std::size_t r = 0; r < c.widths.size(); ++r) EXPECT_EQ(cells[qsizetype(r)].size(), c.widths[r]);
    }
    const QList<QStringList> mixed = ThumbnailDocumentRenderer::tableCells(parse(cases[1].content).as_object());
    EXPECT_EQ(mixed[0], (QStringList{"a", "b", "", ""}));
}

TEST(ThumbnailPageTest, AtMostThirtyBlocksAndEmptyParagraphsCount) {
    std::vector<std::pair<QString, json::Object>> blocks;
    for (int i = 0; i < 50; ++i) blocks.emplace_back(QStringLiteral("p%1").arg(i), paragraph(QString()));
    ThumbnailDocumentRenderer renderer(pageOf(primaryOf(blocks)));
    renderer.render(1.0);
    EXPECT_EQ(renderer.renderedBlocks(), 30);

    // Blocks of types the page does not show are not counted.
    json::Object unknown;
    unknown["type"] = "mystery";
    blocks.insert(blocks.begin(), {QStringLiteral("u"), unknown});
    ThumbnailDocumentRenderer again(pageOf(primaryOf(blocks)));
    again.render(1.0);
    EXPECT_EQ(again.renderedBlocks(), 30);
}

TEST(ThumbnailPageTest, HeadingSizesAndTagDots) {
    EXPECT_EQ(ThumbnailDocumentRenderer::headingSize(1), 18);
    EXPECT_EQ(ThumbnailDocumentRenderer::headingSize(3), 13);
    EXPECT_EQ(ThumbnailDocumentRenderer::headingSize(5), 12);
    // A grey style colour gets a hue from the text, the same each time.
    const QColor grey = tagDotColor("work", QColor(128, 128, 130), false);
    EXPECT_EQ(grey, fallbackTagDotColor("work", false));
    EXPECT_EQ(grey, tagDotColor("work", std::nullopt, false));
    EXPECT_NE(fallbackTagDotColor("work", false), fallbackTagDotColor("home", false));
    EXPECT_EQ(tagDotColor("work", QColor(0x1E, 0x88, 0xE5), false), QColor(0x1E, 0x88, 0xE5));
}

TEST(ThumbnailGeneratorTest, DocumentsOfTheWrongShapeGiveNoPicture) {
    for (const char* text : {R"({})", R"({"doc":[]})", R"({"doc":{"root":{},"blocks":{}}})",
                             R"({"doc":{"root":[],"blocks":[]}})"}) {
        SCOPED_TRACE(text);
        ThumbnailSources s;
        s.primary = parse(text).as_object();
        EXPECT_FALSE(ThumbnailGenerator::buildPage(s));
        EXPECT_FALSE(ThumbnailGenerator::renderPng(s));
    }
}

TEST(ThumbnailGeneratorTest, OnlyTheImagesOfTheFirstThirtyBlocksAreLoaded) {
    std::vector<std::pair<QString, json::Object>> blocks;
    for (int i = 0; i < 40; ++i) {
        json::Object b;
        b["type"] = "asset";
        json::Object c;
        c["resource_id"] = json::str(QStringLiteral("r%1").arg(i));
        b["content"] = c;
        blocks.emplace_back(QStringLiteral("b%1").arg(i), b);
    }
    const QStringList ids = ThumbnailGenerator::collectImageIds(primaryOf(blocks));
    EXPECT_EQ(ids.size(), 30);
    EXPECT_EQ(ids.front(), "r0");
    EXPECT_EQ(ids.back(), "r29");

    // The editor's own picture blocks, and attachments that are pictures; not other files.
    const QStringList mixed = ThumbnailGenerator::collectImageIds(primaryOf(
        {{"i", parse(R"({"type":"image","content":{"resource_id":"pic","url":"att://pic"}})").as_object()},
         {"a", parse(R"({"type":"asset","attrs":{"resource_id":"photo","mime":"image/jpeg"}})").as_object()},
         {"f", parse(R"({"type":"asset","attrs":{"resource_id":"report","mime":"application/pdf"}})").as_object()}}));
    EXPECT_EQ(mixed, (QStringList{"pic", "photo"}));
}

TEST(ThumbnailGeneratorTest, TheNotesOwnStyleOverridesTheEffectiveOne) {
    struct Case {
        const char* override;
        QRgb paper;
        bool lined;
    };
    const std::vector<Case> cases = {
        {R"({"paper_color":""})", 0xFF112233, true},
        {R"({"paper_color":"#FFFFFF"})", 0xFFFFFFFF, true},
        {R"({"paper_color":"not hex"})", 0xFFEFF3E8, true},
        {R"({"lined":"true"})", 0xFF112233, true},
        {R"({"lined":false})", 0xFF112233, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override);
        json::Object meta;
        meta["style_override"] = parse(c.override);
        ThumbnailSources s;
        s.style.paperColorHex = "#112233";
        s.style.lined = true;
        const ThumbnailPage page = pageOf(primaryOf({}, meta), s);
        EXPECT_EQ(page.paper.rgba(), c.paper);
        EXPECT_EQ(page.lined, c.lined);
    }
    ThumbnailSources system;
    system.style.fontFamily = QStringLiteral("系统默认");
    EXPECT_EQ(pageOf(primaryOf({}), system).fontFamily, std::nullopt);
}

TEST(ThumbnailGeneratorTest, TagsByNameWithoutRepeatsElseTheOlderList) {
    const json::Object withAssignments = parse(R"({"tags":{"assignments":[{"tag_id":"t1"},{"tag_id":"t2"},
        {"tag_id":"gone"},{"tag_id":""}]},"meta":{"tags":["old"]}})").as_object();
    auto names = [](const QString& id) -> std::optional<QString> {
        if (id == "t1" || id == "t2") return QStringLiteral("Same");
        return std::nullopt;
    };
    EXPECT_EQ(ThumbnailGenerator::extractTags(withAssignments, names), (QStringList{"Same", "gone"}));
    const json::Object older = parse(R"({"meta":{"tags":["a","","a","b",3]}})").as_object();
    EXPECT_EQ(ThumbnailGenerator::extractTags(older, names), (QStringList{"a", "b"}));
}

// ---- the painted page against references made once and looked at ----

QString referencePath(const QString& name) {
    return QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/thumbnails/") + name + QStringLiteral(".png");
}

void expectLooksLike(const QImage& image, const QString& name) {
    const QString path = referencePath(name);
    if (qEnvironmentVariableIsSet("SKERROW_WRITE_REFERENCES")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        image.save(path);
    }
    const QImage reference(path);
    ASSERT_FALSE(reference.isNull()) << path.toStdString();
    ASSERT_EQ(reference.size(), image.size());
    // Glyph edges may differ between font builds; the layout may not.
    EXPECT_LT(test::differingShare(image, reference, 48), 0.02) << name.toStdString();
}

json::Object mixedPrimary(const QString& preset) {
    json::Object meta = parse(R"({"title":"Weekly plan","subtitle":"Second week","author_line":"Ana",
        "abstract_text":"What to do and when."})").as_object();
    meta["header_preset_id"] = json::str(preset);
    return primaryOf(
        {{"h", parse(R"({"type":"heading","content":{"level":2,"text":"Goals"}})").as_object()},
         {"p", parse(R"({"type":"paragraph","content":{"text":"Ship the thumbnails and test them well.",
              "spans":[{"start":0,"end":4,"kind":"bold"},{"start":9,"end":19,"kind":"highlight"}]}})").as_object()},
         {"l", parse(R"({"type":"list_item","content":{"text":"A list item"}})").as_object()},
         {"t", parse(R"({"type":"todo_item","content":{"text":"Done already","checked":true}})").as_object()},
         {"q", parse(R"({"type":"blockquote","content":{"text":"Quoted words"}})").as_object()},
         {"c", parse(R"({"type":"code_block","content":{"text":"int main() {}"}})").as_object()},
         {"x", parse(R"({"type":"table","content":{"cells":[[{"text":"A"},{"text":"B"}],[{"text":"1"},{"text":"2"}]]}})")
                   .as_object()},
         {"w", parse(R"({"type":"canvas","content":{"canvas_data":{"nodes":[
              {"id":"a","x":0,"y":0,"width":200,"height":100,"text":"Idea","color":"#FFCC80"},
              {"id":"b","x":400,"y":60,"width":200,"height":100,"text":"Plan","shape":"circle"}],
              "edges":[{"id":"e","fromNode":"a","toNode":"b","label":"leads"}]}}})").as_object()},
         {"d", parse(R"({"type":"diagram","content":{"text":"graph TD; A-->B","language":"mermaid"}})").as_object()}},
        meta);
}

TEST(ThumbnailPaintTest, MixedNotesInEachHeaderPreset) {
    for (const QString preset : {"default", "academic", "magazine", "newspaper"}) {
        SCOPED_TRACE(preset.toStdString());
        ThumbnailSources s;
        s.tags = {{"work", fallbackTagDotColor("work", false)}, {"home", fallbackTagDotColor("home", false)},
                  {"a", Qt::red}, {"b", Qt::red}, {"c", Qt::red}};
        ThumbnailDocumentRenderer renderer(pageOf(mixedPrimary(preset), s));
        const QImage image = renderer.render(2.0);
        EXPECT_EQ(image.size(), QSize(600, 800));
        expectLooksLike(image, QStringLiteral("mixed_") + preset);
    }
}

TEST(ThumbnailPaintTest, CoverImagesPlaceholdersAndALockedDrawing) {
    ThumbnailSources s;
    s.coverBytes = test::pngBytes(QColor(0x42, 0x7A, 0xB0), {360, 100});
    s.imageBytes.insert("img", test::pngBytes(QColor(0xE0, 0x60, 0x30), {200, 120}));
    s.imageBytes.insert("broken", "not an image");
    ThumbnailInk locked;
    locked.state = ThumbnailInk::State::locked;
    s.ink.insert("k1", locked);
    const json::Object primary = primaryOf(
        {{"i", parse(R"({"type":"asset","content":{"resource_id":"img"}})").as_object()},
         {"j", parse(R"({"type":"asset","content":{"resource_id":"broken"}})").as_object()},
         {"k1", parse(R"({"type":"ink_canvas","attrs":{"stroke_blob_id":"s1"}})").as_object()},
         {"k2", parse(R"({"type":"ink_canvas","attrs":{}})").as_object()}},
        parse(R"({"title":"   ","cover_image_id":" cov "})").as_object());
    const ThumbnailPage page = pageOf(primary, s);
    EXPECT_FALSE(page.cover.isNull());
    EXPECT_TRUE(page.images.contains("img"));
    EXPECT_FALSE(page.images.contains("broken"));
    const QImage image = ThumbnailDocumentRenderer(page).render(2.0);
    // The cover band across the top: 300 / 3.6 high.
    EXPECT_EQ(image.pixelColor(300, 40), QColor(0x42, 0x7A, 0xB0));
    expectLooksLike(image, QStringLiteral("pictures"));
}

}  // namespace
