#pragma once

// What a whiteboard block hands its host when it enters canvas mode: the board it edits in
// place (none once the board is not mounted), the way out, and the editor's undo and redo.
// The host's narrow-window bar drives the board through it.

#include <QWidget>
#include <functional>

namespace skerrow::rich {

struct CanvasModeHandle {
    // The block's InfiniteCanvasWidget while the block is in canvas mode, else null.
    std::function<QWidget*()> canvasState;
    // The block leaves canvas mode (its host then hears the exit).
    std::function<void()> exit;
    std::function<void()> undo, redo;
};

}  // namespace skerrow::rich
