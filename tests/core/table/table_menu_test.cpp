// The table's menus as data: the entries each menu offers in a state, the operation behind
// every id (and the ids that do nothing), and the metadata values the format and alignment
// entries write.

#include "core/table/table_menu.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow::table;

namespace {

QStringList ids(const std::vector<TableMenuEntry>& entries) {
    QStringList out;
    for (const TableMenuEntry& e : entries) {
        if (e.type == TableMenuEntry::Type::divider) out << QStringLiteral("-");
        else if (e.type == TableMenuEntry::Type::header) out << QStringLiteral("#") + e.en;
        else out << e.id;
    }
    return out;
}

}  // namespace

TEST(TableMenus, TheCellMenuShowsTheMergeGroupOnlyWhenItHasEntries) {
    TableMenuState st;
    const QStringList plain = ids(tableMenu(TableMenuKind::cell, st));
    EXPECT_EQ(plain, (QStringList{"cut", "copy", "paste", "-", "ins_row_above", "ins_row_below", "ins_col_left", "ins_col_right", "-",
                                  "del_row", "del_col", "clear_cell", "-", "_align_row", "-", "_cell_color_row", "_font_color_row",
                                  "_font_size_row"}));
    st.canMerge = true;
    st.activeHasImage = true;
    const QStringList more = ids(tableMenu(TableMenuKind::cell, st));
    EXPECT_EQ(more.mid(12, 4), (QStringList{"-", "merge_cells", "clear_cell_image", "-"}));
    st = {};
    st.canUnmerge = true;
    EXPECT_TRUE(ids(tableMenu(TableMenuKind::cell, st)).contains("unmerge_cells"));
    // The delete labels and the format rows' buttons.
    const auto entries = tableMenu(TableMenuKind::cell, {});
    EXPECT_EQ(entries[9].en, "Delete Row");
    EXPECT_EQ(entries[9].zh, "删除行");
    const auto& colors = entries[15].buttons;
    ASSERT_EQ(colors.size(), 8u);
    EXPECT_EQ(colors[5].id, "cell_color_5");
    EXPECT_EQ(colors[5].en, "Blue");
    EXPECT_EQ(entries[17].buttons.size(), 7u);
    // The active column's alignment is the highlighted button.
    st.activeColumnAlign = CellAlign::right;
    const auto aligned = tableMenu(TableMenuKind::cell, st);
    for (const auto& e : aligned)
        if (e.id == "_align_row") {
            EXPECT_FALSE(e.buttons[0].highlighted);
            EXPECT_TRUE(e.buttons[2].highlighted);
        }
}

TEST(TableMenus, TableAndHeaderMenusDropSortingOnOneRow) {
    TableMenuState st;
    st.rows = 1;
    EXPECT_EQ(ids(tableMenu(TableMenuKind::table, st)),
              (QStringList{"#TABLE ALIGNMENT", "_noop", "-", "toggle_zebra", "-", "export_csv", "export_csv_file", "width_fit_content",
                           "height_fit_content", "-", "#MORE", "width_reset"}));
    EXPECT_EQ(ids(tableMenu(TableMenuKind::columnHeader, st)).last(), "col_align_right");
    st.rows = 2;
    EXPECT_TRUE(ids(tableMenu(TableMenuKind::table, st)).contains("sort_desc"));
    EXPECT_EQ(ids(tableMenu(TableMenuKind::columnHeader, st)).mid(9),
              (QStringList{"-", "#SORT", "sort_asc", "sort_desc"}));
    EXPECT_EQ(ids(tableMenu(TableMenuKind::rowHeader, st)), (QStringList{"#ROW", "ins_row_above", "ins_row_below", "del_row"}));
}

