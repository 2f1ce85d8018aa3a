#pragma once

// The stored settings of a table block, read into typed values once per node. Every key is
// optional; a missing entry, a value of the wrong kind or a number outside its bounds falls
// back to the default or is clamped, never reported. Entries that address cells or rows
// beyond the grid (left behind by a removal, or hostile) stay stored in the node but read as
// absent, and merged regions are cut to the grid, so no caller indexes outside the table.

#include "utils/json.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow {
class QVTableNode;
}

namespace skerrow::table {

// The metadata keys as stored in the block's "attrs".
namespace key {
inline const QString columnWidths = QStringLiteral("columnWidths");
inline const QString rowHeights = QStringLiteral("rowHeights");
inline const QString columnAligns = QStringLiteral("columnAligns");
inline const QString cellAligns = QStringLiteral("cellAligns");
inline const QString cellColors = QStringLiteral("cellColors");
inline const QString cellFontColors = QStringLiteral("cellFontColors");
inline const QString cellFontSizes = QStringLiteral("cellFontSizes");
inline const QString mergedCells = QStringLiteral("mergedCells");
inline const QString frameWidth = QStringLiteral("frameWidth");
}  // namespace key

inline constexpr double kDefaultColumnWidth = 140;
inline constexpr double kMinColumnWidth = 60;
inline constexpr double kMaxColumnWidth = 2000;
inline constexpr double kDefaultRowHeight = 36;
inline constexpr double kMinRowHeight = 28;
inline constexpr double kMaxRowHeight = 500;
// Font factors the table's commands write lie in 0.8..1.5; a stored factor is kept inside
// these bounds so that a hostile value cannot ask for a glyph of a million pixels.
inline constexpr double kMinCellFontScale = 0.25;
inline constexpr double kMaxCellFontScale = 4;

enum class CellAlign : quint8 { left, center, right };

// A merged region; bounds inclusive, start not above end. The top-left cell holds its content.
struct CellRegion {
    int startRow = 0;
    int startCol = 0;
    int endRow = 0;
    int endCol = 0;
    bool covers(int row, int col) const { return row >= startRow && row <= endRow && col >= startCol && col <= endCol; }
    bool overlaps(const CellRegion& o) const {
        return endRow >= o.startRow && startRow <= o.endRow && endCol >= o.startCol && startCol <= o.endCol;
    }
    bool isTopLeft(int row, int col) const { return row == startRow && col == startCol; }
    int rowSpan() const { return endRow - startRow + 1; }
    int colSpan() const { return endCol - startCol + 1; }
    bool operator==(const CellRegion&) const = default;
};

// ---- Stored forms, shared by the readers and the commands ----

// "row,col" as the per-cell maps key their entries (decimal, no signs or spaces).
QString cellKey(int row, int col);
// The cell of a key in exactly that form; nothing for anything else ("1, 2", "+1,2", "a,b").
std::optional<std::pair<int, int>> parseCellKey(QStringView key);

// Any stored number (whole or real, as loaded or as a writer set it), finite; nothing for
// texts, booleans and everything else.
std::optional<double> metadataNumber(const QVariant& value);
// A stored list or map as plain QVariants, whether it arrived as loaded JSON or was set as a
// QVariantList / QVariantMap; empty for anything else.
QVariantList metadataList(const QVariant& value);
QVariantMap metadataMap(const QVariant& value);

// "center" and "right" as named; anything else is left.
CellAlign alignFromMetadata(const QVariant& value);
QString alignText(CellAlign align);
// Only "#" and six hexadecimal digits (either case) give a colour, fully opaque.
std::optional<QColor> colorFromMetadata(const QVariant& value);
// The form the colour commands store: "#" and six lowercase hexadecimal digits, alpha dropped.
QString colorText(const QColor& color);

// The regions as stored, in order: entries that are maps with four whole numbers, each
// normalised so that start is not above end. Not cut to any grid.
std::vector<CellRegion> storedRegions(const QVariant& value);
// The stored form of one region: {"startRow", "startCol", "endRow", "endCol"} in that order
// (kept as JSON so that the stored block writes the members in that order).
json::Value regionToJson(const CellRegion& region);

// ---- The typed readers over one node's metadata ----

class TableMetadata {
public:
    TableMetadata() = default;
    // Reads every key once for a grid of that size (each count at least 1).
    TableMetadata(const QVariantMap& metadata, int rowCount, int colCount);
    static TableMetadata of(const QVTableNode& node);

    int rowCount() const { return rows_; }
    int colCount() const { return cols_; }

    // "columnWidths": an entry above 0 clamped to 60..2000, else 140 (also outside the grid).
    double columnWidth(int col) const;
    std::vector<double> columnWidths() const { return widths_; }
    // "rowHeights": an entry above 0 clamped to 28..500, else 36.
    double rowHeight(int row) const;
    std::vector<double> rowHeights() const { return heights_; }

    // "columnAligns" for the column; "cellAligns" of the cell overrides it.
    CellAlign columnAlign(int col) const;
    CellAlign cellAlign(int row, int col) const;

    // "cellColors" / "cellFontColors": nothing for no colour.
    std::optional<QColor> cellColor(int row, int col) const;
    std::optional<QColor> cellFontColor(int row, int col) const;
    // "cellFontSizes": the factor on the table's font size, 1 when unset.
    double cellFontScale(int row, int col) const;

    // "frameWidth" when it is a number above 0 (the layout bounds it further).
    std::optional<double> frameWidth() const { return frameWidth_; }

    // "mergedCells" cut to the grid, in stored order. A region that starts beyond the grid,
    // or is cut down to one cell, is left out.
    const std::vector<CellRegion>& mergedRegions() const { return regions_; }
    // The first region that covers the cell, or nothing.
    std::optional<CellRegion> regionAt(int row, int col) const;
    // Inside a region but not its top-left cell: the cell is drawn as part of that region.
    bool isCoveredByMerge(int row, int col) const;

private:
    bool inGrid(int row, int col) const { return row >= 0 && col >= 0 && row < rows_ && col < cols_; }
    static quint64 cellIndex(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }

    int rows_ = 1;
    int cols_ = 1;
    std::vector<double> widths_ = {kDefaultColumnWidth};
    std::vector<double> heights_ = {kDefaultRowHeight};
    std::vector<CellAlign> columnAligns_ = {CellAlign::left};
    QHash<quint64, CellAlign> cellAligns_;
    QHash<quint64, QColor> cellColors_;
    QHash<quint64, QColor> cellFontColors_;
    QHash<quint64, double> cellFontScales_;
    std::optional<double> frameWidth_;
    std::vector<CellRegion> regions_;
    // Per cell (row-major) the index of its first covering region, -1 for none; empty
    // without regions.
    std::vector<int> regionOfCell_;
};

}  // namespace skerrow::table
