#include "core/table/table_text.h"

#include "core/editor/blocks/table_node.h"

#include <algorithm>

namespace skerrow::table {

namespace {

// The end of a quoted field starting at i (the opening quote), just past its closing quote,
// or -1 when it does not close right before a tab, a line break or the end.
qsizetype quotedFieldEnd(const QString& t, qsizetype i) {
    for (qsizetype j = i + 1; j < t.size(); ++j) {
        if (t[j] != QLatin1Char('"')) continue;
        if (j + 1 < t.size() && t[j + 1] == QLatin1Char('"')) {
            ++j;
            continue;
        }
        const qsizetype after = j + 1;
        if (after == t.size() || t[after] == QLatin1Char('\t') || t[after] == QLatin1Char('\n') || t[after] == QLatin1Char('\r'))
            return after;
        return -1;
    }
    return -1;
}

}  // namespace

std::vector<QStringList> splitTsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool fieldStart = true;
    auto endRow = [&] {
        row << field;
        field.clear();
        rows.push_back(std::move(row));
        row = {};
        fieldStart = true;
    };
    while (i < n) {
        const QChar ch = text[i];
        if (fieldStart && ch == QLatin1Char('"')) {
            if (const qsizetype end = quotedFieldEnd(text, i); end > 0) {
                field = text.mid(i + 1, end - i - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
                i = end;
                fieldStart = false;
                continue;
            }
        }
        fieldStart = false;
        if (ch == QLatin1Char('\t')) {
            row << field;
            field.clear();
            fieldStart = true;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            endRow();
        } else {
            field += ch;
        }
        ++i;
    }
    if (!fieldStart || !field.isEmpty() || !row.isEmpty()) endRow();
    while (!rows.empty() && rows.back().size() == 1 && rows.back().front().isEmpty()) rows.pop_back();
    return rows;
}

QString tsvField(const QString& text) {
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
        !text.startsWith(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}


QString selectionTsv(const QVTableNode& t, const TableSelection& s) {
    QString out;
    if (s.hasPicked()) {
        int lastRow = -1;
        bool first = true;
        for (const auto& [r, c] : s.picked) {  // the set orders by row, then column
            if (r >= t.rowCount() || c >= t.colCount()) continue;
            if (!first) out += r != lastRow ? QLatin1Char('\n') : QLatin1Char('\t');
            out += tsvField(t.cellAt(r, c).text());
            lastRow = r;
            first = false;
        }
        return out;
    }
    const CellBounds b = s.bounds();
    for (int r = b.top; r <= b.bottom && r < t.rowCount(); ++r) {
        if (r > b.top) out += QLatin1Char('\n');
        for (int c = b.left; c <= b.right && c < t.colCount(); ++c) {
            if (c > b.left) out += QLatin1Char('\t');
            out += tsvField(t.cellAt(r, c).text());
        }
    }
    return out;
}

QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))) return text;
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString tableCsv(const QVTableNode& t) {
    QString out;
    for (int r = 0; r < t.rowCount(); ++r) {
        if (r > 0) out += QLatin1Char('\n');
        for (int c = 0; c < t.colCount(); ++c) {
            if (c > 0) out += QLatin1Char(',');
            out += csvField(t.cellAt(r, c).text());
        }
    }
    return out;
}

std::optional<CellsUpdate> pasteUpdate(const QVTableNode& t, int row, int col, const QString& text) {
    const std::vector<QStringList> lines = splitTsv(text);
    if (lines.empty()) return std::nullopt;
    int width = 0;
    for (const QStringList& l : lines) width = std::max(width, int(l.size()));
    CellsUpdate u;
    u.appendRows = std::max(0, row + int(lines.size()) - t.rowCount());
    u.appendCols = std::max(0, col + width - t.colCount());
    u.cells.reserve(std::size_t(lines.size()) * std::size_t(width));
    for (std::size_t j = 0; j < lines.size(); ++j)
        for (qsizetype k = 0; k < lines[j].size(); ++k) u.cells.push_back({row + int(j), col + int(k), lines[j][k]});
    return u;
}

CellsUpdate clearUpdate(const QVTableNode& t, const CellBounds& b) {
    CellsUpdate u;
    for (int r = std::max(0, b.top); r <= b.bottom && r < t.rowCount(); ++r)
        for (int c = std::max(0, b.left); c <= b.right && c < t.colCount(); ++c)
            if (!t.cellAt(r, c).text().isEmpty()) u.cells.push_back({r, c, QString()});
    return u;
}

}  // namespace skerrow::table
