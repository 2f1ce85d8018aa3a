// Pages of a note: the estimate's heights and table chunks, and the measured pages, where no
// block crosses a page's bottom and nothing is left out.

#include "export/print/print_pagination.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/table/table_formula_evaluator.h"
#include "export/print_settings.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace skerrow::print {
namespace {

using kit::AttributedText;

kit::NodePtr para(const QString& id, const QString& text, QVariantMap meta = {}) {
    return meta.isEmpty() ? kit::ParagraphNode::create(id, AttributedText(text)) : kit::ParagraphNode::create(id, AttributedText(text), meta);
}

QVariantMap header(int level) {
    return {{kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(QStringLiteral("header%1").arg(level))) }};
}

std::shared_ptr<const QVTableNode> table(const QString& id, int rows, int cols = 3, QVariantMap meta = {}) {
    QVTableNode::Rows cells;
    for (int r = 0; r < rows; ++r) {
        cells.emplace_back();
        for (int c = 0; c < cols; ++c) cells.back().push_back(AttributedText(QStringLiteral("r%1c%2").arg(r).arg(c)));
    }
    return QVTableNode::create(id, cells, {}, meta);
}

const QSizeF kA4Body = PrintSettings().contentSize();  // 451 x 698

TEST(PrintPaginationTest, EstimatedHeights) {
    const double w = 451, l = 21;
    struct Case {
        const char* name;
        kit::NodePtr node;
        double height;
    };
    const QString hundred(100, u'x');
    const Case cases[] = {
        {"100 characters", para("p", hundred), 71},
        {"as header1", para("h", hundred, header(1)), 134},
        {"empty paragraph", para("e", {}), 21},
        {"empty list item", kit::ListItemNode::create("l", kit::ListType::ordered, AttributedText()), 25},
        {"10,000 characters", para("long", QString(10000, u'x')), 100 * 21 + 8},
        {"long list item", kit::ListItemNode::create("ll", kit::ListType::unordered, AttributedText(QString(10000, u'x'))), 50 * 21 + 4},
        {"ink 2000 x 1500", para("ink", QString(QChar(0x200B)), rich::InkCanvasMeta{json::Object{{"width", 2000}, {"height", 1500}}}.metadata()), 354.25},
        {"ink of width 0", para("ink0", QString(QChar(0x200B)), rich::InkCanvasMeta{json::Object{{"width", 0}, {"height", 9}}}.metadata()), 354.25},
        {"image", kit::ImageNode::create("i", "att://x"), 200},
        {"40-row table", table("t", 40), 1276},
        {"kit rule", kit::HorizontalRuleNode::create("r"), 29},
    };
    for (const Case& c : cases) EXPECT_NEAR(estimateNodeHeight(*c.node, w, l), c.height, 1e-9) << c.name;
}

TEST(PrintPaginationTest, EstimatedTableSplitRepeatsTheHeader) {
    const auto chunks = splitTableForPagination(table("t", 40), 451, 698, 0, 21);
    ASSERT_EQ(chunks.size(), 3u);
    const int dataRows[] = {15, 15, 9};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chunks[std::size_t(i)]->id(), QStringLiteral("t_chunk%1").arg(i));
        EXPECT_EQ(chunks[std::size_t(i)]->rowCount(), dataRows[i] + 1);
        EXPECT_EQ(chunks[std::size_t(i)]->cellAt(0, 0).text(), QStringLiteral("r0c0"));
    }
    EXPECT_EQ(chunks[2]->cellAt(9, 2).text(), QStringLiteral("r39c2"));
    // A header-only table stays whole, on the next page when it does not fit.
    EXPECT_EQ(splitTableForPagination(table("h", 1), 451, 698, 690, 21).front()->id(), QStringLiteral("h"));
    const auto pages = paginateByEstimate({para("p", QString(600, u'x')), table("t", 40)}, 451, 698, 21);
    // 600 characters: 18 lines (386 pt); the chunks fill the rest of page 0, then pages of their own.
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[0].size(), 2u);
}

TEST(PrintPaginationTest, ChunksKeepTheTablesMetadataRenumbered) {
    QVariantMap meta{{"columnWidths", QVariantList{200, 80, 120}},
                     {"rowHeights", QVariantList{40, 30, 31, 32, 33, 34}},
                     {"cellAligns", QVariantMap{{"0,1", "center"}, {"3,2", "right"}, {"1,0", "right"}}},
                     {"mergedCells", QVariantList{QVariantMap{{"startRow", 3}, {"startCol", 0}, {"endRow", 4}, {"endCol", 1}},
                                                  QVariantMap{{"startRow", 2}, {"startCol", 0}, {"endRow", 3}, {"endCol", 0}}}}};
    QVTableNode::ImageGrid images(6, std::vector<QString>(3));
    images[4][1] = QStringLiteral("pic");
    const auto source = QVTableNode::create("t", table("t", 6)->cells(), images, meta);
    const auto chunk = tableChunk(*source, 3, 6, QStringLiteral("t"));
    ASSERT_EQ(chunk->rowCount(), 4);
    EXPECT_EQ(chunk->cellAt(1, 0).text(), QStringLiteral("r3c0"));
    EXPECT_EQ(chunk->metadata().value("columnWidths").toList(), (QVariantList{200, 80, 120}));
    EXPECT_EQ(chunk->metadata().value("rowHeights").toList(), (QVariantList{40, 32, 33, 34}));
    const QVariantMap aligns = chunk->metadata().value("cellAligns").toMap();
    EXPECT_EQ(aligns, (QVariantMap{{"0,1", "center"}, {"1,2", "right"}}));
    // The region inside the chunk moves up; the one reaching rows outside it is dropped.
    const QVariantList merged = chunk->metadata().value("mergedCells").toList();
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].toMap().value("startRow").toInt(), 1);
    EXPECT_EQ(merged[0].toMap().value("endRow").toInt(), 2);
    EXPECT_EQ(chunk->cellImage(2, 1), QStringLiteral("pic"));
}

