// The table block's sizes worked out alone: header sizes, stored and working sizes, the
// block's width and place, the columns in the grid, the window of rows of a long table, hit
// testing and the drags' numbers.

#include "core/table/table_geometry.h"

#include <gtest/gtest.h>

using namespace skerrow::table;

TEST(TableGeometry, HeaderSizesFollowTheFontWithinTheirBounds) {
    struct Case {
        double font, colHeader, rowHeader;
    };
    for (const Case& c : {Case{20, 36, 54}, Case{14, 28, 42}, Case{40, 60, 104}}) {
        EXPECT_DOUBLE_EQ(columnHeaderHeight(c.font), c.colHeader) << c.font;
        EXPECT_DOUBLE_EQ(rowHeaderWidth(c.font), c.rowHeader) << c.font;
    }
}

TEST(TableGeometry, StoredSizesFallBackAndClamp) {
    const QVariant widths = QVariantList{0, -5, QStringLiteral("wide"), 10, 5000, 250.5};
    const double expected[] = {140, 140, 140, 60, 2000, 250.5, 140};  // the last: past the list
    for (int c = 0; c < 7; ++c) EXPECT_DOUBLE_EQ(storedColumnWidth(widths, c), expected[c]) << c;
    const QVariant heights = QVariantList{0, QStringLiteral("x"), 10, 900, 40};
    const double rows[] = {36, 36, 28, 500, 40, 36};
    for (int r = 0; r < 6; ++r) EXPECT_DOUBLE_EQ(storedRowHeight(heights, r), rows[r]) << r;
    // Not a list at all: every column gets the default.
    EXPECT_DOUBLE_EQ(storedColumnWidth(QVariant(QStringLiteral("100,100")), 0), 140);
}

TEST(TableGeometry, WorkingSizesWinOverStoredOnesWhereTheyHaveAnEntry) {
    AxisSizes s{std::vector<double>{300, 310}, QVariantList{100, 100, 100}};
    EXPECT_EQ(columnWidths(s, 3), (std::vector<double>{300, 310, 100}));
    EXPECT_TRUE(s.exist());
    EXPECT_FALSE(AxisSizes{}.exist());
    EXPECT_FALSE((AxisSizes{std::nullopt, QVariantList{}}.exist()));
}

TEST(TableGeometry, EstimatedRowsStayWithin44And150) {
    EXPECT_DOUBLE_EQ(estimatedRowHeight({}), 44);
    EXPECT_DOUBLE_EQ(estimatedRowHeight({18, 40}), 60);
    EXPECT_DOUBLE_EQ(estimatedRowHeight({900}), 150);  // a long paragraph in one cell
}

TEST(TableGeometry, ColumnsShareTheWindowOrOverflow) {
    // Three columns without stored widths: 700 shared; 300 gives 140 each and overflows.
    GridColumns wide = layoutColumns(700, 0, 3, WidthMode::fitWindow, {});
    ASSERT_EQ(wide.widths.size(), 3u);
    EXPECT_NEAR(wide.widths[0], 233.33, 0.01);
    EXPECT_FALSE(wide.overflows);
    EXPECT_DOUBLE_EQ(wide.scrollWidth, 700);
    GridColumns narrow = layoutColumns(300, 0, 3, WidthMode::fitWindow, {});
    EXPECT_EQ(narrow.widths, (std::vector<double>{140, 140, 140}));
    EXPECT_TRUE(narrow.overflows);
    EXPECT_DOUBLE_EQ(narrow.scrollWidth, 420);
    // Stored widths decide the columns; the row headers take their share of the width.
    GridColumns stored = layoutColumns(500, 42, 2, WidthMode::fitWindow, {std::nullopt, QVariantList{100, 200}});
    EXPECT_EQ(stored.widths, (std::vector<double>{100, 200}));
    EXPECT_DOUBLE_EQ(stored.available, 458);
}

TEST(TableGeometry, BlockWidthByModeFrameAndAlignment) {
    struct Case {
        const char* name;
        BlockInputs in;
        double width, leading;
    };
    const Case cases[] = {
        // Stored widths [100, 100] in 900 shrink the block to the columns and twice f.
        {"stored shrink", {900, 0, std::nullopt, FrameAlign::left, WidthMode::fitWindow, 8, 0, 200, true}, 216, 0},
        {"no widths: full", {900, 0, std::nullopt, FrameAlign::left, WidthMode::fitWindow, 8, 0, 280, false}, 900, 0},
        {"frame 200 -> 360", {800, 0, 200.0, FrameAlign::left, WidthMode::fitWindow, 8, 0, 280, false}, 360, 0},
        {"unknown width uses fallback", {0, 640, std::nullopt, FrameAlign::left, WidthMode::fitWindow, 8, 0, 280, false}, 640, 0},
        // Centred: the columns (K = 200) centre in 900; the row headers sit before them.
        {"centre", {900, 0, std::nullopt, FrameAlign::center, WidthMode::fitWindow, 8, 42, 200, true}, 258, 300},
    };
    for (const Case& c : cases) {
        const BlockPlacement p = placeBlock(c.in);
        EXPECT_DOUBLE_EQ(p.width, c.width) << c.name;
        EXPECT_DOUBLE_EQ(p.leading, c.leading) << c.name;
    }
    // Without stored widths the columns fill the frame.
    EXPECT_DOUBLE_EQ(placeBlock({900, 0, std::nullopt, FrameAlign::left, WidthMode::fitWindow, 8, 42, 280, false}).contentWidth,
                     900 - 16 - 42);
}

