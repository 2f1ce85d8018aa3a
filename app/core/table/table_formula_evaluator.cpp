#include "core/table/table_formula_evaluator.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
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
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('E'))) s += QStringLiteral(".0");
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
    QRegularExpression call{QStringLiteral("^[A-Z]+\\s*\\(")};
    QRegularExpression aggregate{
        QStringLiteral("^(SUM|AVG|AVERAGE|COUNT|COUNTA|MIN|MAX|PRODUCT|MEDIAN|STDEV)\\s*\\(\\s*(.+)\\s*\\)$")};
};

// Compiled once, on first use.
const Patterns& patterns() {
    static const Patterns p;
    return p;
}

quint64 memoKey(int row, int col, int depth) {
    return (quint64(quint32(row)) << 32) | (quint64(quint32(col) & 0xFFFFFFu) << 8) | quint64(quint32(depth) & 0xFFu);
}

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
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (ok) return v;
    // Beyond the range of a double the C locale refuses; the value is then infinite or zero.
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
    QString cellText(const CellAddress& a) const { return pass.reader_(a.row, a.col); }

    // A referenced cell's trimmed text, replaced by its formula's result below the depth
    // limit (none becomes the empty text).
    QString resolvedCell(const CellAddress& a) const {
        const QString t = cellText(a).trimmed();
        if (t.startsWith(QLatin1Char('=')) && depth < TableFormulaEvaluator::kMaxDepth)
            return pass.referencedFormula(a.row, a.col, t, depth + 1).value_or(QString());
        return t;
    }

    std::optional<double> resolveNumericArg(const QString& text) const {
        const QString t = text.trimmed();
        if (const auto n = readNumber(t)) return n;
        if (const auto a = TableFormulaEvaluator::parseCellRef(t)) {
            if (!inTable(*a)) return std::nullopt;
            return readNumber(resolvedCell(*a));
        }
        const Arith r = arithmetic(t, true);
        if (const double* v = std::get_if<double>(&r)) return *v;
        return std::nullopt;
    }

    // valueOnly: the caller wants the value of the token form only (argument resolution).
    Arith arithmetic(const QString& expression, bool valueOnly = false) const {
        QString s = expression;
        s.remove(QLatin1Char(' '));
        if (s.isEmpty()) return {};
        if (patterns().call.match(s).hasMatch()) return {};
        if (const auto n = readNumber(s)) {
            if (valueOnly) return *n;
            return TableFormulaEvaluator::formatNumber(*n);
        }
        if (const auto a = TableFormulaEvaluator::parseCellRef(s); a && !valueOnly) {
            if (!inTable(*a)) return kRef;
            const QString t = cellText(*a).trimmed();
            if (t.startsWith(QLatin1Char('=')) && depth < TableFormulaEvaluator::kMaxDepth)
                return pass.referencedFormula(a->row, a->col, t, depth + 1).value_or(kValue);
            if (const auto n = readNumber(t)) return TableFormulaEvaluator::formatNumber(*n);
            return kValue;
        }
        const std::optional<double> v = evaluateTokens(tokenize(s));
        if (!v) return {};
        if (valueOnly) return *v;
        return TableFormulaEvaluator::formatNumber(*v);
    }

    struct Token {
        enum Kind : quint8 { operand, op, open, close } kind;
        QString text;
        QChar symbol;
    };

    static std::vector<Token> tokenize(const QString& s) {
        std::vector<Token> out;
        QString operand;
        auto flush = [&] {
            if (!operand.isEmpty()) out.push_back({Token::operand, operand, {}});
            operand.clear();
        };
        for (const QChar ch : s) {
            const bool isOp = ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QLatin1Char('*') || ch == QLatin1Char('/');
            if (ch == QLatin1Char('-') && operand.isEmpty() && (out.empty() || out.back().kind == Token::op || out.back().kind == Token::open)) {
                operand += ch;  // a sign
            } else if (isOp) {
                flush();
                out.push_back({Token::op, {}, ch});
            } else if (ch == QLatin1Char('(')) {
                flush();
                out.push_back({Token::open, {}, ch});
            } else if (ch == QLatin1Char(')')) {
                flush();
                out.push_back({Token::close, {}, ch});
            } else {
                operand += ch;
            }
        }
        flush();
        return out;
    }

    std::optional<double> operandValue(const QString& token) const {
        if (const auto n = readNumber(token)) return n;
        const auto a = TableFormulaEvaluator::parseCellRef(token);
        if (!a || !inTable(*a)) return std::nullopt;
        return readNumber(resolvedCell(*a));
    }

    static int precedence(QChar op) { return op == QLatin1Char('*') || op == QLatin1Char('/') ? 2 : 1; }

    // Shunting-yard to postfix, then computed.
    std::optional<double> evaluateTokens(const std::vector<Token>& tokens) const {
        std::vector<const Token*> output, stack;
        for (const Token& t : tokens) {
            switch (t.kind) {
            case Token::operand: output.push_back(&t); break;
            case Token::op:
                while (!stack.empty() && stack.back()->kind == Token::op && precedence(stack.back()->symbol) >= precedence(t.symbol)) {
                    output.push_back(stack.back());
                    stack.pop_back();
                }
                stack.push_back(&t);
                break;
            case Token::open: stack.push_back(&t); break;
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
            case u'+': values.back() = a + b; break;
            case u'-': values.back() = a - b; break;
            case u'*': values.back() = a * b; break;
            default: values.back() = b == 0 ? std::numeric_limits<double>::quiet_NaN() : a / b; break;
            }
        }
        if (values.size() != 1) return std::nullopt;
        return values.front();
    }

    // Numbers of the non-formula cells of a row or column.
    std::vector<double> plainNumbers(CellAddress from, int dRow, int dCol, int count) const {
        std::vector<double> out;
        for (int i = 0; i < count; ++i) {
            const QString t = cellText({from.row + i * dRow, from.col + i * dCol}).trimmed();
            if (t.startsWith(QLatin1Char('='))) continue;
            if (const auto n = readNumber(t)) out.push_back(*n);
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
        if (fn == QLatin1String("ROUND")) r = std::round(scaled) / p;
        else if (fn == QLatin1String("ROUNDUP")) r = *x >= 0 ? std::ceil(scaled) / p : -std::floor(-scaled) / p;
        else r = *x >= 0 ? std::floor(scaled) / p : -std::ceil(-scaled) / p;
        return formatRounded(r, digits);
    }

    std::optional<QString> aggregate(const QString& fn, const QString& argument) const {
        const QString arg = argument.trimmed();
        if (const auto range = TableFormulaEvaluator::parseCellRange(arg)) {
            const int top = std::min(range->first.row, range->second.row), bottom = std::max(range->first.row, range->second.row);
            const int left = std::min(range->first.col, range->second.col), right = std::max(range->first.col, range->second.col);
            if (!inTable({top, left}) || !inTable({bottom, right})) return kRef;
            std::vector<double> values;
            qint64 nonEmpty = 0;
            for (int r = top; r <= bottom; ++r) {
                for (int c = left; c <= right; ++c) {
                    const QString t = cellText({r, c}).trimmed();
                    if (!t.isEmpty()) ++nonEmpty;
                    QString used = t;
                    if (t.startsWith(QLatin1Char('=')) && depth < TableFormulaEvaluator::kMaxDepth) {
                        const std::optional<QString> v = pass.referencedFormula(r, c, t, depth + 1);
                        if (!v) continue;
                        used = *v;
                    }
                    if (const auto n = readNumber(used)) values.push_back(*n);
                }
            }
            return aggregateOf(fn, values, nonEmpty);
        }
        if (const auto a = TableFormulaEvaluator::parseCellRef(arg)) {
            if (!inTable(*a)) return kRef;
            const QString t = cellText(*a).trimmed();
            if (t.startsWith(QLatin1Char('=')) && depth < TableFormulaEvaluator::kMaxDepth)
                return pass.referencedFormula(a->row, a->col, t, depth + 1).value_or(kValue);
            if (const auto n = readNumber(t)) return shortestReal(*n);
            return kValue;
        }
        return std::nullopt;
    }

    static QString aggregateOf(const QString& fn, std::vector<double>& values, qint64 nonEmpty) {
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
            std::sort(values.begin(), values.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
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

    std::optional<QString> run(const QString& formula, std::optional<int> row, std::optional<int> col) const {
        const QString f = formula.trimmed();
        if (!f.startsWith(QLatin1Char('='))) return std::nullopt;
        const QString e = f.mid(1).trimmed().toUpper();
        const Patterns& p = patterns();

        if (e == QLatin1String("ROW()") || e == QLatin1String("ROW")) return row ? QString::number(qint64(*row) + 1) : kRef;
        if (e == QLatin1String("COL()") || e == QLatin1String("COL")) return col ? TableFormulaEvaluator::columnLabel(*col) : kRef;
        if (e == QLatin1String("ROWS()") || e == QLatin1String("ROWS")) return QString::number(pass.rows_);
        if (e == QLatin1String("COLS()") || e == QLatin1String("COLS")) return QString::number(pass.cols_);

        QRegularExpressionMatch m;
        if ((m = p.sumRow.match(e)).hasMatch() || (m = p.countRow.match(e)).hasMatch()) {
            const int n = rowNumber(m.capturedView(1));
            if (n < 1 || n > pass.rows_) return kRef;
            const std::vector<double> v = plainNumbers({n - 1, 0}, 0, 1, pass.cols_);
            return e.startsWith(QLatin1String("SUM")) ? sumText(v) : QString::number(v.size());
        }
        if ((m = p.sumCol.match(e)).hasMatch() || (m = p.countCol.match(e)).hasMatch()) {
            const std::optional<int> c = TableFormulaEvaluator::parseColumnLabel(m.capturedView(1));
            if (!c || *c >= pass.cols_) return kRef;
            const std::vector<double> v = plainNumbers({0, *c}, 1, 0, pass.rows_);
            return e.startsWith(QLatin1String("SUM")) ? sumText(v) : QString::number(v.size());
        }
        if ((m = p.unary.match(e)).hasMatch()) return unary(m.captured(1), m.captured(2));
        if ((m = p.binary.match(e)).hasMatch()) return binary(m.captured(1), m.captured(2));
        if ((m = p.len.match(e)).hasMatch()) {
            const auto a = TableFormulaEvaluator::parseCellRef(m.capturedView(1).trimmed());
            if (!a || !inTable(*a)) return kRef;
            return QString::number(cellText(*a).size());
        }
        const Arith r = arithmetic(e);
        if (const QString* s = std::get_if<QString>(&r)) return *s;
        if ((m = p.aggregate.match(e)).hasMatch()) return aggregate(m.captured(1), m.captured(2));
        return std::nullopt;
    }
};

FormulaPass::FormulaPass(CellReader reader, int rowCount, int colCount)
    : reader_(std::move(reader)), rows_(std::max(0, rowCount)), cols_(std::max(0, colCount)) {}

std::optional<QString> FormulaPass::evaluate(const QString& formula, std::optional<int> currentRow, std::optional<int> currentCol,
                                             int evalDepth) {
    return FormulaEngine{*this, std::max(0, evalDepth)}.run(formula, currentRow, currentCol);
}

std::optional<QString> FormulaPass::cellValue(int row, int col) {
    if (!inTable({row, col})) return std::nullopt;
    const QString t = reader_(row, col).trimmed();
    if (!t.startsWith(QLatin1Char('='))) return std::nullopt;
    return referencedFormula(row, col, t, 0);
}

std::optional<QString> FormulaPass::referencedFormula(int row, int col, const QString& trimmedText, int depth) {
    const quint64 key = memoKey(row, col, depth);
    if (memoEnabled_)
        if (const auto it = memo_.constFind(key); it != memo_.constEnd()) return *it;
    ++referencedEvaluations_;
    std::optional<QString> r = FormulaEngine{*this, depth}.run(trimmedText, row, col);
    if (memoEnabled_) memo_.insert(key, r);
    return r;
}

std::optional<QString> TableFormulaEvaluator::evaluate(const QString& formula, const CellReader& reader, int colCount,
                                                       std::optional<int> currentCol, std::optional<int> currentRow, int rowCount,
                                                       int evalDepth) {
    FormulaPass pass(reader, rowCount, colCount);
    return pass.evaluate(formula, currentRow, currentCol, evalDepth);
}

std::optional<CellAddress> TableFormulaEvaluator::parseCellRef(QStringView text) {
    const QString t = text.trimmed().toString().toUpper();
    qsizetype letters = 0;
    while (letters < t.size() && t[letters] >= QLatin1Char('A') && t[letters] <= QLatin1Char('Z')) ++letters;
    if (letters == 0 || letters == t.size()) return std::nullopt;
    qint64 row = 0;
    for (qsizetype i = letters; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
        row = std::min<qint64>(row * 10 + (ch.unicode() - '0'), qint64(std::numeric_limits<int>::max()) + 1);
    }
    if (row < 1) return std::nullopt;
    const std::optional<int> col = parseColumnLabel(QStringView(t).left(letters));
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
        const QChar ch = raw.toUpper();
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