TEST(PrintPaginationTest, FormulasAreEvaluatedInReadingOrder) {
    QVTableNode::Rows cells = {{AttributedText("2"), AttributedText("3"), AttributedText("=A1+B1")},
                               {AttributedText("=C1*2"), AttributedText("x"), AttributedText("y")}};
    const auto t = QVTableNode::create("f", cells);
    const FormulaEvaluator evaluate = [](const QString& text, const CellReader& read, int cols, int col, int row, int rows) {
        table::FormulaPass pass(read, rows, cols);
        return pass.evaluate(text, row, col);
    };
    const auto done = preEvaluateTableFormulas(t, evaluate);
    ASSERT_NE(done, t);
    EXPECT_EQ(done->cellAt(0, 2).text(), QStringLiteral("5"));
    EXPECT_EQ(done->cellAt(1, 0).text(), QStringLiteral("10"));
    EXPECT_EQ(done->cellAt(1, 1).text(), QStringLiteral("x"));
    const auto plain = table("plain", 2);
    EXPECT_EQ(preEvaluateTableFormulas(plain, evaluate), plain);
}

// Every page of the fixture holds its slices inside the column; each block's parts add up to the
// whole block, in order, so nothing is cut off or printed twice.
void expectWholeAndInside(const PrintPagination& pages) {
    QHash<const PrintBlock*, double> covered;
    for (int i = 0; i < pages.pageCount(); ++i) {
        double y = -1;
        for (const PrintSlice& s : pages.pages[std::size_t(i)].slices) {
            EXPECT_LE(s.y + s.height(), pages.columnHeight() + 0.02) << "page " << i << " block " << s.block->id.toStdString();
            EXPECT_GE(s.y, y);
            y = s.y + s.height();
            EXPECT_NEAR(covered.value(s.block.get()), s.from, 0.01) << s.block->id.toStdString();
            covered[s.block.get()] = s.to;
        }
    }
    for (auto it = covered.begin(); it != covered.end(); ++it) EXPECT_NEAR(it.value(), it.key()->height, 0.01) << it.key()->id.toStdString();
}

TEST(PrintPaginationTest, MeasuredPagesOverFixtures) {
    QString longText;
    for (int i = 0; i < 400; ++i) longText += QStringLiteral("sentence %1 ").arg(i);
    QImage tall(300, 3000, QImage::Format_ARGB32);
    tall.fill(Qt::gray);
    struct Fixture {
        const char* name;
        std::vector<kit::NodePtr> nodes;
        double fontSize;
        int minPages;
    };
    std::vector<kit::NodePtr> headings;
    for (int i = 0; i < 30; ++i) headings.push_back(para(QStringLiteral("h%1").arg(i), QStringLiteral("Heading %1 in a large font").arg(i), header(1 + i % 3)));
    const Fixture fixtures[] = {
        {"a paragraph longer than a page", {para("intro", "Before"), para("long", longText)}, 14, 2},
        {"a 40-row table", {para("intro", "Before"), table("t", 40)}, 14, 2},
        {"a tall image", {para("intro", "Before"), kit::ImageNode::create("img", "att://tall", "Tall")}, 14, 2},
        {"an ink canvas", {para("intro", QString(30, u'x')), para("ink", QString(QChar(0x200B)), rich::InkCanvasMeta{json::Object{{"width", 500}, {"height", 2000}}}.metadata())}, 14, 1},
        {"headings in a 30 pt font", headings, 30, 3},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        PrintInputs inputs;
        inputs.fontSize = f.fontSize;
        inputs.images.insert("tall", tall);
        inputs.maxPictureHeight = kA4Body.height() - 32;
        PrintDocumentRenderer renderer(inputs);
        const PrintPagination pages = paginate({f.nodes, kA4Body, nullptr, {}}, renderer);
        EXPECT_GE(pages.pageCount(), f.minPages);
        expectWholeAndInside(pages);
        QSet<QString> seen;
        for (const PrintPage& page : pages.pages)
            for (const PrintSlice& s : page.slices) seen.insert(s.block->id);
        for (const kit::NodePtr& n : f.nodes) EXPECT_TRUE(seen.contains(n->id())) << n->id().toStdString();
    }
}

