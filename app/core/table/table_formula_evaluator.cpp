#include "core/table/table_formula_evaluator.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <variant>
#include <vector>

namespace skerrow::table {

namespace {

const QString kRef = QStringLiteral("#REF!");
const QString kValue = QStringLiteral("#VALUE!");
const QString kDiv0 = QStringLiteral("#DIV/0!");

// 2^63: the first double beyond the 64-bit whole numbers.
constexpr double kInt64Limit = 9223372036854775808.0;

bool isSpace(QChar ch) { return ch.isSpace(); }

// The whole number of a whole value, or nothing when it is not finite or does not fit 64 bits.
std::optional<qint64> wholeValue(double v) {
    if (!std::isfinite(v) || v >= kInt64Limit || v < -kInt64Limit) return std::nullopt;
    return qint64(v);
}

QString wholeText(double v) {
    const std::optional<qint64> n = wholeValue(v);
    return n ? QString::number(*n) : kValue;
}

// The rounding functions' text: d decimals, trailing zeros and a bare point removed.
QString formatRounded(double v, int digits) {
    // Beyond 2^53 every double is whole, so such a text is a whole number too long for 64 bits.
    if (!std::isfinite(v) || std::abs(v) >= kInt64Limit) return kValue;
    if (digits == 0) return wholeText(v);
    QString s = QString::number(v, 'f', digits);
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    s.remove(trailing);
    return s.isEmpty() ? QStringLiteral("0") : s;
}

// The shortest text that reads back as the same real, with ".0" on whole values (5 gives 5.0).
QString shortestReal(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (!std::isfinite(v)) return kValue;
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('E')))
        s += QStringLiteral(".0");
    return s;
}

struct Patterns {
    QRegularExpression sumRow{QStringLiteral("^SUMROW\\s*\\(\\s*(\\d+)\\s*\\)$")};
    QRegularExpression sumCol{QStringLiteral("^SUMCOL\\s*\\(\\s*([A-Z]+)\\s*\\)$")};
    QRegularExpression countRow{QStringLiteral("^COUNTROW\\s*\\(\\s*(\\d+)\\s*\\)$")};
    QRegularExpression countCol{QStringLiteral("^COUNTCOL\\s*\\(\\s*([A-Z]+)\\s*\\)$")};
    QRegularExpression unary{QStringLiteral("^(ABS|SQRT|INT)\\s*\\(\\s*(.+)\\s*\\)$")};
    QRegularExpression binary{QStringLiteral("^(ROUND|ROUNDUP|ROUNDDOWN|POWER|MOD)\\s*\\(\\s*(.*)\\s*\\)$")};
    QRegularExpression len{QStringLiteral("^LEN\\s*\\(\\s*(.+)\\s*\\)$")};
    QRegularExpression aggregate{
        QStringLiteral("^(SUM|AVG|AVERAGE|COUNT|COUNTA|MIN|MAX|PRODUCT|MEDIAN|STDEV)\\s*\\(\\s*(.+)\\s*\\)$")};
};

// Compiled once per thread, on first use: a pass may run on a worker.
const Patterns& patterns() {
    thread_local const Patterns p;
    return p;
}

// The aggregate functions, in the order of the range forms' function index.
const std::array<QLatin1String, 10> kAggregateNames = {
    QLatin1String("SUM"),    QLatin1String("AVG"),  QLatin1String("AVERAGE"), QLatin1String("COUNT"),
    QLatin1String("COUNTA"), QLatin1String("MIN"),  QLatin1String("MAX"),     QLatin1String("PRODUCT"),
    QLatin1String("MEDIAN"), QLatin1String("STDEV")};

int aggregateIndex(const QString& fn) {
    for (std::size_t i = 0; i < kAggregateNames.size(); ++i)
        if (fn == kAggregateNames[i]) return int(i);
    return 0;
}

// "^[A-Z]+\s*\(" over a text without spaces: a function call, left to the aggregates.
bool startsWithCall(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] >= QLatin1Char('A') && s[i] <= QLatin1Char('Z')) ++i;
    return i > 0 && i < s.size() && s[i] == QLatin1Char('(');
}

bool startsWithAny(const QString& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s.startsWith(QLatin1String(n))) return true;
    return false;
}

quint64 cellKeyOf(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }

// Above this many cells the pass finds its cells by hash instead of by index.
constexpr qint64 kMaxIndexedCells = qint64(1) << 22;

// A row number of SUMROW/COUNTROW: digits that may be too many for an int (then outside).
int rowNumber(QStringView digits) {
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok);
    return ok && n <= std::numeric_limits<int>::max() ? int(n) : std::numeric_limits<int>::max();
}

}  // namespace

