#include "core/canvas/canvas_keys.h"

namespace skerrow {

CanvasKeyResult decideCanvasKey(const CanvasKeyInput& in, const CanvasKeyState& s) {
    using A = CanvasKeyAction;
    // Space never stops the event, so text fields inside nodes still get it.
    if (in.key == Qt::Key_Space) return {in.phase == CanvasKeyPhase::up ? A::spacePanOff : A::spacePanOn, false};
    if (s.readOnly && !s.isPreview) return {};
    const bool down = in.phase == CanvasKeyPhase::down;
    const bool nodesOrEdges = s.hasSelectedNodes || s.hasSelectedEdges;
    if (down && (in.key == Qt::Key_Delete || in.key == Qt::Key_Backspace)) {
        if (s.editingNodeText || s.editingStickyNote) return {};
        if (s.hasSelectedDecorations) return {A::deleteDecorations, true};
        if (nodesOrEdges) return {A::deleteSelected, true};
    }
    if (down && in.ctrl) {
        if (in.key == Qt::Key_Z && !in.shift) return {s.hasUndo ? A::undo : A::none, s.hasUndo};
        if (in.key == Qt::Key_Y || (in.key == Qt::Key_Z && in.shift)) return {s.hasRedo ? A::redo : A::none, s.hasRedo};
        if (!s.editingNodeText) {
            if (in.key == Qt::Key_C && s.hasSelectedNodes) return {A::copy, true};
            if (in.key == Qt::Key_V && s.clipboardHasNodes) return {A::paste, true};
            if (in.key == Qt::Key_X && s.hasSelectedNodes) return {A::cut, true};
            if (in.key == Qt::Key_D && s.hasSelectedNodes) return {A::duplicate, true};
        }
    }
    if (!down) return {};
    if (in.key == Qt::Key_Escape) {
        if (s.editingNodeText) return {A::endNodeEdit, true};
        if (s.editingStickyNote) return {A::endStickyNoteEdit, true};
        if (s.hasSelectedDecorations) return {A::clearDecorationSelection, true};
        if (nodesOrEdges) return {A::clearSelection, true};
        return {A::exit, true};
    }
    return {};
}

}  // namespace skerrow
