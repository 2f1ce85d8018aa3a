#include "core/canvas/canvas_view_math.h"

#include "core/layout/canvas_shape_path.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace skerrow {

double clampCanvasZoom(double zoom) {
    if (!std::isfinite(zoom)) return 1.0;
    return std::clamp(zoom, kCanvasMinZoom, kCanvasMaxZoom);
}

CanvasView canvasViewFrom(const CanvasViewport& viewport) {
    CanvasView view;
    view.pan = QPointF(std::isfinite(viewport.x) ? viewport.x : 0.0, std::isfinite(viewport.y) ? viewport.y : 0.0);
    view.zoom = clampCanvasZoom(viewport.zoom);
    return view;
}

std::optional<QRectF> canvasNodesBounds(const QList<CanvasNode>& nodes) {
    if (nodes.isEmpty()) return std::nullopt;
    double left = nodes.front().x, top = nodes.front().y;
    double right = left + nodes.front().width, bottom = top + nodes.front().height;
    for (const CanvasNode& n : nodes) {
        left = std::min(left, n.x);
        top = std::min(top, n.y);
        right = std::max(right, n.x + n.width);
        bottom = std::max(bottom, n.y + n.height);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<CanvasView> fitCanvasView(const QList<CanvasNode>& nodes, const QSizeF& viewSize, double padding,
                                        double maxZoom, double leftInset) {
    const auto box = canvasNodesBounds(nodes);
    if (!box) return std::nullopt;
    const double boxWidth = box->width();
    const double boxHeight = box->height();
    if (!(boxWidth > 0) || !(boxHeight > 0)) return std::nullopt;
    const double inset = std::clamp(std::isfinite(leftInset) ? leftInset : 0.0, 0.0, std::max(0.0, viewSize.width()));
    const double width = viewSize.width() - inset;
    const double limit = clampCanvasZoom(maxZoom);
    const double zx = std::clamp((width - 2 * padding) / boxWidth, kCanvasMinZoom, limit);
    const double zy = std::clamp((viewSize.height() - 2 * padding) / boxHeight, kCanvasMinZoom, limit);
    CanvasView view;
    view.zoom = std::min(zx, zy);
    const QPointF centre = box->center();
    view.pan = QPointF(inset + width / 2, viewSize.height() / 2) - centre * view.zoom;
    return view;
}

QRectF visibleCanvasRect(const CanvasView& view, const QSizeF& viewSize) {
    const QPointF a = view.toCanvas(QPointF(0, 0));
    const QPointF b = view.toCanvas(QPointF(viewSize.width(), viewSize.height()));
    return QRectF(a, b).normalized().adjusted(-kCanvasCullMargin, -kCanvasCullMargin, kCanvasCullMargin,
                                              kCanvasCullMargin);
}

bool nodeOverlaps(const QRectF& visible, const CanvasNode& node) {
    return visible.right() > node.x && visible.left() < node.x + node.width && visible.bottom() > node.y &&
           visible.top() < node.y + node.height;
}

QList<int> canvasPaintOrder(const QList<CanvasNode>& nodes) {
    QList<int> order(nodes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return nodes[a].zIndex < nodes[b].zIndex; });
    return order;
}

int hitTestCanvasNode(const QList<CanvasNode>& nodes, const QPointF& canvasPoint) {
    const QList<int> order = canvasPaintOrder(nodes);
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const CanvasNode& n = nodes[*it];
        if (CanvasShapePath::hitTest(n.shape, n.bounds(), canvasPoint)) return *it;
    }
    return -1;
}

static CanvasView zoomedAbout(const CanvasView& view, const QPointF& pointer, double newZoom) {
    const QPointF canvasPoint = view.toCanvas(pointer);
    CanvasView out;
    out.zoom = newZoom;
    out.pan = pointer - canvasPoint * newZoom;
    return out;
}

CanvasView wheelZoomedView(const CanvasView& view, const QPointF& pointer, double deltaY) {
    const double factor = deltaY > 0 ? 0.92 : 1.08;
    return zoomedAbout(view, pointer, clampCanvasZoom(view.zoom * factor));
}

CanvasView scaledView(const CanvasView& view, const QPointF& focal, double startZoom, double scale) {
    return zoomedAbout(view, focal, clampCanvasZoom(startZoom * scale));
}

QPointF resizeCornerPoint(const QRectF& b, ResizeCorner corner) {
    switch (corner) {
        case ResizeCorner::topLeft:
            return b.topLeft();
        case ResizeCorner::topRight:
            return QPointF(b.right(), b.top());
        case ResizeCorner::bottomLeft:
            return QPointF(b.left(), b.bottom());
        case ResizeCorner::bottomRight:
            return QPointF(b.right(), b.bottom());
    }
    return b.topLeft();
}

QRectF resizedBounds(const QRectF& r, ResizeCorner corner, const QPointF& p, const QSizeF& minSize, bool square) {
    const bool fromLeft = corner == ResizeCorner::topLeft || corner == ResizeCorner::bottomLeft;
    const bool fromTop = corner == ResizeCorner::topLeft || corner == ResizeCorner::topRight;
    const double minW = std::min(minSize.width(), kCanvasMaxNodeSide);
    const double minH = std::min(minSize.height(), kCanvasMaxNodeSide);
    double w = std::clamp(fromLeft ? r.right() - p.x() : p.x() - r.left(), minW, kCanvasMaxNodeSide);
    double h = std::clamp(fromTop ? r.bottom() - p.y() : p.y() - r.top(), minH, kCanvasMaxNodeSide);
    if (square) {
        const double side = std::clamp(std::max(w, h), std::max(minW, minH), kCanvasMaxNodeSide);
        w = side;
        h = side;
    }
    const double x = fromLeft ? r.right() - w : r.left();
    const double y = fromTop ? r.bottom() - h : r.top();
    return QRectF(x, y, w, h);
}

std::optional<ResizeCorner> hitResizeCorner(const QRectF& bounds, const QPointF& p) {
    for (ResizeCorner c :
         {ResizeCorner::topLeft, ResizeCorner::topRight, ResizeCorner::bottomLeft, ResizeCorner::bottomRight}) {
        if (QLineF(resizeCornerPoint(bounds, c), p).length() <= kCanvasResizeHandleRadius) return c;
    }
    return std::nullopt;
}

Qt::CursorShape resizeCursorFor(ResizeCorner corner) {
    return corner == ResizeCorner::topRight || corner == ResizeCorner::bottomLeft ? Qt::SizeBDiagCursor
                                                                                  : Qt::SizeFDiagCursor;
}

double snapToCanvasGrid(double v) { return std::round(v / kCanvasGridSpacing) * kCanvasGridSpacing; }

QRectF snappedResizeBounds(const QRectF& b) {
    const double x = snapToCanvasGrid(b.x());
    const double y = snapToCanvasGrid(b.y());
    return QRectF(x, y, snapToCanvasGrid(b.x() + b.width()) - x, snapToCanvasGrid(b.y() + b.height()) - y);
}

bool isCanvasDoubleTap(qint64 elapsedMs, const QPointF& first, const QPointF& second) {
    return elapsedMs >= 0 && elapsedMs < kCanvasDoubleTapMs &&
           QLineF(first, second).length() < kCanvasDoubleTapDistance;
}

}  // namespace skerrow
