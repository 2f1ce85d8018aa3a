#pragma once

// Texts and colours of the drawing's chrome (status line, dock, fullscreen page), kept apart
// from the widgets so they are tested without them.

#include "models/ink_canvas/ink_entity.h"

#include <QColor>
#include <QSizeF>
#include <QString>

namespace skerrow {

// "Pen" / "画笔", ... ("Eraser" for both erasers, "Decoration" for the sticker tool).
QString inkToolLabel(InkTool tool);

struct InkStatusLineInput {
    InkTool tool = InkTool::pen;
    int layerCount = 1;
    int activeLayerPosition = 1;  // 1-based
    QSizeF canvasSize;
    double zoom = 1;
    int strokeCount = 0;
};

// The parts joined with " · ": the tool, "L 2/4" with more than one layer, the canvas size,
// the zoom when it does not round to 100 %, the stroke count.
QString inkStatusLine(const InkStatusLineInput& in);

// The status line's tooltip: how to leave fullscreen, or how to enter it.
QString inkStatusLineTooltip(bool fullscreen);

// The ink colour at 5 % over the paper.
QColor inkChromeColor(const QColor& paper, const QColor& ink);

// Below this width (in units) the edit layouts put the dock under the drawing instead of the
// tool column and status line beside and above it.
constexpr int kInkWideLayoutWidth = 500;

}  // namespace skerrow
