// The table's selection and key table: every key as (key, modifiers, selection before,
// selection after, what the widget is told to do), on a 4 x 5 table.

#include "core/table/table_selection.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow::table;

namespace {

using A = TableKeyAction;
using Anchor = std::optional<CellPos>;

struct Before {
    int row, col;
    Anchor anchor;
    const char* picked = "";  // "r,c;r,c"
};

std::set<CellPos> cellsOf(const char* text) {
    std::set<CellPos> out;
    for (const QString& p : QString::fromLatin1(text).split(u';', Qt::SkipEmptyParts))
        out.insert({p.section(u',', 0, 0).toInt(), p.section(u',', 1, 1).toInt()});
    return out;
}

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    Before before;
    int row, col;  // after
    Anchor anchor;
    A action;
    QString text = {};
    bool editing = false;
    const char* picked = "";
};

TableSelection make(const Before& b) {
    TableSelection s;
    s.rows = 4;
    s.cols = 5;
    s.activeRow = b.row;
    s.activeCol = b.col;
    s.anchor = b.anchor;
    s.picked = cellsOf(b.picked);
    return s;
}

const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                            meta = Qt::MetaModifier;

}  // namespace

TEST(TableKeys, EveryKeyOfTheTable) {
    const Anchor no;
    const std::vector<KeyCase> cases = {
        {"right", Qt::Key_Right, none, {1, 1, no}, 1, 2, no, A::handled},
        {"left clears the rectangle", Qt::Key_Left, none, {1, 4, CellPos{1, 1}}, 1, 3, no, A::handled},
        {"shift right starts a rectangle", Qt::Key_Right, shift, {1, 1, no}, 1, 2, CellPos{1, 1}, A::handled},
        {"shift right keeps its anchor", Qt::Key_Right, shift, {1, 3, CellPos{1, 1}}, 1, 4, CellPos{1, 1}, A::handled},
        {"shift down", Qt::Key_Down, shift, {0, 0, no}, 1, 0, CellPos{0, 0}, A::handled},
        {"down in the last row stays, consumed", Qt::Key_Down, none, {3, 2, no}, 3, 2, no, A::handled},
        {"up in the first row stays", Qt::Key_Up, none, {0, 2, no}, 0, 2, no, A::handled},
        {"left at the edge stays", Qt::Key_Left, none, {2, 0, no}, 2, 0, no, A::handled},
        {"tab", Qt::Key_Tab, none, {0, 0, no}, 0, 1, no, A::handled},
        {"tab wraps to the next row", Qt::Key_Tab, none, {1, 4, no}, 2, 0, no, A::handled},
        {"tab past the last cell appends a row", Qt::Key_Tab, none, {3, 4, no}, 4, 0, no, A::appendRow},
        {"shift tab wraps back", Qt::Key_Backtab, shift, {3, 0, no}, 2, 4, no, A::handled},
        {"shift tab in the first cell", Qt::Key_Backtab, shift, {0, 0, no}, 0, 4, no, A::handled},
        {"tab with shift as Tab", Qt::Key_Tab, shift, {2, 0, no}, 1, 4, no, A::handled},
        {"tab clears the rectangle", Qt::Key_Tab, none, {2, 2, CellPos{0, 0}}, 2, 3, no, A::handled},
        // Home, End and the page keys are the editor's: they take the caret out of the table.
        {"home is the editor's", Qt::Key_Home, none, {2, 3, no}, 2, 3, no, A::ignored},
        {"ctrl end is the editor's", Qt::Key_End, ctrl, {1, 1, CellPos{0, 0}}, 1, 1, CellPos{0, 0}, A::ignored},
        {"page down is the editor's", Qt::Key_PageDown, none, {1, 1, no}, 1, 1, no, A::ignored},
        {"escape clears the rectangle, not the picked cells", Qt::Key_Escape, none, {2, 2, CellPos{0, 0}, "0,1"}, 2, 2, no,
         A::handled, {}, false, "0,1"},
        {"escape keeps the picked cells", Qt::Key_Escape, none, {2, 2, no, "0,1"}, 2, 2, no, A::handled, {}, false, "0,1"},
        {"escape with nothing to clear is consumed", Qt::Key_Escape, shift, {2, 2, no}, 2, 2, no, A::handled},
        {"moves keep the picked cells", Qt::Key_Down, none, {0, 0, no, "0,3"}, 1, 0, no, A::handled, {}, false, "0,3"},
        {"enter edits", Qt::Key_Return, none, {1, 1, no}, 1, 1, no, A::beginEdit},
        {"keypad enter edits", Qt::Key_Enter, none, {1, 1, no}, 1, 1, no, A::beginEdit},
        {"f2 edits", Qt::Key_F2, none, {1, 1, no}, 1, 1, no, A::beginEdit},
        {"delete clears", Qt::Key_Delete, none, {1, 1, CellPos{0, 0}}, 1, 1, CellPos{0, 0}, A::clearCells},
        {"backspace clears", Qt::Key_Backspace, none, {1, 1, no}, 1, 1, no, A::clearCells},
        {"ctrl c", Qt::Key_C, ctrl, {1, 1, CellPos{0, 0}}, 1, 1, CellPos{0, 0}, A::copy},
        {"meta c", Qt::Key_C, meta, {1, 1, no}, 1, 1, no, A::copy},
        {"ctrl x", Qt::Key_X, ctrl, {1, 1, no}, 1, 1, no, A::cut},
        {"ctrl v", Qt::Key_V, ctrl, {1, 1, no}, 1, 1, no, A::paste},
        {"ctrl z", Qt::Key_Z, ctrl, {1, 1, no}, 1, 1, no, A::undo},
        {"ctrl shift z", Qt::Key_Z, ctrl | shift, {1, 1, no}, 1, 1, no, A::redo},
        {"ctrl y", Qt::Key_Y, ctrl, {1, 1, no}, 1, 1, no, A::redo},
        {"ctrl shift equals", Qt::Key_Equal, ctrl | shift, {1, 1, no}, 1, 1, no, A::addRowAfter},
        {"ctrl shift plus", Qt::Key_Plus, ctrl | shift, {1, 1, no}, 1, 1, no, A::addRowAfter},
        {"ctrl equals alone is the editor's", Qt::Key_Equal, ctrl, {1, 1, no}, 1, 1, no, A::ignored},
        {"ctrl minus", Qt::Key_Minus, ctrl, {1, 1, no}, 1, 1, no, A::removeRow},
        {"ctrl a is the editor's", Qt::Key_A, ctrl, {1, 1, no}, 1, 1, no, A::ignored},
        {"menu key", Qt::Key_Menu, none, {1, 1, no}, 1, 1, no, A::cellMenu},
        {"shift f10", Qt::Key_F10, shift, {1, 1, no}, 1, 1, no, A::cellMenu},
        {"f10 alone is the window's", Qt::Key_F10, none, {1, 1, no}, 1, 1, no, A::ignored},
        {"typing over", Qt::Key_A, none, {1, 1, no}, 1, 1, no, A::typeOver, QStringLiteral("a")},
        {"typing while editing is the editor's", Qt::Key_A, none, {1, 1, no}, 1, 1, no, A::ignored, QStringLiteral("a"), true},
        {"a control character types nothing", Qt::Key_unknown, none, {1, 1, no}, 1, 1, no, A::ignored, QStringLiteral("\x7f")},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TableSelection s = make(c.before);
        const TableKeyResult r = applyTableKey(s, {c.key, c.mods, c.text, c.editing});
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(s.activeRow, c.row);
        EXPECT_EQ(s.activeCol, c.col);
        EXPECT_EQ(s.anchor, c.anchor);
        EXPECT_EQ(s.picked, cellsOf(c.picked));
        if (c.action == A::typeOver) {
            EXPECT_EQ(r.text, c.text);
        }
    }
}