TEST(TableMenus, EveryIdHasItsOperation) {
    struct Case {
        const char* id;
        std::optional<TableOp> op;
    };
    const std::vector<Case> cases = {
        {"cut", TableOp::cut}, {"copy", TableOp::copy}, {"paste", TableOp::paste},
        {"ins_row_above", TableOp::insertRowAbove}, {"ins_row_below", TableOp::insertRowBelow},
        {"ins_col_left", TableOp::insertColLeft}, {"ins_col_right", TableOp::insertColRight},
        {"del_row", TableOp::deleteRow}, {"del_col", TableOp::deleteCol}, {"clear_cell", TableOp::clearCells},
        {"merge_cells", TableOp::merge}, {"unmerge_cells", TableOp::unmerge}, {"clear_cell_image", TableOp::clearImage},
        {"col_align_center", TableOp::columnAlign}, {"frame_align_right", TableOp::frameAlign},
        {"toggle_zebra", TableOp::toggleZebra}, {"sort_asc", TableOp::sortAscending}, {"sort_desc", TableOp::sortDescending},
        {"export_csv", TableOp::copyCsv}, {"export_csv_file", TableOp::exportCsv}, {"width_fit_content", TableOp::fitColumns},
        {"height_fit_content", TableOp::fitRows}, {"width_reset", TableOp::resetWidths},
        {"cell_color_0", TableOp::cellColor}, {"font_color_7", TableOp::fontColor}, {"font_size_6", TableOp::fontSize},
        {"_noop", std::nullopt}, {"_cell_color_row", std::nullopt}, {"cell_color_8", std::nullopt},
        {"cell_color_x", std::nullopt}, {"cell_color_-1", std::nullopt}, {"font_size_7", std::nullopt},
        {"col_align_middle", std::nullopt}, {"unknown", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto op = tableMenuOperation(QString::fromLatin1(c.id));
        EXPECT_EQ(op.has_value(), c.op.has_value()) << c.id;
        if (op && c.op) {
            EXPECT_EQ(op->op, *c.op) << c.id;
        }
    }
    EXPECT_EQ(tableMenuOperation("col_align_center")->align, CellAlign::center);
    EXPECT_EQ(tableMenuOperation("frame_align_right")->frame, FrameAlign::right);
    EXPECT_EQ(tableMenuOperation("cell_color_5")->color, QColor(0xB3, 0xE5, 0xFC));
    EXPECT_FALSE(tableMenuOperation("cell_color_0")->color);
    EXPECT_EQ(tableMenuOperation("font_size_6")->factor, 1.5);
    EXPECT_FALSE(tableMenuOperation("font_size_0")->factor);
}

TEST(TableMenus, FormatAndAlignmentValues) {
    // Blue on (0,0)..(1,1), another cell's colour left alone; Clear removes the four.
    QVariantMap start{{"5,5", "#ffcdd2"}};
    const QVariantMap blue = cellColorMap(start, {0, 1, 0, 1}, QColor(0xB3, 0xE5, 0xFC));
    EXPECT_EQ(blue.size(), 5);
    for (const char* k : {"0,0", "0,1", "1,0", "1,1"}) EXPECT_EQ(blue.value(k).toString(), "#b3e5fc") << k;
    const QVariantMap cleared = cellColorMap(blue, {0, 1, 0, 1}, std::nullopt);
    EXPECT_EQ(cleared, start);
    // Sizes: 1.0 and none remove, 1.5 is stored.
    const QVariantMap big = cellSizeMap(QVariantMap{{"3,3", "1.2"}}, {0, 0, 0, 0}, 1.5);
    EXPECT_EQ(big.value("0,0").toDouble(), 1.5);
    EXPECT_EQ(big.value("3,3").toDouble(), 1.2);  // read back as a number
    EXPECT_FALSE(cellSizeMap(big, {0, 0, 0, 0}, 1.0).contains("0,0"));
    EXPECT_FALSE(cellSizeMap(big, {0, 0, 0, 0}, std::nullopt).contains("0,0"));
    // Column 3 of 5 to right without a stored list.
    EXPECT_EQ(columnAlignList(QVariant(), 5, 3, CellAlign::right), (QVariantList{"left", "left", "left", "right", "left"}));
    EXPECT_EQ(columnAlignList(QVariantList{"center"}, 2, 1, CellAlign::center), (QVariantList{"center", "center"}));
}
