// The print renderer's blocks: one per node, keyed by node id, stacked in node order, and what
// the blocks of each kind draw and how they may be cut.

#include "export/print/print_document_renderer.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/table_node.h"
#include "config/s.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace skerrow::print {
namespace {

using kit::AttributedText;

kit::NodePtr para(const QString& id, const QString& text, QVariantMap meta = {}) {
    if (meta.isEmpty()) return kit::ParagraphNode::create(id, AttributedText(text));
    return kit::ParagraphNode::create(id, AttributedText(text), meta);
}

std::shared_ptr<const QVTableNode> table(const QString& id, int rows, int cols) {
    QVTableNode::Rows cells;
    for (int r = 0; r < rows; ++r) {
        cells.emplace_back();
        for (int c = 0; c < cols; ++c) cells.back().push_back(AttributedText(QStringLiteral("r%1c%2").arg(r).arg(c)));
    }
    return QVTableNode::create(id, cells);
}

QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    return image;
}

std::vector<kit::NodePtr> everyKind() {
    QVariantMap ink = rich::InkCanvasMeta{json::Object{{"width", 400}, {"height", 300}}}.metadata();
    rich::AssetBlockMeta asset{QStringLiteral("r1"), QStringLiteral("application/pdf"), 2048};
    return {
        para(QStringLiteral("p"), QStringLiteral("A plain paragraph")),
        para(QStringLiteral("h"), QStringLiteral("Heading"), rich::HeadingMeta{2}.metadata()),
        para(QStringLiteral("q"), QStringLiteral("Quoted"), rich::QuoteMeta{}.metadata()),
        para(QStringLiteral("code"), QStringLiteral("int x = 1;"), rich::CodeBlockMeta{QStringLiteral("cpp")}.metadata()),
        para(QStringLiteral("rule"), QStringLiteral("---")),
        para(QStringLiteral("math"), QStringLiteral("x^2"), rich::MathBlockMeta{}.metadata()),
        para(QStringLiteral("dia"), QStringLiteral("graph TD; A-->B"), rich::DiagramMeta{}.metadata()),
        para(QStringLiteral("att"), QStringLiteral("report.pdf"), asset.metadata()),
        para(QStringLiteral("ink"), QString(QChar(0x200B)), ink),
        para(QStringLiteral("empty"), QString()),
        kit::ListItemNode::create(QStringLiteral("ol"), kit::ListType::ordered, AttributedText(QStringLiteral("one"))),
        kit::ListItemNode::create(QStringLiteral("ul"), kit::ListType::unordered, AttributedText(QStringLiteral("dot")), 1),
        kit::TaskNode::create(QStringLiteral("task"), true, AttributedText(QStringLiteral("done"))),
        kit::ImageNode::create(QStringLiteral("img"), QStringLiteral("att://pic%201"), QStringLiteral("A caption")),
        kit::ImageNode::create(QStringLiteral("missing"), QStringLiteral("att://nothing")),
        table(QStringLiteral("tbl"), 3, 2),
        kit::HorizontalRuleNode::create(QStringLiteral("kitrule")),
    };
}

TEST(PrintDocumentRendererTest, EveryNodeGetsOneKeyedBlockInOrder) {
    PrintInputs inputs;
    inputs.images.insert(QStringLiteral("pic 1"), picture(300, 200));  // found under the decoded id
    PrintDocumentRenderer renderer(inputs);
    const std::vector<kit::NodePtr> nodes = everyKind();
    renderer.layout(nodes, 400);
    ASSERT_EQ(renderer.slices().size(), nodes.size());
    const QHash<QString, QRectF> rects = renderer.blockRects();
    EXPECT_EQ(rects.size(), int(nodes.size()));
    double bottom = 0;
    for (const kit::NodePtr& node : nodes) {
        SCOPED_TRACE(node->id().toStdString());
        ASSERT_TRUE(rects.contains(QStringLiteral("block:") + node->id()));
        const QRectF r = rects.value(QStringLiteral("block:") + node->id());
        EXPECT_GE(r.top() + 0.01, bottom);  // below the block before
        EXPECT_LE(r.right(), 400.01);
        bottom = r.bottom();
    }
    EXPECT_GE(renderer.height(), bottom);
    // The resolved picture prints at its size; the unresolved one as a placeholder box.
    EXPECT_NEAR(rects.value(QStringLiteral("block:img")).height(), 200 + 6 + 0.9 * 16 * 1.6, 4);
    EXPECT_LT(rects.value(QStringLiteral("block:missing")).height(), 80);
    // A 400 x 300 canvas spans the column at its aspect.
    EXPECT_NEAR(rects.value(QStringLiteral("block:ink")).height(), 300, 0.01);
    // A level-2 heading prints at 1.8 times the body's size.
    EXPECT_GT(rects.value(QStringLiteral("block:h")).height(), 1.6 * rects.value(QStringLiteral("block:p")).height());
    // The kit's own rule node is an 8-high gap; an empty paragraph one body line.
    EXPECT_NEAR(renderer.slices().back().block->height, 8, 1e-9);
    EXPECT_NEAR(renderer.measure(nodes[9], 400)->height, 25.6, 1e-9);
}

