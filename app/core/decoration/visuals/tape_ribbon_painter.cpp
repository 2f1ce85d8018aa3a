#include "core/decoration/visuals/tape_ribbon_painter.h"

#include <QPainter>

namespace skerrow {

void TapeRibbonPainter::paint(QPainter& p, const QSizeF& box) const {
    const double w = box.width(), h = box.height();
    p.save();
    p.fillRect(QRectF(0, 0, w, h), colour_);
    if (pattern_ == QLatin1String("stripe")) {
        p.setClipRect(QRectF(0, 0, w, h));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.42f), 2.4));
        for (double x = -h; x < w + h; x += 8) p.drawLine(QPointF(x, h), QPointF(x + h, 0));
    }
    p.restore();
}

}  // namespace skerrow
