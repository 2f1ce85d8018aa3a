#include "core/ink_canvas/ink_selection_transforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

QString selectionHandleName(SelectionHandle handle) {
    static const char* const names[] = {"none",           "scaleTopLeft",   "scaleTopRight",   "scaleBottomRight",
                                        "scaleBottomLeft", "scaleTopEdge",  "scaleRightEdge",  "scaleBottomEdge",
                                        "scaleLeftEdge",  "rotate"};
    return QStringLiteral("SelectionHandle.") + QLatin1String(names[int(handle)]);
}

QPointF handlePosition(SelectionHandle handle, const QRectF& r, double unit) {
    const QPointF c = r.center();
    switch (handle) {
    case SelectionHandle::scaleTopLeft: return r.topLeft();
    case SelectionHandle::scaleTopRight: return {r.right(), r.top()};
    case SelectionHandle::scaleBottomRight: return r.bottomRight();
    case SelectionHandle::scaleBottomLeft: return {r.left(), r.bottom()};
    case SelectionHandle::scaleTopEdge: return {c.x(), r.top()};
    case SelectionHandle::scaleRightEdge: return {r.right(), c.y()};
    case SelectionHandle::scaleBottomEdge: return {c.x(), r.bottom()};
    case SelectionHandle::scaleLeftEdge: return {r.left(), c.y()};
    case SelectionHandle::rotate: return {c.x(), r.top() - kRotateHandleOffset * unit};
    case SelectionHandle::none: break;
    }
    return c;
}

QPointF pivotForHandle(SelectionHandle handle, const QRectF& r) {
    switch (handle) {
    case SelectionHandle::scaleTopLeft: return handlePosition(SelectionHandle::scaleBottomRight, r);
    case SelectionHandle::scaleTopRight: return handlePosition(SelectionHandle::scaleBottomLeft, r);
    case SelectionHandle::scaleBottomRight: return handlePosition(SelectionHandle::scaleTopLeft, r);
    case SelectionHandle::scaleBottomLeft: return handlePosition(SelectionHandle::scaleTopRight, r);
    case SelectionHandle::scaleTopEdge: return handlePosition(SelectionHandle::scaleBottomEdge, r);
    case SelectionHandle::scaleRightEdge: return handlePosition(SelectionHandle::scaleLeftEdge, r);
    case SelectionHandle::scaleBottomEdge: return handlePosition(SelectionHandle::scaleTopEdge, r);
    case SelectionHandle::scaleLeftEdge: return handlePosition(SelectionHandle::scaleRightEdge, r);
    default: return r.center();
    }
}

SelectionHandle hitHandle(QPointF point, const QRectF& rect, double unit) {
    const double reach = kHandleReach * unit;
    auto within = [&](SelectionHandle h) {
        const QPointF d = point - handlePosition(h, rect, unit);
        return d.x() * d.x() + d.y() * d.y() <= reach * reach;
    };
    for (SelectionHandle h :
         {SelectionHandle::rotate, SelectionHandle::scaleTopLeft, SelectionHandle::scaleTopRight,
          SelectionHandle::scaleBottomRight, SelectionHandle::scaleBottomLeft, SelectionHandle::scaleTopEdge,
          SelectionHandle::scaleRightEdge, SelectionHandle::scaleBottomEdge, SelectionHandle::scaleLeftEdge})
        if (within(h)) return h;
    return SelectionHandle::none;
}

std::pair<double, double> scaleForHandle(SelectionHandle handle, QPointF pivot, QPointF pointer, bool lockAspect,
                                         const QRectF& rect) {
    const QPointF h = handlePosition(handle, rect);
    auto factor = [](double p, double pv, double hv) {
        const double den = hv - pv;
        return std::abs(den) < 1e-6 ? 1.0 : (p - pv) / den;
    };
    const double fx = factor(pointer.x(), pivot.x(), h.x()), fy = factor(pointer.y(), pivot.y(), h.y());
    switch (handle) {
    case SelectionHandle::scaleTopLeft:
    case SelectionHandle::scaleTopRight:
    case SelectionHandle::scaleBottomRight:
    case SelectionHandle::scaleBottomLeft: return lockAspect ? lockAspectRatio(fx, fy) : std::pair{fx, fy};
    case SelectionHandle::scaleTopEdge:
    case SelectionHandle::scaleBottomEdge: return {1.0, fy};
    case SelectionHandle::scaleLeftEdge:
    case SelectionHandle::scaleRightEdge: return {fx, 1.0};
    default: return {1.0, 1.0};
    }
}

