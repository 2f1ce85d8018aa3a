#pragma once

// Auto-fit of a table's columns and rows from its texts, without any widget: a column is as
// wide as its widest first line (the header row's in semi-bold, as it is painted; and its
// letters) plus the cell's padding on both sides, rounded up to a whole number so that the
// stored width cuts nothing, within 60..600; a row as high as
// its tallest cell wrapped at the column's width, a picture counting 108, within 28..150.
// The text is measured through a measure the caller gives (fonts in the program, fixed
// numbers in tests).

#include "core/table/table_geometry.h"
#include "utils/app_api.h"

#include <QFont>
#include <QString>
#include <functional>
#include <vector>

namespace skerrow {
class QVTableNode;
}

namespace skerrow::table {

inline constexpr double kFitRowFloor = 28;
inline constexpr double kFitRowCap = 150;
inline constexpr double kFitImageHeight = 108;
// The cell's padding on both sides, as the cells are painted.
inline constexpr double kFitTextAllowanceX = 2 * kCellPaddingX;
inline constexpr double kFitTextAllowanceY = 20;
inline constexpr double kFitColumnFloor = 60;
inline constexpr double kFitColumnCap = 600;

struct SKERROW_APP_API TextMeasure {
    // The width of the text's first line laid out on one line; bold for the header row.
    std::function<double(const QString& text, bool bold)> lineWidth;
    // The height of the text wrapped at the width; bold for the header row.
    std::function<double(const QString& text, double width, bool bold)> wrappedHeight;
};

// Measures with the editor's font at that pixel size, line height 1.35, no text scaling.
SKERROW_APP_API TextMeasure fontMeasure(const QFont& font);

SKERROW_APP_API double autoFitColumnWidth(const QVTableNode& table, int col, const TextMeasure& measure);
SKERROW_APP_API std::vector<double> autoFitColumnWidths(const QVTableNode& table, const TextMeasure& measure);
// columnWidth gives the width each column has now.
SKERROW_APP_API double autoFitRowHeight(const QVTableNode& table, int row, const std::function<double(int)>& columnWidth,
                                        const TextMeasure& measure);
SKERROW_APP_API std::vector<double> autoFitRowHeights(const QVTableNode& table, const std::function<double(int)>& columnWidth,
                                                      const TextMeasure& measure);

}  // namespace skerrow::table