TEST(TableKeys, CtrlMinusOnAOneRowTableIsConsumedAndDoesNothing) {
    TableSelection s;
    s.rows = 1;
    s.cols = 3;
    EXPECT_EQ(applyTableKey(s, {Qt::Key_Minus, Qt::ControlModifier, {}, false}).action, TableKeyAction::handled);
}

TEST(TableSelection, ClicksHeadersAndPickedCells) {
    TableSelection s;
    s.rows = 6;
    s.cols = 8;
    // Column D, then Shift on F: columns D to F in every row, active at row 0 of F.
    s.selectColumn(3, false);
    s.selectColumn(5, true);
    EXPECT_EQ(s.bounds(), (CellBounds{0, 5, 3, 5}));
    EXPECT_EQ(s.activeRow, 0);
    EXPECT_EQ(s.activeCol, 5);
    // Row 2 then Shift on row 4.
    s.selectRow(2, false);
    s.selectRow(4, true);
    EXPECT_EQ(s.bounds(), (CellBounds{2, 4, 0, 7}));
    s.selectAll();
    EXPECT_EQ(s.bounds(), (CellBounds{0, 5, 0, 7}));
    EXPECT_EQ(s.activeRow, 0);
    // Ctrl-clicks toggle; the rectangle goes; a plain click empties the set.
    s.togglePicked(0, 0);
    s.togglePicked(2, 1);
    EXPECT_FALSE(s.hasRect());
    EXPECT_EQ(s.picked, (std::set<CellPos>{{0, 0}, {2, 1}}));
    s.togglePicked(0, 0);
    EXPECT_EQ(s.picked, (std::set<CellPos>{{2, 1}}));
    EXPECT_EQ(s.activeRow, 0);
    s.click(3, 3);
    EXPECT_TRUE(s.picked.empty());
    // Shift-click stretches from the active cell.
    s.extendTo(5, 1);
    EXPECT_EQ(s.bounds(), (CellBounds{3, 5, 1, 3}));
    // A smaller node clamps everything.
    s.togglePicked(5, 7);
    s.resize(2, 2);
    EXPECT_EQ(s.activeRow, 1);
    EXPECT_EQ(s.activeCol, 1);
    EXPECT_TRUE(s.picked.empty());
}
