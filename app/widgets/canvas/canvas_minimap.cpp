#include "widgets/canvas/canvas_minimap.h"

#include "config/s.h"
#include "core/canvas/canvas_minimap_painter.h"

#include <QHash>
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
    QPainter painter(this);
    if (!state_.data || state_.data->nodes.isEmpty()) return;
    // The panel with the board's part is kept while the board's revision, the colours and the
    // hover look stay; a pan paints only the view's rectangle over it.
    const qreal dpr = devicePixelRatioF();
    // The board's revision moves with pans and selections too: the key is what the map draws.
    size_t content = qHash(state_.data->nodes.size()) ^ (qHash(state_.data->edges.size()) << 1);
    for (const CanvasNode& n : state_.data->nodes)
        content = qHashMulti(content, n.id, n.x, n.y, n.width, n.height, n.color.value_or(QString()));
    for (const CanvasEdge& e : state_.data->edges) content = qHashMulti(content, e.fromNode, e.toNode);
    const auto key = std::make_tuple(content, state_.paper.rgba(), state_.ink.rgba(), dpr, opacity_, hovered_);
    if (panel_.isNull() || key != panelKey_) {
        panel_ = QPixmap((QSizeF(size()) * dpr).toSize());
        panel_.setDevicePixelRatio(dpr);
        panel_.fill(Qt::transparent);
        QPainter p(&panel_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity_);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        // A soft shadow under the panel, inside the widget's own square.
        p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 18));
        QColor paper = state_.paper;
        paper.setAlphaF(0.92f);
        p.fillPath(shape, paper);
        p.save();
        p.setClipPath(shape);
        paintMinimapBoard(p, *state_.data, QSizeF(size()), state_.ink, state_.paper.lightnessF() < 0.5);
        p.restore();
        QColor border = state_.ink;
        border.setAlphaF(hovered_ ? 0.20f : 0.12f);
        p.setPen(QPen(border, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
        p.end();
        panelKey_ = key;
    }
    painter.drawPixmap(0, 0, panel_);
    painter.setOpacity(opacity_);
    // Inside the panel's straight edges; a cheap rectangular clip.
    painter.setClipRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    paintMinimapView(painter, *state_.data, QSizeF(size()), state_.view, state_.viewSize);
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
