#pragma once

// The board's keyboard table: one key event and the board's state in, the
// action to run and whether the event stops here out. The widget runs the
// action; keeping the table pure lets every rule be checked on its own.

#include <Qt>

namespace skerrow {

enum class CanvasKeyPhase { down, repeat, up };

struct CanvasKeyInput {
    int key = 0;  // Qt::Key, the logical key of the layout
    CanvasKeyPhase phase = CanvasKeyPhase::down;
    bool ctrl = false;  // the Control key itself, never the platform's command key
    bool shift = false;
};

struct CanvasKeyState {
    bool readOnly = false;
    bool isPreview = false;
    bool editingNodeText = false;
    bool editingStickyNote = false;
    bool hasSelectedDecorations = false;
    bool hasSelectedNodes = false;
    bool hasSelectedEdges = false;
    bool clipboardHasNodes = false;
    bool hasUndo = false;  // the host handles undo
    bool hasRedo = false;
};

enum class CanvasKeyAction {
    none,
    spacePanOn,
    spacePanOff,
    deleteDecorations,
    deleteSelected,
    undo,
    redo,
    copy,
    paste,
    cut,
    duplicate,
    endNodeEdit,
    endStickyNoteEdit,
    clearDecorationSelection,
    clearSelection,
    exit,
};

struct CanvasKeyResult {
    CanvasKeyAction action = CanvasKeyAction::none;
    bool handled = false;
    friend bool operator==(const CanvasKeyResult&, const CanvasKeyResult&) = default;
};

CanvasKeyResult decideCanvasKey(const CanvasKeyInput& input, const CanvasKeyState& state);

}  // namespace skerrow
