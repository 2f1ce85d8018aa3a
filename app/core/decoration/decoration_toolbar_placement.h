#pragma once

// Where a selected decoration's toolbar and its side panels go, in the coordinates of the area
// the host places them over. Pure arithmetic, so every host (note, drawing, board) and the tests
// share it. Lengths are logical pixels.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace skerrow {

// The bar's nominal size; the real bar is this high.
inline constexpr double kDecorationToolbarWidth = 360;
inline constexpr double kDecorationToolbarHeight = 48;
// Between the box's top and the bar: the rotate handle stands 24 above the top edge and its
// 24-pixel hit box reaches 36, so 30 for the handle and 8 of margin.
inline constexpr double kDecorationToolbarHandleRoom = 30;
inline constexpr double kDecorationToolbarMargin = 8;
// Below the box, clear of the bottom handles' hit boxes (12 below the edge).
inline constexpr double kDecorationToolbarBelowGap = 14;

// The bounds of a box turned about its centre.
QRectF decorationTurnedBounds(const QRectF& upright, double rotationRadians);
// The box the bar keeps clear of: the bounds of the decoration turned about its centre, joined
// with the upright box its handles sit on (a tall, narrow box turned flat still has its rotate
// handle above the upright top).
QRectF decorationToolbarAnchorRect(const QRectF& upright, double rotationRadians);

// Whether the bar goes below the box: there is no room above for the bar, the handle room and
// the margins (the box's top under 94 for a 48-high bar).
bool decorationToolbarBelow(const QRectF& box, double barHeight = kDecorationToolbarHeight);

// The bar's top-left: above the box (its bottom 38 over the box's top) or, without room, 14
// under the box; centred on the box; kept 8 inside the area on every side.
QPointF decorationToolbarPosition(const QRectF& box, const QSizeF& area,
                                  const QSizeF& bar = QSizeF(kDecorationToolbarWidth, kDecorationToolbarHeight));

// A panel beside the box: right when it fits there and there is at least as much room as on the
// left, else left when it fits there, else none. Its top centres it on the box, within
// [8, heightLimit - height - 8].
std::optional<QPointF> decorationSidePanelPlacement(const QRectF& box, const QSizeF& panel, double areaWidth,
                                                    double heightLimit);

// A panel's top over or under the bar whose top is `barTop`: on the side away from the box
// (under a bar below the box when it fits, else over it; over a bar above the box unless that
// leaves the area, then under), within [8, heightLimit - height - 8].
double decorationPanelVerticalTop(const QRectF& box, double panelHeight, double barTop, double heightLimit,
                                  double barHeight = kDecorationToolbarHeight);

// A panel without a side place: centred under or over the bar, within the area's width.
double decorationPanelCentredLeft(double barLeft, double barWidth, double panelWidth, double areaWidth);

}  // namespace skerrow
