#pragma once

// The values of table cells whose text begins with "=": numbers, addresses and error texts
// ("#REF!", "#VALUE!", "#DIV/0!"). The evaluator never sees the table node: it reads cell
// texts through a function and knows the table's size. Referenced formulas are evaluated in
// turn, at most 8 levels deep.
//
// A formula that refers to its own cell, directly, through a range or through other formulas,
// answers "#VALUE!" and evaluates nothing: the cells it reads are never summed over and over
// until the depth limit stops them. A pass finds the formulas on such cycles from the cells
// each formula reads, once for every cell it reaches. A formula that only reads a cycle's cell
// takes that cell's error as it takes any other.
//
// One FormulaPass is one paint or export of a table: it remembers each referenced formula's
// result by (row, column, depth), so a column whose every cell builds on the ones above it
// costs a few evaluations per cell instead of a number growing with every level. A result
// that never met the depth limit is the same at any smaller depth and is shared with them.
// A pass is valid while the cell texts it reads do not change. Ranges are memoised too, by
// function, rectangle and depth: a table whose every cell sums the whole table walks that
// range once per depth, not once per cell.
//
// A pass may be given a budget (evaluation steps, a deadline, a cancel flag). Once spent,
// cellResult answers pending for every cell whose value it does not know yet; the values it
// learnt before stay known. Nothing half-computed is remembered.

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringView>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// Formulas are evaluated for references while the depth is below this.
inline constexpr int kFormulaMaxDepth = 8;

class FormulaPass {
public:
    FormulaPass(CellReader reader, int rowCount, int colCount);

    // The text to show for the formula in the given cell (none when the cell is not known),
    // or nothing when the text is no formula or no rule matches (the cell shows its text).
    std::optional<QString> evaluate(const QString& formula, std::optional<int> currentRow,
                                    std::optional<int> currentCol, int evalDepth = 0);
    // The shown value of a cell: its formula's result, or nothing when it holds no formula.
    std::optional<QString> cellValue(int row, int col);

    // The value of a cell under the pass's budget: pending when the budget ran out before it
    // was known (the budget once spent stays spent).
    struct CellResult {
        std::optional<QString> text;
        bool pending = false;
    };
    CellResult cellResult(int row, int col);

    // A step is one formula evaluated or one cell of a range or row visited. Negative: no limit.
    void setStepBudget(qint64 steps) { stepBudget_ = steps; }
    void setDeadline(QDeadlineTimer deadline) { deadline_ = deadline; }
    // Set from another thread: the pass stops as if its budget were spent.
    void setCancelFlag(std::shared_ptr<const std::atomic_bool> cancelled) { cancelled_ = std::move(cancelled); }
    bool budgetSpent() const { return spent_; }
    qint64 steps() const { return steps_; }

    // Turns the memo off (each reference evaluated afresh): the answers must not change.
    void setMemoEnabled(bool enabled) { memoEnabled_ = enabled; }
    // How many formulas were evaluated for references, memo hits not counted.
    qint64 referencedEvaluations() const { return referencedEvaluations_; }
    // Formulas evaluated by every pass on the calling thread (the given ones and referenced).
    static qint64 evaluationsOnThisThread();

    int rowCount() const { return rows_; }
    int colCount() const { return cols_; }

private:
    friend struct FormulaEngine;
    // A formula's answer and the number it reads as.
    struct Result {
        std::optional<QString> text;
        std::optional<double> number;
    };
    // Results by depth: a cell's formula or a range's aggregate.
    struct DepthMemo {
        std::array<Result, kFormulaMaxDepth + 1> byDepth;
        quint32 known = 0;    // a bit per depth with a result
        quint32 limited = 0;  // a bit per depth whose result met the depth limit below it
        // The deepest depth whose result never met the limit: the same at every smaller depth.
        int unlimitedDepth = -1;
        Result unlimitedValue;
    };
    // An aggregate function over a range: the same answer wherever the formula stands.
    struct RangeForm {
        int fn = 0;  // index into the aggregate names
        int top = 0, left = 0, bottom = 0, right = 0;
        bool operator==(const RangeForm&) const = default;
    };
    friend size_t qHash(const RangeForm& f, size_t seed) {
        return qHashMulti(seed, f.fn, f.top, f.left, f.bottom, f.right);
    }
    // What the pass knows of one cell: its text read once, and its formula's results.
    // The search for cycles: a visit's number (-1 not visited) and the lowest number reachable.
    struct SearchMarks {
        int order = -1;
        int low = 0;
        bool onStack = false;
    };
    struct CellState {
        QString text;        // trimmed
        QString expression;  // of a formula: after "=", trimmed, upper-cased
        bool formula = false;
        std::optional<double> number;  // the text read as a number
        DepthMemo memo;
        // Whether the expression is an aggregate over a range inside the table, read once.
        qint8 formKnown = 0;  // 0 not read yet, 1 read
        std::optional<RangeForm> form;
        // Whether the formula lies on a cycle of references: 0 not known yet, 1 no, 2 yes.
        qint8 cycle = 0;
        SearchMarks marks;
    };
    // A range read by a formula, as a node of the search: it leads to the formulas inside it.
    struct RangeNode {
        RangeForm rect;  // fn unused
        SearchMarks marks;
        bool settled = false;
    };
    CellState& cellState(int row, int col);
    int stateIndex(int row, int col);
    // Settles whether the formula of the state, and every formula it reaches, lies on a
    // cycle; false once the budget is spent (what the search had not settled is forgotten).
    bool findCycles(int state);
    // The nodes the formula of the state reads: states of formula cells (>= 0) and ranges
    // (-1 - index into rangeNodes_).
    std::vector<int> formulaReferences(int state);
    int rangeNode(const RangeForm& rect);
    SearchMarks& marksOf(int node) {
        return node >= 0 ? states_[std::size_t(node)].marks : rangeNodes_[std::size_t(-1 - node)].marks;
    }
    Result referencedFormula(int row, int col, int depth);
    std::optional<QString> rangeAggregate(const RangeForm& form, int depth);
    const std::optional<RangeForm>& formOf(CellState& s);
    // Counts one step; false once the budget is spent.
    bool step(qint64 n = 1);
    const Result* memoFind(DepthMemo& m, int depth);
    void memoStore(DepthMemo& m, int depth, const Result& r, bool limited);
    bool inTable(const CellAddress& a) const { return a.row >= 0 && a.col >= 0 && a.row < rows_ && a.col < cols_; }

    CellReader reader_;
    int rows_;
    int cols_;
    bool memoEnabled_ = true;
    qint64 referencedEvaluations_ = 0;
    // Times a formula's text was taken as it is because of the depth limit.
    qint64 limitHits_ = 0;
    qint64 stepBudget_ = -1;
    qint64 steps_ = 0;
    qint64 sinceCheck_ = 0;  // steps since the deadline and the cancel flag were looked at
    bool spent_ = false;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    std::shared_ptr<const std::atomic_bool> cancelled_;
    QHash<RangeForm, DepthMemo> ranges_;
    // Expression to its range form (none: another kind of formula), shared by equal texts.
    QHash<QString, std::optional<RangeForm>> forms_;
    // Cell to its state: by index for tables of ordinary size, by hash beyond.
    std::vector<int> slots_;
    QHash<quint64, int> farSlots_;
    std::deque<CellState> states_;  // references stay valid while it grows
    std::vector<RangeNode> rangeNodes_;
    QHash<RangeForm, int> rangeNodeIds_;
    int searchOrder_ = 0;
};

class TableFormulaEvaluator {
public:
    static constexpr int kMaxDepth = kFormulaMaxDepth;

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