std::pair<double, double> lockAspectRatio(double sx, double sy) {
    const double m = std::max(std::abs(sx), std::abs(sy));
    return {std::copysign(m, sx), std::copysign(m, sy)};
}

double snapRotation(bool snap, double angle) {
    if (!snap) return angle;
    const double step = std::numbers::pi / 12;
    return std::round(angle / step) * step;
}

QPointF transformPoint(QPointF pivot, QPointF point, double angle, double sx, double sy) {
    QPointF d((point.x() - pivot.x()) * sx, (point.y() - pivot.y()) * sy);
    if (angle != 0) {
        const double c = std::cos(angle), s = std::sin(angle);
        d = QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
    }
    return pivot + d;
}

InkPointList transformStrokePoints(QPointF pivot, const InkPointList& points, double angle, double sx, double sy) {
    std::vector<InkPoint> out = points.toVector();
    for (InkPoint& p : out) {
        const QPointF q = transformPoint(pivot, {p.x, p.y}, angle, sx, sy);
        p.x = q.x();
        p.y = q.y();
    }
    return InkPointList(std::move(out));
}

ShapeFillEntity transformShapeFill(const ShapeFillEntity& fill, QPointF pivot, double angle, double sx, double sy) {
    ShapeFillEntity out = fill;
    for (InkVertex& v : out.polygon) {
        const QPointF q = transformPoint(pivot, {v.x, v.y}, angle, sx, sy);
        v = {q.x(), q.y()};
    }
    return out;
}

double baseWidthScaleFactor(double sx, double sy) { return std::min(std::abs(sx), std::abs(sy)); }

TextBoxEntity transformTextBox(const TextBoxEntity& box, QPointF pivot, double angle, double sx, double sy) {
    const QPointF c = transformPoint(pivot, {(box.bbox.left + box.bbox.right) / 2, (box.bbox.top + box.bbox.bottom) / 2},
                                     angle, sx, sy);
    const double w = box.bbox.width() * std::abs(sx), h = box.bbox.height() * std::abs(sy);
    return box.copyWith({.fontSize = std::clamp(box.fontSize * baseWidthScaleFactor(sx, sy), 2.0, 512.0),
                         .rotation = box.rotation + angle,
                         .bbox = InkRect{c.x() - w / 2, c.y() - h / 2, c.x() + w / 2, c.y() + h / 2}});
}

ShapeFillEntity translateShapeFill(const ShapeFillEntity& fill, QPointF offset) {
    if (offset.isNull()) return fill;
    ShapeFillEntity out = fill;
    for (InkVertex& v : out.polygon) v = {v.x + offset.x(), v.y + offset.y()};
    return out;
}

TextBoxEntity translateTextBox(const TextBoxEntity& box, QPointF offset) {
    if (offset.isNull()) return box;
    const InkRect& b = box.bbox;
    return box.copyWith(
        {.bbox = InkRect{b.left + offset.x(), b.top + offset.y(), b.right + offset.x(), b.bottom + offset.y()}});
}

QList<InkStroke> remapStrokesForPaste(const std::function<qint64()>& nextId, const QList<InkStroke>& strokes,
                                      int layerId) {
    QList<InkStroke> out;
    for (const InkStroke& s : strokes) {
        InkStroke copy = s;
        copy.id = nextId();
        copy.layerId = layerId;
        std::vector<InkPoint> moved = s.points.toVector();
        for (InkPoint& p : moved) {
            p.x += 16;
            p.y += 16;
        }
        copy.points = InkPointList(std::move(moved));
        out.append(std::move(copy));
    }
    return out;
}

}  // namespace skerrow
