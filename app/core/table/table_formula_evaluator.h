#pragma once

// The values of table cells whose text begins with "=": numbers, addresses and error texts
// ("#REF!", "#VALUE!", "#DIV/0!"). The evaluator never sees the table node: it reads cell
// texts through a function and knows the table's size. Referenced formulas are evaluated in
// turn, at most 8 levels deep, which also ends cycles.
//
// One FormulaPass is one paint or export of a table: it remembers each referenced formula's
// result by (row, column, depth), so a column whose every cell builds on the ones above it
// costs a few evaluations per cell instead of a number growing with every level. A pass is
// valid while the cell texts it reads do not change.

#include <QHash>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <utility>

namespace skerrow::table {

// The text of the cell at (row, column), both from 0; only asked for cells inside the table.
using CellReader = std::function<QString(int row, int col)>;

struct CellAddress {
    int row = 0;
    int col = 0;
    bool operator==(const CellAddress&) const = default;
};

// A text that reads as a number: ignoring white space at both ends, an optional sign, decimal
// digits with at most one point and at least one digit, an optional exponent; with
// allowNamed also NaN and Infinity (with an optional sign).
std::optional<double> readNumber(QStringView text, bool allowNamed = true);

class FormulaPass {
public:
    FormulaPass(CellReader reader, int rowCount, int colCount);

    // The text to show for the formula in the given cell (none when the cell is not known),
    // or nothing when the text is no formula or no rule matches (the cell shows its text).
    std::optional<QString> evaluate(const QString& formula, std::optional<int> currentRow, std::optional<int> currentCol,
                                    int evalDepth = 0);
    // The shown value of a cell: its formula's result, or nothing when it holds no formula.
    std::optional<QString> cellValue(int row, int col);

    // Turns the memo off (each reference evaluated afresh): the answers must not change.
    void setMemoEnabled(bool enabled) { memoEnabled_ = enabled; }
    // How many formulas were evaluated for references, memo hits not counted.
    qint64 referencedEvaluations() const { return referencedEvaluations_; }

    int rowCount() const { return rows_; }
    int colCount() const { return cols_; }

private:
    friend struct FormulaEngine;
    std::optional<QString> referencedFormula(int row, int col, const QString& trimmedText, int depth);
    bool inTable(const CellAddress& a) const { return a.row >= 0 && a.col >= 0 && a.row < rows_ && a.col < cols_; }

    CellReader reader_;
    int rows_;
    int cols_;
    bool memoEnabled_ = true;
    qint64 referencedEvaluations_ = 0;
    QHash<quint64, std::optional<QString>> memo_;
};

class TableFormulaEvaluator {
public:
    static constexpr int kMaxDepth = 8;

    // One formula on its own (a pass of its own).
    static std::optional<QString> evaluate(const QString& formula, const CellReader& reader, int colCount,
                                           std::optional<int> currentCol, std::optional<int> currentRow, int rowCount,
                                           int evalDepth = 0);

    // "b2" gives row 1, column 1; "A0", "1A" or a lone "A" nothing. Rows and columns too large
    // for a whole number saturate (such an address lies outside every table).
    static std::optional<CellAddress> parseCellRef(QStringView text);
    static std::optional<std::pair<CellAddress, CellAddress>> parseCellRange(QStringView text);
    // "A" 0, "Z" 25, "AA" 26; empty or any character outside A to Z (any case) gives nothing.
    static std::optional<int> parseColumnLabel(QStringView text);
    // The letters of a column; a negative column gives the empty text.
    static QString columnLabel(int col);

    // A whole value without decimals, else fixed notation with 2 decimals (2.5 gives "2.50");
    // not a number gives "NaN"; an infinite value or a whole value beyond 64 bits "#VALUE!".
    static QString formatNumber(double value);
};

}  // namespace skerrow::table