TEST(PrintDocumentRendererTest, LongParagraphMayBeCutAfterEachLine) {
    PrintDocumentRenderer renderer({});
    const PrintBlockPtr block = renderer.measure(para(QStringLiteral("long"), QString(40, u' ').replace(u' ', QStringLiteral("words to wrap "))), 300);
    ASSERT_GT(block->breaks.size(), 10u);
    for (std::size_t i = 1; i < block->breaks.size(); ++i) EXPECT_NEAR(block->breaks[i] - block->breaks[i - 1], 25.6, 0.01);
    EXPECT_NEAR(block->breaks.back() + 8, block->height, 0.01);  // the last line, then 8 below
}

TEST(PrintDocumentRendererTest, TableCutsBetweenRowsAndPaintsTheHeaderTint) {
    PrintDocumentRenderer renderer({});
    const PrintBlockPtr block = renderer.measure(table(QStringLiteral("t"), 4, 3), 300);
    EXPECT_EQ(block->breaks.size(), 3u);
    QImage page(300, int(block->height) + 1, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    block->painter(p);
    p.end();
    const double headerMid = (8 + block->breaks[0]) / 2;
    const double rowMid = (block->breaks[0] + block->breaks[1]) / 2;
    // The header's tint behind the first row, plain white in the next; probed at the cells' right edge.
    EXPECT_LT(qGray(page.pixel(95, int(headerMid))), 250);
    EXPECT_EQ(qGray(page.pixel(95, int(rowMid))), 255);
}

TEST(PrintDocumentRendererTest, DoneTaskFillsItsBoxOpenTaskDoesNot) {
    PrintDocumentRenderer renderer({});
    for (bool done : {true, false}) {
        const PrintBlockPtr block = renderer.measure(kit::TaskNode::create(QStringLiteral("t"), done, AttributedText(QStringLiteral("x"))), 200);
        QImage page(200, int(block->height) + 1, QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        block->painter(p);
        p.end();
        // Inside the box's top-left, clear of the check mark.
        EXPECT_EQ(qGray(page.pixel(11, 9)) < 128, done) << (done ? "done" : "open");
    }
}

TEST(PrintDocumentRendererTest, RulesAndHeadingsAreRecognised) {
    struct RuleCase {
        QString text;
        bool rule;
    };
    for (const RuleCase& c : {RuleCase{QStringLiteral("***"), true}, RuleCase{QStringLiteral(" --- "), true},
                              RuleCase{QStringLiteral("_____"), true}, RuleCase{QStringLiteral("**"), false},
                              RuleCase{QStringLiteral("-- -"), false}, RuleCase{QString(QChar(0x200B)), false}})
        EXPECT_EQ(isHorizontalRule(*para(QStringLiteral("r"), c.text)), c.rule) << c.text.toStdString();
    EXPECT_TRUE(isHorizontalRule(*para(QStringLiteral("r"), QString(7, QChar(0x2015)), rich::RuleMeta{}.metadata())));

    AttributedText h1Body(QStringLiteral("Title"));
    h1Body.addAttribution(kit::Attribution::named(QStringLiteral("h1_body")), 0, 4);
    const auto attributed = kit::ParagraphNode::create(QStringLiteral("a"), h1Body, {{kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(QStringLiteral("header2")))}});
    EXPECT_EQ(detectHeadingLevel(*attributed), 1);  // the attribution wins
    const auto explicitLevel = kit::ParagraphNode::create(
        QStringLiteral("b"), AttributedText(QStringLiteral("T")),
        {{kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(QStringLiteral("header2")))}, {rich::key::qvHeadingLevel, 3}});
    EXPECT_EQ(detectHeadingLevel(*explicitLevel), 3);
    EXPECT_EQ(detectHeadingLevel(*para(QStringLiteral("c"), QStringLiteral("plain"))), std::nullopt);
    // An empty level-1 heading keeps its spacing rather than being an empty line.
    PrintDocumentRenderer renderer({});
    const auto emptyHeading = kit::ParagraphNode::create(QStringLiteral("e"), AttributedText(),
                                                         {{kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(QStringLiteral("header1")))}});
    EXPECT_GT(renderer.measure(emptyHeading, 300)->height, 25.6 + 27);
}

