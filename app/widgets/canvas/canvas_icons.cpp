#include "widgets/canvas/canvas_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace skerrow {

namespace {
QPolygonF hexagon(const QRectF& r) {
    QPolygonF p;
    for (int i = 0; i < 6; ++i) {
        const double a = M_PI / 3 * i;
        p << QPointF(r.center().x() + r.width() / 2 * std::cos(a), r.center().y() + r.height() / 2 * std::sin(a));
    }
    return p;
}
void arrowHead(QPainter& p, QPointF tip, double dx) {
    p.drawLine(tip, tip + QPointF(-dx, -0.25 * std::abs(dx) * 1.4));
    p.drawLine(tip, tip + QPointF(-dx, 0.25 * std::abs(dx) * 1.4));
}
}  // namespace

void paintCanvasIcon(QPainter& p, CanvasIcon icon, const QRectF& box, const QColor& color) {
    using I = CanvasIcon;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const QRectF in = r.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15);
    QPen pen(color, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double l = in.left(), t = in.top(), w = in.width(), h = in.height(), cx = in.center().x(), cy = in.center().y();
    auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(l + w * x1, t + h * y1), QPointF(l + w * x2, t + h * y2)); };
    switch (icon) {
        case I::stickyNote: p.drawRect(in); line(0.2, 0.35, 0.8, 0.35); line(0.2, 0.6, 0.6, 0.6); break;
        case I::document: case I::label: p.drawRoundedRect(in.adjusted(w * 0.1, 0, -w * 0.1, 0), 2, 2); line(0.3, 0.35, 0.7, 0.35); line(0.3, 0.6, 0.7, 0.6); break;
        case I::picture: p.drawRect(in); line(0.1, 0.85, 0.4, 0.5); line(0.4, 0.5, 0.6, 0.7); line(0.6, 0.7, 0.9, 0.45); break;
        case I::paperClip: p.drawRoundedRect(in.adjusted(w * 0.3, 0, -w * 0.3, 0), w * 0.2, w * 0.2); line(0.5, 0.2, 0.5, 0.7); break;
        case I::groupCircle: case I::groupAdd: case I::groupRemove:
            p.drawEllipse(QRectF(l, t + h * 0.2, w * 0.6, h * 0.6));
            p.drawEllipse(QRectF(l + w * 0.4, t + h * 0.2, w * 0.6, h * 0.6));
            if (icon == I::groupAdd) line(0.85, 0.0, 0.85, 0.3);
            if (icon != I::groupCircle) line(0.7, 0.15, 1.0, 0.15);
            break;
        case I::link: p.drawRoundedRect(QRectF(l, cy - h * 0.2, w * 0.6, h * 0.4), h * 0.2, h * 0.2); p.drawRoundedRect(QRectF(l + w * 0.4, cy - h * 0.2, w * 0.6, h * 0.4), h * 0.2, h * 0.2); break;
        case I::alignLeft: line(0, 0, 0, 1); line(0.15, 0.25, 0.9, 0.25); line(0.15, 0.7, 0.6, 0.7); break;
        case I::alignRight: line(1, 0, 1, 1); line(0.1, 0.25, 0.85, 0.25); line(0.4, 0.7, 0.85, 0.7); break;
        case I::alignCenterH: line(0.5, 0, 0.5, 1); line(0.1, 0.25, 0.9, 0.25); line(0.25, 0.7, 0.75, 0.7); break;
        case I::alignTop: line(0, 0, 1, 0); line(0.25, 0.15, 0.25, 0.9); line(0.7, 0.15, 0.7, 0.6); break;
        case I::alignBottom: line(0, 1, 1, 1); line(0.25, 0.1, 0.25, 0.85); line(0.7, 0.4, 0.7, 0.85); break;
        case I::alignCenterV: line(0, 0.5, 1, 0.5); line(0.25, 0.1, 0.25, 0.9); line(0.7, 0.25, 0.7, 0.75); break;
        case I::recommended: case I::sparkle: {
            QPainterPath star;
            star.moveTo(cx, t); star.quadTo(cx, cy, l + w, cy); star.quadTo(cx, cy, cx, t + h); star.quadTo(cx, cy, l, cy); star.quadTo(cx, cy, cx, t);
            p.drawPath(star);
            break;
        }
        case I::tree: line(0.5, 0.1, 0.5, 0.5); line(0.15, 0.5, 0.85, 0.5); line(0.15, 0.5, 0.15, 0.9); line(0.85, 0.5, 0.85, 0.9); break;
        case I::stackedRows: case I::mosaic: p.drawRect(QRectF(l, t, w, h * 0.4)); p.drawRect(QRectF(l, t + h * 0.6, w * 0.45, h * 0.4)); p.drawRect(QRectF(l + w * 0.55, t + h * 0.6, w * 0.45, h * 0.4)); break;
        case I::bubbles: p.drawEllipse(QRectF(l, t, w * 0.45, h * 0.45)); p.drawEllipse(QRectF(l + w * 0.5, t + h * 0.45, w * 0.5, h * 0.5)); p.drawEllipse(QRectF(l + w * 0.05, t + h * 0.65, w * 0.3, h * 0.3)); break;
        case I::curve: { QPainterPath c; c.moveTo(l, t + h); c.cubicTo(l + w * 0.5, t + h, l + w * 0.5, t, l + w, t); p.drawPath(c); break; }
        case I::horizontalLine: case I::minus: line(0, 0.5, 1, 0.5); break;
        case I::lineWeight: line(0, 0.2, 1, 0.2); pen.setWidthF(pen.widthF() * 1.8); p.setPen(pen); line(0, 0.5, 1, 0.5); pen.setWidthF(pen.widthF() * 1.6); p.setPen(pen); line(0, 0.85, 1, 0.85); break;
        case I::polyline: line(0, 0.9, 0.35, 0.9); line(0.35, 0.9, 0.35, 0.1); line(0.35, 0.1, 1, 0.1); break;
        case I::paste: p.drawRect(in.adjusted(0, h * 0.15, 0, 0)); p.drawRect(QRectF(l + w * 0.3, t, w * 0.4, h * 0.25)); break;
        case I::copy: case I::copyAll: p.drawRect(QRectF(l, t + h * 0.3, w * 0.7, h * 0.7)); p.drawRect(QRectF(l + w * 0.3, t, w * 0.7, h * 0.7)); if (icon == I::copyAll) line(0.35, 0.65, 0.35, 0.65); break;
        case I::cut: p.drawEllipse(QRectF(l, t + h * 0.65, w * 0.35, h * 0.35)); p.drawEllipse(QRectF(l + w * 0.65, t + h * 0.65, w * 0.35, h * 0.35)); line(0.3, 0.7, 0.9, 0); line(0.7, 0.7, 0.1, 0); break;
        case I::deleteBin: p.drawRect(QRectF(l + w * 0.15, t + h * 0.2, w * 0.7, h * 0.8)); line(0, 0.2, 1, 0.2); line(0.35, 0, 0.65, 0); break;
        case I::pencil: line(0.1, 0.9, 0.9, 0.1); line(0.1, 0.9, 0.3, 0.9); line(0.1, 0.9, 0.1, 0.7); break;
        case I::openInNew: p.drawRect(in.adjusted(0, h * 0.2, -w * 0.2, 0)); line(0.5, 0.5, 1, 0); line(0.65, 0, 1, 0); line(1, 0, 1, 0.35); break;
        case I::style: case I::palette: p.drawEllipse(in); p.setBrush(color); for (auto [x, y] : {std::pair{0.3, 0.35}, {0.6, 0.28}, {0.72, 0.58}}) p.drawEllipse(QPointF(l + w * x, t + h * y), s / 20, s / 20); break;
        case I::smiley: p.drawEllipse(in); { QPainterPath m; m.moveTo(l + w * 0.3, t + h * 0.6); m.quadTo(cx, t + h * 0.85, l + w * 0.7, t + h * 0.6); p.drawPath(m); } p.drawPoint(QPointF(l + w * 0.35, t + h * 0.38)); p.drawPoint(QPointF(l + w * 0.65, t + h * 0.38)); break;
        case I::shapes: p.drawRect(QRectF(l, t + h * 0.45, w * 0.55, h * 0.55)); p.drawEllipse(QRectF(l + w * 0.4, t, w * 0.6, h * 0.6)); break;
        case I::borderStyle: case I::dotted: pen.setStyle(Qt::DotLine); p.setPen(pen); if (icon == I::dotted) line(0, 0.5, 1, 0.5); else p.drawRect(in); break;
        case I::square: case I::checkBoxEmpty: p.drawRect(in); break;
        case I::checkBox: p.drawRect(in); line(0.2, 0.5, 0.45, 0.75); line(0.45, 0.75, 0.85, 0.25); break;
        case I::roundedCorner: p.drawRoundedRect(in, w * 0.3, h * 0.3); break;
        case I::circle: p.drawEllipse(in); break;
        case I::diamond: p.drawPolygon(QPolygonF{{cx, t}, {l + w, cy}, {cx, t + h}, {l, cy}}); break;
        case I::capsule: p.drawRoundedRect(in.adjusted(0, h * 0.2, 0, -h * 0.2), h * 0.3, h * 0.3); break;
        case I::hexagon: p.drawPolygon(hexagon(in)); break;
        case I::noEntry: p.drawEllipse(in); line(0.2, 0.8, 0.8, 0.2); break;
        case I::expand: line(0.5, 0, 0.5, 1); arrowHead(p, QPointF(cx, t), 0); line(0.3, 0.2, 0.5, 0); line(0.7, 0.2, 0.5, 0); line(0.3, 0.8, 0.5, 1); line(0.7, 0.8, 0.5, 1); break;
        case I::compress: line(0, 0.5, 1, 0.5); line(0.3, 0.1, 0.5, 0.35); line(0.7, 0.1, 0.5, 0.35); line(0.3, 0.9, 0.5, 0.65); line(0.7, 0.9, 0.5, 0.65); break;
        case I::spacing: case I::distributeH: line(0, 0, 0, 1); line(1, 0, 1, 1); p.drawRect(QRectF(l + w * 0.35, t + h * 0.25, w * 0.3, h * 0.5)); break;
        case I::distributeV: line(0, 0, 1, 0); line(0, 1, 1, 1); p.drawRect(QRectF(l + w * 0.25, t + h * 0.35, w * 0.5, h * 0.3)); break;
        case I::reset: { QPainterPath a; a.arcMoveTo(in, 90); a.arcTo(in, 90, 270); p.drawPath(a); line(0.5, 0, 0.3, -0.15); line(0.5, 0, 0.3, 0.15); break; }
        case I::grid: case I::gridOff: for (double f : {0.0, 0.5, 1.0}) { line(f, 0, f, 1); line(0, f, 1, f); } if (icon == I::gridOff) line(0, 1, 1, 0); break;
        case I::fitScreen: line(0, 0, 0.3, 0); line(0, 0, 0, 0.3); line(1, 0, 0.7, 0); line(1, 0, 1, 0.3); line(0, 1, 0.3, 1); line(0, 1, 0, 0.7); line(1, 1, 0.7, 1); line(1, 1, 1, 0.7); break;
        case I::download: line(0.5, 0, 0.5, 0.7); line(0.25, 0.45, 0.5, 0.7); line(0.75, 0.45, 0.5, 0.7); line(0, 1, 1, 1); break;
        case I::upload: line(0.5, 0.7, 0.5, 0); line(0.25, 0.25, 0.5, 0); line(0.75, 0.25, 0.5, 0); line(0, 1, 1, 1); break;
        case I::arrow: case I::arrowRight: line(0, 0.5, 1, 0.5); line(0.7, 0.25, 1, 0.5); line(0.7, 0.75, 1, 0.5); break;
        case I::arrowLeft: line(0, 0.5, 1, 0.5); line(0.3, 0.25, 0, 0.5); line(0.3, 0.75, 0, 0.5); break;
        case I::arrowBoth: case I::swap: line(0, 0.5, 1, 0.5); line(0.7, 0.25, 1, 0.5); line(0.7, 0.75, 1, 0.5); line(0.3, 0.25, 0, 0.5); line(0.3, 0.75, 0, 0.5); break;
        case I::check: line(0.1, 0.5, 0.4, 0.8); line(0.4, 0.8, 0.9, 0.2); break;
        case I::chevronRight: line(0.35, 0.1, 0.7, 0.5); line(0.7, 0.5, 0.35, 0.9); break;
        case I::chevronLeft: line(0.65, 0.1, 0.3, 0.5); line(0.3, 0.5, 0.65, 0.9); break;
    }
    p.restore();
}

}  // namespace skerrow
