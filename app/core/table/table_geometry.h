#pragma once

// The sizes of a table block, worked out without any widget: header sizes from the font,
// column widths and row heights from the working sizes or the stored metadata, the block's
// width and place in the editor's column (width modes, frame width and alignment), the
// window of rows worth building for long tables, hit testing, and the numbers of the resize
// and auto-scroll drags.

#include "core/table/table_metadata.h"
#include "utils/app_api.h"

#include <QVariant>
#include <optional>
#include <vector>

namespace skerrow::table {

inline constexpr double kMaxDraggedColumnWidth = 800;
inline constexpr double kMinEstimatedRowHeight = 44;
inline constexpr double kMaxEstimatedRowHeight = 150;
inline constexpr double kCellPaddingX = 12;
inline constexpr double kCellPaddingY = 10;
inline constexpr double kMinFrameWidth = 360;
inline constexpr double kDefaultFrameWidth = 800;
inline constexpr double kMaxTableWidth = 20000;
inline constexpr double kMinBlockWidth = 60;
inline constexpr double kTolerance = 0.5;
inline constexpr int kVirtualRowsAbove = 30;  // more rows than this: only those in view are built
inline constexpr int kExtraRows = 5;
inline constexpr double kAutoScrollZone = 36;
inline constexpr double kAutoScrollMaxStep = 18;
inline constexpr int kAutoScrollTickMs = 16;
inline constexpr double kResizeStrip = 8;

enum class WidthMode : quint8 { fitWindow, fitContent };
enum class FrameAlign : quint8 { left, center, right };

// Header sizes for the editor's font size.
SKERROW_APP_API double columnHeaderHeight(double fontSize);  // size x 1.6 + 4, within 28..60
SKERROW_APP_API double rowHeaderWidth(double fontSize);      // size x 2.5 + 4, within 42..120

// One stored size: the list's entry when it is a number above 0, clamped; else the default
// (the list as loaded JSON or as a QVariantList).
SKERROW_APP_API double storedColumnWidth(const QVariant& columnWidths, int column);
SKERROW_APP_API double storedRowHeight(const QVariant& rowHeights, int row);

// A column's width or a row's height: the working list's entry when it has one, else stored.
struct SKERROW_APP_API AxisSizes {
    std::optional<std::vector<double>> working;  // absent: read from the metadata
    QVariant stored;                             // the metadata list ("columnWidths" / "rowHeights")
    bool exist() const;                          // working sizes, or a non-empty stored list
};
SKERROW_APP_API double columnWidth(const AxisSizes& sizes, int column);
SKERROW_APP_API double rowHeight(const AxisSizes& sizes, int row);
SKERROW_APP_API std::vector<double> columnWidths(const AxisSizes& sizes, int count);
SKERROW_APP_API std::vector<double> rowHeights(const AxisSizes& sizes, int count);

// The estimated height of a row without stored heights, from its cells' text heights.
SKERROW_APP_API double estimatedRowHeight(const std::vector<double>& textHeights);

// Row tops: 0, then each top plus its row's height; one more entry than rows.
SKERROW_APP_API std::vector<double> rowTops(const std::vector<double>& heights);

// The block's width and place in the width it is offered.
struct SKERROW_APP_API BlockInputs {
    double offered = 0;        // the layout's width (0 or less: unknown)
    double fallbackWidth = 0;  // the first known of hint, viewport and measurement, else the window
    std::optional<double> frameWidth;
    FrameAlign align = FrameAlign::left;
    WidthMode mode = WidthMode::fitWindow;
    double paddingUnit = 8;    // f
    double rowHeaderWidth = 0; // H: the row headers' width while the table is active, else 0
    double contentWidth = 0;   // K: the columns' widths summed
    bool storedWidths = false;
};
struct SKERROW_APP_API BlockPlacement {
    double available = 0;  // W
    double width = 0;      // B
    double leading = 0;    // space before the block
    double padLeft = 0, padTop = 0, padRight = 0, padBottom = 0;
    double contentWidth = 0;  // K after filling the frame
    bool stretch = true;      // the content column takes the block's width
};
SKERROW_APP_API BlockPlacement placeBlock(const BlockInputs& in);

// The columns in the grid's width G (the block's inner width).
struct SKERROW_APP_API GridColumns {
    std::vector<double> widths;
    double available = 0;  // A
    double total = 0;      // S
    bool overflows = false;
    double scrollWidth = 0;  // the sideways view's least width
};
SKERROW_APP_API GridColumns layoutColumns(double gridWidth, double rowHeaderWidth, int columns, WidthMode mode,
                                          const AxisSizes& widths);

// A merged region's rows, for widening the row window.
struct SKERROW_APP_API RowSpan {
    int first = 0;
    int last = 0;
};
// First and last row to build: every row up to the threshold; beyond it the rows whose tops
// meet [visibleTop, visibleTop + visibleHeight], 5 more each side, the active row and the
// merged regions overlapping them. No viewport (visibleHeight below 0): every row.
struct SKERROW_APP_API RowWindow {
    int first = 0;
    int last = -1;
    bool all = true;
};
SKERROW_APP_API RowWindow visibleRows(const std::vector<double>& tops, int rowCount, double visibleTop,
                                      double visibleHeight, std::optional<int> activeRow,
                                      const std::vector<RowSpan>& merged);

// Hit testing in the cell area: the first row whose bottom lies below y (the last row past
// the end), the first column whose right edge lies right of x (the last past the end).
SKERROW_APP_API int rowAt(const std::vector<double>& tops, double y);
SKERROW_APP_API int columnAt(const std::vector<double>& widths, double x);
// Left edge of each column: 0, then running sums; one more entry than columns.
SKERROW_APP_API std::vector<double> columnLefts(const std::vector<double>& widths);

// Drags.
SKERROW_APP_API double draggedColumnWidth(double old, double delta);  // within 60..800
SKERROW_APP_API double draggedRowHeight(double old, double delta);    // within 28..500
// The frame width after a drag of dx from start, within 360..viewport (20000 when unknown).
SKERROW_APP_API double draggedFrameWidth(double startWidth, double dx, double viewportWidth);
// The start widths scaled by newWidth / startWidth, each within 60..2000; count columns.
SKERROW_APP_API std::vector<double> scaledColumns(const std::vector<double>& start, double startWidth, double newWidth,
                                                  int count);
// Whole numbers for storing.
SKERROW_APP_API QVariantList roundedSizes(const std::vector<double>& sizes);

// Auto-scroll: the step at position p in an extent of length, 0 outside the edge zones.
SKERROW_APP_API double autoScrollStep(double position, double length);

}  // namespace skerrow::table
