#include "core/ink_canvas/ink_overlays.h"

#include "core/ink_canvas/ink_entity_painters.h"
#include "core/ink_canvas/ink_selection_transforms.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace skerrow {
namespace {

QColor alpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QPen line(const QColor& c, double a, double width = 1.0) { return QPen(alpha(c, a), width); }

void drawDashedRect(QPainter& p, const QRectF& r) {
    const QPointF tl = r.topLeft(), tr(r.right(), r.top()), br = r.bottomRight(), bl(r.left(), r.bottom());
    InkSelectionOverlayPainter::drawDashedLine(p, tl, tr);
    InkSelectionOverlayPainter::drawDashedLine(p, tr, br);
    InkSelectionOverlayPainter::drawDashedLine(p, br, bl);
    InkSelectionOverlayPainter::drawDashedLine(p, bl, tl);
}

void paintHandles(QPainter& p, const QRectF& r, const QColor& color, double u) {
    const QPen frame = line(color, 0.55, u);
    p.setBrush(Qt::NoBrush);
    p.setPen(frame);
    p.drawRect(r.adjusted(-2 * u, -2 * u, 2 * u, 2 * u));
    const QPen rim(color, 1.2 * u);
    for (SelectionHandle h : {SelectionHandle::scaleTopLeft, SelectionHandle::scaleTopRight,
                              SelectionHandle::scaleBottomRight, SelectionHandle::scaleBottomLeft,
                              SelectionHandle::scaleTopEdge, SelectionHandle::scaleRightEdge,
                              SelectionHandle::scaleBottomEdge, SelectionHandle::scaleLeftEdge}) {
        const QRectF square(handlePosition(h, r) - QPointF(4 * u, 4 * u), QSizeF(8 * u, 8 * u));
        p.fillRect(square, alpha(color, 0.95));
        p.setPen(rim);
        p.drawRect(square);
    }
    const QPointF top(r.center().x(), r.top()), knob = handlePosition(SelectionHandle::rotate, r, u);
    p.setPen(frame);
    p.drawLine(top, knob);
    p.setPen(rim);
    p.setBrush(alpha(color, 0.95));
    p.drawEllipse(knob, 4.5 * u, 4.5 * u);
}

}  // namespace

void InkSelectionOverlayPainter::drawDashedLine(QPainter& p, QPointF from, QPointF to) {
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (!(len > 0)) return;
    const QPointF u = d / len;
    for (double g = 0; g < len; g += 10) p.drawLine(from + u * g, from + u * std::min(g + 6, len));
}

void InkSelectionOverlayPainter::paint(QPainter& p, QSizeF) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool identity = scaleX == 1 && scaleY == 1 && rotation == 0;
    if (pivot && !identity && selectionRect) {
        const QRectF& r = *selectionRect;
        QPolygonF quad;
        for (QPointF c : {r.topLeft(), QPointF(r.right(), r.top()), r.bottomRight(), QPointF(r.left(), r.bottom())})
            quad << transformPoint(*pivot, c, rotation, scaleX, scaleY);
        p.setBrush(alpha(color, 0.08));
        p.setPen(line(color, 0.85));
        p.drawPolygon(quad);
    }
    if (showHandles && selectionRect && (!pivot || identity)) paintHandles(p, *selectionRect, color, handleUnit);
    if (marqueeRect) {
        p.fillRect(*marqueeRect, alpha(color, 0.06));
        p.setPen(line(color, 0.85));
        drawDashedRect(p, *marqueeRect);
    }
    if (lassoPoints && lassoPoints->size() >= 2) {
        QPainterPath path(lassoPoints->front());
        for (qsizetype i = 1; i < lassoPoints->size(); ++i) path.lineTo((*lassoPoints)[i]);
        p.fillPath(path, alpha(color, 0.05));
        p.strokePath(path, QPen(alpha(color, 0.85), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setPen(line(color, 0.7));
        drawDashedLine(p, lassoPoints->back(), lassoPoints->front());
    }
    p.restore();
}

void InkWidthChipPainter::paint(QPainter& p, QSizeF size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, size.height() / 2), QPointF(size.width() - 6, size.height() / 2));
    p.restore();
}

