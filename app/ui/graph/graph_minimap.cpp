#include "ui/graph/graph_minimap.h"

#include "config/s.h"
#include "core/graph/graph_page_rules.h"
#include "ui/graph/graph_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace skerrow {

GraphMinimap::GraphMinimap(GraphView* view, std::function<void(const QPointF&)> onNavigate, QWidget* parent)
    : QWidget(parent), view_(view), onNavigate_(std::move(onNavigate)) {
    setObjectName(QStringLiteral("graphMinimap"));
    setAccessibleName(localized(QStringLiteral("Minimap"), QStringLiteral("小地图")));
    setCursor(Qt::PointingHandCursor);
    updateSize();
}

void GraphMinimap::updateSize() {
    const QSizeF s = minimapSize(view_ ? view_->width() : 0);
    setFixedSize(int(std::lround(s.width())), int(std::lround(s.height())));
}

void GraphMinimap::navigate(const QPointF& mapPoint) {
    const auto graph = view_ ? view_->graphData() : nullptr;
    if (!graph || graph->isEmpty()) return;
    const MinimapGeometry geo = minimapGeometry(*graph, minimapSize(view_->width()));
    if (!geo.valid()) return;
    ++navigations_;
    if (onNavigate_) onNavigate_(geo.toGraph(mapPoint));
}

void GraphMinimap::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) navigate(event->position());
    event->accept();
}

void GraphMinimap::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) navigate(event->position());
    event->accept();
}

void GraphMinimap::paintEvent(QPaintEvent*) {
    const auto graph = view_ ? view_->graphData() : nullptr;
    if (!graph || graph->isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor window = palette().color(QPalette::Window);
    const bool dark = window.lightnessF() < 0.5;
    QColor outline = palette().color(QPalette::WindowText);
    const auto alpha = [](QColor c, double a) {
        c.setAlphaF(float(a));
        return c;
    };
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.fillPath(clip, dark ? QColor(0, 0, 0, 89) : QColor(0, 0, 0, 15));
    p.setPen(QPen(dark ? alpha(Qt::white, 0.15) : alpha(outline, 0.3), 1));
    p.drawPath(clip);
    p.setClipPath(clip);
    const MinimapGeometry geo = minimapGeometry(*graph, QSizeF(size()));
    if (!geo.valid()) return;
    p.setPen(QPen(dark ? alpha(Qt::white, 0.12) : alpha(outline, 0.15), 0.5));
    for (const GraphEdge& e : graph->edges())
        if (e.sourceNode && e.targetNode)
            p.drawLine(geo.toMap({e.sourceNode->x, e.sourceNode->y}), geo.toMap({e.targetNode->x, e.targetNode->y}));
    p.setPen(Qt::NoPen);
    const QColor plain = dark ? QColor(255, 255, 255, 128) : alpha(outline, 0.6);
    for (const GraphNode& n : graph->nodes()) {
        QColor c = plain;
        if (n.color) {
            c = *n.color;
            c.setAlpha(204);
        }
        p.setBrush(c);
        const double r = n.isCurrent ? 2.5 : 1.5;
        p.drawEllipse(geo.toMap({n.x, n.y}), r, r);
    }
    const QSizeF vs = view_->viewSize();
    if (vs.width() > 0 && vs.height() > 0) {
        const double s = view_->scale();
        const QPointF tl(-view_->offset().x() / s, -view_->offset().y() / s);
        const QRectF frame(geo.toMap(tl), geo.toMap(tl + QPointF(vs.width() / s, vs.height() / s)));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(dark ? alpha(Qt::white, 0.3) : alpha(outline, 0.5), 1));
        p.drawRect(frame);
    }
}

}  // namespace skerrow
