#pragma once

// Geometry of moving, scaling, rotating and pasting a selection: the ten
// handles around a selection rectangle, their hit test, the pivot and scale of
// a handle drag, aspect locking, rotation snapping and the application of one
// transform (scale about a pivot, then rotate about it) to entities.

#include "models/ink_canvas/ink_entity.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <utility>

namespace skerrow {

enum class SelectionHandle {
    none,
    scaleTopLeft,
    scaleTopRight,
    scaleBottomRight,
    scaleBottomLeft,
    scaleTopEdge,
    scaleRightEdge,
    scaleBottomEdge,
    scaleLeftEdge,
    rotate,
};

// "SelectionHandle.rotate", ...
QString selectionHandleName(SelectionHandle handle);

inline constexpr double kRotateHandleOffset = 24.0;  // above the top edge
inline constexpr double kHandleReach = 12.0;

// `unit`: drawing units per screen pixel, so that the rotate handle's offset and every
// handle's reach keep their size on screen at any zoom (1 at zoom 1).
QPointF handlePosition(SelectionHandle handle, const QRectF& rect, double unit = 1.0);
QPointF pivotForHandle(SelectionHandle handle, const QRectF& rect);
// Rotate first, then corners, then edges; none beyond the reach of every handle.
SelectionHandle hitHandle(QPointF point, const QRectF& rect, double unit = 1.0);
// The factors of a drag; `rect` is the selection as it was when the drag began.
std::pair<double, double> scaleForHandle(SelectionHandle handle, QPointF pivot, QPointF pointer, bool lockAspect,
                                         const QRectF& rect);
std::pair<double, double> lockAspectRatio(double sx, double sy);
// To the nearest 15 degrees when snapping.
double snapRotation(bool snap, double angle);

QPointF transformPoint(QPointF pivot, QPointF point, double angle, double sx, double sy);
InkPointList transformStrokePoints(QPointF pivot, const InkPointList& points, double angle, double sx, double sy);
ShapeFillEntity transformShapeFill(const ShapeFillEntity& fill, QPointF pivot, double angle, double sx, double sy);
TextBoxEntity transformTextBox(const TextBoxEntity& box, QPointF pivot, double angle, double sx, double sy);
double baseWidthScaleFactor(double sx, double sy);
ShapeFillEntity translateShapeFill(const ShapeFillEntity& fill, QPointF offset);
TextBoxEntity translateTextBox(const TextBoxEntity& box, QPointF offset);
// Copies with fresh ids in the layer, moved by (16, 16).
QList<InkStroke> remapStrokesForPaste(const std::function<qint64()>& nextId, const QList<InkStroke>& strokes,
                                      int layerId);

}  // namespace skerrow
