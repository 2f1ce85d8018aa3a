#pragma once

// What the ink canvas offers besides drawing, as values the widgets show and
// dispatch: the keys a canvas takes, the rows of its two context menus with
// their enabling, and the messages its edits report. Kept apart from any
// widget so that the tables are tested as they are.

#include "models/ink_canvas/ink_entity.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <Qt>
#include <optional>

namespace skerrow {

enum class InkContextAction {
    toggleEditing,
    selectionCut,
    selectionCopy,
    selectionDelete,
    paste,
    undo,
    redo,
    toggleNavMode,
    resetView,
    copyPng,
    exportPng,
    exportJpg,
    exportSvg,
    clear,
    deleteBlock,
};

// One key event as the canvas reads it.
struct InkKeyInput {
    enum class Type { down, repeat, up };
    int key = 0;  // Qt::Key
    Type type = Type::down;
    bool ctrl = false;  // Control or Meta
    bool shift = false;
    bool keypad = false;

    static InkKeyInput from(int key, Qt::KeyboardModifiers modifiers, bool release, bool autoRepeat);
};

// What a key did, for the widget to finish: a message to show, edit mode to leave.
struct InkKeyResult {
    bool handled = false;
    QString snack;
    bool leaveEditing = false;
};

// What the menus' rows are enabled by.
struct InkMenuConditions {
    bool hasContent = false;  // any stroke, fill or text box
    bool hasDecorations = false;  // stickers and notes: in the pictures and Clear, not in the SVG
    bool hasSelection = false;
    bool canPaste = false;
    bool canUndo = false;
    bool canRedo = false;
    bool viewMoved = false;
    bool navMode = false;
    QString align = QStringLiteral("center");
};

// One menu row; a row with no id and no label is a divider.
struct InkMenuRow {
    QString id;  // the action's or the block menu's id
    QString icon;  // "pencil", "check", "scissors", "copy", "bin", "clipboard", "undo", "redo", "move",
                   // "focus", "align_left", "align_center", "align_right", "picture", "braces"
    QString label;
    bool enabled = true;
    bool danger = false;
    QString trailing;
    bool divider() const { return id.isEmpty() && label.isEmpty(); }
};

// The figure-block menu outside edit mode and the drawing's own menu in edit mode.
QList<InkMenuRow> inkBlockMenuRows(const InkMenuConditions& c);
QList<InkMenuRow> inkEditMenuRows(const InkMenuConditions& c);
// The action a chosen row stands for (align rows stand for none: they set the attribute).
std::optional<InkContextAction> inkActionForMenuId(const QString& id);
QString inkContextActionId(InkContextAction action);

// "1 stroke", "3 strokes" / "3 笔".
QString inkStrokeCount(int n);
// "Copied 3 strokes", "Copied 1 stroke" and the like, in the interface's language.
QString inkCopiedMessage(int n);
QString inkPastedMessage(int n);
QString inkDeletedMessage(int n);
QString inkLockedLayerMessage();
QString inkHiddenLayerPasteMessage();
QString inkExportedMessage(const QString& path);
QString inkExportFailedMessage(const QString& error);
QString inkCopiedToClipboardMessage();

// The open text box's inline toolbar: each control's change of the box.
// The size after a step of the stepper (clamped to 8..96); none when the clamp cancels it.
std::optional<TextBoxEntity> inkTextSizeStep(const TextBoxEntity& box, double step);
// The size as the stepper shows it: whole, halves away from zero.
QString inkTextSizeLabel(double size);
bool inkTextIsBold(const TextBoxEntity& box);
TextBoxEntity inkTextToggleBold(const TextBoxEntity& box);
TextBoxEntity inkTextToggleItalic(const TextBoxEntity& box);
TextBoxEntity inkTextAligned(const TextBoxEntity& box, int align);
// Where the toolbar (360 x 36) goes, in canvas units: above the box when there is room, else below.
QRectF inkTextToolbarRect(const InkRect& box, double canvasWidth);
// The box as drawn when turned by `rotation` radians about its centre: what the toolbar keeps clear of.
InkRect inkTurnedBounds(const InkRect& box, double rotation);

}  // namespace skerrow
