// Block rectangles measured off screen against the print renderer's own layout, and read from
// laid-out slices relative to a box.

#include "widgets/decorations/block_rect_collector.h"

#include "core/editor/blocks/block_kinds.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

kit::NodePtr para(const char* id, const char* text) {
    return kit::ParagraphNode::create(QString::fromLatin1(id), kit::AttributedText(QString::fromLatin1(text)));
}

TEST(BlockRectCollector, OffscreenRectanglesAreThePageRenderersLayout) {
    const std::vector<kit::NodePtr> nodes = {para("a", "First paragraph"), para("b", "A second paragraph, long enough to wrap "
                                                                                  "over more than one line in a narrow column"),
                                             para("c", "Third")};
    const QHash<QString, QRectF> got = measureBlockRectsOffscreen(nodes, {240, 2000});
    print::PrintDocumentRenderer renderer{print::PrintInputs{}};
    renderer.layout(nodes, 240);
    const QHash<QString, QRectF> keyed = renderer.blockRects();
    ASSERT_EQ(got.size(), 3);
    for (const char* id : {"a", "b", "c"}) {
        ASSERT_TRUE(got.contains(QString::fromLatin1(id))) << id;
        EXPECT_EQ(got.value(QString::fromLatin1(id)), keyed.value(QStringLiteral("block:") + QString::fromLatin1(id))) << id;
    }
    EXPECT_LT(got.value("a").bottom(), got.value("b").top() + 0.5) << "stacked top to bottom";
    EXPECT_GT(got.value("b").height(), got.value("a").height()) << "the long one wraps";
    EXPECT_TRUE(measureBlockRectsOffscreen({}, {240, 100}).isEmpty());
    EXPECT_TRUE(measureBlockRectsOffscreen(nodes, {0, 100}).isEmpty());
}

TEST(BlockRectCollector, SlicesReadRelativeToABoxAndTheLastOfOneIdWins) {
    print::PrintDocumentRenderer renderer{print::PrintInputs{}};
    renderer.layout({para("x", "one"), para("y", "two")}, 300);
    std::vector<print::PrintSlice> slices = renderer.slices();
    ASSERT_EQ(slices.size(), 2u);
    const QHash<QString, QRectF> plain = collectRelativeTo(slices, {0, 0});
    const QHash<QString, QRectF> moved = collectRelativeTo(slices, {-16, -16});
    EXPECT_EQ(moved.value("x"), plain.value("x").translated(16, 16));
    // A second slice of block "x" further down (a block cut over two pages reads its last part).
    print::PrintSlice again = slices[0];
    again.y = 500;
    slices.push_back(again);
    const QHash<QString, QRectF> twice = collectRelativeTo(slices, {0, 0});
    EXPECT_EQ(twice.size(), 2);
    EXPECT_GT(twice.value("x").top(), 499);
}

}  // namespace
