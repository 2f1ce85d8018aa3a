#include "core/canvas/canvas_keys.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
using A = CanvasKeyAction;
using P = CanvasKeyPhase;

CanvasKeyInput key(int k, P phase = P::down, bool ctrl = false, bool shift = false) { return {k, phase, ctrl, shift}; }
CanvasKeyInput ctrl(int k, bool shift = false) { return key(k, P::down, true, shift); }

CanvasKeyState editing() { return {}; }
CanvasKeyState displayOnly() {
    CanvasKeyState s;
    s.readOnly = true;
    return s;
}
CanvasKeyState with(void (*set)(CanvasKeyState&)) {
    CanvasKeyState s;
    set(s);
    return s;
}
}  // namespace

TEST(CanvasKeysTest, Table) {
    const struct {
        const char* name;
        CanvasKeyInput input;
        CanvasKeyState state;
        CanvasKeyResult expected;
    } cases[] = {
        {"space down pans, never stops the key", key(Qt::Key_Space), editing(), {A::spacePanOn, false}},
        {"space repeat keeps panning", key(Qt::Key_Space, P::repeat), editing(), {A::spacePanOn, false}},
        {"space release ends panning", key(Qt::Key_Space, P::up), editing(), {A::spacePanOff, false}},
        {"space pans a display-only board", key(Qt::Key_Space), displayOnly(), {A::spacePanOn, false}},
        {"display-only ignores Escape", key(Qt::Key_Escape), displayOnly(), {}},
        {"display-only ignores undo",
         ctrl(Qt::Key_Z),
         with([](CanvasKeyState& s) { s.readOnly = s.hasUndo = true; }),
         {}},
        {"preview handles Escape",
         key(Qt::Key_Escape),
         with([](CanvasKeyState& s) { s.readOnly = s.isPreview = true; }),
         {A::exit, true}},
        {"delete while editing text goes to the field",
         key(Qt::Key_Delete),
         with([](CanvasKeyState& s) { s.editingNodeText = s.hasSelectedNodes = true; }),
         {}},
        {"backspace while editing a sticky note",
         key(Qt::Key_Backspace),
         with([](CanvasKeyState& s) { s.editingStickyNote = s.hasSelectedDecorations = true; }),
         {}},
        {"delete removes decorations first",
         key(Qt::Key_Delete),
         with([](CanvasKeyState& s) { s.hasSelectedDecorations = s.hasSelectedNodes = true; }),
         {A::deleteDecorations, true}},
        {"delete removes nodes",
         key(Qt::Key_Delete),
         with([](CanvasKeyState& s) { s.hasSelectedNodes = true; }),
         {A::deleteSelected, true}},
        {"backspace removes edges",
         key(Qt::Key_Backspace),
         with([](CanvasKeyState& s) { s.hasSelectedEdges = true; }),
         {A::deleteSelected, true}},
        {"delete with nothing selected", key(Qt::Key_Delete), editing(), {}},
        {"delete repeat does nothing",
         key(Qt::Key_Delete, P::repeat),
         with([](CanvasKeyState& s) { s.hasSelectedNodes = true; }),
         {}},
        {"undo", ctrl(Qt::Key_Z), with([](CanvasKeyState& s) { s.hasUndo = true; }), {A::undo, true}},
        {"undo without a host handler", ctrl(Qt::Key_Z), editing(), {}},
        {"undo reaches the host while text is edited",
         ctrl(Qt::Key_Z),
         with([](CanvasKeyState& s) { s.hasUndo = s.editingNodeText = true; }),
         {A::undo, true}},
        {"redo by Ctrl+Y", ctrl(Qt::Key_Y), with([](CanvasKeyState& s) { s.hasRedo = true; }), {A::redo, true}},
        {"redo by Ctrl+Shift+Z",
         ctrl(Qt::Key_Z, true),
         with([](CanvasKeyState& s) { s.hasUndo = s.hasRedo = true; }),
         {A::redo, true}},
        {"redo without a host handler", ctrl(Qt::Key_Y), with([](CanvasKeyState& s) { s.hasUndo = true; }), {}},
        {"copy nodes", ctrl(Qt::Key_C), with([](CanvasKeyState& s) { s.hasSelectedNodes = true; }), {A::copy, true}},
        {"copy with only an edge goes on",
         ctrl(Qt::Key_C),
         with([](CanvasKeyState& s) { s.hasSelectedEdges = true; }),
         {}},
        {"copy while text is edited goes on",
         ctrl(Qt::Key_C),
         with([](CanvasKeyState& s) { s.hasSelectedNodes = s.editingNodeText = true; }),
         {}},
        {"paste needs the board clipboard", ctrl(Qt::Key_V), editing(), {}},
        {"paste", ctrl(Qt::Key_V), with([](CanvasKeyState& s) { s.clipboardHasNodes = true; }), {A::paste, true}},
        {"cut", ctrl(Qt::Key_X), with([](CanvasKeyState& s) { s.hasSelectedNodes = true; }), {A::cut, true}},
        {"duplicate",
         ctrl(Qt::Key_D),
         with([](CanvasKeyState& s) { s.hasSelectedNodes = true; }),
         {A::duplicate, true}},
        {"Escape release", key(Qt::Key_Escape, P::up), editing(), {}},
        {"Escape ends a text edit",
         key(Qt::Key_Escape),
         with([](CanvasKeyState& s) { s.editingNodeText = s.hasSelectedNodes = true; }),
         {A::endNodeEdit, true}},
        {"Escape ends a sticky-note edit",
         key(Qt::Key_Escape),
         with([](CanvasKeyState& s) { s.editingStickyNote = true; }),
         {A::endStickyNoteEdit, true}},
        {"Escape clears decorations",
         key(Qt::Key_Escape),
         with([](CanvasKeyState& s) { s.hasSelectedDecorations = s.hasSelectedNodes = true; }),
         {A::clearDecorationSelection, true}},
        {"Escape clears the selection",
         key(Qt::Key_Escape),
         with([](CanvasKeyState& s) { s.hasSelectedNodes = true; }),
         {A::clearSelection, true}},
        {"Escape with nothing left exits", key(Qt::Key_Escape), editing(), {A::exit, true}},
        {"other keys go on", key(Qt::Key_A), with([](CanvasKeyState& s) { s.hasSelectedNodes = true; }), {}},
        {"plain C is no copy", key(Qt::Key_C), with([](CanvasKeyState& s) { s.hasSelectedNodes = true; }), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CanvasKeyResult r = decideCanvasKey(c.input, c.state);
        EXPECT_EQ(static_cast<int>(r.action), static_cast<int>(c.expected.action));
        EXPECT_EQ(r.handled, c.expected.handled);
    }
}
