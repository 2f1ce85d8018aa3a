#include "widgets/common/banded_frame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace skerrow {

BandedFrame::BandedFrame(QWidget* parent) : QFrame(parent) {
    // The box is painted here, band by band, not by the toolkit before the paint event.
    setAttribute(Qt::WA_NoSystemBackground);
}

void BandedFrame::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    const QRect dirty = event->rect();
    // Rows below the top corners and above the bottom ones (a row of margin for their edges).
    const int straightTop = box_ ? box_->radius + 1 : height();
    const int straightBottom = box_ ? height() - box_->radius - 2 : -1;
    for (int top = dirty.top(); top <= dirty.bottom(); top += kBandRows) {
        const QRect band(dirty.left(), top, dirty.width(), std::min(kBandRows, dirty.bottom() + 1 - top));
        p.setClipRect(band);
        if (box_ && band.top() >= straightTop && band.bottom() <= straightBottom) {
            // The style's background reaches half way under the border: the edge columns take
            // it at half cover, then the border over it.
            const QRect left = band & QRect(0, band.top(), 1, band.height());
            const QRect right = band & QRect(width() - 1, band.top(), 1, band.height());
            p.fillRect(band & QRect(1, band.top(), width() - 2, band.height()), box_->background);
            p.setOpacity(0.5);
            p.fillRect(left, box_->background);
            p.fillRect(right, box_->background);
            p.setOpacity(1.0);
            p.fillRect(left, box_->border);
            p.fillRect(right, box_->border);
        } else {
            style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
        }
        drawFrame(&p);
    }
}

}  // namespace skerrow
