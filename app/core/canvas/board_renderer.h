#pragma once

// Paints a whole board: paper, optional dot grid, edges, then nodes in z order.
// Used for image exports, thumbnails and the canvas tool.

#include "core/canvas/canvas_context.h"
#include "models/canvas_data.h"

#include <QImage>
#include <QPainter>

namespace skerrow {

struct BoardView {
    QSizeF size;  // the view, in screen pixels
    QPointF pan;
    double zoom = 1;
};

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
