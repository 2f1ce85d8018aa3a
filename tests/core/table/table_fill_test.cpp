// Auto-fill series: numbers count by one in the direction of the drag, texts ending in digits
// count those digits on in every direction, other texts are copied; a drag fills one column
// or one row as one edit; the double press fills as far as the neighbour column reaches.

#include "core/table/table_fill.h"
#include "core/table/table_selection.h"
#include "core/editor/blocks/table_node.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::table;

namespace {

std::shared_ptr<const QVTableNode> grid(int rows, int cols, const std::map<CellPos, QString>& texts = {}) {
    QVTableNode::Rows cells(static_cast<std::size_t>(rows), std::vector<kit::AttributedText>(static_cast<std::size_t>(cols)));
    for (const auto& [p, t] : texts) cells[std::size_t(p.first)][std::size_t(p.second)] = kit::AttributedText(t);
    return QVTableNode::create(QStringLiteral("t"), std::move(cells));
}

QStringList written(const std::optional<CellsUpdate>& u) {
    QStringList out;
    if (u)
        for (const auto& c : u->cells) out << QStringLiteral("%1,%2=%3").arg(c.row).arg(c.col).arg(c.text);
    return out;
}

}  // namespace

TEST(TableFill, Series) {
    struct Case {
        const char* source;
        int k;
        bool forward;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"1", 3, true, "4"},       {"1", 2, false, "-1"},       {"2.5", 1, true, "3.50"},
        {"2.0", 2, true, "4"},     {" 7 ", 1, true, "8"},       {"Item 9", 1, false, "Item 10"},
        {"A007", 1, true, "A8"},   {"Q1 report", 1, true, "Q2 report"},
        {"plain", 3, true, "plain"}, {"top\n5", 1, true, "top\n5"}, {"5 end\nmore", 1, true, "6 end\nmore"},
    };
    for (const Case& c : cases) EXPECT_EQ(fillValue(QString::fromUtf8(c.source), c.k, c.forward), QString::fromUtf8(c.result)) << c.source;
    EXPECT_FALSE(fillValue(QStringLiteral("inf"), 1, true));
}

TEST(TableFill, ADragFillsOneColumnOrRowFromTheSourceOutwards) {
    const auto t = grid(6, 4, {{{3, 1}, "1"}, {{0, 0}, "Item 9"}});
    EXPECT_EQ(written(dragFillUpdate(*t, 3, 1, 5, 1)), (QStringList{"4,1=2", "5,1=3"}));
    EXPECT_EQ(written(dragFillUpdate(*t, 3, 1, 1, 1)), (QStringList{"2,1=0", "1,1=-1"}));
    EXPECT_EQ(written(dragFillUpdate(*t, 3, 1, 3, 3)), (QStringList{"3,2=2", "3,3=3"}));
    // A diagonal drag fills only the source column down to the target's row.
    EXPECT_EQ(written(dragFillUpdate(*t, 0, 0, 2, 3)), (QStringList{"1,0=Item 10", "2,0=Item 11"}));
    EXPECT_FALSE(dragFillUpdate(*t, 3, 1, 3, 1));
}

TEST(TableFill, TheDoublePressFillsAsFarAsTheNeighbourColumnReaches) {
    // Left neighbour with text in the next four rows, empty in the fifth: four rows.
    std::map<CellPos, QString> texts = {{{0, 1}, "1"}};
    for (int r = 1; r <= 4; ++r) texts[{r, 0}] = QStringLiteral("n");
    EXPECT_EQ(columnFillEnd(*grid(12, 3, texts), 0, 1), 4);
    EXPECT_EQ(written(columnFillUpdate(*grid(12, 3, texts), 0, 1)), (QStringList{"1,1=2", "2,1=3", "3,1=4", "4,1=5"}));
    // The right neighbour when the left one reaches nothing.
    EXPECT_EQ(columnFillEnd(*grid(12, 3, {{{0, 1}, "x"}, {{1, 2}, "r"}, {{2, 2}, "r"}}), 0, 1), 2);
    // Both neighbours empty: ten rows, or fewer at the end of the table.
    EXPECT_EQ(columnFillEnd(*grid(20, 3, {{{2, 1}, "x"}}), 2, 1), 12);
    EXPECT_EQ(columnFillEnd(*grid(6, 3, {{{2, 1}, "x"}}), 2, 1), 5);
    // The last row, or a blank source: nothing.
    EXPECT_FALSE(columnFillEnd(*grid(6, 3, {{{5, 1}, "x"}}), 5, 1));
    EXPECT_FALSE(columnFillEnd(*grid(6, 3, {{{0, 1}, "  "}}), 0, 1));
}
