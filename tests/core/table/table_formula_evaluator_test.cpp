// The formula evaluator over small tables: each rule's answer and error, the depth limit on
// chains, cycles answering the error value, the cases a 64-bit whole number cannot hold, and a pass's memo giving
// the same answers as evaluating every reference afresh.

#include "core/table/table_formula_evaluator.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace skerrow;
using namespace skerrow::table;

namespace {

using Grid = std::vector<std::vector<QString>>;

CellReader readerOf(const Grid& g) {
    return [&g](int r, int c) { return g[std::size_t(r)][std::size_t(c)]; };
}

// Column A of a table: one cell per row.
Grid column(std::initializer_list<const char*> cells) {
    Grid g;
    for (const char* c : cells) g.push_back({QString::fromUtf8(c)});
    return g;
}

constexpr const char* kNone = "<none>";

}  // namespace

TEST(TableFormulaEvaluator, AnswersOfEveryRule) {
    const Grid numbers = {{"1", "2"}, {"3", "4"}};
    const Grid wide(1, std::vector<QString>(30));
    struct Case {
        const char* formula;
        Grid grid;
        int row, col;  // the current cell; -1 for none
        const char* expected;
    } cases[] = {
        // Arithmetic.
        {"=5-3", numbers, 0, 0, "2"},
        {"= 5 + 3", numbers, 0, 0, "8"},
        {"=(5)-3", numbers, 0, 0, "2"},
        {"=2*-3", numbers, 0, 0, "-6"},
        {"=5--3", numbers, 0, 0, "8"},
        {"=2+3*4", numbers, 0, 0, "14"},
        {"=(2+3)*4", numbers, 0, 0, "20"},
        {"=10-4-3", numbers, 0, 0, "3"},
        {"=2+3)*4", numbers, 0, 0, "20"},  // a lone ")" closes everything before it
        {"=(2+3", numbers, 0, 0, kNone},
        {"=1/0", numbers, 0, 0, "NaN"},
        {"=7/2", numbers, 0, 0, "3.50"},
        {"=2.999", numbers, 0, 0, "3.00"},
        {"=A1+B2*2", numbers, 0, 0, "9"},
        {"=a1", numbers, 1, 1, "1"},
        {"=C1", numbers, 0, 0, "#REF!"},
        {"=A1+C1", numbers, 0, 0, kNone},
        {"=2^3", numbers, 0, 0, kNone},
        {"=abc", numbers, 0, 0, kNone},
        {"=SUM(A1:A2)*2", numbers, 0, 0, kNone},
        {"no formula", numbers, 0, 0, kNone},
        {"=", numbers, 0, 0, kNone},
        // References.
        {"=A1", column({"7"}), 0, 0, "7"},
        {"=A1", column({"=B1", "x"}), 1, 0, "#REF!"},  // A1's =B1 names a column outside: its answer passed on
        {"=A1", {{"=B1", "2.5"}}, 0, 1, "2.50"},
        {"=A1", column({"text"}), 0, 0, "#VALUE!"},
        {"=A1", column({"=A1"}), 0, 0, "#VALUE!"},  // a formula reading its own cell
        {"=A1+1", column({"=A1+1"}), 0, 0, "#VALUE!"},
        {"=A1+1", column({"=A2", "=A1+1"}), 1, 0, "#VALUE!"},  // the given formula is the cell's
        {"=A1+1", column({"=A2", "5"}), 1, 0, "6"},  // not the cell's own formula: no cycle
        {"=LEN(A1)", column({"=LEN(A1)"}), 0, 0, "8"},  // reads the text, no cycle
        // Aggregates.
        {"=SUM(A1:B2)", numbers, 0, 0, "10"},
        {"=SUM(B2:A1)", numbers, 0, 0, "10"},
        {"=SUM(A1:A3)", column({"1", "x", ""}), 0, 0, "1"},
        {"=SUM(A1:A3)", column({"x", "y", ""}), 0, 0, "#VALUE!"},
        {"=COUNT(A1:A3)", column({"x", "y", ""}), 0, 0, "0"},
        {"=COUNTA(A1:A3)", column({"x", "y", ""}), 0, 0, "2"},
        {"=SUM(A1:A9)", column({"1"}), 0, 0, "#REF!"},
        {"=AVG(A1:B2)", numbers, 0, 0, "2.50"},
        {"=AVERAGE(A1:B1)", numbers, 0, 0, "1.50"},
        {"=MIN(A1:B2)", numbers, 0, 0, "1"},
        {"=MAX(A1:B2)", numbers, 0, 0, "4"},
        {"=PRODUCT(A1:B2)", numbers, 0, 0, "24"},
        {"=MEDIAN(A1:A4)", column({"1", "2", "3", "10"}), 0, 0, "2.50"},
        {"=MEDIAN(A1:A3)", column({"9", "1", "5"}), 0, 0, "5"},
        {"=STDEV(A1:A1)", column({"4"}), 0, 0, "#VALUE!"},
        {"=STDEV(A1:A4)", column({"2", "4", "4", "6"}), 0, 0, "1.63"},
        {"=SUM(A1:A2)", column({"=1+1", "3"}), 0, 0, "5"},
        {"=SUM(A1)", column({"5"}), 0, 0, "5.0"},  // one address: that cell's number
        {"=SUM(A1)", column({"=2*3"}), 0, 0, "6"},
        {"=SUM(A1)", column({"x"}), 0, 0, "#VALUE!"},
        {"=SUM(Z9)", column({"1"}), 0, 0, "#REF!"},
        {"=SUM(1,2)", column({"1"}), 0, 0, kNone},
        // Rows, columns and their sums.
        {"=ROW()", column({"", "", ""}), 2, 0, "3"},
        {"=ROW", column({""}), -1, -1, "#REF!"},
        {"=COL()", wide, 0, 27, "AB"},
        {"=COL", wide, -1, -1, "#REF!"},
        {"=ROWS", column({"", "", "", ""}), 0, 0, "4"},
        {"=COLS()", numbers, 0, 0, "2"},
        {"=SUMROW(0)", column({"1", "2", "3", "4"}), 0, 0, "#REF!"},
        {"=SUMROW(9)", column({"1", "2", "3", "4"}), 0, 0, "#REF!"},
        {"=SUMROW(99999999999999)", column({"1"}), 0, 0, "#REF!"},
        {"=SUMROW(2)", numbers, 0, 0, "7"},
        {"=SUMCOL(A)", column({"1", "=SUMCOL(A)", "=1+1", "2.5"}), 1, 0, "3.50"},  // formula cells skipped
        {"=SUMCOL(C)", numbers, 0, 0, "#REF!"},
        {"=COUNTROW(1)", {{"1", "x", "=1"}}, 0, 0, "1"},
        {"=COUNTCOL(B)", numbers, 0, 0, "2"},
        {"=LEN(A1)", column({"=1+1"}), 0, 0, "4"},
        {"=LEN(A1)", column({" ab "}), 0, 0, "4"},
        {"=LEN(B1)", column({"x"}), 0, 0, "#REF!"},
        // One-argument functions.
        {"=INT(-2.7)", numbers, 0, 0, "-2"},
        {"=INT(2.7)", numbers, 0, 0, "2"},
        {"=ABS(A1-B2)", numbers, 0, 0, "3"},
        {"=ABS(x)", numbers, 0, 0, "#VALUE!"},
        {"=SQRT(-1)", numbers, 0, 0, "#VALUE!"},
        {"=SQRT(B2)", numbers, 0, 0, "2"},
        {"=SQRT(2)", numbers, 0, 0, "1.41"},
        // Two-argument functions.
        {"=MOD(-7, 3)", numbers, 0, 0, "2"},
        {"=MOD(7, -3)", numbers, 0, 0, "1"},
        {"=MOD(1, 0)", numbers, 0, 0, "#DIV/0!"},
        {"=MOD(1)", numbers, 0, 0, "#VALUE!"},
        {"=MOD(1, x)", numbers, 0, 0, "#VALUE!"},
        {"=POWER(2, 10)", numbers, 0, 0, "1024"},
        {"=POWER(A2, 0.5)", numbers, 0, 0, "1.73"},
        {"=ROUND(2.346, 2)", numbers, 0, 0, "2.35"},
        {"=ROUND(1.5, 2)", numbers, 0, 0, "1.5"},
        {"=ROUND(1234.5, -2)", numbers, 0, 0, "1234.5"},
        {"=ROUND(2.5, 0)", numbers, 0, 0, "3"},
        {"=ROUND(-2.5, 0)", numbers, 0, 0, "-3"},
        {"=ROUND(2.0004, 2)", numbers, 0, 0, "2"},
        {"=ROUNDUP(-1.25, 1)", numbers, 0, 0, "-1.2"},
        {"=ROUNDDOWN(-1.25, 1)", numbers, 0, 0, "-1.3"},
        {"=ROUNDUP(1.21, 1)", numbers, 0, 0, "1.3"},
        {"=ROUND(A1+B1, 1)", numbers, 0, 0, "3"},
        // What a 64-bit whole number cannot hold, and values that are no number.
        {"=ROUND(1.5, 19)", numbers, 0, 0, "#VALUE!"},
        {"=ROUND(1.5, 18)", numbers, 0, 0, "1.5"},
        {"=ROUNDUP(1.5, -25)", numbers, 0, 0, "#VALUE!"},
        {"=ROUND(1E300, 0)", numbers, 0, 0, "#VALUE!"},
        {"=ROUND(1E300, 2)", numbers, 0, 0, "#VALUE!"},  // a whole result beyond 64 bits
        {"=ROUND(1E307, 2)", numbers, 0, 0, "#VALUE!"},  // times 100 is no longer finite
        {"=INT(1E19)", numbers, 0, 0, "#VALUE!"},
        {"=INT(-9E18)", numbers, 0, 0, "-9000000000000000000"},
        {"=INT(A1)", column({"NaN"}), 0, 0, "#VALUE!"},
        {"=INT(A1)", column({"-Infinity"}), 0, 0, "#VALUE!"},
        {"=ROUND(A1, 2)", column({"Infinity"}), 0, 0, "#VALUE!"},
        {"=ROUND(2, A1)", column({"NaN"}), 0, 0, "#VALUE!"},
        {"=1E300*1E300", numbers, 0, 0, "#VALUE!"},
        {"=A1", column({"1e30"}), 0, 0, "#VALUE!"},
        {"=A1+0", column({"NaN"}), 0, 0, "NaN"},
        {"=POWER(10, 400)", numbers, 0, 0, "#VALUE!"},
        {"=SUM(A1:A2)", column({"9e18", "9e18"}), 0, 0, "#VALUE!"},
        {"=SUM(A1)", column({"Infinity"}), 0, 0, "#VALUE!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const int rows = int(c.grid.size()), cols = int(c.grid.front().size());
        const auto r = TableFormulaEvaluator::evaluate(QString::fromUtf8(c.formula), readerOf(c.grid), cols,
                                                       c.col < 0 ? std::nullopt : std::optional(c.col),
                                                       c.row < 0 ? std::nullopt : std::optional(c.row), rows);
        EXPECT_EQ(r.value_or(QString::fromUtf8(kNone)), QString::fromUtf8(c.expected));
    }
}

TEST(TableFormulaEvaluator, DepthLimitEndsAChainAfterEightLevels) {
    // A1 = B1, B1 = C1, ... each one level; the last holds 5.
    Grid g(1);
    for (int c = 0; c < 10; ++c) g[0].push_back("=" + TableFormulaEvaluator::columnLabel(c + 1) + "1");
    g[0].push_back("5");
    const auto at = [&](int col) {
        return TableFormulaEvaluator::evaluate(g[0][std::size_t(col)], readerOf(g), int(g[0].size()), col, 0, 1);
    };
    // From B1 the last formula, J1, is the eighth level below: still evaluated. From A1 it
    // would be the ninth: I1 takes J1's text, which is no number.
    EXPECT_EQ(at(9), "5");
    EXPECT_EQ(at(1), "5");
    EXPECT_EQ(at(0), "#VALUE!");
}

// Fault: a formula reading its own cell showed a number. =SUM(C2:C3) in C3 over a 4 in C2
// summed itself until the depth limit stopped it and showed 36; cells reading it showed
// numbers built on that. A formula on a cycle (itself, a range holding it, a ring of formulas
// of any length) answers the error value; a formula reading a cycle's cell takes that error as
// it takes any other (passed on alone, skipped by ranges, no number in arithmetic), and the
// other cells keep their values, whatever order the cells are asked in.
TEST(TableFormulaEvaluator, FormulasOnACycleAnswerTheErrorValueAndTheRestKeepTheirValues) {
    // A ring of 12 formulas, longer than the depth limit, each adding 1 to the next.
    Grid ring(1);
    for (int c = 0; c < 12; ++c) ring[0].push_back("=" + TableFormulaEvaluator::columnLabel((c + 1) % 12) + "1+1");
    ring[0].push_back("=SUM(A1:L1)");
    ring[0].push_back("=SUMROW(1)");
    struct Case {
        const char* name;
        Grid grid;
        std::vector<std::pair<std::pair<int, int>, const char*>> expected;
    };
    const std::vector<Case> cases = {
        {"a sum over a range holding its own cell",
         {{"2", "3", "=A1*B1"},
          {"5", "=A2+1", "4"},
          {"=SUM(A1:A2)", "=C3", "=SUM(C2:C3)"},
          {"=C3+1", "=SUM(C1:C3)", "=B2*2"}},
         {{{2, 2}, "#VALUE!"},
          {{2, 1}, "#VALUE!"},  // the cycle's error passed on
          {{3, 0}, kNone},      // no number to add to: the cell shows its text
          {{3, 1}, "10"},       // C1 and C2; C3 skipped
          {{0, 2}, "6"},
          {{1, 1}, "6"},
          {{2, 0}, "7"},
          {{3, 2}, "12"}}},
        {"two formulas reading each other, and a third reading both",
         {{"=B1", "=A1+1", "=MAX(A1:B1)", "=ROUND(B1, 1)", "=COUNT(A1:B1)", "=COUNTA(A1:B1)"}},
         {{{0, 0}, "#VALUE!"},
          {{0, 1}, "#VALUE!"},
          {{0, 2}, "#VALUE!"},  // no numbers in its range
          {{0, 3}, "#VALUE!"},
          {{0, 4}, "0"},
          {{0, 5}, "2"}}},
        {"a ring longer than the depth limit",
         ring,
         {{{0, 0}, "#VALUE!"}, {{0, 11}, "#VALUE!"}, {{0, 12}, "#VALUE!"}, {{0, 13}, "0"}}},
        {"forms that read no formula make no cycle",
         {{"=SUMCOL(A)", "=COUNTROW(1)", "=LEN(C1)", "=ROWS"}, {"4", "=SUMROW(2)", "=A1*2", "=ABS(C2-100)"}},
         {{{0, 0}, "4"}, {{0, 1}, "0"}, {{0, 2}, "8"}, {{0, 3}, "2"}, {{1, 1}, "4"}, {{1, 2}, "8"}, {{1, 3}, "92"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int rows = int(k.grid.size()), cols = int(k.grid.front().size());
        for (const bool reversed : {false, true}) {
            for (const bool memo : {true, false}) {
                FormulaPass pass(readerOf(k.grid), rows, cols);
                pass.setMemoEnabled(memo);
                std::map<std::pair<int, int>, std::optional<QString>> got;
                for (int i = 0; i < rows * cols; ++i) {
                    const int n = reversed ? rows * cols - 1 - i : i;
                    got[{n / cols, n % cols}] = pass.cellValue(n / cols, n % cols);
                }
                for (const auto& [cell, text] : k.expected)
                    EXPECT_EQ(got[cell].value_or(kNone), QString::fromUtf8(text))
                        << "row " << cell.first << " col " << cell.second << (reversed ? " reversed" : "")
                        << (memo ? "" : " without memo");
            }
        }
        // A formula evaluated on its own for its cell answers as the cell does.
        for (const auto& [cell, text] : k.expected) {
            const QString& formula = k.grid[std::size_t(cell.first)][std::size_t(cell.second)];
            EXPECT_EQ(TableFormulaEvaluator::evaluate(formula, readerOf(k.grid), cols, cell.second, cell.first, rows)
                          .value_or(kNone),
                      QString::fromUtf8(text))
                << "alone: row " << cell.first << " col " << cell.second;
        }
    }
}

// A pass whose budget runs out while it looks for cycles answers pending, never a value the
// unfinished search could not vouch for; a pass with room then settles the same cells.
TEST(TableFormulaEvaluator, ASearchForCyclesCutByTheBudgetLeavesThePendingCells) {
    Grid chain(1);
    for (int c = 0; c < 40; ++c) chain[0].push_back("=" + TableFormulaEvaluator::columnLabel(c + 1) + "1");
    chain[0].push_back("=A1");  // the last closes the ring
    FormulaPass budgeted(readerOf(chain), 1, 41);
    budgeted.setStepBudget(10);
    EXPECT_TRUE(budgeted.cellResult(0, 0).pending);
    EXPECT_TRUE(budgeted.cellResult(0, 40).pending);
    FormulaPass full(readerOf(chain), 1, 41);
    EXPECT_EQ(full.cellValue(0, 40), "#VALUE!");
    EXPECT_EQ(full.cellValue(0, 0), "#VALUE!");
}

TEST(TableFormulaEvaluator, AddressesAndLabels) {
    struct Label {
        int col;
        const char* text;
    } labels[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {-1, ""}};
    for (const Label& l : labels) {
        EXPECT_EQ(TableFormulaEvaluator::columnLabel(l.col), l.text);
        if (l.col >= 0) {
            EXPECT_EQ(TableFormulaEvaluator::parseColumnLabel(QString::fromUtf8(l.text)), l.col);
        }
    }
    EXPECT_EQ(TableFormulaEvaluator::parseColumnLabel(u"a"), 0);
    EXPECT_FALSE(TableFormulaEvaluator::parseColumnLabel(u"A1"));
    EXPECT_FALSE(TableFormulaEvaluator::parseColumnLabel(u""));
    EXPECT_EQ(TableFormulaEvaluator::parseCellRef(u" b2 "), (CellAddress{1, 1}));
    for (const char16_t* bad : {u"A0", u"1A", u"A", u"A-1", u"A1B", u""})
        EXPECT_FALSE(TableFormulaEvaluator::parseCellRef(bad));
    // Too many letters or digits name a cell outside every table, never a wrapped-around one.
    const auto far = TableFormulaEvaluator::parseCellRef(u"ZZZZZZZZZZZZ99999999999999");
    ASSERT_TRUE(far);
    EXPECT_GT(far->row, 1'000'000'000);
    EXPECT_GT(far->col, 1'000'000'000);
    const auto range = TableFormulaEvaluator::parseCellRange(u"B3:a1");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, (CellAddress{2, 1}));
    EXPECT_EQ(range->second, (CellAddress{0, 0}));
    EXPECT_FALSE(TableFormulaEvaluator::parseCellRange(u"A1:B2:C3"));
    EXPECT_FALSE(TableFormulaEvaluator::parseCellRange(u"A1"));
}

TEST(TableFormulaEvaluator, NumbersAreReadInDecimalNotationOnly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {{" 12 ", 12},
                 {"-1.5e2", -150},
                 {"+.5", 0.5},
                 {"3.", 3},
                 {"1e", std::nullopt},
                 {".", std::nullopt},
                 {"0x10", std::nullopt},
                 {"1,5", std::nullopt},
                 {"1.2.3", std::nullopt},
                 {"", std::nullopt},
                 {"abc", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readNumber(QString::fromUtf8(c.text)), c.value);
    }
    EXPECT_TRUE(std::isnan(*readNumber(u"NaN")));
    EXPECT_EQ(readNumber(u"-Infinity"), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(readNumber(u"NaN", false));
}

// A running balance: each row adds interest on the row above and a deposit, so every level
// reaches the balance above twice; without the memo the work doubles at every level.
TEST(TableFormulaEvaluator, MemoGivesTheSameAnswersOnARunningTotal) {
    constexpr int kRows = 60;
    Grid g;
    for (int r = 1; r <= kRows; ++r) {
        const QString above = QString::number(r - 1);
        g.push_back({QString::number(r * 10),                                // A: deposit
                     r == 1 ? QStringLiteral("0") : "=C" + above + "*0.01",  // B: interest on the balance above
                     r == 1 ? QStringLiteral("=A1")
                            : "=C" + above + "+A" + QString::number(r) + "+B" + QString::number(r),  // C
                     "=SUM(C1:C" + QString::number(r) + ")"});  // D: sum of the balances so far
    }
    FormulaPass memo(readerOf(g), kRows, 4);
    FormulaPass fresh(readerOf(g), kRows, 4);
    fresh.setMemoEnabled(false);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 1; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
            EXPECT_EQ(memo.cellValue(r, c), fresh.cellValue(r, c));
        }
    }
    // The answers are real values, not all errors: a short chain is whole, a long one stops.
    EXPECT_EQ(memo.cellValue(1, 2), "30.10");
    // A balance nine levels down meets the depth limit: no answer, the cell shows its text.
    EXPECT_EQ(memo.cellValue(kRows - 1, 2), std::nullopt);
    // Each (cell, depth) once: at most rows x columns x depths, far below the fresh count.
    EXPECT_LE(memo.referencedEvaluations(), qint64(kRows) * 4 * (TableFormulaEvaluator::kMaxDepth + 1));
    EXPECT_GT(fresh.referencedEvaluations(), 20 * memo.referencedEvaluations());
}

// Chains that meet the depth limit at different depths, cycles and ranges over formulas: the
// memo shares an answer between depths only where the depth could not change it.
TEST(TableFormulaEvaluator, MemoGivesTheSameAnswersNearTheDepthLimit) {
    Grid chain(1);
    for (int c = 0; c < 12; ++c) chain[0].push_back("=" + TableFormulaEvaluator::columnLabel(c + 1) + "1+1");
    chain[0].push_back("1");
    Grid fibonacci = column({"1", "1"});
    for (int r = 3; r <= 14; ++r) fibonacci.push_back({"=A" + QString::number(r - 1) + "+A" + QString::number(r - 2)});
    // A1 needs five levels below it: it answers at depth 3 and no deeper. H1 builds on A1;
    // I1 reaches H1 four levels down and M1 reaches A1 five levels down, so A1's answer at
    // depth 5 met the limit and so did H1's at depth 4, which H1 alone must not reuse.
    const Grid limitBelow = {{"=B1+1", "=C1+1", "=D1+1", "=E1+1", "=F1+1", "=G1+1", "1", "=A1*1", "=J1", "=K1", "=L1",
                              "=H1", "=N1", "=O1", "=P1", "=Q1", "=A1"}};
    const Grid grids[] = {
        limitBelow,
        chain,
        fibonacci,
        {{"=B1", "=A1+1", "=SUM(A1:B1)", "=C1"}},
        {{"=SUM(B1:D1)", "=C1*2", "=D1+1", "4"}, {"=SUM(A1:D1)", "=A2", "=MAX(A1:B2)", "=ROUND(C2/3, 1)"}},
    };
    for (const Grid& g : grids) {
        const int rows = int(g.size()), cols = int(g.front().size());
        // Visit the cells in both orders: a cell first reached deep, then shallow, and back.
        for (const bool reversed : {false, true}) {
            FormulaPass memo(readerOf(g), rows, cols);
            FormulaPass fresh(readerOf(g), rows, cols);
            fresh.setMemoEnabled(false);
            for (int i = 0; i < rows * cols; ++i) {
                const int k = reversed ? rows * cols - 1 - i : i;
                const int r = k / cols, c = k % cols;
                SCOPED_TRACE(testing::Message() << "row " << r << " col " << c << (reversed ? " reversed" : ""));
                EXPECT_EQ(memo.cellValue(r, c), fresh.cellValue(r, c));
            }
        }
    }
    // The chain shows the limit: B1 reaches the number eleven levels down, too deep.
    FormulaPass pass(readerOf(chain), 1, 13);
    EXPECT_EQ(pass.cellValue(0, 11), "2");
    EXPECT_EQ(pass.cellValue(0, 4), "9");
    EXPECT_EQ(pass.cellValue(0, 1), std::nullopt);
}

namespace {

// Every cell of a rows x cols table holds the same text.
Grid filled(int rows, int cols, const QString& text) {
    return Grid(std::size_t(rows), std::vector<QString>(std::size_t(cols), text));
}

QString wholeRange(int rows, int cols) {
    return "=SUM(A1:" + TableFormulaEvaluator::columnLabel(cols - 1) + QString::number(rows) + ")";
}

}  // namespace

// Ranges over formulas, nested references, cycles and errors: a pass that remembers ranges and
// cells gives what evaluating every reference afresh gives, in both orders of visiting.
TEST(TableFormulaEvaluator, RememberedRangesGiveTheAnswersOfEvaluatingAfresh) {
    Grid sums = filled(2, 2, "=SUM(A1:B2)");
    sums[0][0] = "1";
    // Ranges of 32 cells and more, which the pass remembers: numbers in A1:D8, E sums them,
    // F1 sums the whole table and so itself, G sums E1:F8 and refers to F1 through it.
    Grid large(8, std::vector<QString>(7));
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 4; ++c) large[std::size_t(r)][std::size_t(c)] = QString::number(r * 4 + c + 1);
        large[std::size_t(r)][4] = "=SUM(A1:D8)";
        large[std::size_t(r)][5] = r == 0 ? QStringLiteral("=SUM(A1:G8)") : QString::number(r);
        large[std::size_t(r)][6] =
            r == 0 ? QStringLiteral("=MAX(E1:F8)") : (r == 1 ? QStringLiteral("=AVG(A1:E8)") : QString());
    }
    struct Case {
        const char* name;
        Grid grid;
        std::vector<std::pair<std::pair<int, int>, const char*>> expected;  // a few answers spelled out
    };
    const std::vector<Case> cases = {
        {"ranges over formula cells",
         {{"1", "=A1*2", "=SUM(A1:B1)"}, {"=SUM(A1:C1)", "=AVG(A1:C1)", "=MAX(A1:B2)"}},
         {{{0, 2}, "3"}, {{1, 0}, "6"}, {{1, 1}, "2"}, {{1, 2}, "6"}}},
        {"the same range in many cells, and its reversed corners",
         {{"2", "3", "=SUM(A1:B1)"}, {"=SUM(B1:A1)", "=SUM(A1:B1)+1", "=COUNT(A1:B2)"}},
         {{{1, 0}, "5"}, {{1, 1}, kNone}, {{1, 2}, "3"}}},
        {"nested references to formula cells",
         {{"=B1+1", "=C1*2", "=SUM(D1:E1)", "1", "2"},
          {"=A1", "=ABS(A2-10)", "=ROUND(A1/7, 2)", "=MOD(A1, 4)", "=LEN(A1)"}},
         {{{0, 0}, "7"}, {{1, 1}, "3"}, {{1, 2}, "1"}, {{1, 3}, "3"}, {{1, 4}, "5"}}},
        {"a cycle through a range gives the error value",
         {{"=SUM(A1:B1)", "=A1"}, {"=B1", "5"}},
         {{{0, 0}, "#VALUE!"}, {{0, 1}, "#VALUE!"}, {{1, 0}, "#VALUE!"}}},
        {"errors pass through references and are skipped by ranges",
         {{"=MOD(1, 0)", "=A1", "=SUM(A1:B1)", "=SQRT(-1)"}, {"=SUM(A1:D1)", "=SUM(A3:A4)", "=C1", "=D1"}},
         {{{0, 1}, "#DIV/0!"}, {{0, 2}, "#VALUE!"}, {{1, 0}, "#VALUE!"}, {{1, 1}, "#REF!"}, {{1, 3}, "#VALUE!"}}},
        {"a whole-table sum in every cell but one", sums, {{{0, 1}, "#VALUE!"}, {{1, 1}, "#VALUE!"}}},
        {"remembered ranges with a cycle through one of them",
         large,
         {{{0, 4}, "528"}, {{3, 4}, "528"}, {{1, 6}, "118.80"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int rows = int(k.grid.size()), cols = int(k.grid.front().size());
        for (const bool reversed : {false, true}) {
            FormulaPass memo(readerOf(k.grid), rows, cols);
            FormulaPass fresh(readerOf(k.grid), rows, cols);
            fresh.setMemoEnabled(false);
            for (int i = 0; i < rows * cols; ++i) {
                const int n = reversed ? rows * cols - 1 - i : i;
                SCOPED_TRACE(testing::Message() << "row " << n / cols << " col " << n % cols);
                EXPECT_EQ(memo.cellValue(n / cols, n % cols), fresh.cellValue(n / cols, n % cols));
            }
        }
        FormulaPass pass(readerOf(k.grid), rows, cols);
        for (const auto& [cell, text] : k.expected)
            EXPECT_EQ(pass.cellValue(cell.first, cell.second).value_or(kNone), QString::fromUtf8(text))
                << "row " << cell.first << " col " << cell.second;
    }
}

// A table whose every cell sums the whole table: each range is walked once per depth, so the
// work grows with the cells times the depths, not with the cells squared.
TEST(TableFormulaEvaluator, AWholeTableSumInEveryCellWalksTheRangeOncePerDepth) {
    constexpr int kSide = 60;
    const Grid g = filled(kSide, kSide, wholeRange(kSide, kSide));
    FormulaPass pass(readerOf(g), kSide, kSide);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) ASSERT_EQ(pass.cellValue(r, c), "#VALUE!") << r << "," << c;
    const qint64 cells = kSide * kSide, depths = TableFormulaEvaluator::kMaxDepth + 1;
    EXPECT_LE(pass.steps(), 2 * cells * depths);
}

// A budget counted in steps: once spent, the cells not yet known answer pending, the ones known
// keep their values, and a pass with room gives every value.
TEST(TableFormulaEvaluator, APassPastItsBudgetLeavesTheRestPending) {
    constexpr int kRows = 40;
    Grid g;
    for (int r = 1; r <= kRows; ++r)
        g.push_back({QString::number(r), "=SUM(A1:A" + QString::number(r) + ")", "=B" + QString::number(r) + "*2"});
    FormulaPass full(readerOf(g), kRows, 3);
    FormulaPass budgeted(readerOf(g), kRows, 3);
    budgeted.setStepBudget(200);
    int pending = 0, known = 0;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 1; c < 3; ++c) {
            const FormulaPass::CellResult got = budgeted.cellResult(r, c);
            if (got.pending) {
                ++pending;
                EXPECT_EQ(got.text, std::nullopt);
            } else {
                ++known;
                EXPECT_EQ(got.text, full.cellValue(r, c)) << r << "," << c;
            }
        }
    }
    EXPECT_TRUE(budgeted.budgetSpent());
    EXPECT_GT(known, 0);
    EXPECT_GT(pending, 0);
    // A cell learnt before the budget ran out still answers; a plain cell is never pending.
    EXPECT_EQ(budgeted.cellResult(0, 1).text, "1");
    EXPECT_FALSE(budgeted.cellResult(kRows - 1, 0).pending);
    EXPECT_EQ(full.cellValue(kRows - 1, 2), QString::number(kRows * (kRows + 1)));
    EXPECT_FALSE(full.budgetSpent());

    // A cancel flag set from outside stops a pass the same way.
    auto cancelled = std::make_shared<std::atomic_bool>(true);
    const Grid big = filled(60, 60, wholeRange(60, 60));
    FormulaPass stopped(readerOf(big), 60, 60);
    stopped.setCancelFlag(cancelled);
    EXPECT_TRUE(stopped.cellResult(59, 59).pending);
}
