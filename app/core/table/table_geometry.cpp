#include "core/table/table_geometry.h"

#include <algorithm>
#include <cmath>

namespace skerrow::table {

namespace {

std::optional<double> numberAt(const QVariant& list, int i) {
    const QVariantList l = metadataList(list);
    if (i < 0 || i >= l.size()) return std::nullopt;
    const std::optional<double> d = metadataNumber(l.at(i));
    if (!d || *d <= 0) return std::nullopt;
    return d;
}

bool nonEmptyList(const QVariant& v) { return !metadataList(v).isEmpty(); }

}  // namespace

double columnHeaderHeight(double fontSize) { return std::clamp(fontSize * 1.6 + 4, 28.0, 60.0); }
double rowHeaderWidth(double fontSize) { return std::clamp(fontSize * 2.5 + 4, 42.0, 120.0); }

double storedColumnWidth(const QVariant& columnWidths, int column) {
    const auto d = numberAt(columnWidths, column);
    return d ? std::clamp(*d, kMinColumnWidth, kMaxColumnWidth) : kDefaultColumnWidth;
}

double storedRowHeight(const QVariant& rowHeights, int row) {
    const auto d = numberAt(rowHeights, row);
    return d ? std::clamp(*d, kMinRowHeight, kMaxRowHeight) : kDefaultRowHeight;
}

bool AxisSizes::exist() const { return working.has_value() || nonEmptyList(stored); }

double columnWidth(const AxisSizes& s, int c) {
    if (s.working && c >= 0 && c < int(s.working->size())) return (*s.working)[std::size_t(c)];
    return storedColumnWidth(s.stored, c);
}

double rowHeight(const AxisSizes& s, int r) {
    if (s.working && r >= 0 && r < int(s.working->size())) return (*s.working)[std::size_t(r)];
    return storedRowHeight(s.stored, r);
}

std::vector<double> columnWidths(const AxisSizes& s, int count) {
    std::vector<double> out;
    out.reserve(std::size_t(std::max(count, 0)));
    for (int c = 0; c < count; ++c) out.push_back(columnWidth(s, c));
    return out;
}

std::vector<double> rowHeights(const AxisSizes& s, int count) {
    std::vector<double> out;
    out.reserve(std::size_t(std::max(count, 0)));
    for (int r = 0; r < count; ++r) out.push_back(rowHeight(s, r));
    return out;
}

double estimatedRowHeight(const std::vector<double>& textHeights) {
    double h = kMinEstimatedRowHeight;
    for (const double t : textHeights) h = std::max(h, t + 2 * kCellPaddingY);
    return std::clamp(h, kMinEstimatedRowHeight, kMaxEstimatedRowHeight);
}

std::vector<double> rowTops(const std::vector<double>& heights) {
    std::vector<double> tops(heights.size() + 1, 0.0);
    for (std::size_t i = 0; i < heights.size(); ++i) tops[i + 1] = tops[i] + heights[i];
    return tops;
}

BlockPlacement placeBlock(const BlockInputs& in) {
    BlockPlacement p;
    double w = std::isfinite(in.offered) ? in.offered : 0;
    if (w <= 0) w = in.fallbackWidth;
    p.available = w;
    const double f = in.paddingUnit, h = in.rowHeaderWidth;
    double k = in.contentWidth;
    const double needed = h + k + 2 * f;
    const bool shrink = needed < w && (in.storedWidths || in.align != FrameAlign::left);
    double b;
    if (shrink) b = std::clamp(needed, std::min(kMinBlockWidth, w), w);
    else if (in.mode == WidthMode::fitContent && !in.frameWidth) b = std::clamp(needed, kMinBlockWidth, kMaxTableWidth);
    else if (!in.frameWidth) b = w;
    else b = std::clamp(*in.frameWidth, std::min(w, kMinFrameWidth), kMaxTableWidth);
    if (!in.storedWidths) k = std::max(0.0, b - 2 * f - h);
    p.padLeft = p.padTop = p.padBottom = f;
    p.padRight = f;
    if (in.align == FrameAlign::right) {
        p.padRight = 0;
        b = std::clamp(b - f, std::min(kMinBlockWidth, w), std::max(w, kMinBlockWidth));
    }
    double u = 0;
    if (in.align == FrameAlign::center) u = (w - k) / 2;
    else if (in.align == FrameAlign::right) u = w - k;
    p.leading = std::clamp(u - h - f, 0.0, std::max(0.0, w));
    p.width = b;
    p.contentWidth = k;
    p.stretch = !(in.mode == WidthMode::fitContent && !in.frameWidth);
    return p;
}

GridColumns layoutColumns(double gridWidth, double rowHeaderW, int columns, WidthMode mode, const AxisSizes& widths) {
    GridColumns g;
    if (columns <= 0) return g;
    g.available = gridWidth - rowHeaderW > 0 ? gridWidth - rowHeaderW : gridWidth;
    const double natural = columns * kDefaultColumnWidth;
    double t = mode == WidthMode::fitWindow ? g.available : natural;
    t = std::max(t, natural);
    if (widths.exist()) g.widths = columnWidths(widths, columns);
    else g.widths.assign(std::size_t(columns), std::max(t / columns, kDefaultColumnWidth));
    for (const double w : g.widths) g.total += w;
    g.overflows = g.total > g.available + kTolerance;
    g.scrollWidth = (mode == WidthMode::fitWindow && !g.overflows) ? g.available : g.total;
    return g;
}

RowWindow visibleRows(const std::vector<double>& tops, int rowCount, double visibleTop, double visibleHeight,
                      std::optional<int> activeRow, const std::vector<RowSpan>& merged) {
    RowWindow win;
    if (rowCount <= 0) return win;
    win.first = 0;
    win.last = rowCount - 1;
    if (rowCount <= kVirtualRowsAbove || visibleHeight < 0 || int(tops.size()) < rowCount) return win;
    // The last row whose top is at most y.
    auto lastTopAtMost = [&](double y) {
        const auto begin = tops.begin(), end = tops.begin() + rowCount;
        const auto it = std::upper_bound(begin, end, y);
        return std::max(0, int(it - begin) - 1);
    };
    int first = lastTopAtMost(visibleTop) - kExtraRows;
    int last = lastTopAtMost(visibleTop + visibleHeight) + kExtraRows;
    if (activeRow && *activeRow >= 0 && *activeRow < rowCount) {
        first = std::min(first, *activeRow);
        last = std::max(last, *activeRow);
    }
    first = std::clamp(first, 0, rowCount - 1);
    last = std::clamp(last, 0, rowCount - 1);
    for (const RowSpan& m : merged) {
        if (m.last < first || m.first > last) continue;
        first = std::min(first, m.first);
        last = std::max(last, m.last);
    }
    win.first = std::clamp(first, 0, rowCount - 1);
    win.last = std::clamp(last, 0, rowCount - 1);
    win.all = win.first == 0 && win.last == rowCount - 1;
    return win;
}

int rowAt(const std::vector<double>& tops, double y) {
    const int rows = int(tops.size()) - 1;
    if (rows <= 0) return -1;
    for (int i = 0; i < rows; ++i)
        if (tops[std::size_t(i + 1)] > y) return i;
    return rows - 1;
}

int columnAt(const std::vector<double>& widths, double x) {
    if (widths.empty()) return -1;
    double right = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        right += widths[c];
        if (right > x) return int(c);
    }
    return int(widths.size()) - 1;
}

