#include "core/table/formula_entry.h"

#include <QRegularExpression>
#include <algorithm>

namespace skerrow::table {

namespace {

bool isAsciiLetter(QChar ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z'); }

bool endsFunctionName(QChar ch) {
    return ch == u'=' || ch == u'+' || ch == u'-' || ch == u'*' || ch == u'/' || ch == u'(' || ch == u',';
}

}  // namespace

const std::vector<FunctionDef>& functionCatalogue() {
    static const std::vector<FunctionDef> all = {
        {"SUM", "SUM(range)", "Sum of values in range"},
        {"AVG", "AVG(range)", "Average of values"},
        {"AVERAGE", "AVERAGE(range)", "Average (alias for AVG)"},
        {"COUNT", "COUNT(range)", "Count numeric cells"},
        {"COUNTA", "COUNTA(range)", "Count non-empty cells"},
        {"MIN", "MIN(range)", "Minimum value in range"},
        {"MAX", "MAX(range)", "Maximum value in range"},
        {"PRODUCT", "PRODUCT(range)", "Product of values"},
        {"MEDIAN", "MEDIAN(range)", "Median (middle) value"},
        {"STDEV", "STDEV(range)", "Sample standard deviation"},
        {"ABS", "ABS(value)", "Absolute value"},
        {"SQRT", "SQRT(value)", "Square root"},
        {"INT", "INT(value)", "Truncate to integer"},
        {"ROUND", "ROUND(value, digits)", "Round to N decimal places"},
        {"ROUNDUP", "ROUNDUP(value, digits)", "Round up (away from zero)"},
        {"ROUNDDOWN", "ROUNDDOWN(value, digits)", "Round down (toward zero)"},
        {"POWER", "POWER(base, exp)", "base raised to the power exp"},
        {"MOD", "MOD(number, divisor)", "Remainder after division"},
        {"LEN", "LEN(cell)", "Length of text in cell"},
        {"SUMROW", "SUMROW(row)", "Sum values in a row"},
        {"SUMCOL", "SUMCOL(col)", "Sum values in a column"},
        {"COUNTROW", "COUNTROW(row)", "Count values in a row"},
        {"COUNTCOL", "COUNTCOL(col)", "Count values in a column"},
        {"ROW", "ROW()", "Current row number"},
        {"COL", "COL()", "Current column label"},
        {"ROWS", "ROWS()", "Total row count"},
        {"COLS", "COLS()", "Total column count"},
    };
    return all;
}

QColor referenceColor(int colorIndex) {
    static const QRgb palette[6] = {0xFF4285F4, 0xFFEA4335, 0xFF34A853, 0xFFFBBC04, 0xFF9C27B0, 0xFFFF6D00};
    return QColor::fromRgba(palette[((colorIndex % 6) + 6) % 6]);
}

QColor referenceTint(int colorIndex) {
    QColor c = referenceColor(colorIndex);
    c.setAlphaF(0.2f);
    return c;
}

int functionPrefixStart(const QString& text, int caret) {
    if (caret < 1 || caret > text.size()) return -1;
    int start = 0;
    for (int i = caret - 1; i >= 0; --i) {
        const QChar ch = text.at(i);
        if (isAsciiLetter(ch)) continue;
        if (!endsFunctionName(ch)) return -1;
        start = i + 1;
        break;
    }
    return start < caret ? start : -1;
}

std::optional<QString> functionPrefix(const QString& text, int caret) {
    const int start = functionPrefixStart(text, caret);
    if (start < 0) return std::nullopt;
    return text.mid(start, caret - start).toUpper();
}

std::vector<FunctionDef> matchingFunctions(const QString& prefix) {
    std::vector<FunctionDef> out;
    if (prefix.isEmpty()) return out;
    for (const FunctionDef& f : functionCatalogue())
        if (f.name.startsWith(prefix)) out.push_back(f);
    return out;
}

TextEdit insertFunction(const QString& text, int caret, const FunctionDef& def) {
    if (caret < 0 || caret > text.size()) caret = int(text.size());
    int start = functionPrefixStart(text, caret);
    if (start < 0) start = caret;
    const bool closes = text.mid(caret).startsWith(u')');
    const QString inserted = def.name + (closes ? QStringLiteral("(") : QStringLiteral("()"));
    QString out = text;
    out.replace(start, caret - start, inserted);
    return {out, start + int(def.name.size()) + 1};
}

std::vector<FormulaReference> parseFormulaReferences(const QString& text, int rowCount, int colCount) {
    std::vector<FormulaReference> out;
    if (!text.startsWith(u'=')) return out;
    static const QRegularExpression pattern(QStringLiteral("([A-Z]+\\d+)(?::([A-Z]+\\d+))?"));
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const std::optional<CellAddress> first = TableFormulaEvaluator::parseCellRef(m.capturedView(1));
        if (!first) continue;
        FormulaReference ref;
        ref.start = int(m.capturedStart(0));
        ref.length = int(m.capturedLength(0));
        if (!m.hasCaptured(2)) {
            ref.cells.push_back(*first);
        } else {
            const std::optional<CellAddress> second = TableFormulaEvaluator::parseCellRef(m.capturedView(2));
            if (!second) continue;
            const int r0 = std::min(first->row, second->row), r1 = std::max(first->row, second->row);
            const int c0 = std::min(first->col, second->col), c1 = std::max(first->col, second->col);
            for (int r = r0; r <= r1 && r < rowCount; ++r)
                for (int c = c0; c <= c1 && c < colCount; ++c) ref.cells.push_back({r, c});
        }
        if (ref.cells.empty()) continue;
        ref.colorIndex = int(out.size()) % 6;
        out.push_back(std::move(ref));
    }
    return out;
}

bool sameReferences(const std::vector<FormulaReference>& a, const std::vector<FormulaReference>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].cells != b[i].cells) return false;
    return true;
}

int referenceIndexAt(const std::vector<FormulaReference>& refs, int row, int col) {
    for (std::size_t i = 0; i < refs.size(); ++i)
        for (const CellAddress& c : refs[i].cells)
            if (c.row == row && c.col == col) return int(i);
    return -1;
}

bool shouldInsertCellRef(const QString& text, int caret) {
    if (!text.startsWith(u'=') || caret < 1 || caret > text.size()) return false;
    const QChar before = text.at(caret - 1);
    return endsFunctionName(before) || before == u':';
}

QString cellReferenceText(int row, int col) { return TableFormulaEvaluator::columnLabel(col) + QString::number(row + 1); }

QString rangeReferenceText(CellAddress anchor, CellAddress current) {
    QString out = cellReferenceText(anchor.row, anchor.col);
    if (current != anchor) out += u':' + cellReferenceText(current.row, current.col);
    return out;
}

TextEdit replaceReference(const QString& text, int insertOffset, int caret, const QString& ref) {
    insertOffset = std::clamp(insertOffset, 0, int(text.size()));
    const QString after = caret >= 0 && caret <= text.size() ? text.mid(std::max(caret, insertOffset)) : QString();
    return {text.left(insertOffset) + ref + after, insertOffset + int(ref.size())};
}

}  // namespace skerrow::table
