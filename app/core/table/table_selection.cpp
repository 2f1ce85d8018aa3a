#include "core/table/table_selection.h"

#include <algorithm>

namespace skerrow::table {

CellBounds TableSelection::bounds() const {
    const int ar = anchor ? anchor->first : activeRow, ac = anchor ? anchor->second : activeCol;
    return {std::min(ar, activeRow), std::max(ar, activeRow), std::min(ac, activeCol), std::max(ac, activeCol)};
}

void TableSelection::resize(int rowCount, int colCount) {
    rows = std::max(1, rowCount);
    cols = std::max(1, colCount);
    activeRow = std::clamp(activeRow, 0, rows - 1);
    activeCol = std::clamp(activeCol, 0, cols - 1);
    if (anchor) anchor = CellPos{std::min(anchor->first, rows - 1), std::min(anchor->second, cols - 1)};
    std::erase_if(picked, [&](const CellPos& p) { return p.first >= rows || p.second >= cols; });
}

void TableSelection::click(int row, int col) {
    picked.clear();
    anchor.reset();
    activeRow = std::clamp(row, 0, rows - 1);
    activeCol = std::clamp(col, 0, cols - 1);
}

void TableSelection::extendTo(int row, int col) {
    if (!anchor) anchor = CellPos{activeRow, activeCol};
    activeRow = std::clamp(row, 0, rows - 1);
    activeCol = std::clamp(col, 0, cols - 1);
}

void TableSelection::togglePicked(int row, int col) {
    const CellPos p{std::clamp(row, 0, rows - 1), std::clamp(col, 0, cols - 1)};
    anchor.reset();
    if (!picked.erase(p)) picked.insert(p);
    activeRow = p.first;
    activeCol = p.second;
}

void TableSelection::selectRow(int row, bool extend) {
    row = std::clamp(row, 0, rows - 1);
    const int anchorRow = extend ? (anchor ? anchor->first : activeRow) : row;
    anchor = CellPos{anchorRow, cols - 1};
    activeRow = row;
    activeCol = 0;
}

void TableSelection::selectColumn(int col, bool extend) {
    col = std::clamp(col, 0, cols - 1);
    const int anchorCol = extend ? (anchor ? anchor->second : activeCol) : col;
    anchor = CellPos{rows - 1, anchorCol};
    activeRow = 0;
    activeCol = col;
}

void TableSelection::selectAll() {
    anchor = CellPos{rows - 1, cols - 1};
    activeRow = 0;
    activeCol = 0;
}

bool TableSelection::move(int dRow, int dCol, bool extend, bool wrap) {
    if (extend) {
        if (!anchor) anchor = CellPos{activeRow, activeCol};
    } else {
        anchor.reset();
    }
    int r = activeRow + dRow, c = activeCol + dCol;
    if (wrap && dCol > 0 && c >= cols) {
        c = 0;
        ++r;
    } else if (wrap && dCol < 0 && c < 0) {
        c = cols - 1;
        --r;
    }
    if (wrap && dCol > 0 && r >= rows) {
        activeRow = rows;  // the row about to be appended
        activeCol = 0;
        return true;
    }
    activeRow = std::clamp(r, 0, rows - 1);
    activeCol = std::clamp(c, 0, cols - 1);
    return false;
}

TableKeyResult applyTableKey(TableSelection& s, const TableKeyPress& press) {
    using A = TableKeyAction;
    const bool shift = press.modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = press.modifiers.testFlag(Qt::ControlModifier) || press.modifiers.testFlag(Qt::MetaModifier);
    const int key = press.key;
    switch (key) {
    case Qt::Key_Escape:
        // Only the rectangle goes; the picked cells and the caret stay. The caret leaves by
        // the editor's own keys (Ctrl+Home, Ctrl+End, Page Up, Page Down), which the table
        // does not take.
        s.anchor.reset();
        return {A::handled};
    case Qt::Key_Tab:
        return {s.move(0, shift ? -1 : 1, false, true) ? A::appendRow : A::handled};
    case Qt::Key_Backtab:  // Shift+Tab as Qt delivers it
        s.move(0, -1, false, true);
        return {A::handled};
    case Qt::Key_Left: s.move(0, -1, shift, false); return {A::handled};
    case Qt::Key_Right: s.move(0, 1, shift, false); return {A::handled};
    case Qt::Key_Up: s.move(-1, 0, shift, false); return {A::handled};
    case Qt::Key_Down: s.move(1, 0, shift, false); return {A::handled};
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2: return {A::beginEdit};
    case Qt::Key_Delete:
    case Qt::Key_Backspace: return {A::clearCells};
    case Qt::Key_Menu: return {A::cellMenu};
    case Qt::Key_F10:
        if (shift && !ctrl) return {A::cellMenu};
        break;
    default: break;
    }
    if (ctrl) {
        switch (key) {
        case Qt::Key_C: return {A::copy};
        case Qt::Key_X: return {A::cut};
        case Qt::Key_V: return {A::paste};
        case Qt::Key_Z: return {shift ? A::redo : A::undo};
        case Qt::Key_Y: return {A::redo};
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            if (shift) return {A::addRowAfter};
            break;
        case Qt::Key_Minus:
            if (!shift) return {s.rows > 1 ? A::removeRow : A::handled};
            break;
        default: break;
        }
        return {A::ignored};
    }
    if (press.editing) return {A::ignored};
    if (!press.text.isEmpty() && press.text.at(0).unicode() >= 32 && press.text.at(0).unicode() != 127)
        return {A::typeOver, press.text};
    return {A::ignored};
}

}  // namespace skerrow::table
