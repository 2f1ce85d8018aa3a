#include "widgets/table/table_fill_handle.h"

#include "config/s.h"

#include <QMouseEvent>
#include <QPainter>

namespace skerrow::rich {

TableFillHandle::TableFillHandle(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAccessibleName(localizedOrEnglish(QStringLiteral("Fill handle"), QStringLiteral("填充柄")));
}

void TableFillHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = hovered_ ? 12 : 10;
    QColor fill = color;
    if (hovered_) {
        float h, s, l, a;
        fill.getHslF(&h, &s, &l, &a);
        fill.setHslF(h, s, std::min(1.0f, l + 0.2f), a);
    }
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    p.setPen(QPen(QColor(255, 255, 255, hovered_ ? 255 : 178), hovered_ ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRect(box);
}

void TableFillHandle::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void TableFillHandle::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void TableFillHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    if (onPress) onPress(event);
    event->accept();
}

void TableFillHandle::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && onMove) onMove(event);
}

void TableFillHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    if (onRelease) onRelease(event);
}

bool TableFillHandle::event(QEvent* event) {
    // A grab taken away mid-drag (a popup, a window switch) cancels the fill.
    if (event->type() == QEvent::UngrabMouse && pressed_) {
        pressed_ = false;
        if (onCancel) onCancel();
    }
    return QWidget::event(event);
}

}  // namespace skerrow::rich
