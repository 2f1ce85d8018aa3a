#include "core/canvas/board_renderer.h"

#include "core/canvas/canvas_colors.h"
#include "core/canvas/canvas_edge_painter.h"
#include "core/canvas/canvas_node_renderer.h"
#include "core/canvas/canvas_view_math.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

void paintBoard(QPainter& painter, const CanvasData& board, const BoardView& view, const CanvasContext& context,
                bool showGrid, bool exporting) {
    registerBuiltInCanvasRenderers();
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), view.size), context.paperColor);
    const QColor ink = QVgetHighContrastInkColor(context.paperColor);
    if (showGrid) CanvasGridPainter(view.pan, view.zoom, 24, 1, ink).paint(painter, view.size);

    QHash<QString, const CanvasNode*> byId;
    for (const CanvasNode& n : board.nodes)
        if (!byId.contains(n.id)) byId.insert(n.id, &n);
    CanvasEdgePainter::Inputs in;
    in.edges = std::make_shared<const QList<CanvasEdge>>(board.edges);
    in.nodeLookup = [&byId](const QString& id) { return byId.value(id); };
    in.zoom = view.zoom;
    in.pan = view.pan;
    // A subdued ink: the ink laid over the paper at 55 %, opaque (the painter replaces alpha).
    const QColor paper = context.paperColor;
    in.edgeColor = QColor::fromRgbF(paper.redF() * 0.45f + ink.redF() * ink.alphaF() * 0.55f,
                                    paper.greenF() * 0.45f + ink.greenF() * ink.alphaF() * 0.55f,
                                    paper.blueF() * 0.45f + ink.blueF() * ink.alphaF() * 0.55f);
    in.backgroundColor = context.paperColor;
    in.hoveredNodeId = exporting ? std::nullopt : context.hoveredNodeId;
    in.isExporting = exporting;
    in.defaultEdgeStyle = board.viewport.defaultEdgeStyle;
    in.fontFamily = context.fontFamily;
    CanvasEdgePainter edges(std::move(in));
    edges.paint(painter, view.size);

    const CanvasView canvasView{view.pan, view.zoom};
    const QRectF visible = visibleCanvasRect(canvasView, view.size);
    for (int index : canvasPaintOrder(board.nodes)) {
        const CanvasNode* n = &board.nodes[index];
        if (!nodeOverlaps(visible, *n)) continue;
        const QRectF screen = canvasView.toScreen(n->bounds());
        painter.save();
        CanvasNodeRendererRegistry::instance().get(n->type).paint(painter, *n, screen, context);
        painter.restore();
    }
    painter.restore();
}

std::optional<BoardView> fitBoardToView(const CanvasData& board, const QSizeF& viewSize, double maxZoom,
                                        double padding) {
    const auto view = fitCanvasView(board.nodes, viewSize, padding, maxZoom);
    if (!view) return std::nullopt;
    return BoardView{viewSize, view->pan, view->zoom};
}

QImage renderBoardImage(const CanvasData& board, const BoardImageOptions& options) {
    QRectF bounds;
    bool any = false;
    for (const CanvasNode& n : board.nodes) {
        const QRectF box = n.bounds();
        if (!std::isfinite(box.left()) || !std::isfinite(box.top()) || !std::isfinite(box.right()) ||
            !std::isfinite(box.bottom()))
            continue;
        bounds = any ? bounds.united(box) : box;
        any = true;
    }
    if (!any) bounds = QRectF(0, 0, 1, 1);
    bounds.adjust(-options.padding, -options.padding, options.padding, options.padding);
    double scale = options.scale > 0 ? options.scale : 1;
    const double longest = std::max(bounds.width(), bounds.height()) * scale;
    if (longest > options.maxSide) scale *= options.maxSide / longest;
    // The shrunken scale may round a side one pixel past the cap.
    const auto side = [&](double length) {
        const double pixels = std::ceil(length * scale);
        return pixels > 1 ? int(std::min(pixels, double(std::max(1, options.maxSide)))) : 1;
    };
    const QSize size(side(bounds.width()), side(bounds.height()));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(options.context.paperColor);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    CanvasContext context = options.context;
    context.hoveredNodeId.reset();
    paintBoard(painter, board, BoardView{QSizeF(size), -bounds.topLeft() * scale, scale}, context, false, true);
    painter.end();
    return image;
}

}  // namespace skerrow