std::optional<double> readNumber(QStringView text, bool allowNamed) {
    qsizetype b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    const QStringView t = text.mid(b, e - b);
    if (t.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) {
        negative = t[0] == QLatin1Char('-');
        ++i;
    }
    if (allowNamed) {
        const QStringView rest = t.mid(i);
        if (rest == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
        if (rest == QLatin1String("Infinity"))
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            ++digits;
        } else if (ch == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size()) {
        if (t[i] != QLatin1Char('e') && t[i] != QLatin1Char('E')) return std::nullopt;
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
        int expDigits = 0;
        for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) ++expDigits;
        if (expDigits == 0 || i != t.size()) return std::nullopt;
    }
    // Checked above to be ASCII; from_chars takes no "+" and no locale.
    QVarLengthArray<char, 64> ascii;
    for (qsizetype k = (t[0] == QLatin1Char('+') ? 1 : 0); k < t.size(); ++k) ascii.push_back(char(t[k].unicode()));
    double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (ec == std::errc() && end == ascii.data() + ascii.size()) return v;
    // Beyond the range of a double: infinite, or zero for a tiny value.
    const qsizetype ePos = std::max(t.indexOf(QLatin1Char('e')), t.indexOf(QLatin1Char('E')));
    const bool tiny = ePos > 0 && t.mid(ePos + 1).startsWith(QLatin1Char('-'));
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

// The rules, over one pass.
struct FormulaEngine {
    FormulaPass& pass;
    int depth;

    using Arith = std::variant<std::monostate, double, QString>;  // none, a value, an answer text

    bool inTable(const CellAddress& a) const { return pass.inTable(a); }
    const FormulaPass::CellState& cell(const CellAddress& a) const { return pass.cellState(a.row, a.col); }

    // A referenced formula is evaluated below the depth limit; at the limit its text is taken
    // as it is, which the pass notes (an answer that met the limit depends on the depth).
    bool evaluable(const FormulaPass::CellState& c) const {
        if (!c.formula) return false;
        if (depth < kFormulaMaxDepth) return true;
        ++pass.limitHits_;
        return false;
    }

    // A referenced cell read as a number: its formula's result below the depth limit, else
    // its trimmed text.
    std::optional<double> resolvedNumber(const CellAddress& a) const {
        const FormulaPass::CellState& c = cell(a);
        if (evaluable(c)) {
            return pass.referencedFormula(a.row, a.col, depth + 1).number;
        }
        return c.number;
    }

    std::optional<double> resolveNumericArg(const QString& text) const {
        const QString t = text.trimmed();
        if (const auto n = readNumber(t)) return n;
        if (const auto a = TableFormulaEvaluator::parseCellRef(t)) {
            if (!inTable(*a)) return std::nullopt;
            return resolvedNumber(*a);
        }
        const Arith r = arithmetic(t, true);
        if (const double* v = std::get_if<double>(&r)) return *v;
        return std::nullopt;
    }

    // valueOnly: the caller wants the value of the token form only (argument resolution).
    Arith arithmetic(const QString& expression, bool valueOnly = false) const {
        QString s = expression;
        if (s.contains(QLatin1Char(' '))) s.remove(QLatin1Char(' '));
        if (s.isEmpty()) return {};
        if (startsWithCall(s)) return {};
        if (const auto n = readNumber(s)) {
            if (valueOnly) return *n;
            return TableFormulaEvaluator::formatNumber(*n);
        }
        if (const auto a = TableFormulaEvaluator::parseCellRef(s); a && !valueOnly) {
            if (!inTable(*a)) return kRef;
            const FormulaPass::CellState& c = cell(*a);
            if (evaluable(c)) return pass.referencedFormula(a->row, a->col, depth + 1).text.value_or(kValue);
            if (c.number) return TableFormulaEvaluator::formatNumber(*c.number);
            return kValue;
        }
        const std::optional<double> v = evaluateTokens(tokenize(s));
        if (!v) return {};
        if (valueOnly) return *v;
        return TableFormulaEvaluator::formatNumber(*v);
    }

    struct Token {
        enum Kind : quint8 { operand, op, open, close } kind;
        QStringView text;  // of an operand, inside the expression
        QChar symbol;
    };

    static std::vector<Token> tokenize(QStringView s) {
        std::vector<Token> out;
        out.reserve(8);
        qsizetype start = -1;  // of the operand being read
        auto flush = [&](qsizetype end) {
            if (start >= 0) out.push_back({Token::operand, s.mid(start, end - start), {}});
            start = -1;
        };
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar ch = s[i];
            const bool isOp =
                ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QLatin1Char('*') || ch == QLatin1Char('/');
            if (ch == QLatin1Char('-') && start < 0 &&
                (out.empty() || out.back().kind == Token::op || out.back().kind == Token::open)) {
                start = i;  // a sign, the first character of the operand that follows
            } else if (isOp) {
                flush(i);
                out.push_back({Token::op, {}, ch});
            } else if (ch == QLatin1Char('(')) {
                flush(i);
                out.push_back({Token::open, {}, ch});
            } else if (ch == QLatin1Char(')')) {
                flush(i);
                out.push_back({Token::close, {}, ch});
            } else if (start < 0) {
                start = i;
            }
        }
        flush(s.size());
        return out;
    }

    std::optional<double> operandValue(QStringView token) const {
        if (const auto n = readNumber(token)) return n;
        const auto a = TableFormulaEvaluator::parseCellRef(token);
        if (!a || !inTable(*a)) return std::nullopt;
        return resolvedNumber(*a);
    }

    static int precedence(QChar op) { return op == QLatin1Char('*') || op == QLatin1Char('/') ? 2 : 1; }

    // Shunting-yard to postfix, then computed.
    std::optional<double> evaluateTokens(const std::vector<Token>& tokens) const {
        std::vector<const Token*> output, stack;
        for (const Token& t : tokens) {
            switch (t.kind) {
                case Token::operand:
                    output.push_back(&t);
                    break;
                case Token::op:
                    while (!stack.empty() && stack.back()->kind == Token::op &&
                           precedence(stack.back()->symbol) >= precedence(t.symbol)) {
                        output.push_back(stack.back());
                        stack.pop_back();
                    }
                    stack.push_back(&t);
                    break;
                case Token::open:
                    stack.push_back(&t);
                    break;
                case Token::close:
                    // Without a matching "(" every pending operator applies first.
                    while (!stack.empty() && stack.back()->kind != Token::open) {
                        output.push_back(stack.back());
                        stack.pop_back();
                    }
                    if (!stack.empty()) stack.pop_back();
                    break;
            }
        }
        while (!stack.empty()) {
            if (stack.back()->kind == Token::open) return std::nullopt;
            output.push_back(stack.back());
            stack.pop_back();
        }
        std::vector<double> values;
        for (const Token* t : output) {
            if (t->kind == Token::operand) {
                const std::optional<double> v = operandValue(t->text);
                if (!v) return std::nullopt;
                values.push_back(*v);
                continue;
            }
            if (values.size() < 2) return std::nullopt;
            const double b = values.back();
            values.pop_back();
            const double a = values.back();
            switch (t->symbol.unicode()) {
                case u'+':
                    values.back() = a + b;
                    break;
                case u'-':
                    values.back() = a - b;
                    break;
                case u'*':
                    values.back() = a * b;
                    break;
                default:
                    values.back() = b == 0 ? std::numeric_limits<double>::quiet_NaN() : a / b;
                    break;
            }
        }
        if (values.size() != 1) return std::nullopt;
        return values.front();
    }

    // Numbers of the non-formula cells of a row or column.
    std::vector<double> plainNumbers(CellAddress from, int dRow, int dCol, int count) const {
        std::vector<double> out;
        if (!pass.step(count)) return out;  // the pass drops what it computes from here on
        for (int i = 0; i < count; ++i) {
            const FormulaPass::CellState& c = cell({from.row + i * dRow, from.col + i * dCol});
            if (!c.formula && c.number) out.push_back(*c.number);
        }
        return out;
    }

    static QString sumText(const std::vector<double>& v) {
        return TableFormulaEvaluator::formatNumber(std::accumulate(v.begin(), v.end(), 0.0));
    }

    std::optional<QString> unary(const QString& fn, const QString& arg) const {
        const std::optional<double> x = resolveNumericArg(arg);
        if (!x) return kValue;
        if (fn == QLatin1String("ABS")) return TableFormulaEvaluator::formatNumber(std::abs(*x));
        if (fn == QLatin1String("SQRT")) return *x < 0 ? kValue : TableFormulaEvaluator::formatNumber(std::sqrt(*x));
        return wholeText(std::trunc(*x));
    }

    std::optional<QString> binary(const QString& fn, const QString& args) const {
        const QString a = args.trimmed();
        const qsizetype comma = a.lastIndexOf(QLatin1Char(','));
        if (comma < 0) return kValue;
        const std::optional<double> x = resolveNumericArg(a.left(comma));
        const std::optional<double> y = resolveNumericArg(a.mid(comma + 1));
        if (!x || !y) return kValue;
        if (fn == QLatin1String("POWER")) return TableFormulaEvaluator::formatNumber(std::pow(*x, *y));
        if (fn == QLatin1String("MOD")) {
            if (*y == 0) return kDiv0;
            double r = std::fmod(*x, *y);
            if (r < 0) r += std::abs(*y);
            return TableFormulaEvaluator::formatNumber(r);
        }
        // Beyond 18 digits the power of ten leaves the 64-bit whole numbers.
        const double d = std::round(std::abs(*y));
        if (!std::isfinite(*x) || !(d <= 18)) return kValue;
        const int digits = int(d);
        const double p = std::pow(10.0, digits);
        const double scaled = *x * p;
        double r = 0;
        if (fn == QLatin1String("ROUND"))
            r = std::round(scaled) / p;
        else if (fn == QLatin1String("ROUNDUP"))
            r = *x >= 0 ? std::ceil(scaled) / p : -std::floor(-scaled) / p;
        else
            r = *x >= 0 ? std::floor(scaled) / p : -std::ceil(-scaled) / p;
        return formatRounded(r, digits);
    }

    std::optional<QString> aggregate(const QString& fn, const QString& argument) const {
        const QString arg = argument.trimmed();
        if (const auto range = TableFormulaEvaluator::parseCellRange(arg)) {
            const int top = std::min(range->first.row, range->second.row),
                      bottom = std::max(range->first.row, range->second.row);
            const int left = std::min(range->first.col, range->second.col),
                      right = std::max(range->first.col, range->second.col);
            if (!inTable({top, left}) || !inTable({bottom, right})) return kRef;
            return pass.rangeAggregate({aggregateIndex(fn), top, left, bottom, right}, depth);
        }
        if (const auto a = TableFormulaEvaluator::parseCellRef(arg)) {
            if (!inTable(*a)) return kRef;
            const FormulaPass::CellState& c = cell(*a);
            if (evaluable(c)) return pass.referencedFormula(a->row, a->col, depth + 1).text.value_or(kValue);
            if (c.number) return shortestReal(*c.number);
            return kValue;
        }
        return std::nullopt;
    }

    // The rectangle row by row, each row from left to right; nothing once the budget is spent.
    std::optional<QString> walkRange(const FormulaPass::RangeForm& f) const {
        std::vector<double> values;
        qint64 nonEmpty = 0;
        for (int r = f.top; r <= f.bottom; ++r) {
            for (int c = f.left; c <= f.right; ++c) {
                if (!pass.step()) return std::nullopt;
                const FormulaPass::CellState& s = cell({r, c});
                if (!s.text.isEmpty()) ++nonEmpty;
                if (evaluable(s)) {
                    const FormulaPass::Result v = pass.referencedFormula(r, c, depth + 1);
                    if (v.number) values.push_back(*v.number);
                } else if (s.number) {
                    values.push_back(*s.number);
                }
            }
        }
        return aggregateOf(kAggregateNames[std::size_t(f.fn)], values, nonEmpty);
    }

    static QString aggregateOf(QLatin1String fn, std::vector<double>& values, qint64 nonEmpty) {
        if (fn == QLatin1String("COUNTA")) return QString::number(nonEmpty);
        if (fn == QLatin1String("COUNT")) return QString::number(values.size());
        if (values.empty()) return kValue;
        const double n = double(values.size());
        const double sum = std::accumulate(values.begin(), values.end(), 0.0);
        double r = 0;
        if (fn == QLatin1String("SUM")) {
            r = sum;
        } else if (fn == QLatin1String("AVG") || fn == QLatin1String("AVERAGE")) {
            r = sum / n;
        } else if (fn == QLatin1String("MIN")) {
            r = *std::min_element(values.begin(), values.end());
        } else if (fn == QLatin1String("MAX")) {
            r = *std::max_element(values.begin(), values.end());
        } else if (fn == QLatin1String("PRODUCT")) {
            r = std::accumulate(values.begin(), values.end(), 1.0, std::multiplies<>());
        } else if (fn == QLatin1String("MEDIAN")) {
            // NaN among the values has no place in an order; sort it last so the sort is sound.
            std::sort(values.begin(), values.end(),
                      [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
            const std::size_t m = values.size() / 2;
            r = values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
        } else {
            if (values.size() < 2) return kValue;
            const double mean = sum / n;
            double squares = 0;
            for (const double v : values) squares += (v - mean) * (v - mean);
            r = std::sqrt(squares / (n - 1));
        }
        return TableFormulaEvaluator::formatNumber(r);
    }

    // The cells a formula may read as numbers or values, found from its text by the same
    // order of forms the evaluation follows: lone addresses, operands, function arguments and
    // aggregate ranges inside the table. The row and column sums and LEN read no formulas.
    struct Reference {
        std::optional<CellAddress> cell;
        FormulaPass::RangeForm range;
    };

    void pushCell(const std::optional<CellAddress>& a, std::vector<Reference>& out) const {
        if (a && inTable(*a)) out.push_back({a, {}});
    }

    void arithmeticReferences(const QString& expression, std::vector<Reference>& out) const {
        QString s = expression;
        if (s.contains(QLatin1Char(' '))) s.remove(QLatin1Char(' '));
        if (s.isEmpty() || startsWithCall(s) || readNumber(s)) return;
        if (const auto a = TableFormulaEvaluator::parseCellRef(s)) return pushCell(a, out);
        for (const Token& t : tokenize(s))
            if (t.kind == Token::operand && !readNumber(t.text)) pushCell(TableFormulaEvaluator::parseCellRef(t.text), out);
    }

    void argumentReferences(const QString& text, std::vector<Reference>& out) const {
        const QString t = text.trimmed();
        if (readNumber(t)) return;
        if (const auto a = TableFormulaEvaluator::parseCellRef(t)) return pushCell(a, out);
        arithmeticReferences(t, out);
    }

    // e: the formula after "=", trimmed and upper-cased.
    void references(const QString& e, std::vector<Reference>& out) const {
        const Patterns& p = patterns();
        QRegularExpressionMatch m;
        if (e.startsWith(QLatin1String("ROW")) || e.startsWith(QLatin1String("COL"))) {
            if (e == QLatin1String("ROW()") || e == QLatin1String("ROW") || e == QLatin1String("COL()") ||
                e == QLatin1String("COL") || e == QLatin1String("ROWS()") || e == QLatin1String("ROWS") ||
                e == QLatin1String("COLS()") || e == QLatin1String("COLS"))
                return;
        }
        if ((e.startsWith(QLatin1String("SUMROW")) && p.sumRow.match(e).hasMatch()) ||
            (e.startsWith(QLatin1String("COUNTROW")) && p.countRow.match(e).hasMatch()) ||
            (e.startsWith(QLatin1String("SUMCOL")) && p.sumCol.match(e).hasMatch()) ||
            (e.startsWith(QLatin1String("COUNTCOL")) && p.countCol.match(e).hasMatch()))
            return;
        if (startsWithAny(e, {"ABS", "SQRT", "INT"}) && (m = p.unary.match(e)).hasMatch())
            return argumentReferences(m.captured(2), out);
        if (startsWithAny(e, {"ROUND", "POWER", "MOD"}) && (m = p.binary.match(e)).hasMatch()) {
            const QString a = m.captured(2).trimmed();
            const qsizetype comma = a.lastIndexOf(QLatin1Char(','));
            if (comma < 0) return;
            argumentReferences(a.left(comma), out);
            argumentReferences(a.mid(comma + 1), out);
            return;
        }
        if (e.startsWith(QLatin1String("LEN")) && p.len.match(e).hasMatch()) return;
        arithmeticReferences(e, out);
        if (e.endsWith(QLatin1Char(')')) &&
            startsWithAny(e, {"SUM", "AVG", "AVERAGE", "COUNT", "MIN", "MAX", "PRODUCT", "MEDIAN", "STDEV"}) &&
            (m = p.aggregate.match(e)).hasMatch()) {
            const QString arg = m.captured(2).trimmed();
            if (const auto range = TableFormulaEvaluator::parseCellRange(arg)) {
                const int top = std::min(range->first.row, range->second.row),
                          bottom = std::max(range->first.row, range->second.row);
                const int left = std::min(range->first.col, range->second.col),
                          right = std::max(range->first.col, range->second.col);
                if (inTable({top, left}) && inTable({bottom, right})) out.push_back({std::nullopt, {0, top, left, bottom, right}});
            } else {
                pushCell(TableFormulaEvaluator::parseCellRef(arg), out);
            }
        }
    }

    std::optional<QString> run(const QString& formula, std::optional<int> row, std::optional<int> col) const {
        const QString f = formula.trimmed();
        if (!f.startsWith(QLatin1Char('='))) return std::nullopt;
        return runExpression(f.mid(1).trimmed().toUpper(), row, col);
    }

    // e: the formula after "=", trimmed and upper-cased.
    std::optional<QString> runExpression(const QString& e, std::optional<int> row, std::optional<int> col) const {
        const Patterns& p = patterns();

        if (e == QLatin1String("ROW()") || e == QLatin1String("ROW"))
            return row ? QString::number(qint64(*row) + 1) : kRef;
        if (e == QLatin1String("COL()") || e == QLatin1String("COL"))
            return col ? TableFormulaEvaluator::columnLabel(*col) : kRef;
        if (e == QLatin1String("ROWS()") || e == QLatin1String("ROWS")) return QString::number(pass.rows_);
        if (e == QLatin1String("COLS()") || e == QLatin1String("COLS")) return QString::number(pass.cols_);

        // Each pattern is tried only when the text starts with its name.
        QRegularExpressionMatch m;
        if ((e.startsWith(QLatin1String("SUMROW")) && (m = p.sumRow.match(e)).hasMatch()) ||
            (e.startsWith(QLatin1String("COUNTROW")) && (m = p.countRow.match(e)).hasMatch())) {
            const int n = rowNumber(m.capturedView(1));
            if (n < 1 || n > pass.rows_) return kRef;
            const std::vector<double> v = plainNumbers({n - 1, 0}, 0, 1, pass.cols_);
            return e.startsWith(QLatin1String("SUM")) ? sumText(v) : QString::number(v.size());
        }
        if ((e.startsWith(QLatin1String("SUMCOL")) && (m = p.sumCol.match(e)).hasMatch()) ||
            (e.startsWith(QLatin1String("COUNTCOL")) && (m = p.countCol.match(e)).hasMatch())) {
            const std::optional<int> c = TableFormulaEvaluator::parseColumnLabel(m.capturedView(1));
            if (!c || *c >= pass.cols_) return kRef;
            const std::vector<double> v = plainNumbers({0, *c}, 1, 0, pass.rows_);
            return e.startsWith(QLatin1String("SUM")) ? sumText(v) : QString::number(v.size());
        }
        if (startsWithAny(e, {"ABS", "SQRT", "INT"}) && (m = p.unary.match(e)).hasMatch())
            return unary(m.captured(1), m.captured(2));
        if (startsWithAny(e, {"ROUND", "POWER", "MOD"}) && (m = p.binary.match(e)).hasMatch())
            return binary(m.captured(1), m.captured(2));
        if (e.startsWith(QLatin1String("LEN")) && (m = p.len.match(e)).hasMatch()) {
            const auto a = TableFormulaEvaluator::parseCellRef(m.capturedView(1).trimmed());
            if (!a || !inTable(*a)) return kRef;
            return QString::number(pass.reader_(a->row, a->col).size());
        }
        const Arith r = arithmetic(e);
        if (const QString* s = std::get_if<QString>(&r)) return *s;
        if (e.endsWith(QLatin1Char(')')) &&
            startsWithAny(e, {"SUM", "AVG", "AVERAGE", "COUNT", "MIN", "MAX", "PRODUCT", "MEDIAN", "STDEV"}) &&
            (m = p.aggregate.match(e)).hasMatch())
            return aggregate(m.captured(1), m.captured(2));
        return std::nullopt;
    }
};

FormulaPass::FormulaPass(CellReader reader, int rowCount, int colCount)
    : reader_(std::move(reader)), rows_(std::max(0, rowCount)), cols_(std::max(0, colCount)) {}

namespace {
thread_local qint64 threadEvaluations = 0;
}

qint64 FormulaPass::evaluationsOnThisThread() { return threadEvaluations; }

std::optional<QString> FormulaPass::evaluate(const QString& formula, std::optional<int> currentRow,
                                             std::optional<int> currentCol, int evalDepth) {
    // The current cell's own formula answers as that cell does when it lies on a cycle.
    if (currentRow && currentCol && inTable({*currentRow, *currentCol})) {
        const int index = stateIndex(*currentRow, *currentCol);
        const CellState& s = states_[std::size_t(index)];
        if (s.formula && s.text == formula.trimmed()) {
            if (s.cycle == 0 && !findCycles(index)) return std::nullopt;
            if (states_[std::size_t(index)].cycle == 2) return kValue;
        }
    }
    ++threadEvaluations;
    return FormulaEngine{*this, std::max(0, evalDepth)}.run(formula, currentRow, currentCol);
}

std::optional<QString> FormulaPass::cellValue(int row, int col) { return cellResult(row, col).text; }

FormulaPass::CellResult FormulaPass::cellResult(int row, int col) {
    if (!inTable({row, col})) return {};
    CellState& s = cellState(row, col);
    if (!s.formula) return {};
    if (memoEnabled_)
        if (const Result* known = memoFind(s.memo, 0)) return {known->text, false};
    if (spent_) return {std::nullopt, true};
    Result r = referencedFormula(row, col, 0);
    if (spent_) return {std::nullopt, true};
    return {std::move(r.text), false};
}

bool FormulaPass::step(qint64 n) {
    if (spent_) return false;
    steps_ += n;
    sinceCheck_ += n;
    if (stepBudget_ >= 0 && steps_ > stepBudget_) {
        spent_ = true;
    } else if (sinceCheck_ >= 1024) {
        sinceCheck_ = 0;
        if ((cancelled_ && cancelled_->load(std::memory_order_relaxed)) || deadline_.hasExpired()) spent_ = true;
    }
    return !spent_;
}

const FormulaPass::Result* FormulaPass::memoFind(DepthMemo& m, int depth) {
    if (depth < 0 || depth > kFormulaMaxDepth) return nullptr;
    const quint32 bit = quint32(1) << depth;
    if (m.known & bit) {
        if (m.limited & bit) ++limitHits_;
        return &m.byDepth[std::size_t(depth)];
    }
    if (m.unlimitedDepth >= depth) return &m.unlimitedValue;
    return nullptr;
}

void FormulaPass::memoStore(DepthMemo& m, int depth, const Result& r, bool limited) {
    if (depth < 0 || depth > kFormulaMaxDepth) return;
    const quint32 bit = quint32(1) << depth;
    m.byDepth[std::size_t(depth)] = r;
    m.known |= bit;
    if (limited) {
        m.limited |= bit;
    } else if (m.unlimitedDepth < depth) {
        m.unlimitedDepth = depth;
        m.unlimitedValue = r;
    }
}

const std::optional<FormulaPass::RangeForm>& FormulaPass::formOf(CellState& s) {
    if (s.formKnown) return s.form;
    s.formKnown = 1;
    // The same test the expression meets last in the engine's order: the forms before it all
    // start with other names, and the arithmetic leaves a call to the aggregates.
    const QString& e = s.expression;
    if (!e.endsWith(QLatin1Char(')')) ||
        !startsWithAny(e, {"SUM", "AVG", "AVERAGE", "COUNT", "MIN", "MAX", "PRODUCT", "MEDIAN", "STDEV"}))
        return s.form;
    if (const auto it = forms_.constFind(e); it != forms_.constEnd()) return s.form = *it;
    std::optional<RangeForm> form;
    QRegularExpressionMatch m;
    if ((m = patterns().aggregate.match(e)).hasMatch()) {
        if (const auto range = TableFormulaEvaluator::parseCellRange(m.captured(2).trimmed())) {
            const int top = std::min(range->first.row, range->second.row),
                      bottom = std::max(range->first.row, range->second.row);
            const int left = std::min(range->first.col, range->second.col),
                      right = std::max(range->first.col, range->second.col);
            if (inTable({top, left}) && inTable({bottom, right}))
                form = RangeForm{aggregateIndex(m.captured(1)), top, left, bottom, right};
        }
    }
    forms_.insert(e, form);
    return s.form = form;
}

std::optional<QString> FormulaPass::rangeAggregate(const RangeForm& form, int depth) {
    // A small range is walked again sooner than it is looked up.
    constexpr qint64 kRememberedRangeCells = 32;
    const qint64 cells = qint64(form.bottom - form.top + 1) * (form.right - form.left + 1);
    const bool memo = memoEnabled_ && depth >= 0 && depth <= kFormulaMaxDepth && cells >= kRememberedRangeCells;
    if (memo)
        if (const auto it = ranges_.find(form); it != ranges_.end())
            if (const Result* known = memoFind(*it, depth)) return known->text;
    const qint64 hitsBefore = limitHits_;
    std::optional<QString> text = FormulaEngine{*this, depth}.walkRange(form);
    if (spent_) return std::nullopt;
    if (memo) memoStore(ranges_[form], depth, Result{text, std::nullopt}, limitHits_ != hitsBefore);
    return text;
}

FormulaPass::CellState& FormulaPass::cellState(int row, int col) { return states_[std::size_t(stateIndex(row, col))]; }

int FormulaPass::stateIndex(int row, int col) {
    int* slot = nullptr;
    if (qint64(rows_) * cols_ <= kMaxIndexedCells) {
        if (slots_.empty()) slots_.assign(std::size_t(rows_) * std::size_t(cols_), -1);
        slot = &slots_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)];
    } else {
        auto it = farSlots_.find(cellKeyOf(row, col));
        if (it == farSlots_.end()) it = farSlots_.insert(cellKeyOf(row, col), -1);
        slot = &it.value();
    }
    if (*slot >= 0) return *slot;
    const int index = int(states_.size());
    *slot = index;
    CellState& s = states_.emplace_back();
    s.text = reader_(row, col).trimmed();
    s.formula = s.text.startsWith(QLatin1Char('='));
    if (s.formula)
        s.expression = s.text.mid(1).trimmed().toUpper();
    else
        s.number = readNumber(s.text);
    return index;
}

