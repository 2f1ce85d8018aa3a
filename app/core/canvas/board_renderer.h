#pragma once

// Paints a whole board: paper, optional dot grid, edges, then nodes in z order.
// Used for image exports, thumbnails and the canvas tool.

#include "core/canvas/canvas_context.h"
#include "models/canvas_data.h"

#include <QImage>
#include <QPainter>
#include <optional>

namespace skerrow {

struct BoardView {
    QSizeF size;  // the view, in screen pixels
    QPointF pan;
    double zoom = 1;
};

// The view that shows every node: zoom (view - 2 padding) / box, each axis held to
// 0.1..maxZoom (maxZoom itself held to 0.1..5), box centred. Nothing for a board
// without nodes or whose nodes' box has no width or height.
std::optional<BoardView> fitBoardToView(const CanvasData& board, const QSizeF& viewSize, double maxZoom = 1,
                                        double padding = 60);

// Paints the board as seen through view. context carries selection, hover and resources.
void paintBoard(QPainter& painter, const CanvasData& board, const BoardView& view, const CanvasContext& context,
                bool showGrid, bool exporting);

struct BoardImageOptions {
    double scale = 1;
    double padding = 40;
    int maxSide = 8192;  // the image never grows past this; the scale shrinks instead
    CanvasContext context;
};
// The board fitted into an image: its nodes' bounds plus padding, at the scale.
QImage renderBoardImage(const CanvasData& board, const BoardImageOptions& options);

}  // namespace skerrow
