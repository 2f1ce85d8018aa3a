// Working on the cells of a table in a running editor: the keys reach the selected table,
// mouse selection by clicks, Shift, Ctrl, drags and headers, header drags moving rows, every
// menu entry's edit or stored setting, the clipboard (literal text, quoted round trips, a
// picture from the clipboard), paste, clear and fill each one edit and one undo step, the
// fill handle, auto-fit and CSV export; an undo selecting the table again; the format rows'
// titled icons.

#include "config/s.h"
#include "core/editor/blocks/table_node.h"
#include "core/table/table_metadata.h"
#include "qstring_printer.h"
#include "table_test_rig.h"
#include "widgets/table/table_block_widget.h"
#include "widgets/table/table_fill_handle.h"
#include "widgets/table/table_menu_popup.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <array>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

QPoint centre(TableBlockWidget* w, int row, int col) { return w->cellRect(row, col).center().toPoint(); }

// A key as the user presses it: to whatever has the keyboard.
void press(Rig& rig, Qt::Key key, Qt::KeyboardModifiers m = {}) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &rig.view();
    QTest::keyClick(target, key, m);
    pump(rig);
}

QString cell(Rig& rig, int row, int col) { return tableIn(rig)->cellAt(row, col).text(); }

// A table selected with its history settled, ready for one edit.
struct Fixture {
    explicit Fixture(const QString& md, std::function<void(RichDocEditorConfig&)> tweak = {})
        : rig("before\n\n" + md + "\nafter\n", std::move(tweak)) {
        rig.settle();
        w = widgetIn(rig);
        listener = rig.editor->document().addListener([this](const k::DocumentChangeLog&) { ++changes; });
    }
    ~Fixture() { rig.editor->document().removeListener(listener); }
    // How many separate changes the document has heard since the count was last taken.
    int takeChanges() { return std::exchange(changes, 0); }
    Rig rig;
    TableBlockWidget* w = nullptr;
    int changes = 0;
    k::Document::ListenerId listener = 0;
};

}  // namespace

