#include "core/canvas/canvas_block_metrics.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

double cleanFigureWidth(double available) {
    if (!std::isfinite(available) || !(available > 280)) return available;
    return std::clamp(0.7 * available, 280.0, available);
}

double clampCanvasBlockHeight(double height, double screenHeight) {
    const double maxHeight = std::max(kCanvasBlockMinHeight, 0.8 * screenHeight);
    if (!std::isfinite(height)) return kCanvasBlockDefaultHeight > maxHeight ? maxHeight : kCanvasBlockDefaultHeight;
    return std::clamp(height, kCanvasBlockMinHeight, maxHeight);
}

double canvasBlockStartHeight(const CanvasViewport& viewport, double screenHeight) {
    return clampCanvasBlockHeight(viewport.embedHeight.value_or(kCanvasBlockDefaultHeight), screenHeight);
}

double canvasFitHeight(const CanvasData& board, double currentHeight, double boardWidth, const QSizeF& screen) {
    const auto box = canvasNodesBounds(board.nodes);
    if (!box) return kCanvasBlockMinHeight;
    if (!(box->width() > 0) || !(box->height() > 0)) return currentHeight;
    const double w = cleanFigureWidth(boardWidth > 0 ? boardWidth : 0.7 * screen.width());
    return clampCanvasBlockHeight(box->height() / box->width() * w + 80, screen.height());
}

std::optional<double> canvasAutoExpandHeight(const CanvasData& board, const CanvasView& view, double currentHeight,
                                             double screenHeight) {
    const bool reaches = std::any_of(board.nodes.cbegin(), board.nodes.cend(), [&](const CanvasNode& n) {
        return (n.y + n.height) * view.zoom + view.pan.y() > currentHeight - 40;
    });
    if (!reaches) return std::nullopt;
    const double grown = clampCanvasBlockHeight(currentHeight + 100, screenHeight);
    if (!(grown > currentHeight)) return std::nullopt;
    return grown;
}

std::optional<CanvasFitAll> canvasFitAllFor(const CanvasData& board, double boardWidth, const QSizeF& screen) {
    const auto box = canvasNodesBounds(board.nodes);
    if (!box || !(box->width() > 0) || !(box->height() > 0)) return std::nullopt;
    const double w = boardWidth > 0 ? boardWidth : screen.width();
    const double h = clampCanvasBlockHeight(box->height() / box->width() * w + 80, screen.height());
    const double zoom = std::clamp(std::min((w - 80) / box->width(), (h - 80) / box->height()), kCanvasMinZoom, 1.0);
    CanvasFitAll out;
    out.height = h;
    out.viewport = board.viewport;
    out.viewport.embedHeight = h;
    out.viewport.x = w / 2 - box->center().x() * zoom;
    out.viewport.y = h / 2 - box->center().y() * zoom;
    out.viewport.zoom = zoom;
    return out;
}

}  // namespace skerrow
