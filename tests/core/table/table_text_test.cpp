// The texts a table copies and pastes: tab-separated copies of rectangles and picked cells,
// comma-separated text of the whole table, the quoting that makes copy then paste give the
// same cells back, literal backslashes, and the one edit a paste or a clear makes.

#include "core/table/table_text.h"
#include "core/editor/blocks/table_node.h"
#include "core/paste/paste_text.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::table;

namespace {

std::shared_ptr<const QVTableNode> grid(const std::vector<QStringList>& rows) {
    QVTableNode::Rows cells;
    for (const QStringList& r : rows) {
        std::vector<kit::AttributedText> row;
        for (const QString& c : r) row.emplace_back(c);
        cells.push_back(std::move(row));
    }
    return QVTableNode::create(QStringLiteral("t"), std::move(cells));
}

TableSelection rect(int r0, int c0, int r1, int c1, int rows, int cols) {
    TableSelection s;
    s.rows = rows;
    s.cols = cols;
    s.anchor = CellPos{r0, c0};
    s.activeRow = r1;
    s.activeCol = c1;
    return s;
}

// What a paste at (row, col) leaves in the table.
std::shared_ptr<const QVTableNode> pasted(const std::shared_ptr<const QVTableNode>& t, int row, int col, const QString& text) {
    const std::optional<CellsUpdate> u = pasteUpdate(*t, row, col, text);
    if (!u) return t;
    auto next = updateCells(*t, *u);
    return next ? next : t;
}

}  // namespace

TEST(TableText, CopiesRectanglesAndPickedCellsAsTabSeparatedText) {
    const auto t = grid({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "", "=SUM(A1:A2)"}, {"p", "z", "q"}});
    EXPECT_EQ(selectionTsv(*t, rect(0, 0, 1, 2, 4, 3)), "a\tb\tc\nd\te\tf");
    EXPECT_EQ(selectionTsv(*t, rect(2, 1, 2, 2, 4, 3)), "\t=SUM(A1:A2)");
    TableSelection picked = rect(0, 0, 0, 0, 4, 3);
    picked.anchor.reset();
    picked.picked = {{0, 0}, {0, 2}, {3, 1}};
    EXPECT_EQ(selectionTsv(*t, picked), "a\tc\nz");
}

TEST(TableText, CellsWithTabsLineFeedsOrQuotesRoundTripThroughCopyAndPaste) {
    const auto source = grid({{"one\ttwo", "line 1\nline 2"}, {"say \"hi\"", "\"quoted\""}, {"plain", ""}});
    const QString copied = selectionTsv(*source, rect(0, 0, 2, 1, 3, 2));
    EXPECT_EQ(copied, "\"one\ttwo\"\t\"line 1\nline 2\"\nsay \"hi\"\t\"\"\"quoted\"\"\"\nplain\t");
    const auto target = pasted(grid({{"", ""}, {"", ""}, {"", ""}}), 0, 0, copied);
    ASSERT_EQ(target->rowCount(), 3);
    ASSERT_EQ(target->colCount(), 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(target->cellAt(r, c).text(), source->cellAt(r, c).text()) << r << "," << c;
}

TEST(TableText, PastedTextIsTakenLiterally) {
    // A path with backslash-t and backslash-n stays in one cell.
    const auto t = pasted(grid({{"x", "y"}, {"z", "w"}}), 0, 0, QStringLiteral("C:\\temp\\new"));
    EXPECT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->colCount(), 2);
    EXPECT_EQ(t->cellAt(0, 0).text(), "C:\\temp\\new");
    EXPECT_EQ(t->cellAt(0, 1).text(), "y");
    // Fields keep their spaces; a quote inside a field is text.
    const auto u = pasted(grid({{"", ""}}), 0, 0, QStringLiteral(" a \tsays \"x\" here"));
    EXPECT_EQ(u->cellAt(0, 0).text(), " a ");
    EXPECT_EQ(u->cellAt(0, 1).text(), "says \"x\" here");
    // A quote that opens but never closes before a break is text too.
    const auto v = pasted(grid({{"", ""}, {"", ""}}), 0, 0, QStringLiteral("\"open\tb\nc\td"));
    EXPECT_EQ(v->cellAt(0, 0).text(), "\"open");
    EXPECT_EQ(v->cellAt(1, 1).text(), "d");
}

TEST(TableText, APasteGrowsTheTableInTheSameEdit) {
    // Two lines at (1, 1) of a 2 x 2 table: one row and one column appended.
    const auto t = grid({{"a", "b"}, {"c", "d"}});
    const std::optional<CellsUpdate> u = pasteUpdate(*t, 1, 1, QStringLiteral("x\ty\r\nz\n\n\n"));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->appendRows, 1);
    EXPECT_EQ(u->appendCols, 1);
    const auto next = updateCells(*t, *u);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->rowCount(), 3);
    ASSERT_EQ(next->colCount(), 3);
    EXPECT_EQ(next->cellAt(1, 1).text(), "x");
    EXPECT_EQ(next->cellAt(1, 2).text(), "y");
    EXPECT_EQ(next->cellAt(2, 1).text(), "z");
    EXPECT_EQ(next->cellAt(2, 2).text(), "");  // a short line leaves the rest of its row
    EXPECT_EQ(next->cellAt(0, 0).text(), "a");
    // Nothing to paste: only empty lines.
    EXPECT_FALSE(pasteUpdate(*t, 0, 0, QStringLiteral("\n\n")));
    EXPECT_FALSE(pasteUpdate(*t, 0, 0, QString()));
}

TEST(TableText, AClearEmptiesOnlyTheCellsThatHoldText) {
    const auto t = grid({{"a", ""}, {"c", "d"}});
    const CellsUpdate u = clearUpdate(*t, {0, 1, 0, 1});
    ASSERT_EQ(u.cells.size(), 3u);
    const auto next = updateCells(*t, u);
    ASSERT_TRUE(next);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(next->cellAt(r, c).text(), "");
    // A clear of empty cells changes nothing and is refused.
    EXPECT_FALSE(updateCells(*next, clearUpdate(*next, {0, 1, 0, 1})));
}

TEST(TableText, CsvOfTheWholeTable) {
    struct Case {
        std::vector<QStringList> rows;
        const char* csv;
    };
    const std::vector<Case> cases = {
        {{{"a", "b"}, {"c", "d"}}, "a,b\nc,d"},
        {{{"a,b", "\""}}, "\"a,b\",\"\"\"\""},
        {{{"", "", ""}, {"x", "", ""}}, ",,\nx,,"},
        {{{"=SUM(A1:A2)", "two\nlines"}}, "=SUM(A1:A2),\"two\nlines\""},
        {{{"cr\ronly", "tab\there"}}, "cr\ronly,tab\there"},
    };
    for (const Case& c : cases) EXPECT_EQ(tableCsv(*grid(c.rows)), QString::fromUtf8(c.csv));
}

TEST(TsvSplit, QuotedFieldsAndTheEditorsTablePaste) {
    // The editor's own table paste reads the same quoted fields.
    const auto table = paste::parseTsvTable(QStringLiteral("h1\th2\n\"two\nlines\"\tb\n"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows.size(), 2u);
    EXPECT_EQ(table->rows[1][0], "two\nlines");
    EXPECT_EQ(splitTsv(QStringLiteral("a\t\"b\"\"c\"\n")), (std::vector<QStringList>{{"a", "b\"c"}}));
    EXPECT_EQ(tsvField(QStringLiteral("plain \"mid\"")), "plain \"mid\"");
}
