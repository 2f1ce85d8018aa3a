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
    for (int top = dirty.top(); top <= dirty.bottom(); top += kBandRows) {
        p.setClipRect(QRect(dirty.left(), top, dirty.width(), std::min(kBandRows, dirty.bottom() + 1 - top)));
        style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
        drawFrame(&p);
    }
}

}  // namespace skerrow