TEST(TableGeometry, LongTablesBuildOnlyTheRowsInViewPlusFive) {
    const std::vector<double> tops = rowTops(std::vector<double>(1000, 36.0));
    ASSERT_DOUBLE_EQ(tops.back(), 36000);
    // 500 px of a 1,000-row table scrolled to 3,600 (row 100): rows 95..118.
    RowWindow w = visibleRows(tops, 1000, 3600, 500, std::nullopt, {});
    EXPECT_FALSE(w.all);
    EXPECT_EQ(w.first, 95);
    EXPECT_EQ(w.last, 118);
    // The active row far away is built too, and a merge overlapping the window widens it.
    w = visibleRows(tops, 1000, 3600, 500, 900, {{110, 140}, {500, 510}});
    EXPECT_EQ(w.first, 95);
    EXPECT_EQ(w.last, 900);
    w = visibleRows(tops, 1000, 3600, 500, std::nullopt, {{80, 96}, {118, 130}});
    EXPECT_EQ(w.first, 80);
    EXPECT_EQ(w.last, 130);
    // The top and the end clamp; 30 rows or no viewport build every row.
    w = visibleRows(tops, 1000, 0, 100, std::nullopt, {});
    EXPECT_EQ(w.first, 0);
    EXPECT_EQ(w.last, 7);
    w = visibleRows(tops, 1000, 40000, 500, std::nullopt, {});
    EXPECT_EQ(w.last, 999);
    const std::vector<double> thirty = rowTops(std::vector<double>(30, 36.0));
    EXPECT_TRUE(visibleRows(thirty, 30, 360, 100, std::nullopt, {}).all);
    EXPECT_TRUE(visibleRows(tops, 1000, 0, -1, std::nullopt, {}).all);
    EXPECT_FALSE(visibleRows(rowTops(std::vector<double>(31, 36.0)), 31, 360, 100, std::nullopt, {}).all);
}

TEST(TableGeometry, HitTestingFindsTheCellUnderThePoint) {
    const std::vector<double> widths{60, 300, 60};
    EXPECT_EQ(columnAt(widths, 200), 1);
    EXPECT_EQ(columnAt(widths, 0), 0);
    EXPECT_EQ(columnAt(widths, 60), 1);  // on an edge: the column to its right
    EXPECT_EQ(columnAt(widths, 5000), 2);
    const std::vector<double> tops = rowTops({36, 50, 36});
    EXPECT_EQ(rowAt(tops, 35.9), 0);
    EXPECT_EQ(rowAt(tops, 36), 1);
    EXPECT_EQ(rowAt(tops, 1000), 2);
    EXPECT_EQ(columnAt({}, 10), -1);
}

TEST(TableGeometry, DragsKeepTheirBounds) {
    EXPECT_DOUBLE_EQ(draggedColumnWidth(700, 300), 800);  // though 2000 may be stored
    EXPECT_DOUBLE_EQ(draggedColumnWidth(100, -90), 60);
    EXPECT_DOUBLE_EQ(draggedRowHeight(36, 600), 500);
    EXPECT_DOUBLE_EQ(draggedFrameWidth(800, -600, 800), 360);
    EXPECT_DOUBLE_EQ(draggedFrameWidth(800, 400, 1000), 1000);
    EXPECT_DOUBLE_EQ(draggedFrameWidth(800, 400, 0), 1200);
    // From 800 to 600 the columns scale by 0.75; 70 x 0.5 stays 60; a missing column is 140.
    EXPECT_EQ(scaledColumns({200, 100}, 800, 600, 2), (std::vector<double>{150, 75}));
    EXPECT_EQ(scaledColumns({70}, 800, 400, 2), (std::vector<double>{60, 140}));
    EXPECT_EQ(roundedSizes({150.4, 75.5}), (QVariantList{qlonglong(150), qlonglong(76)}));
}

TEST(TableGeometry, AutoScrollGrowsWithTheSquareOfTheDepth) {
    EXPECT_DOUBLE_EQ(autoScrollStep(500 - 18, 500), 4.5);
    EXPECT_DOUBLE_EQ(autoScrollStep(500, 500), 18);
    EXPECT_DOUBLE_EQ(autoScrollStep(-40, 500), -18);
    EXPECT_DOUBLE_EQ(autoScrollStep(18, 500), -4.5);
    EXPECT_DOUBLE_EQ(autoScrollStep(250, 500), 0);
    EXPECT_DOUBLE_EQ(autoScrollStep(36, 500), 0);
}
