// Decorations on printed pages: anchored ones follow their block's rectangle on its page, free
// ones go to the page their document position falls on.

#include "export/print/print_decorations.h"

#include "core/editor/blocks/table_node.h"
#include "core/decoration/export/decoration_export.h"
#include "export/print_settings.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace skerrow::print {
namespace {

Decoration anchored(const QString& id, const QString& block, AnchorRelation rel, double dx, double dy) {
    Decoration d;
    d.id = id;
    d.kind = DecorationKind::stickyNote;
    d.anchor.blockId = block;
    d.anchor.rel = rel;
    d.anchor.dx = dx;
    d.anchor.dy = dy;
    return d;
}

Decoration free(const QString& id, double x, double y) {
    Decoration d;
    d.id = id;
    d.kind = DecorationKind::stickyNote;
    d.anchor.dx = x;
    d.anchor.dy = y;
    return d;
}

TEST(PrintDecorationsTest, AnchoredFollowTheirBlockFreeGoByPage) {
    const QHash<QString, QRectF> rects{{QStringLiteral("b1"), QRectF(16, 100, 300, 40)}};
    const QList<Decoration> all = {anchored("before", "b1", AnchorRelation::before, 5, 10),
                                   anchored("after", "b1", AnchorRelation::after, 5, 10),
                                   anchored("elsewhere", "b9", AnchorRelation::after, 0, 0), free("p0", 30, 200),
                                   free("p1", 30, 750)};
    const auto page0 = computeDecorationPlacementsForPage(rects, all, 0, 698);
    QHash<QString, QPointF> at;
    for (const DecorationPlacement& p : page0) at.insert(p.decoration.id, p.position);
    EXPECT_EQ(at.size(), 3);  // the one whose block is elsewhere and the next page's are left out
    EXPECT_EQ(at.value("before"), QPointF(21, 90));
    EXPECT_EQ(at.value("after"), QPointF(21, 150));
    EXPECT_EQ(at.value("p0"), QPointF(30, 200));
    const auto page1 = computeDecorationPlacementsForPage({}, all, 1, 698);
    ASSERT_EQ(page1.size(), 1u);
    EXPECT_EQ(page1[0].decoration.id, QStringLiteral("p1"));
    EXPECT_NEAR(page1[0].position.y(), 750 - 698, 1e-9);
    // The editor's own page height and top margin decide the page, and a measured position wins.
    const auto byEditor = computeDecorationPlacementsForPage({}, all, 0, 698, {{QStringLiteral("p1"), QPointF(10, 400)}}, 0, 1000);
    EXPECT_EQ(byEditor.size(), 2u);
    EXPECT_EQ(computeDecorationPlacementsForPage({}, {free("m", 0, 650)}, 1, 698, {}, 60).size(), 1u);
}

TEST(PrintDecorationsTest, PlacedStickyNotePaintsAtItsPosition) {
    QImage page(400, 400, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    paintDecorationPlacements(p, {{free("n", 0, 0), QPointF(200, 200)}}, QStringLiteral("#FFFFFF"));
    p.end();
    EXPECT_NE(page.pixelColor(260, 260), QColor(Qt::white));  // inside the 120 x 120 note
    EXPECT_EQ(page.pixelColor(100, 100), QColor(Qt::white));
}

// Pages of a short paragraph, a paragraph longer than a page and a 60-row table.
PrintPagination threeBlocks() {
    QVTableNode::Rows cells;
    for (int r = 0; r < 60; ++r) cells.push_back({kit::AttributedText(QStringLiteral("row %1").arg(r))});
    PaginationInput input;
    input.nodes = {kit::ParagraphNode::create(QStringLiteral("short"), kit::AttributedText(QStringLiteral("Short"))),
                   kit::ParagraphNode::create(QStringLiteral("long"), kit::AttributedText(QString(6000, u'x'))),
                   QVTableNode::create(QStringLiteral("table"), cells, {}, {})};
    input.body = PrintSettings().contentSize();
    return paginate(input, PrintDocumentRenderer(PrintInputs{}));
}

QHash<QString, std::pair<int, QPointF>> placedOn(const std::vector<std::vector<DecorationPlacement>>& pages) {
    QHash<QString, std::pair<int, QPointF>> out;
    for (int i = 0; i < int(pages.size()); ++i)
        for (const DecorationPlacement& p : pages[std::size_t(i)]) {
            EXPECT_FALSE(out.contains(p.decoration.id)) << p.decoration.id.toStdString() << " printed twice";
            out.insert(p.decoration.id, {i, p.position});
        }
    return out;
}

// Blocks measured whole (none named a text block here), as the editor measures pictures, tables
// and drawings: before at the block's top + dy, after at its bottom + dy, over it at its centre
// + offset; a block cut over pages carries its decoration once, before on its first page and
// after on its last; a decoration of a block not printed is left out.
TEST(PrintDecorationsTest, NoteDecorationsGoWhereTheEditorDrawsThemOncePerBlock) {
    const PrintPagination pages = threeBlocks();
    ASSERT_GE(pages.pageCount(), 3);
    QHash<QString, QList<int>> pagesOf;
    for (int i = 0; i < pages.pageCount(); ++i)
        for (const QString& key : pages.blockRects(i).keys()) pagesOf[key.mid(6)] << i;
    ASSERT_GE(pagesOf.value("long").size(), 2);   // the fixture cuts the paragraph
    ASSERT_GE(pagesOf.value("table").size(), 2);  // and the table
    const QList<Decoration> all = {anchored("before-short", "short", AnchorRelation::before, 5, -30),
                                   anchored("over-short", "short", AnchorRelation::overlay, -10, 4),
                                   anchored("before-long", "long", AnchorRelation::before, 5, 12),
                                   anchored("after-long", "long", AnchorRelation::after, 5, 12),
                                   anchored("after-table", "table", AnchorRelation::after, 0, 8),
                                   anchored("gone", "deleted-block", AnchorRelation::after, 0, 0),
                                   free("free", 40, pages.body.height() + 50)};
    const auto placed = placedOn(notePlacementsByPage(pages, all));
    EXPECT_FALSE(placed.contains("gone"));
    struct Case {
        const char* id;
        const char* block;
        bool firstPage;
        std::function<QPointF(const QRectF&)> at;
    };
    const Case cases[] = {
        {"before-short", "short", true, [](const QRectF& r) { return QPointF(r.left() + 5, r.top() - 30); }},
        {"over-short", "short", true, [](const QRectF& r) { return r.center() + QPointF(-10, 4); }},
        {"before-long", "long", true, [](const QRectF& r) { return QPointF(r.left() + 5, r.top() + 12); }},
        {"after-long", "long", false, [](const QRectF& r) { return QPointF(r.left() + 5, r.bottom() + 12); }},
        {"after-table", "table", false, [](const QRectF& r) { return QPointF(r.left(), r.bottom() + 8); }},
    };
    for (const Case& c : cases) {
        const QList<int> on = pagesOf.value(c.block);
        const int page = c.firstPage ? on.first() : on.last();
        ASSERT_TRUE(placed.contains(c.id)) << c.id;
        EXPECT_EQ(placed.value(c.id).first, page) << c.id;
        const QRectF r = pages.blockRects(page).value(QStringLiteral("block:") + c.block);
        EXPECT_EQ(placed.value(c.id).second, c.at(r)) << c.id;
    }
    // The after-decoration of a cut block sits below its last part, not its first.
    EXPECT_GT(placed.value("after-long").first, placed.value("before-long").first);
    EXPECT_EQ(placed.value("free").first, 1);
    EXPECT_EQ(placed.value("free").second, QPointF(40, 50));
}

// The editor measures a text block by its first line (its caret at the start): before, after
// and over all go from that line, on the page that line is on, also for a block cut over pages.
TEST(PrintDecorationsTest, TextBlocksAnchorAtTheirFirstLine) {
    const PrintPagination pages = threeBlocks();
    const QRectF shortBox = pages.blockRects(0).value(QStringLiteral("block:short"));  // one line
    const double line = shortBox.height();
    ASSERT_GT(line, 10);
    const QRectF longFirst = pages.blockRects(0).value(QStringLiteral("block:long"));
    ASSERT_GT(longFirst.height(), 5 * line);
    const QList<Decoration> all = {anchored("after-long", "long", AnchorRelation::after, 5, 12),
                                   anchored("over-short", "short", AnchorRelation::overlay, -10, 4),
                                   anchored("before-short", "short", AnchorRelation::before, 0, -20)};
    const auto placed = placedOn(notePlacementsByPage(pages, all, {QStringLiteral("short"), QStringLiteral("long")}));
    EXPECT_EQ(placed.value("after-long").first, 0);  // the first line's page, not the last part's
    EXPECT_NEAR(placed.value("after-long").second.y(), longFirst.top() + line + 12, 0.5);
    EXPECT_NEAR(placed.value("after-long").second.x(), longFirst.left() + 5, 1e-9);
    EXPECT_NEAR(placed.value("over-short").second.x(), shortBox.left() - 10, 1e-9);  // a caret's centre is its left
    EXPECT_NEAR(placed.value("over-short").second.y(), shortBox.top() + line / 2 + 4, 0.5);
    EXPECT_NEAR(placed.value("before-short").second.y(), shortBox.top() - 20, 1e-9);
}

// A decoration scaled up grows about the centre of its upright box, as in the editor: a sticky
// note at twice its size placed at (200, 200) reaches half its base size up and left of it.
TEST(PrintDecorationsTest, AScaledDecorationGrowsAboutItsCentre) {
    Decoration d = free("n", 0, 0);
    d.transform = DecorationTransform(2, 0, 0, 1);
    const QSizeF base = decorationBaseSizeForExport(d);
    ASSERT_GT(base.width(), 20);
    QImage page(800, 800, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    paintDecorationPlacements(p, {{d, QPointF(300, 300)}}, QStringLiteral("#FFFFFF"));
    p.end();
    const QPointF inside(300 - base.width() / 4, 300 - base.height() / 4);  // left of and above the place
    EXPECT_NE(page.pixelColor(inside.toPoint()), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(QPoint(300 + int(base.width() * 1.5) + 10, 300 + int(base.height() * 1.5) + 10)), QColor(Qt::white));
}

}  // namespace
}  // namespace skerrow::print
