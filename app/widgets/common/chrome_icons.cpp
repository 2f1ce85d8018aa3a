#include "widgets/common/chrome_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace skerrow::chrome {

void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    QPen pen(color, std::max<qreal>(1.2, s / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto at = [&r](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    switch (icon) {
    case Icon::arrowUp:
        p.drawLine(at(0.5, 0.82), at(0.5, 0.2));
        p.drawPolyline(QPolygonF{at(0.22, 0.47), at(0.5, 0.2), at(0.78, 0.47)});
        break;
    case Icon::lock:
        p.drawArc(QRectF(at(0.3, 0.12), at(0.7, 0.56)), 0, 180 * 16);
        p.drawLine(at(0.3, 0.34), at(0.3, 0.46));
        p.drawLine(at(0.7, 0.34), at(0.7, 0.46));
        p.setBrush(color);
        p.drawRoundedRect(QRectF(at(0.2, 0.46), at(0.8, 0.88)), s * 0.06, s * 0.06);
        break;
    case Icon::pushPin: {
        p.setBrush(color);
        QPainterPath head;
        head.moveTo(at(0.34, 0.12));
        head.lineTo(at(0.66, 0.12));
        head.lineTo(at(0.6, 0.2));
        head.lineTo(at(0.62, 0.46));
        head.lineTo(at(0.76, 0.58));
        head.lineTo(at(0.24, 0.58));
        head.lineTo(at(0.38, 0.46));
        head.lineTo(at(0.4, 0.2));
        head.closeSubpath();
        p.drawPath(head);
        p.drawLine(at(0.5, 0.58), at(0.5, 0.9));
        break;
    }
    case Icon::fullscreen:
        p.drawPolyline(QPolygonF{at(0.18, 0.4), at(0.18, 0.18), at(0.4, 0.18)});
        p.drawPolyline(QPolygonF{at(0.6, 0.18), at(0.82, 0.18), at(0.82, 0.4)});
        p.drawPolyline(QPolygonF{at(0.82, 0.6), at(0.82, 0.82), at(0.6, 0.82)});
        p.drawPolyline(QPolygonF{at(0.4, 0.82), at(0.18, 0.82), at(0.18, 0.6)});
        break;
    case Icon::fullscreenExit:
        p.drawPolyline(QPolygonF{at(0.18, 0.4), at(0.4, 0.4), at(0.4, 0.18)});
        p.drawPolyline(QPolygonF{at(0.6, 0.18), at(0.6, 0.4), at(0.82, 0.4)});
        p.drawPolyline(QPolygonF{at(0.82, 0.6), at(0.6, 0.6), at(0.6, 0.82)});
        p.drawPolyline(QPolygonF{at(0.4, 0.82), at(0.4, 0.6), at(0.18, 0.6)});
        break;
    }
    p.restore();
}

}  // namespace skerrow::chrome
