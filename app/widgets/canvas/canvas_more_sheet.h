#pragma once

// The narrow window's further board commands, in two sheets opened from the mode bar's More:
// the More sheet (web card, clipboard, group, layout, the default line style, files, AI) and
// the default line style sheet. The flags are read once, as a sheet opens; each row's command
// finds the board again when it runs and does nothing when it has gone.

#include "utils/app_api.h"
#include "widgets/canvas/canvas_sheet.h"

#include <functional>

namespace skerrow {

class InfiniteCanvasWidget;

struct SKERROW_APP_API CanvasMoreSheetFlags {
    bool hasBoard = false;
    bool hasSelection = false;
    bool hasClipboard = false;
    bool aiAvailable = false;
    bool hasNodes = false;
    bool multipleSelected = false;

    // All false for no board.
    static CanvasMoreSheetFlags of(const InfiniteCanvasWidget* board);
};

// The rows in their order; run is called with a row's name when it is chosen.
SKERROW_APP_API QList<CanvasSheetRow> canvasMoreSheetRows(const CanvasMoreSheetFlags& flags,
                                                          const std::function<void(const QString&)>& run);
// The board's line styles, the current one checked, then "applyToAll".
SKERROW_APP_API QList<CanvasSheetRow> canvasEdgeStyleSheetRows(const QString& currentStyle,
                                                               const std::function<void(const QString&)>& run);

// A More sheet row's command on a board ("defaultLineStyle" is the caller's: it opens a sheet).
SKERROW_APP_API void runCanvasMoreCommand(InfiniteCanvasWidget& board, const QString& name);
// A line style sheet row's command: a style id sets the board's default, "applyToAll" asks to
// reset the edges with a style of their own.
SKERROW_APP_API void runCanvasEdgeStyleCommand(InfiniteCanvasWidget& board, const QString& name);

}  // namespace skerrow
