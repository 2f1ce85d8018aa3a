#include "widgets/common/edge_resize_handle.h"

#include "utils/color_utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace skerrow {

EdgeResizeHandle::EdgeResizeHandle(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("edgeResizeHandle"));
    shownThickness_ = gripThickness();
    resize_ = new QVariantAnimation(this);
    resize_->setDuration(kAnimationMs);
    connect(resize_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownThickness_ = v.toDouble();
        update();
    });
    setInputs(inputs_);
}

void EdgeResizeHandle::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    setCursor(inputs_.axis == Axis::vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    const double target = gripThickness();
    if (target != shownThickness_) {
        resize_->stop();
        resize_->setStartValue(shownThickness_);
        resize_->setEndValue(target);
        resize_->start();
    }
    updateGeometry();
    update();
}

double EdgeResizeHandle::gripThickness() const { return inputs_.gripThickness + (inputs_.active ? 2 : 0); }

double EdgeResizeHandle::cornerRadius() const { return gripThickness() / 2 + 1; }

QColor EdgeResizeHandle::effectiveFill() const {
    if (inputs_.fill) return *inputs_.fill;
    return relativeLuminance(inputs_.accent) > 0.5 ? QColor::fromRgba(0xFF1B1B1B) : QColor(Qt::white);
}

QSize EdgeResizeHandle::pointerArea() const {
    const int hit = qRound(inputs_.hitThickness);
    return inputs_.axis == Axis::vertical ? QSize(hit, kLength) : QSize(kLength, hit);
}

QSize EdgeResizeHandle::sizeHint() const { return pointerArea(); }

QRectF EdgeResizeHandle::gripRectFor(double t) const {
    const QSize area = pointerArea();
    // The pointer area is centred in the space the owner gives.
    const QPointF origin((width() - area.width()) / 2.0, (height() - area.height()) / 2.0);
    const QRectF areaRect(origin, QSizeF(area));
    const QSizeF grip = inputs_.axis == Axis::vertical ? QSizeF(t, kLength) : QSizeF(kLength, t);
    return QRectF(areaRect.center() - QPointF(grip.width() / 2, grip.height() / 2), grip);
}

QRectF EdgeResizeHandle::gripRect() const { return gripRectFor(gripThickness()); }

void EdgeResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF grip = gripRectFor(shownThickness_);
    const double radius = shownThickness_ / 2 + 1;
    // A soft shadow: a few widening rings of faint black.
    for (int i = 4; i >= 1; --i) {
        QColor shadow(0, 0, 0);
        shadow.setAlphaF(0.22 / 4);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        const double grow = 0.5 + i * 0.75;
        p.drawRoundedRect(grip.adjusted(-grow, -grow + 1, grow, grow + 1), radius + grow, radius + grow);
    }
    QColor fill = effectiveFill();
    fill.setAlphaF(inputs_.active ? 0.66 : 0.5);
    QColor border = inputs_.accent;
    border.setAlphaF(inputs_.active ? 1.0 : 0.9);
    p.setBrush(fill);
    p.setPen(QPen(border, 1.3));
    p.drawRoundedRect(grip, radius, radius);
}

void EdgeResizeHandle::mousePressEvent(QMouseEvent* event) {
    const QSize area = pointerArea();
    const QRectF areaRect(QPointF((width() - area.width()) / 2.0, (height() - area.height()) / 2.0), QSizeF(area));
    if (!areaRect.contains(event->position())) {
        event->ignore();
        return;
    }
    event->accept();
    if (inputs_.onPointerDown) inputs_.onPointerDown(event);
}

}  // namespace skerrow
