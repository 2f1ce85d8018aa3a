#include "widgets/canvas/canvas_minimap.h"

#include "config/s.h"
#include "core/canvas/canvas_minimap_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace skerrow {

CanvasMinimap::CanvasMinimap(QWidget* parent) : QWidget(parent) {
    setFixedSize(int(kMinimapWidth), int(kMinimapHeight));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(localizedOrEnglish(QStringLiteral("Minimap"), QString::fromUtf8("小地图")));
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(150);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
}

bool CanvasMinimap::setState(const State& state) {
    if (state == state_) return false;
    state_ = state;
    update();
    return true;
}

std::optional<QPointF> CanvasMinimap::canvasPointAt(QPointF local) const {
    if (!state_.data) return std::nullopt;
    const auto g = minimapGeometry(state_.data->nodes, QSizeF(size()));
    if (!g) return std::nullopt;
    return g->toCanvas(local);
}

void CanvasMinimap::paintEvent(QPaintEvent*) {
    ++paints_;
    if (!state_.data || state_.data->nodes.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(panel, 10, 10);
    // A soft shadow under the panel, inside the widget's own square.
    QColor shade(0, 0, 0, 18);
    painter.fillPath(shape.translated(0, 1), shade);
    QColor paper = state_.paper;
    paper.setAlphaF(0.92f);
    painter.fillPath(shape, paper);
    painter.save();
    painter.setClipPath(shape);
    const bool dark = state_.paper.lightnessF() < 0.5;
    paintMinimapContent(painter, *state_.data, QSizeF(size()), state_.view, state_.viewSize, state_.ink, dark);
    painter.restore();
    QColor border = state_.ink;
    border.setAlphaF(hovered_ ? 0.20f : 0.12f);
    painter.setPen(QPen(border, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void CanvasMinimap::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    fade_->stop();
    fade_->setStartValue(opacity_);
    fade_->setEndValue(1.0);
    fade_->start();
    QWidget::enterEvent(event);
}

void CanvasMinimap::leaveEvent(QEvent* event) {
    hovered_ = false;
    fade_->stop();
    fade_->setStartValue(opacity_);
    fade_->setEndValue(0.85);
    fade_->start();
    QWidget::leaveEvent(event);
}

void CanvasMinimap::navigate(QPointF local) {
    if (auto p = canvasPointAt(local); p && onNavigate) onNavigate(*p);
}

void CanvasMinimap::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) navigate(event->position());
    event->accept();
}

void CanvasMinimap::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) navigate(event->position());
    event->accept();
}

}  // namespace skerrow
