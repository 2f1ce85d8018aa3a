#include "widgets/color_swatch.h"

#include "core/tags/tag_style.h"

#include <QPainter>
#include <QPainterPath>

namespace skerrow {

ColorSwatch::ColorSwatch(std::optional<QColor> color, int diameter, double ringWidth, QWidget* parent)
    : QAbstractButton(parent), color_(std::move(color)), diameter_(diameter), ringWidth_(ringWidth) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ColorSwatch::setColor(std::optional<QColor> color) {
    color_ = std::move(color);
    update();
}

void ColorSwatch::setMarked(bool marked) {
    marked_ = marked;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(QRectF(rect()).center() - QPointF(diameter_ / 2.0, diameter_ / 2.0), QSizeF(diameter_, diameter_));
    const QColor ring = palette().color(QPalette::Highlight);
    if (color_) {
        p.setPen(Qt::NoPen);
        p.setBrush(*color_);
        p.drawEllipse(circle);
    } else {
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        const QRectF inner = circle.adjusted(diameter_ * 0.3, diameter_ * 0.3, -diameter_ * 0.3, -diameter_ * 0.3);
        p.drawEllipse(inner);
        p.drawLine(inner.topLeft() + QPointF(inner.width() * 0.15, inner.height() * 0.15),
                   inner.bottomRight() - QPointF(inner.width() * 0.15, inner.height() * 0.15));
    }
    if (marked_) {
        p.setPen(QPen(ring, ringWidth_));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(ringWidth_ / 2, ringWidth_ / 2, -ringWidth_ / 2, -ringWidth_ / 2));
        if (showsCheck_ && color_) {
            const QColor ink = QVisLightColor(*color_) ? QColor(Qt::black) : QColor(Qt::white);
            QPainterPath check;
            const QPointF c = circle.center();
            const double s = std::min(12.0, diameter_ * 0.45) / 2;
            check.moveTo(c + QPointF(-s, 0));
            check.lineTo(c + QPointF(-s * 0.3, s * 0.7));
            check.lineTo(c + QPointF(s, -s * 0.6));
            p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(check);
        }
    } else if (hasFocus() || underMouse()) {
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
}

}  // namespace skerrow
