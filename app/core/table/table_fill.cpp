#include "core/table/table_fill.h"

#include "core/editor/blocks/table_node.h"

#include <QRegularExpression>
#include <cmath>

namespace skerrow::table {

namespace {

std::optional<double> numberIn(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString numberText(double v) {
    if (v == std::floor(v) && std::abs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'f', 2);
}

}  // namespace

QString incrementTextPattern(const QString& text, qint64 k) {
    // The part before the digits does not cross a line break; the part after them may.
    static const QRegularExpression pattern(QStringLiteral("^(.*?)(\\d+)(\\D*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch() || m.captured(1).contains(QLatin1Char('\n'))) return text;
    bool ok = false;
    const qint64 n = m.captured(2).toLongLong(&ok);
    if (!ok) return text;
    return m.captured(1) + QString::number(n + k) + m.captured(3);
}

std::optional<QString> fillValue(const QString& source, int k, bool forward) {
    if (const std::optional<double> n = numberIn(source)) {
        if (!std::isfinite(*n)) return std::nullopt;
        const double v = forward ? *n + k : *n - k;
        if (!std::isfinite(v)) return std::nullopt;
        return numberText(v);
    }
    return incrementTextPattern(source, k);
}

std::optional<CellsUpdate> dragFillUpdate(const QVTableNode& t, int sr, int sc, int tr, int tc) {
    if (sr < 0 || sc < 0 || sr >= t.rowCount() || sc >= t.colCount()) return std::nullopt;
    tr = std::clamp(tr, 0, t.rowCount() - 1);
    tc = std::clamp(tc, 0, t.colCount() - 1);
    if (tr == sr && tc == sc) return std::nullopt;
    const QString value = t.cellAt(sr, sc).text();
    CellsUpdate u;
    const bool vertical = tr != sr;
    const int from = vertical ? sr : sc, to = vertical ? tr : tc;
    const int step = to > from ? 1 : -1;
    for (int i = from + step, k = 1;; i += step, ++k) {
        const std::optional<QString> v = fillValue(value, k, step > 0);
        if (!v) return std::nullopt;
        u.cells.push_back({vertical ? i : sr, vertical ? sc : i, *v});
        if (i == to) break;
    }
    return u;
}

std::optional<int> columnFillEnd(const QVTableNode& t, int row, int col) {
    if (row < 0 || col < 0 || row >= t.rowCount() || col >= t.colCount()) return std::nullopt;
    if (t.cellAt(row, col).text().trimmed().isEmpty()) return std::nullopt;
    auto reach = [&](int neighbour) {
        int end = row;
        for (int r = row + 1; r < t.rowCount(); ++r) {
            if (t.cellAt(r, neighbour).text().trimmed().isEmpty()) break;
            end = r;
        }
        return end;
    };
    int end = row;
    if (col > 0) end = reach(col - 1);
    if (end == row && col < t.colCount() - 1) end = reach(col + 1);
    if (end == row) end = std::min(row + 10, t.rowCount() - 1);
    if (end == row) return std::nullopt;
    return end;
}

std::optional<CellsUpdate> columnFillUpdate(const QVTableNode& t, int row, int col) {
    const std::optional<int> end = columnFillEnd(t, row, col);
    if (!end) return std::nullopt;
    return dragFillUpdate(t, row, col, *end, col);
}

}  // namespace skerrow::table
