#pragma once

// The selection of a table block and the keys that change it, without any widget: the active
// cell, the rectangle's anchor, the cells picked one by one with Ctrl-click, the moves of the
// arrows and Tab, whole rows, columns and the table by their headers, and the key
// table that says what every key press does. The widget applies the answer's side effect
// (an edit, the clipboard, undo, a menu); the selection changes here.

#include "utils/app_api.h"

#include <QString>
#include <Qt>
#include <optional>
#include <set>
#include <utility>

namespace skerrow::table {

using CellPos = std::pair<int, int>;  // row, column

// First and last row and column, all included.
struct CellBounds {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    bool contains(int row, int col) const { return row >= top && row <= bottom && col >= left && col <= right; }
    int rowCount() const { return bottom - top + 1; }
    int colCount() const { return right - left + 1; }
    bool operator==(const CellBounds&) const = default;
};

struct SKERROW_APP_API TableSelection {
    int rows = 1;
    int cols = 1;
    int activeRow = 0;
    int activeCol = 0;
    std::optional<CellPos> anchor;  // a rectangle exists only with an anchor
    std::set<CellPos> picked;       // Ctrl-clicked cells, independent of the rectangle

    bool hasRect() const { return anchor.has_value(); }
    bool hasPicked() const { return !picked.empty(); }
    // The rectangle, or the active cell alone.
    CellBounds bounds() const;
    // Keeps every index inside a grid of that size (a node changed under the selection).
    void resize(int rowCount, int colCount);

    // A plain click: the cell alone, the picked set emptied.
    void click(int row, int col);
    // Shift-click: the rectangle from the anchor (or the active cell) to the cell.
    void extendTo(int row, int col);
    // Ctrl-click: the cell toggled in the picked set and made active; the rectangle goes.
    void togglePicked(int row, int col);
    // A header click: the whole row or column; with extend, from the anchor's row or column.
    void selectRow(int row, bool extend);
    void selectColumn(int col, bool extend);
    void selectAll();

    // Moves the active cell; extend keeps (or starts) the rectangle. With wrap, leaving the
    // row goes on in the next or previous row. Answers true when the move went past the last
    // cell: the caller appends a row, and the active cell is already its first cell.
    bool move(int dRow, int dCol, bool extend, bool wrap);
};

// What a key press does, after the selection part of it has been applied.
enum class TableKeyAction {
    ignored,      // left to the editor
    handled,      // the selection changed (or the key is consumed and does nothing)
    appendRow,    // Tab past the last cell: append a row (the active cell is its first cell)
    beginEdit,    // Enter or F2: edit the active cell with the caret
    typeOver,     // a printable character: edit the active cell starting with it
    clearCells,   // Delete or Backspace
    copy,
    cut,
    paste,
    undo,
    redo,
    addRowAfter,
    removeRow,    // only sent when the table has more than one row
    cellMenu,     // the Menu key or Shift+F10
};

struct TableKeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;          // the characters the press types
    bool editing = false;  // a cell editor is open
};

struct TableKeyResult {
    TableKeyAction action = TableKeyAction::ignored;
    QString text;  // for typeOver
};

SKERROW_APP_API TableKeyResult applyTableKey(TableSelection& selection, const TableKeyPress& press);

}  // namespace skerrow::table