TEST(PrintDocumentRendererTest, ChipImageAndCanvasHelpers) {
    EXPECT_EQ(attachmentSizeText(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(attachmentSizeText(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(attachmentSizeText(1048576), QStringLiteral("1.00 MB"));
    EXPECT_EQ(attachmentSizeText(1073741824), QStringLiteral("1.00 GB"));
    EXPECT_EQ(attachmentIconFor(QStringLiteral("ab")), AttachmentIcon::paperClip);
    EXPECT_EQ(attachmentIconFor(QStringLiteral("REPORT.PDF")), AttachmentIcon::pdf);
    EXPECT_EQ(attachmentIconFor(QStringLiteral("a.7z")), AttachmentIcon::archive);
    EXPECT_EQ(attachmentIconFor(QStringLiteral("a.m4a")), AttachmentIcon::audio);
    EXPECT_EQ(attachmentIconFor(QStringLiteral("a.mkv")), AttachmentIcon::film);

    EXPECT_EQ(printedImageWidth(0, 600, 400), 360);   // natural, held to 0.9 of the column
    EXPECT_EQ(printedImageWidth(-5, 100, 400), 100);
    EXPECT_EQ(printedImageWidth(20, 600, 400), 50);
    EXPECT_EQ(printedImageWidth(900, 600, 400), 400);
    EXPECT_EQ(printedImageWidth(std::nullopt, 100, 400), 100);

    EXPECT_EQ(imageResourceId(QStringLiteral("att://a%20b")), QStringLiteral("a b"));
    EXPECT_EQ(imageResourceId(QStringLiteral("attachment://x")), QStringLiteral("x"));
    EXPECT_EQ(imageResourceId(QStringLiteral("qv://asset/a%20b")), QStringLiteral("a%20b"));
    EXPECT_EQ(imageResourceId(QStringLiteral("https://x/y.png")), std::nullopt);

    const auto zeroWide = para(QStringLiteral("i"), QString(QChar(0x200B)),
                               rich::InkCanvasMeta{json::Object{{"width", 0}, {"height", 300}}}.metadata());
    PrintDocumentRenderer renderer({});
    EXPECT_NEAR(renderer.measure(zeroWide, 400)->box.height(), 300, 0.01);  // aspect 0.75
    const auto noAttrs = para(QStringLiteral("j"), QString(QChar(0x200B)), {{rich::key::qvBlockType, QStringLiteral("ink_canvas")}});
    EXPECT_EQ(inkCanvasSize(*noAttrs), QSizeF(2000, 1500));
}

TEST(PrintDocumentRendererTest, EmptyDiagramBoxAndPictureFoundUnderTheTrimmedSource) {
    ScopedLocalization language(QStringLiteral("zh"));
    PrintDocumentRenderer renderer({});
    const auto blank = para(QStringLiteral("d"), QString(3, QChar(0x200B)), rich::DiagramMeta{}.metadata());
    EXPECT_NEAR(renderer.measure(blank, 300)->height, 72, 1e-9);
    // Found under the trimmed source: the picture's size, not the source box.
    PrintInputs inputs;
    inputs.diagrams.insert(QStringLiteral("graph TD; A-->B"), PrintPicture{picture(400, 100), 2.0});
    PrintDocumentRenderer withPicture(inputs);
    const auto diagram = para(QStringLiteral("d2"), QStringLiteral("\n graph TD; A-->B \n"), rich::DiagramMeta{}.metadata());
    EXPECT_NEAR(withPicture.measure(diagram, 300)->box.height(), 50, 0.01);
}

}  // namespace
}  // namespace skerrow::print