int FormulaPass::rangeNode(const RangeForm& rect) {
    if (const auto it = rangeNodeIds_.constFind(rect); it != rangeNodeIds_.constEnd()) return -1 - *it;
    const int id = int(rangeNodes_.size());
    rangeNodes_.push_back({rect, {}, false});
    rangeNodeIds_.insert(rect, id);
    return -1 - id;
}

std::vector<int> FormulaPass::formulaReferences(int state) {
    std::vector<FormulaEngine::Reference> refs;
    FormulaEngine{*this, 0}.references(states_[std::size_t(state)].expression, refs);
    std::vector<int> out;
    out.reserve(refs.size());
    for (const FormulaEngine::Reference& r : refs) {
        if (!r.cell) {
            out.push_back(rangeNode(r.range));
            continue;
        }
        const int index = stateIndex(r.cell->row, r.cell->col);
        if (states_[std::size_t(index)].formula) out.push_back(index);
    }
    return out;
}

// Strongly connected parts of the graph of formulas and the ranges they read (Tarjan's
// search, iterative: a chain of references may be as long as the table). A formula lies on a
// cycle when its part holds more than itself or it reads its own cell.
bool FormulaPass::findCycles(int start) {
    struct Frame {
        int node;
        std::vector<int> next;  // of a formula
        std::size_t at = 0;
        int row = 0, col = 0;  // of a range: the next cell to look at
        bool self = false;     // a formula that reads its own cell
    };
    std::vector<Frame> frames;
    std::vector<int> open;  // visited, not settled yet
    const auto settled = [this](int node) {
        return node >= 0 ? states_[std::size_t(node)].cycle != 0 : rangeNodes_[std::size_t(-1 - node)].settled;
    };
    const auto visit = [&](int node) {
        if (!step()) return false;
        SearchMarks& m = marksOf(node);
        m.order = m.low = searchOrder_++;
        m.onStack = true;
        open.push_back(node);
        Frame f{node, {}};
        if (node >= 0) {
            f.next = formulaReferences(node);
        } else {
            const RangeForm& r = rangeNodes_[std::size_t(-1 - node)].rect;
            f.row = r.top;
            f.col = r.left;
        }
        frames.push_back(std::move(f));
        return true;
    };
    // The next node the frame leads to; none when it has no more (or the budget ran out).
    const auto successor = [this](Frame& f) -> std::optional<int> {
        if (f.node >= 0) return f.at < f.next.size() ? std::optional(f.next[f.at++]) : std::nullopt;
        const RangeForm r = rangeNodes_[std::size_t(-1 - f.node)].rect;
        while (f.row <= r.bottom) {
            const int row = f.row, col = f.col;
            if (++f.col > r.right) {
                f.col = r.left;
                ++f.row;
            }
            if (!step()) return std::nullopt;
            const int index = stateIndex(row, col);
            if (states_[std::size_t(index)].formula) return index;
        }
        return std::nullopt;
    };
    bool complete = visit(start);
    while (complete && !frames.empty()) {
        Frame& f = frames.back();
        const int node = f.node;
        const std::optional<int> next = successor(f);
        if (spent_) {
            complete = false;
            break;
        }
        if (next) {
            if (*next == node) {
                f.self = true;
            } else if (!settled(*next)) {
                const SearchMarks& to = marksOf(*next);
                if (to.order < 0) {
                    complete = visit(*next);  // f may move: not used past here
                } else if (to.onStack) {
                    SearchMarks& from = marksOf(node);
                    from.low = std::min(from.low, to.order);
                }
            }
            continue;
        }
        const bool self = f.self;
        frames.pop_back();
        const SearchMarks m = marksOf(node);
        if (m.low == m.order) {
            std::size_t from = open.size();
            while (open[from - 1] != node) --from;
            --from;
            const bool cyclic = open.size() - from > 1 || self;
            for (std::size_t i = from; i < open.size(); ++i) {
                const int n = open[i];
                marksOf(n).onStack = false;
                if (n >= 0)
                    states_[std::size_t(n)].cycle = cyclic ? 2 : 1;
                else
                    rangeNodes_[std::size_t(-1 - n)].settled = true;
            }
            open.resize(from);
        }
        if (!frames.empty()) {
            SearchMarks& parent = marksOf(frames.back().node);
            parent.low = std::min(parent.low, m.low);
        }
    }
    if (complete) return true;
    for (const int n : open) marksOf(n) = SearchMarks{};
    return false;
}

