#include "widgets/blocks/block_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace skerrow::rich {

namespace {

// The page of a file with a folded corner, in the unit box (0..1).
QPainterPath pagePath() {
    QPainterPath p;
    p.moveTo(0.22, 0.08);
    p.lineTo(0.62, 0.08);
    p.lineTo(0.80, 0.26);
    p.lineTo(0.80, 0.92);
    p.lineTo(0.22, 0.92);
    p.closeSubpath();
    p.moveTo(0.62, 0.08);
    p.lineTo(0.62, 0.26);
    p.lineTo(0.80, 0.26);
    return p;
}

}  // namespace

BlockIcon iconForFilename(const QString& name) {
    const QString n = name.toLower();
    if (n.endsWith(QLatin1String(".pdf"))) return BlockIcon::pdf;
    for (const char* e : {".zip", ".7z", ".rar"})
        if (n.endsWith(QLatin1String(e))) return BlockIcon::archive;
    for (const char* e : {".mp3", ".wav", ".m4a"})
        if (n.endsWith(QLatin1String(e))) return BlockIcon::audio;
    for (const char* e : {".mp4", ".mov", ".mkv"})
        if (n.endsWith(QLatin1String(e))) return BlockIcon::movie;
    return BlockIcon::file;
}

void paintBlockIcon(QPainter& painter, BlockIcon icon, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width(), box.height());
    QPen pen(color, 1.6 / std::max(1.0, box.width()));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    auto line = [&](double x1, double y1, double x2, double y2) { painter.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    switch (icon) {
    case BlockIcon::file:
        painter.drawPath(pagePath());
        line(0.35, 0.5, 0.67, 0.5);
        line(0.35, 0.66, 0.67, 0.66);
        break;
    case BlockIcon::pdf:
        painter.drawPath(pagePath());
        painter.fillRect(QRectF(0.3, 0.48, 0.42, 0.22), color);
        break;
    case BlockIcon::archive:
        painter.drawPath(pagePath());
        for (double y = 0.3; y < 0.8; y += 0.12) line(0.5, y, 0.5, y + 0.06);
        break;
    case BlockIcon::audio:
        line(0.4, 0.72, 0.4, 0.2);
        line(0.4, 0.2, 0.78, 0.14);
        line(0.78, 0.14, 0.78, 0.64);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(0.32, 0.74), 0.09, 0.08);
        painter.drawEllipse(QPointF(0.70, 0.66), 0.09, 0.08);
        break;
    case BlockIcon::movie:
        painter.drawRoundedRect(QRectF(0.12, 0.24, 0.76, 0.52), 0.06, 0.06);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF{{0.42, 0.38}, {0.42, 0.62}, {0.62, 0.5}});
        break;
    case BlockIcon::openInNew:
        painter.drawPolyline(QPolygonF{{0.5, 0.18}, {0.18, 0.18}, {0.18, 0.82}, {0.82, 0.82}, {0.82, 0.5}});
        line(0.46, 0.54, 0.84, 0.16);
        painter.drawPolyline(QPolygonF{{0.6, 0.16}, {0.84, 0.16}, {0.84, 0.4}});
        break;
    case BlockIcon::close:
        line(0.25, 0.25, 0.75, 0.75);
        line(0.75, 0.25, 0.25, 0.75);
        break;
    case BlockIcon::link:
        painter.drawRoundedRect(QRectF(0.1, 0.36, 0.44, 0.28), 0.14, 0.14);
        painter.drawRoundedRect(QRectF(0.46, 0.36, 0.44, 0.28), 0.14, 0.14);
        break;
    case BlockIcon::book:
        painter.drawRect(QRectF(0.2, 0.14, 0.6, 0.72));
        line(0.32, 0.14, 0.32, 0.86);
        line(0.42, 0.32, 0.7, 0.32);
        break;
    case BlockIcon::lock:
        painter.drawRoundedRect(QRectF(0.22, 0.44, 0.56, 0.42), 0.06, 0.06);
        painter.drawArc(QRectF(0.32, 0.14, 0.36, 0.5), 0, 180 * 16);
        line(0.32, 0.39, 0.32, 0.45);
        line(0.68, 0.39, 0.68, 0.45);
        break;
    case BlockIcon::chevronDown:
        painter.drawPolyline(QPolygonF{{0.28, 0.4}, {0.5, 0.62}, {0.72, 0.4}});
        break;
    case BlockIcon::copy:
        painter.drawRoundedRect(QRectF(0.32, 0.3, 0.48, 0.56), 0.05, 0.05);
        painter.drawPolyline(QPolygonF{{0.2, 0.72}, {0.2, 0.14}, {0.64, 0.14}});
        break;
    case BlockIcon::save:
        painter.drawRoundedRect(QRectF(0.16, 0.16, 0.68, 0.68), 0.05, 0.05);
        painter.drawRect(QRectF(0.3, 0.16, 0.36, 0.2));
        painter.drawRect(QRectF(0.28, 0.54, 0.44, 0.3));
        break;
    case BlockIcon::alignLeft:
    case BlockIcon::alignCenter:
    case BlockIcon::alignRight: {
        const double widths[] = {0.64, 0.44, 0.64, 0.44};
        for (int i = 0; i < 4; ++i) {
            const double w = widths[i], y = 0.22 + i * 0.18;
            const double x = icon == BlockIcon::alignLeft ? 0.18 : icon == BlockIcon::alignRight ? 0.82 - w : 0.5 - w / 2;
            line(x, y, x + w, y);
        }
        break;
    }
    case BlockIcon::replace:
        painter.drawArc(QRectF(0.2, 0.2, 0.6, 0.6), 30 * 16, 150 * 16);
        painter.drawArc(QRectF(0.2, 0.2, 0.6, 0.6), 210 * 16, 150 * 16);
        painter.drawPolyline(QPolygonF{{0.7, 0.16}, {0.76, 0.36}, {0.56, 0.38}});
        painter.drawPolyline(QPolygonF{{0.3, 0.84}, {0.24, 0.64}, {0.44, 0.62}});
        break;
    case BlockIcon::deleteOutline:
        painter.drawPolyline(QPolygonF{{0.28, 0.3}, {0.32, 0.86}, {0.68, 0.86}, {0.72, 0.3}});
        line(0.18, 0.28, 0.82, 0.28);
        painter.drawPolyline(QPolygonF{{0.4, 0.28}, {0.42, 0.16}, {0.58, 0.16}, {0.6, 0.28}});
        break;
    case BlockIcon::rotateRight:
        painter.drawArc(QRectF(0.18, 0.22, 0.6, 0.6), 100 * 16, 260 * 16);
        painter.drawPolyline(QPolygonF{{0.5, 0.12}, {0.62, 0.24}, {0.48, 0.34}});
        break;
    case BlockIcon::cut:
        painter.drawEllipse(QPointF(0.3, 0.74), 0.11, 0.11);
        painter.drawEllipse(QPointF(0.7, 0.74), 0.11, 0.11);
        line(0.36, 0.65, 0.72, 0.14);
        line(0.64, 0.65, 0.28, 0.14);
        break;
    case BlockIcon::paste:
        painter.drawRoundedRect(QRectF(0.2, 0.18, 0.6, 0.7), 0.05, 0.05);
        painter.drawRect(QRectF(0.36, 0.1, 0.28, 0.14));
        break;
    case BlockIcon::selectAll:
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(QRectF(0.16, 0.16, 0.68, 0.68));
        break;
    case BlockIcon::minus:
        line(0.2, 0.5, 0.8, 0.5);
        break;
    }
    painter.restore();
}

}  // namespace skerrow::rich
