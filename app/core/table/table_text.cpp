#include "core/table/table_text.h"

#include "core/editor/blocks/table_node.h"
#include "core/paste/paste_text.h"

#include <algorithm>

namespace skerrow::table {

QString selectionTsv(const QVTableNode& t, const TableSelection& s) {
    QString out;
    if (s.hasPicked()) {
        int lastRow = -1;
        bool first = true;
        for (const auto& [r, c] : s.picked) {  // the set orders by row, then column
            if (r >= t.rowCount() || c >= t.colCount()) continue;
            if (!first) out += r != lastRow ? QLatin1Char('\n') : QLatin1Char('\t');
            out += paste::tsvField(t.cellAt(r, c).text());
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
            out += paste::tsvField(t.cellAt(r, c).text());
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
    const std::vector<QStringList> lines = paste::splitTsv(text);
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