FormulaPass::Result FormulaPass::referencedFormula(int row, int col, int depth) {
    const int index = stateIndex(row, col);
    if (states_[std::size_t(index)].cycle == 0 && !findCycles(index)) return {};
    CellState& s = states_[std::size_t(index)];
    if (s.cycle == 2) return Result{kValue, std::nullopt};
    const bool memo = memoEnabled_ && depth >= 0 && depth <= kFormulaMaxDepth;
    if (memo)
        if (const Result* known = memoFind(s.memo, depth)) return *known;
    if (!step()) return {};
    ++referencedEvaluations_;
    ++threadEvaluations;
    const qint64 hitsBefore = limitHits_;
    Result r;
    // An aggregate over a range goes to the range's memo without reading its text again.
    if (const std::optional<RangeForm>* form = memo ? &formOf(s) : nullptr; form && *form)
        r.text = rangeAggregate(**form, depth);
    else
        r.text = FormulaEngine{*this, depth}.runExpression(s.expression, row, col);
    if (spent_) return {};  // half-computed: not remembered
    if (r.text) r.number = readNumber(*r.text);
    if (memo) memoStore(s.memo, depth, r, limitHits_ != hitsBefore);
    return r;
}

std::optional<QString> TableFormulaEvaluator::evaluate(const QString& formula, const CellReader& reader, int colCount,
                                                       std::optional<int> currentCol, std::optional<int> currentRow,
                                                       int rowCount, int evalDepth) {
    FormulaPass pass(reader, rowCount, colCount);
    return pass.evaluate(formula, currentRow, currentCol, evalDepth);
}