std::vector<double> columnLefts(const std::vector<double>& widths) { return rowTops(widths); }

double draggedColumnWidth(double old, double delta) {
    return std::clamp(old + delta, kMinColumnWidth, kMaxDraggedColumnWidth);
}

double draggedRowHeight(double old, double delta) { return std::clamp(old + delta, kMinRowHeight, kMaxRowHeight); }

double draggedFrameWidth(double startWidth, double dx, double viewportWidth) {
    const double upper = viewportWidth > 0 ? viewportWidth : kMaxTableWidth;
    return std::clamp(startWidth + dx, std::min(kMinFrameWidth, upper), upper);
}

std::vector<double> scaledColumns(const std::vector<double>& start, double startWidth, double newWidth, int count) {
    const double ratio = startWidth > 0 ? newWidth / startWidth : 1;
    std::vector<double> out;
    for (int c = 0; c < count; ++c) {
        if (c < int(start.size())) out.push_back(std::clamp(start[std::size_t(c)] * ratio, kMinColumnWidth, kMaxColumnWidth));
        else out.push_back(kDefaultColumnWidth);
    }
    return out;
}

QVariantList roundedSizes(const std::vector<double>& sizes) {
    QVariantList out;
    for (const double s : sizes) out.push_back(qlonglong(std::llround(s)));
    return out;
}

double autoScrollStep(double position, double length) {
    if (position < kAutoScrollZone) {
        const double depth = (kAutoScrollZone - std::max(position, 0.0)) / kAutoScrollZone;
        return -depth * depth * kAutoScrollMaxStep;
    }
    if (position > length - kAutoScrollZone) {
        const double depth = (kAutoScrollZone - std::max(length - position, 0.0)) / kAutoScrollZone;
        return depth * depth * kAutoScrollMaxStep;
    }
    return 0;
}

}  // namespace skerrow::table
