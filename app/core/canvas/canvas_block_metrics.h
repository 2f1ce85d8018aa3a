#pragma once

// Sizes of the whiteboard block in the note: its figure width, its height
// limits, the height that fits its board, growth while cards reach its
// bottom, and the view that shows a whole board returned from full screen.

#include "core/canvas/canvas_view_math.h"
#include "models/canvas_data.h"

#include <QRectF>
#include <QSizeF>
#include <optional>

namespace skerrow {

inline constexpr double kCanvasBlockMinHeight = 200.0;
inline constexpr double kCanvasBlockDefaultHeight = 400.0;

// 0.7 of the available width, at least 280; widths of 280 or less (or unusable ones) unchanged.
double cleanFigureWidth(double available);
// The block's height within 200 and 0.8 of the screen height.
double clampCanvasBlockHeight(double height, double screenHeight);
// The height a stored "embed_height" (or its absence) gives.
double canvasBlockStartHeight(const CanvasViewport& viewport, double screenHeight);

// The height that shows the whole board at figure width: 200 for an empty board, the current
// height for a board without extent. boardWidth is the board's laid-out width, 0 when unknown.
double canvasFitHeight(const CanvasData& board, double currentHeight, double boardWidth, const QSizeF& screen);

// The grown height when a node's bottom reaches into the last 40 pixels, else nothing.
std::optional<double> canvasAutoExpandHeight(const CanvasData& board, const CanvasView& view, double currentHeight,
                                             double screenHeight);

struct CanvasFitAll {
    double height = 0;
    CanvasViewport viewport;
};
// The height and view for a board coming back from full screen; nothing without extent.
std::optional<CanvasFitAll> canvasFitAllFor(const CanvasData& board, double boardWidth, const QSizeF& screen);

}  // namespace skerrow