TEST(PrintPaginationTest, LongTableRepeatsItsHeaderAndKeepsEveryRow) {
    PrintDocumentRenderer renderer({});
    const PrintPagination pages = paginate({{para("intro", "Before"), table("t", 40)}, kA4Body, nullptr, {}}, renderer);
    ASSERT_GE(pages.pageCount(), 2);
    // The renderer's tables are measured again here as chunk blocks: count their rows by cuts.
    int dataRows = 0;
    for (const PrintPage& page : pages.pages)
        for (const PrintSlice& s : page.slices)
            if (s.block->id == QLatin1String("t")) {
                EXPECT_EQ(s.from, 0);  // a chunk is printed whole: the header on top
                dataRows += int(s.block->breaks.size());  // rows after the header
            }
    EXPECT_EQ(dataRows, 39);
    EXPECT_TRUE(pages.blockRects(1).contains(QStringLiteral("block:t")));
}

TEST(PrintPaginationTest, OrderedListCountsOnAcrossAPageBreakFromItsStartNumber) {
    std::vector<kit::NodePtr> nodes;
    for (int i = 0; i < 60; ++i)
        nodes.push_back(kit::ListItemNode::create(QStringLiteral("i%1").arg(i), kit::ListType::ordered, AttributedText(QStringLiteral("item"))));
    PrintDocumentRenderer renderer({});
    const PrintPagination pages = paginate(
        {nodes, kA4Body, nullptr, [](const QString& id) { return id == QLatin1String("i0") ? std::optional<qint64>(5) : std::nullopt; }},
        renderer);
    ASSERT_GE(pages.pageCount(), 2);
    const PrintSlice& firstOnPage2 = pages.pages[1].slices.front();
    const int index = firstOnPage2.block->id.mid(1).toInt();
    EXPECT_EQ(firstOnPage2.block->marker, QStringLiteral("%1.").arg(5 + index));
    EXPECT_EQ(pages.pages[0].slices.front().block->marker, QStringLiteral("5."));
}

TEST(PrintPaginationTest, AHeadingGoesOnWithTheStartOfWhatFollowsIt) {
    QString longText;
    for (int i = 0; i < 200; ++i) longText += QStringLiteral("sentence %1 ").arg(i);
    struct Follow {
        const char* name;
        kit::NodePtr node;
    };
    const Follow follows[] = {
        {"a paragraph", para("after", "The section's first words")},
        {"a paragraph cut over pages", para("after", longText)},
        {"a table", table("after", 12)},
    };
    PrintDocumentRenderer renderer({});
    for (const Follow& f : follows) {
        SCOPED_TRACE(f.name);
        int moved = 0;
        // Every filling of the page before the heading, from a few lines to past one page.
        for (int k = 1; k <= 60; ++k) {
            std::vector<kit::NodePtr> nodes;
            for (int i = 0; i < k; ++i) nodes.push_back(para(QStringLiteral("p%1").arg(i), QStringLiteral("Filler %1").arg(i)));
            nodes.push_back(para("h", "Section", header(2)));
            nodes.push_back(f.node);
            const PrintPagination pages = paginate({nodes, kA4Body, nullptr, {}}, renderer);
            expectWholeAndInside(pages);
            int headingPage = -1, followPage = -1;
            for (int p = 0; p < pages.pageCount(); ++p)
                for (const PrintSlice& slice : pages.pages[std::size_t(p)].slices) {
                    if (slice.block->id == QLatin1String("h")) headingPage = p;
                    if (slice.block->id == QLatin1String("after") && followPage < 0) followPage = p;
                }
            ASSERT_GE(headingPage, 0) << k;
            EXPECT_EQ(headingPage, followPage) << k << " filler paragraphs";
            if (headingPage > 0 && pages.pages[std::size_t(headingPage)].slices.front().block->id == QLatin1String("h")) ++moved;
        }
        EXPECT_GT(moved, 0);  // some filling would have left the heading at a page's foot
    }
}

TEST(PrintPaginationTest, EmptyNoteIsOnePageWithItsHeader) {
    PrintDocumentRenderer renderer({});
    auto head = std::make_shared<PrintBlock>();
    head->height = 40;
    head->painter = [](QPainter&) {};
    const PrintPagination pages = paginate({{}, kA4Body, head, {}}, renderer);
    ASSERT_EQ(pages.pageCount(), 1);
    EXPECT_EQ(pages.pages[0].slices.size(), 1u);
    EXPECT_EQ(paginate({{}, kA4Body, nullptr, {}}, renderer).pageCount(), 1);
}

TEST(PrintPaginationTest, ManyPagesAreAllKept) {
    std::vector<kit::NodePtr> nodes;
    for (int i = 0; i < 2600; ++i) nodes.push_back(para(QStringLiteral("p%1").arg(i), QStringLiteral("Paragraph %1").arg(i)));
    PrintDocumentRenderer renderer({});
    const PrintPagination pages = paginate({nodes, kA4Body, nullptr, {}}, renderer);
    EXPECT_GT(pages.pageCount(), 100);
    EXPECT_EQ(pages.pages.back().slices.back().block->id, QStringLiteral("p2599"));
}

}  // namespace
}  // namespace skerrow::print
