#include "widgets/blocks/diagram/diagram_picture_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace skerrow::rich {

DiagramPictureView::DiagramPictureView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
}

void DiagramPictureView::setImage(const QImage& image, QSizeF logicalSize, const QColor& ink) {
    const bool same = image.cacheKey() == image_.cacheKey();
    image_ = image;
    logical_ = logicalSize;
    message_.clear();
    ink_ = ink;
    if (!same) {
        zoom_ = 1.0;
        pan_ = {};
    }
    update();
}

void DiagramPictureView::setMessage(const QString& message, const QColor& ink) {
    image_ = QImage();
    message_ = message;
    ink_ = ink;
    update();
}

void DiagramPictureView::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    update();
}

QRectF DiagramPictureView::fittedRect() const {
    if (image_.isNull()) return {};
    QSizeF s = logical_.isValid() && !logical_.isEmpty() ? logical_ : QSizeF(image_.size());
    const QSizeF room(std::max(1, width()), std::max(1, height()));
    // Natural size, narrowed only to the pane's width: fitting a tall picture to the pane's
    // height made its text unreadable. What overflows below is reached by panning.
    if (s.width() > room.width()) s = QSizeF(room.width(), s.height() * room.width() / s.width());
    const double top = s.height() < room.height() ? (room.height() - s.height()) / 2 : 0;
    return QRectF(QPointF((room.width() - s.width()) / 2, top), s);
}

QRectF DiagramPictureView::imageRect() const {
    const QRectF f = fittedRect();
    if (f.isNull()) return {};
    const QPointF c = f.center() + pan_;
    const QSizeF s = f.size() * zoom_;
    return QRectF(c - QPointF(s.width() / 2, s.height() / 2), s);
}

void DiagramPictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    if (!image_.isNull()) {
        p.drawImage(imageRect(), image_);
    } else if (!message_.isEmpty()) {
        QColor c = ink_;
        c.setAlphaF(0.4);
        p.setPen(c);
        QFont f = font();
        f.setItalic(true);
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
    }
    if (busy_) {
        QColor c = ink_;
        c.setAlphaF(0.4);
        p.setPen(QPen(c, 2));
        const double d = image_.isNull() ? 24 : 16;
        const QRectF ring = image_.isNull() ? QRectF((width() - d) / 2, (height() - d) / 2, d, d)
                                            : QRectF(width() - d - 4, 4, d, d);
        p.drawArc(ring, 90 * 16, 270 * 16);
    }
}

void DiagramPictureView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) || image_.isNull()) {
        event->ignore();
        return;
    }
    const double step = event->angleDelta().y() < 0 ? 1 / 1.1 : 1.1;
    const double next = std::clamp(zoom_ * step, kMinZoom, kMaxZoom);
    // The point under the pointer stays where it is.
    const QPointF at = event->position();
    const QPointF centre = fittedRect().center() + pan_;
    pan_ += (at - centre) * (1 - next / zoom_);
    zoom_ = next;
    update();
    event->accept();
}

void DiagramPictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || image_.isNull()) {
        event->ignore();
        return;
    }
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void DiagramPictureView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return event->ignore();
    pan_ += event->position() - *dragFrom_;
    dragFrom_ = event->position();
    update();
}

void DiagramPictureView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_) return event->ignore();
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
}

void DiagramPictureView::mouseDoubleClickEvent(QMouseEvent*) {
    zoom_ = 1.0;
    pan_ = {};
    update();
}

}  // namespace skerrow::rich