QSizeF InkMinimapPainter::minimapSize(QSizeF canvas) {
    const double a = canvas.height() > 0 ? canvas.width() / canvas.height() : 1.0;
    QSizeF s = a >= 1 ? QSizeF(140, 140 / a) : QSizeF(140 * a, 140);
    const double shorter = std::min(s.width(), s.height());
    if (shorter < 72 && shorter > 0) s *= 72 / shorter;
    return s;
}

QPointF InkMinimapPainter::canvasPointAt(QPointF local, QSizeF minimap, QSizeF canvas) {
    auto frac = [](double v, double extent) { return extent > 0 ? std::clamp(v / extent, 0.0, 1.0) : 0.0; };
    return {frac(local.x(), minimap.width()) * canvas.width(), frac(local.y(), minimap.height()) * canvas.height()};
}

bool InkMinimapPainter::shouldRepaint(const InkMinimapPainter& old) const {
    return viewTransform != old.viewTransform || viewportSize != old.viewportSize || contentDiffers(old);
}

bool InkMinimapPainter::contentDiffers(const InkMinimapPainter& old) const {
    return !strokes.isSharedWith(old.strokes) || canvasSize != old.canvasSize || paperColor != old.paperColor ||
           accentColor != old.accentColor;
}

void InkMinimapPainter::paint(QPainter& p, QSizeF size) const {
    paintContent(p, size);
    paintFrame(p, size);
}

void InkMinimapPainter::paintContent(QPainter& p, QSizeF size) const {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRectF(0, 0, w, h), paperColor);
    if (canvasSize.width() > 0 && canvasSize.height() > 0) {
        p.scale(w / canvasSize.width(), h / canvasSize.height());
        p.setBrush(Qt::NoBrush);
        const double pixelsPerUnit =
            std::max(std::abs(p.deviceTransform().m11()), std::abs(p.deviceTransform().m22()));
        const double minStep = pixelsPerUnit > 0 ? 0.2 / pixelsPerUnit : 0;
        const double minStep2 = minStep * minStep;
        for (const InkStroke& s : strokes) {
            if (s.points.empty()) continue;
            p.setPen(QPen(QColor::fromRgba(inkOnPaper(s.color, paperColor)), std::clamp(0.8 * s.width, 0.6, 32.0), Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            if (s.points.size() == 1) {
                p.drawPoint(QPointF(s.points[0].x, s.points[0].y));
                continue;
            }
            // Points closer than a fifth of a device pixel to the last one kept add nothing
            // visible at this scale and cost the most in a drawing of many strokes.
            QPolygonF poly;
            poly.reserve(qsizetype(s.points.size()));
            poly << QPointF(s.points[0].x, s.points[0].y);
            for (std::size_t i = 1; i + 1 < s.points.size(); ++i) {
                const QPointF pt(s.points[i].x, s.points[i].y);
                const QPointF d = pt - poly.back();
                if (d.x() * d.x() + d.y() * d.y() >= minStep2) poly << pt;
            }
            poly << QPointF(s.points.back().x, s.points.back().y);
            p.drawPolyline(poly);
        }
    }
    p.restore();
}

void InkMinimapPainter::paintFrame(QPainter& p, QSizeF size) const {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (canvasSize.width() > 0 && canvasSize.height() > 0) {
        const double kx = w / canvasSize.width(), ky = h / canvasSize.height();
        bool invertible = false;
        const QTransform inverse = viewTransform.inverted(&invertible);
        if (invertible) {
            auto toMap = [&](QPointF c) {
                const QPointF q = inverse.map(c);
                return QPointF(std::clamp(q.x() * kx, 0.0, w), std::clamp(q.y() * ky, 0.0, h));
            };
            // The view's corners, taken back to the drawing.
            const QSizeF view = viewportSize.isEmpty() ? canvasSize : viewportSize;
            const QRectF frame(toMap({0, 0}), toMap({view.width(), view.height()}));
            if (frame.width() > 1 && frame.height() > 1) {
                p.setBrush(alpha(accentColor, 0.08));
                p.setPen(line(accentColor, 0.75, 1.2));
                p.drawRect(frame);
            }
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(line(accentColor, 0.18));
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    p.restore();
}

}  // namespace skerrow