TEST(TableOps, TheSelectedTableHasTheKeys) {
    Fixture f(tableMarkdown(3, 3));
    ASSERT_TRUE(f.w);
    selectCell(f.rig, f.w, 1, 1);
    ASSERT_TRUE(f.w->isSelected());
    EXPECT_TRUE(f.w->hasFocus());
    press(f.rig, Qt::Key_Right);
    EXPECT_EQ(f.w->activeColumn(), 2);
    press(f.rig, Qt::Key_Down);
    press(f.rig, Qt::Key_Down);  // at the last row: stays, and the table keeps the selection
    EXPECT_EQ(f.w->activeRow(), 2);
    EXPECT_TRUE(f.w->isSelected());
    EXPECT_EQ(f.rig.selection()->extent.nodeId, f.w->node()->id());
    ASSERT_TRUE(f.rig.editor->tableEditHost().selectedCell());
    EXPECT_EQ(*f.rig.editor->tableEditHost().selectedCell(), (TableCellRef{f.w->node()->id(), 2, 2}));
    press(f.rig, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.w->anchor(), (std::pair{2, 2}));
    // Enter opens the active cell's editor with any modifiers held; Escape closes it again.
    for (const Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        press(f.rig, Qt::Key_Return, m);
        ASSERT_EQ(f.w->editingCell(), (std::pair{2, 1}));
        EXPECT_EQ(tableIn(f.rig)->cellAt(2, 1).text(), "r2c1");
        press(f.rig, Qt::Key_Escape);
        ASSERT_FALSE(f.w->isEditingCell());
    }
    press(f.rig, Qt::Key_Right);
    press(f.rig, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.w->anchor(), (std::pair{2, 2}));
    // Escape clears the rectangle and only that: a second one keeps the table and its cell.
    press(f.rig, Qt::Key_Escape);
    EXPECT_FALSE(f.w->anchor());
    EXPECT_TRUE(f.w->isSelected());
    press(f.rig, Qt::Key_Escape);
    EXPECT_TRUE(f.w->isSelected());
    EXPECT_TRUE(f.w->hasFocus());
    EXPECT_EQ(f.w->activeRow(), 2);
    EXPECT_EQ(f.w->activeColumn(), 1);
    // Home and End are the editor's: Ctrl+End takes the caret to the document's end, out of the
    // table, and the page has the keys again.
    press(f.rig, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(f.w->isSelected());
    ASSERT_TRUE(f.rig.selection());
    EXPECT_NE(f.rig.selection()->extent.nodeId, f.w->node()->id());
    EXPECT_TRUE(f.rig.view().hasFocus());
    // Back into the table by a click; Ctrl+Home leaves it at the document's start.
    selectCell(f.rig, f.w, 0, 0);
    ASSERT_TRUE(f.w->isSelected());
    press(f.rig, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_FALSE(f.w->isSelected());
    ASSERT_TRUE(f.rig.selection());
    EXPECT_EQ(f.rig.selection()->extent, k::DocumentPosition::text(f.rig.editor->bodyNodes().front()->id(), 0));
}

TEST(TableOps, TabPastTheLastCellAppendsARowAndOneUndoTakesItBack) {
    Fixture f(tableMarkdown(2, 2));
    selectCell(f.rig, f.w, 1, 0);
    f.rig.settle(2000);
    press(f.rig, Qt::Key_Tab);
    EXPECT_EQ(f.w->activeColumn(), 1);
    press(f.rig, Qt::Key_Tab);
    ASSERT_EQ(tableIn(f.rig)->rowCount(), 3);
    EXPECT_EQ(f.w->activeRow(), 2);
    EXPECT_EQ(f.w->activeColumn(), 0);
    EXPECT_TRUE(f.w->isSelected());
    press(f.rig, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.w->activeRow(), 1);
    EXPECT_EQ(f.w->activeColumn(), 1);
    f.rig.settle(2000);
    press(f.rig, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tableIn(f.rig)->rowCount(), 2);
}

TEST(TableOps, MouseSelectionByClicksShiftCtrlDragsAndHeaders) {
    Fixture f(tableMarkdown(5, 6));
    clickCell(f.rig, f.w, 1, 1);
    clickCell(f.rig, f.w, 3, 2, Qt::ShiftModifier);
    EXPECT_EQ(f.w->anchor(), (std::pair{1, 1}));
    EXPECT_EQ(f.w->activeRow(), 3);
    EXPECT_EQ(f.w->activeColumn(), 2);
    // Ctrl-clicks pick cells one by one; a second Ctrl-click drops one; a plain click empties.
    clickCell(f.rig, f.w, 0, 0, Qt::ControlModifier);
    clickCell(f.rig, f.w, 2, 1, Qt::ControlModifier);
    EXPECT_FALSE(f.w->anchor());
    EXPECT_EQ(f.w->pickedCells(), (std::set<table::CellPos>{{0, 0}, {2, 1}}));
    clickCell(f.rig, f.w, 0, 0, Qt::ControlModifier);
    EXPECT_EQ(f.w->pickedCells(), (std::set<table::CellPos>{{2, 1}}));
    clickCell(f.rig, f.w, 3, 2);
    EXPECT_TRUE(f.w->pickedCells().empty());
    // A drag from (1, 1) to (3, 3): the rectangle follows, the active cell at its end.
    QTest::mousePress(f.w, Qt::LeftButton, {}, centre(f.w, 1, 1));
    QTest::mouseMove(f.w, centre(f.w, 2, 2));
    QTest::mouseMove(f.w, centre(f.w, 3, 3));
    QTest::mouseRelease(f.w, Qt::LeftButton, {}, centre(f.w, 3, 3));
    pump(f.rig);
    EXPECT_EQ(f.w->anchor(), (std::pair{1, 1}));
    EXPECT_EQ(f.w->activeRow(), 3);
    EXPECT_EQ(f.w->activeColumn(), 3);
    // Column header D, then Shift on F: columns D to F, active at row 0 of F.
    QTest::mouseClick(f.w, Qt::LeftButton, {}, f.w->columnHeaderRect(3).center().toPoint());
    QTest::mouseClick(f.w, Qt::LeftButton, Qt::ShiftModifier, f.w->columnHeaderRect(5).center().toPoint());
    pump(f.rig);
    EXPECT_EQ(f.w->anchor(), (std::pair{4, 3}));
    EXPECT_EQ(f.w->activeRow(), 0);
    EXPECT_EQ(f.w->activeColumn(), 5);
}

TEST(TableOps, ALongPressOnARowHeaderDragsTheRowToAnotherPlace) {
    Fixture f(tableMarkdown(7, 2));
    clickCell(f.rig, f.w, 0, 0);
    const QPoint from = f.w->rowHeaderRect(5).center().toPoint(), to = f.w->rowHeaderRect(1).center().toPoint();
    QTest::mousePress(f.w, Qt::LeftButton, {}, from);
    f.rig.clock->advance(500);
    ASSERT_EQ(f.w->draggingRow(), 5);
    QTest::mouseMove(f.w, to);
    QTest::mouseRelease(f.w, Qt::LeftButton, {}, to);
    pump(f.rig);
    EXPECT_EQ(cell(f.rig, 1, 0), "r5c0");
    EXPECT_EQ(cell(f.rig, 2, 0), "r1c0");
    EXPECT_EQ(f.w->activeRow(), 1);
    EXPECT_EQ(f.w->draggingRow(), -1);
    // Dropped back on its own header: nothing moves.
    const auto before = tableIn(f.rig);
    const QPoint own = f.w->rowHeaderRect(1).center().toPoint();
    QTest::mousePress(f.w, Qt::LeftButton, {}, own);
    f.rig.clock->advance(500);
    QTest::mouseRelease(f.w, Qt::LeftButton, {}, own);
    pump(f.rig);
    EXPECT_EQ(tableIn(f.rig).get(), before.get());
}

TEST(TableOps, EveryMenuEntryMakesItsEditOrStoresItsSetting) {
    struct Case {
        const char* id;
        std::function<bool(const QVTableNode&)> check;
    };
    auto text = [](int r, int c, const char* t) {
        return [=](const QVTableNode& n) { return n.cellAt(r, c).text() == QString::fromUtf8(t); };
    };
    auto meta = [](const QString& key, QVariant want) {
        return [=](const QVTableNode& n) { return table::metadataMap(n.metadata().value(key)) == want.toMap() ||
                                                  table::metadataList(n.metadata().value(key)) == want.toList(); };
    };
    const QVariantMap blue{{"1,1", "#b3e5fc"}, {"1,2", "#b3e5fc"}, {"2,1", "#b3e5fc"}, {"2,2", "#b3e5fc"}};
    const std::vector<Case> cases = {
        {"ins_row_above", [](const QVTableNode& n) { return n.rowCount() == 5 && n.cellAt(2, 2).text().isEmpty(); }},
        {"ins_row_below", [](const QVTableNode& n) { return n.rowCount() == 5 && n.cellAt(3, 2).text().isEmpty() && n.cellAt(2, 2).text() == "r2c2"; }},
        {"ins_col_left", [](const QVTableNode& n) { return n.colCount() == 5 && n.cellAt(2, 2).text().isEmpty(); }},
        {"ins_col_right", [](const QVTableNode& n) { return n.colCount() == 5 && n.cellAt(2, 3).text().isEmpty(); }},
        {"del_row", [](const QVTableNode& n) { return n.rowCount() == 3 && n.cellAt(2, 0).text() == "r3c0"; }},
        {"del_col", [](const QVTableNode& n) { return n.colCount() == 3 && n.cellAt(1, 2).text() == "r1c3"; }},
        {"clear_cell", [](const QVTableNode& n) { return n.cellAt(1, 1).text().isEmpty() && n.cellAt(2, 2).text().isEmpty() && n.cellAt(0, 0).text() == "h0"; }},
        {"merge_cells", meta(table::key::mergedCells, QVariantList{QVariantMap{{"startRow", 1}, {"startCol", 1}, {"endRow", 2}, {"endCol", 2}}})},
        {"sort_desc", text(1, 0, "r3c0")},
        {"cell_color_5", meta(table::key::cellColors, blue)},
        {"font_color_2", [](const QVTableNode& n) { return table::metadataMap(n.metadata().value(table::key::cellFontColors)).value("2,1") == "#d32f2f"; }},
        {"font_size_6", [](const QVTableNode& n) { return table::metadataMap(n.metadata().value(table::key::cellFontSizes)).value("1,2").toDouble() == 1.5; }},
        {"col_align_right", meta(table::key::columnAligns, QVariantList{"left", "left", "right", "left"})},
        {"width_fit_content", [](const QVTableNode& n) {
             const QVariantList w = table::metadataList(n.metadata().value(table::key::columnWidths));
             return w.size() == 4 && std::all_of(w.begin(), w.end(), [](const QVariant& v) { return v.toDouble() == std::round(v.toDouble()) && v.toDouble() >= 60; });
         }},
        {"height_fit_content", [](const QVTableNode& n) { return table::metadataList(n.metadata().value(table::key::rowHeights)).size() == 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Fixture f(tableMarkdown(4, 4));
        // The rectangle (1, 1)..(2, 2), active at (2, 2).
        clickCell(f.rig, f.w, 1, 1);
        clickCell(f.rig, f.w, 2, 2, Qt::ShiftModifier);
        const auto before = tableIn(f.rig);
        f.w->runMenuEntry(QString::fromLatin1(c.id));
        pump(f.rig);
        const auto after = tableIn(f.rig);
        ASSERT_NE(after.get(), before.get());
        EXPECT_TRUE(c.check(*after));
    }
    // Entries that change what the table shows and store nothing.
    Fixture f(tableMarkdown(3, 3));
    selectCell(f.rig, f.w, 1, 1);
    const auto before = tableIn(f.rig);
    f.w->runMenuEntry(QStringLiteral("toggle_zebra"));
    EXPECT_FALSE(f.w->zebraStripes());
    f.w->runMenuEntry(QStringLiteral("width_reset"));
    EXPECT_EQ(f.w->widthMode(), table::WidthMode::fitWindow);
    f.w->runMenuEntry(QStringLiteral("_noop"));
    f.w->runMenuEntry(QStringLiteral("cell_color_9"));
    pump(f.rig);
    EXPECT_EQ(tableIn(f.rig).get(), before.get());
    // Centre alignment of the frame fits the columns; back to left drops the stored widths.
    f.w->runMenuEntry(QStringLiteral("frame_align_center"));
    pump(f.rig);
    EXPECT_EQ(f.w->widthMode(), table::WidthMode::fitContent);
    EXPECT_EQ(table::metadataList(tableIn(f.rig)->metadata().value(table::key::columnWidths)).size(), 3);
    f.w->runMenuEntry(QStringLiteral("frame_align_left"));
    pump(f.rig);
    EXPECT_EQ(f.w->widthMode(), table::WidthMode::fitWindow);
    EXPECT_TRUE(table::metadataList(tableIn(f.rig)->metadata().value(table::key::columnWidths)).isEmpty());
}

TEST(TableOps, TheCellMenuOpensFromTheKeyboardAndKeepsTheSelection) {
    Fixture f(tableMarkdown(3, 3));
    clickCell(f.rig, f.w, 0, 0);
    clickCell(f.rig, f.w, 1, 1, Qt::ShiftModifier);
    press(f.rig, Qt::Key_F10, Qt::ShiftModifier);
    TableMenuPopup* menu = f.w->openMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    ASSERT_TRUE(menu->buttonFor(QStringLiteral("merge_cells")));
    EXPECT_FALSE(menu->buttonFor(QStringLiteral("unmerge_cells")));
    // Closed without a choice: the rectangle as it was.
    press(f.rig, Qt::Key_Escape);
    EXPECT_FALSE(f.w->isMenuOpen());
    EXPECT_EQ(f.w->anchor(), (std::pair{0, 0}));
    EXPECT_EQ(f.w->activeRow(), 1);
    // Walked to "Merge cells" by keys and chosen with Enter.
    press(f.rig, Qt::Key_Menu);
    menu = f.w->openMenu();
    ASSERT_TRUE(menu);
    for (int i = 0; i < 40 && QApplication::focusWidget() != menu->buttonFor(QStringLiteral("merge_cells")); ++i) press(f.rig, Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), menu->buttonFor(QStringLiteral("merge_cells")));
    press(f.rig, Qt::Key_Return);
    pump(f.rig);
    EXPECT_FALSE(f.w->isMenuOpen());
    EXPECT_EQ(table::storedRegions(tableIn(f.rig)->metadata().value(table::key::mergedCells)),
              (std::vector<table::CellRegion>{{0, 0, 1, 1}}));
    // A secondary click on a column header opens that header's menu with the column selected.
    QTest::mouseClick(f.w, Qt::RightButton, {}, f.w->columnHeaderRect(2).center().toPoint());
    pump(f.rig);
    ASSERT_TRUE(f.w->openMenu());
    EXPECT_TRUE(f.w->openMenu()->buttonFor(QStringLiteral("sort_asc")));
    EXPECT_FALSE(f.w->openMenu()->buttonFor(QStringLiteral("cut")));
    EXPECT_EQ(f.w->activeColumn(), 2);
    f.w->openMenu()->dismiss();
}

TEST(TableOps, APasteIsTakenLiterallyAndIsOneUndoStepWithItsGrowth) {
    Fixture f(tableMarkdown(2, 2));
    selectCell(f.rig, f.w, 1, 1);
    f.rig.settle(2000);
    const auto original = tableIn(f.rig);
    // A 3 x 3 block at the last cell: two rows and two columns more.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\tb\tc\nd\te\tf\ng\th\ti\n"));
    f.takeChanges();
    press(f.rig, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.takeChanges(), 1);  // one edit, the growth included
    auto t = tableIn(f.rig);
    ASSERT_EQ(t->rowCount(), 4);
    ASSERT_EQ(t->colCount(), 4);
    EXPECT_EQ(t->cellAt(1, 1).text(), "a");
    EXPECT_EQ(t->cellAt(3, 3).text(), "i");
    EXPECT_EQ(f.w->activeRow(), 1);
    f.rig.settle(2000);
    press(f.rig, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(tableIn(f.rig)->contentEquals(*original));
    EXPECT_TRUE(f.w->isSelected());  // the undo leaves the table with the selection and the keys
    EXPECT_TRUE(f.w->hasFocus());
    // A path with backslashes stays one cell.
    QGuiApplication::clipboard()->setText(QStringLiteral("C:\\temp\\new"));
    press(f.rig, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(tableIn(f.rig)->rowCount(), 2);
    EXPECT_EQ(cell(f.rig, 1, 1), "C:\\temp\\new");
    EXPECT_EQ(cell(f.rig, 1, 0), "r1c0");
}

TEST(TableOps, CopyThenPasteGivesTheSameCellsEvenWithTabsAndLineFeeds) {
    Fixture f("| a | b |\n|---|---|\n| x | y |\n| p | q |\n");
    // Cells that hold a tab and a line feed (set as the editor would store them).
    const auto t = tableIn(f.rig);
    QVTableNode::Rows rows = t->cells();
    rows[1][0] = k::AttributedText(QStringLiteral("one\ttwo"));
    rows[1][1] = k::AttributedText(QStringLiteral("line 1\nline 2"));
    f.rig.put(t->copyWith(rows));
    pump(f.rig);
    clickCell(f.rig, f.w, 0, 0);
    clickCell(f.rig, f.w, 1, 1, Qt::ShiftModifier);
    press(f.rig, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\tb\n\"one\ttwo\"\t\"line 1\nline 2\"");
    selectCell(f.rig, f.w, 2, 0);
    press(f.rig, Qt::Key_V, Qt::ControlModifier);
    const auto after = tableIn(f.rig);
    ASSERT_EQ(after->rowCount(), 4);
    ASSERT_EQ(after->colCount(), 2);
    EXPECT_EQ(after->cellAt(3, 0).text(), "one\ttwo");
    EXPECT_EQ(after->cellAt(3, 1).text(), "line 1\nline 2");
    EXPECT_EQ(after->cellAt(2, 1).text(), "b");
}

TEST(TableOps, AClearIsOneEditAndOneUndoStep) {
    Fixture f(tableMarkdown(5, 3));
    clickCell(f.rig, f.w, 1, 0);
    clickCell(f.rig, f.w, 4, 2, Qt::ShiftModifier);
    f.rig.settle(2000);
    const auto original = tableIn(f.rig);
    f.takeChanges();
    press(f.rig, Qt::Key_Delete);
    EXPECT_EQ(f.takeChanges(), 1);
    for (int r = 1; r < 5; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(cell(f.rig, r, c), "") << r << c;
    EXPECT_FALSE(f.w->anchor());
    f.rig.settle(2000);
    press(f.rig, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(tableIn(f.rig)->contentEquals(*original));
}

TEST(TableOps, AFillIsOneEditAndOneUndoStep) {
    Fixture f("| n | v |\n|---|---|\n| Item 9 |  |\n|  |  |\n|  |  |\n|  |  |\n");
    selectCell(f.rig, f.w, 1, 0);
    f.rig.settle(2000);
    const auto seeded = tableIn(f.rig);
    f.takeChanges();
    f.w->fillFrom(1, 0, 4, 0);
    pump(f.rig);
    EXPECT_EQ(f.takeChanges(), 1);
    EXPECT_EQ(cell(f.rig, 2, 0), "Item 10");
    EXPECT_EQ(cell(f.rig, 4, 0), "Item 12");
    f.rig.settle(2000);
    press(f.rig, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(tableIn(f.rig)->contentEquals(*seeded));
}

TEST(TableOps, TheFillHandleDragsASeriesAndADoublePressFillsTheColumn) {
    Fixture f("| n | v |\n|---|---|\n| a | 1 |\n| b |  |\n| c |  |\n| d |  |\n|  |  |\n");
    clickCell(f.rig, f.w, 1, 1);
    TableFillHandle* handle = f.w->fillHandle();
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->isVisible());
    // Dragged two rows down: the tint covers the range; the release writes it.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 8), handle->mapToGlobal(QPointF(8, 8)) + QPointF(0, f.w->cellRect(3, 1).center().y() - f.w->cellRect(1, 1).bottom()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    EXPECT_EQ(f.w->fillTarget(), (table::CellPos{3, 1}));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(8, 8));
    pump(f.rig);
    EXPECT_EQ(cell(f.rig, 2, 1), "2");
    EXPECT_EQ(cell(f.rig, 3, 1), "3");
    EXPECT_EQ(cell(f.rig, 4, 1), "");
    // Two presses within 300 ms: the column as far as its left neighbour has text.
    f.rig.clock->advance(1000);
    clickCell(f.rig, f.w, 1, 1);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(8, 8));
    f.rig.clock->advance(100);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(8, 8));
    pump(f.rig);
    EXPECT_EQ(cell(f.rig, 4, 1), "4");
    EXPECT_EQ(cell(f.rig, 5, 1), "");
    EXPECT_EQ(f.w->anchor(), (std::pair{1, 1}));
    EXPECT_EQ(f.w->activeRow(), 4);
}

TEST(TableOps, APictureOnTheClipboardGoesIntoTheActiveCell) {
    std::vector<QByteArray> stored;
    Fixture f(tableMarkdown(2, 2), [&](RichDocEditorConfig& c) {
        c.onSaveImageBytes = [&](QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
            stored.push_back(bytes);
            co_return QStringLiteral("![image](att://pic1)");
        };
    });
    clickCell(f.rig, f.w, 1, 1);
    QMimeData png;
    png.setData(QStringLiteral("image/png"), QByteArray("\x89PNG fake", 9));
    png.setText(QStringLiteral("caption"));
    EXPECT_TRUE(skerrow::test::run(f.w->pasteMimeData(&png)));
    pump(f.rig);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], QByteArray("\x89PNG fake", 9));
    EXPECT_EQ(tableIn(f.rig)->cellImage(1, 1), "att://pic1");
    EXPECT_EQ(cell(f.rig, 1, 1), "r1c1");  // the text stays
    // A spreadsheet's copy (a picture and tabbed rows): the rows, not the picture.
    QMimeData sheet;
    sheet.setData(QStringLiteral("image/png"), QByteArray("\x89PNG other", 10));
    sheet.setText(QStringLiteral("s\tt\nu\tv"));
    EXPECT_FALSE(skerrow::test::run(f.w->pasteMimeData(&sheet)));
    pump(f.rig);
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(cell(f.rig, 1, 1), "s");
    EXPECT_EQ(tableIn(f.rig)->rowCount(), 3);
}

TEST(TableOps, ExportCsvHandsTheTablesTextToTheOwner) {
    std::vector<std::array<QString, 3>> exported;
    Fixture f("| a | b,c |\n|---|---|\n| =SUM(A1:A2) | say \"x\" |\n", [&](RichDocEditorConfig& c) {
        c.onExportText = [&](QString name, QString extension, QString text) -> QCoro::Task<void> {
            exported.push_back({name, extension, text});
            co_return;
        };
    });
    clickCell(f.rig, f.w, 0, 0);
    f.w->runMenuEntry(QStringLiteral("export_csv_file"));
    pump(f.rig);
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0][0], "table.csv");
    EXPECT_EQ(exported[0][1], "csv");
    EXPECT_EQ(exported[0][2], "a,\"b,c\"\n=SUM(A1:A2),\"say \"\"x\"\"\"");
    // "Copy as CSV" puts the same text on the clipboard.
    f.w->runMenuEntry(QStringLiteral("export_csv"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), exported[0][2]);
}

TEST(TableOps, AnUndoOfATableEditSelectsTheTableItRecorded) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> change;
    };
    const Case cases[] = {
        // A structural edit moves the caret out of the table before it runs.
        {"insert row", [](Fixture& f) { f.w->runMenuEntry(QStringLiteral("ins_row_below")); }},
        {"merge",
         [](Fixture& f) {
             clickCell(f.rig, f.w, 2, 2, Qt::ShiftModifier);
             f.w->runMenuEntry(QStringLiteral("merge_cells"));
         }},
        {"cell edit",
         [](Fixture& f) {
             press(f.rig, Qt::Key_F2);
             QTest::keyClicks(f.w->cellEditor(), "x");
             press(f.rig, Qt::Key_Return);
         }},
        {"clear", [](Fixture& f) { press(f.rig, Qt::Key_Delete); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(tableMarkdown(4, 4));
        selectCell(f.rig, f.w, 1, 1);
        f.rig.settle(2000);
        const auto original = tableIn(f.rig);
        c.change(f);
        pump(f.rig);
        ASSERT_FALSE(tableIn(f.rig)->contentEquals(*original));
        // The caret goes elsewhere; the undo, long after, comes back to the table.
        f.rig.caretAt(0, 0);
        f.rig.settle(5000);
        ASSERT_FALSE(f.w->isSelected());
        ASSERT_TRUE(f.rig.editor->undo());
        pump(f.rig);
        f.rig.settle(5000);
        EXPECT_TRUE(tableIn(f.rig)->contentEquals(*original));
        TableBlockWidget* w = widgetIn(f.rig);
        ASSERT_TRUE(w);
        ASSERT_TRUE(f.rig.selection());
        EXPECT_EQ(f.rig.selection()->extent.nodeId, original->id());
        EXPECT_TRUE(w->isSelected());
        EXPECT_TRUE(w->hasFocus());  // with the keys
    }
}

TEST(TableOps, TheCellMenusFormatRowsBeginWithTheirTitledIcons) {
    for (const char* lang : {"en", "zh"}) {
        SCOPED_TRACE(lang);
        ScopedLocalization l10n(QString::fromLatin1(lang));
        const bool zh = QLatin1String(lang) == QLatin1String("zh");
        Fixture f(tableMarkdown(2, 2));
        selectCell(f.rig, f.w, 1, 1);
        f.w->showMenu(table::TableMenuKind::cell, f.w->mapToGlobal(f.w->cellRect(1, 1).center().toPoint()));
        TableMenuPopup* menu = f.w->openMenu();
        ASSERT_TRUE(menu);
        const std::pair<const char*, std::pair<const char*, const char*>> rows[] = {
            {"_cell_color_row", {"CELL COLOR", "单元格颜色"}},
            {"_font_color_row", {"TEXT COLOR", "文字颜色"}},
            {"_font_size_row", {"TEXT SIZE", "文字大小"}},
        };
        for (const auto& [id, title] : rows) {
            SCOPED_TRACE(id);
            auto* icon = menu->findChild<QLabel*>(QString::fromLatin1(id) + QStringLiteral("_title"));
            ASSERT_TRUE(icon);
            EXPECT_TRUE(icon->text().isEmpty());  // an icon, not a letter
            EXPECT_FALSE(icon->pixmap().isNull());
            const QString want = QString::fromUtf8(zh ? title.second : title.first);
            EXPECT_EQ(icon->toolTip(), want);
            EXPECT_EQ(icon->accessibleName(), want);
        }
        // The alignment row: three icon buttons named by their words.
        const std::pair<const char*, std::pair<const char*, const char*>> aligns[] = {
            {"col_align_left", {"Left", "左对齐"}},
            {"col_align_center", {"Center", "居中"}},
            {"col_align_right", {"Right", "右对齐"}},
        };
        std::vector<QImage> drawn;
        for (const auto& [id, name] : aligns) {
            SCOPED_TRACE(id);
            auto* b = qobject_cast<QToolButton*>(menu->buttonFor(QString::fromLatin1(id)));
            ASSERT_TRUE(b);
            EXPECT_TRUE(b->text().isEmpty());
            EXPECT_FALSE(b->icon().isNull());
            drawn.push_back(b->icon().pixmap(QSize(18, 18), 1.0).toImage());
            EXPECT_EQ(b->size(), QSize(32, 28));
            EXPECT_EQ(b->accessibleName(), QString::fromUtf8(zh ? name.second : name.first));
        }
        // Three different pictures (a missing glyph would draw the same box three times), each
        // with ink only on its own side of the short lines.
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_NE(drawn[0], drawn[1]);
        EXPECT_NE(drawn[1], drawn[2]);
        const auto inkAt = [](const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)) > 0; };
        EXPECT_TRUE(inkAt(drawn[0], 3, 7) && !inkAt(drawn[0], 15, 7));
        EXPECT_TRUE(inkAt(drawn[2], 15, 7) && !inkAt(drawn[2], 3, 7));
        menu->dismiss();
    }
}

TEST(TableOps, ASelectionClearedForAMomentLeavesTheKeysWithTheTable) {
    // An undo clears the selection before it puts back the recorded one; the page must not
    // take the keys meanwhile and place its own caret at the start.
    Fixture f(tableMarkdown(3, 3));
    selectCell(f.rig, f.w, 1, 1);
    ASSERT_TRUE(f.w->hasFocus());
    f.rig.editor->composer().clearSelection(k::SelectionChangeReason::contentChange);
    pump(f.rig);
    EXPECT_FALSE(f.w->isSelected());
    EXPECT_TRUE(f.w->hasFocus());
    EXPECT_FALSE(f.rig.selection());
    // A caret placed elsewhere does take them.
    f.rig.caretAt(0, 0);
    pump(f.rig);
    EXPECT_TRUE(f.rig.view().hasFocus());
}