std::optional<CellAddress> TableFormulaEvaluator::parseCellRef(QStringView text) {
    const QStringView t = text.trimmed();
    auto isLetter = [](QChar ch) {
        return (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'));
    };
    qsizetype letters = 0;
    while (letters < t.size() && isLetter(t[letters])) ++letters;
    if (letters == 0 || letters == t.size()) return std::nullopt;
    qint64 row = 0;
    for (qsizetype i = letters; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
        row = std::min<qint64>(row * 10 + (ch.unicode() - '0'), qint64(std::numeric_limits<int>::max()) + 1);
    }
    if (row < 1) return std::nullopt;
    const std::optional<int> col = parseColumnLabel(t.left(letters));
    if (!col) return std::nullopt;
    return CellAddress{int(row - 1), *col};
}

std::optional<std::pair<CellAddress, CellAddress>> TableFormulaEvaluator::parseCellRange(QStringView text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0 || text.indexOf(QLatin1Char(':'), colon + 1) >= 0) return std::nullopt;
    const auto a = parseCellRef(text.left(colon));
    const auto b = parseCellRef(text.mid(colon + 1));
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

std::optional<int> TableFormulaEvaluator::parseColumnLabel(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    qint64 n = 0;
    for (const QChar raw : text) {
        const QChar ch = raw >= QLatin1Char('a') && raw <= QLatin1Char('z') ? QChar(raw.unicode() - 32) : raw;
        if (ch < QLatin1Char('A') || ch > QLatin1Char('Z')) return std::nullopt;
        // Saturates: a label that long names a column outside every table.
        n = std::min<qint64>(n * 26 + (ch.unicode() - 'A' + 1), std::numeric_limits<int>::max());
    }
    return int(n - 1);
}

QString TableFormulaEvaluator::columnLabel(int col) {
    if (col < 0) return {};
    QString out;
    qint64 n = qint64(col) + 1;
    while (n > 0) {
        const qint64 rem = (n - 1) % 26;
        out.prepend(QChar(char16_t(u'A' + rem)));
        n = (n - 1) / 26;
    }
    return out;
}

QString TableFormulaEvaluator::formatNumber(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (value == std::round(value)) return wholeText(value);
    return QString::number(value, 'f', 2);
}

}  // namespace skerrow::table
