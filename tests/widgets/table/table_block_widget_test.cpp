// The table block in a running editor: only the rows in view of a long table are built, a
// column edge dragged with the mouse stores rounded widths as one undo step, a table shrunk
// under the widget leaves no index outside it, and screen readers read it as a table.

#include "core/table/cell_content.h"
#include "table_test_rig.h"
#include "core/editor/blocks/table_node.h"
#include "core/table/table_formula_evaluator.h"
#include "core/table/table_metadata.h"
#include "qstring_printer.h"
#include "widgets/table/table_block_widget.h"

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

TEST(TableBlockWidget, ALongTableBuildsOnlyTheRowsInView) {
    Rig rig("top\n\nafter\n");
    QVTableNode::Rows cells(1000, std::vector<k::AttributedText>(10));
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 10; ++c) cells[std::size_t(r)][std::size_t(c)] = k::AttributedText(QStringLiteral("r%1c%2").arg(r).arg(c));
    rig.editor->kitEditor().execute(k::InsertNodeAfterRequest{rig.node(0)->id(), QVTableNode::create(QStringLiteral("long"), std::move(cells))},
                                    k::HistoryMode::skip);
    rig.settle();
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->node()->rowCount(), 1000);
    // The page is scrolled to row 500 or so of the table.
    const double rowTop = w->cellRect(500, 0).top();
    rig.view().verticalScrollBar()->setValue(rig.view().verticalScrollBar()->value() + int(w->mapTo(rig.view().viewport(), QPointF(0, rowTop).toPoint()).y()));
    pump(rig);
    // The active cell in view too (the active row is always built).
    w->setActiveCell(505, 0);
    const table::RowWindow win = w->rowWindow();
    EXPECT_FALSE(win.all);
    EXPECT_GT(win.first, 400);
    EXPECT_LT(win.last, 600);
    EXPECT_LE(win.first, 495);  // five rows above what shows
    EXPECT_LT(win.last - win.first, 40);
    w->repaint();
    const auto painted = w->lastPaintedRows();
    EXPECT_GE(painted.first, win.first);
    EXPECT_LE(painted.second, win.last);
    EXPECT_LT(w->rowsLaidOut(), 40);
    // With the active row back at the top the window reaches up to it, yet a frame still
    // draws only the rows that show.
    w->setActiveCell(0, 0);
    EXPECT_EQ(w->rowWindow().first, 0);
    w->repaint();
    EXPECT_GT(w->lastPaintedRows().first, 400);
    EXPECT_LT(w->rowsLaidOut(), 40);
    // The widget keeps the whole table's height, so the page's scroll range stays.
    EXPECT_GT(w->height(), 1000 * 36);
}

TEST(TableBlockWidget, AColumnEdgeDragStoresRoundedWidthsAsOneUndoStep) {
    Rig rig(tableMarkdown(3, 3) + "\nafter\n");
    rig.settle();
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isActive());
    EXPECT_FALSE(w->columnHeaderRect(0).isValid());  // no headers until the table is selected
    selectCell(rig, w, 1, 1);
    ASSERT_TRUE(w->isSelected());
    ASSERT_TRUE(w->columnHeaderRect(0).isValid());
    const std::vector<double> before = w->layoutColumnWidths();
    ASSERT_EQ(before.size(), 3u);
    const auto original = tableIn(rig);
    EXPECT_FALSE(original->metadata().contains(table::key::columnWidths));
    rig.settle(2000);

    const QRectF header = w->columnHeaderRect(0);
    const QPoint edge(int(std::lround(header.right())), int(header.center().y()));
    QTest::mousePress(w, Qt::LeftButton, {}, edge);
    EXPECT_EQ(w->resizingColumn(), 0);
    QTest::mouseMove(w, edge + QPoint(20, 0));
    QTest::mouseMove(w, edge + QPoint(43, 3));
    // Nothing is written while the edge is dragged.
    EXPECT_EQ(tableIn(rig).get(), original.get());
    QTest::mouseRelease(w, Qt::LeftButton, {}, edge + QPoint(43, 3));
    pump(rig);
    const auto resized = tableIn(rig);
    ASSERT_NE(resized.get(), original.get());
    const QVariantList stored = table::metadataList(resized->metadata().value(table::key::columnWidths));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].toLongLong(), std::llround(before[0] + 43));
    EXPECT_EQ(stored[1].toLongLong(), std::llround(before[1]));
    EXPECT_EQ(stored[2].toLongLong(), std::llround(before[2]));
    for (const QVariant& v : stored) EXPECT_EQ(v.toDouble(), std::round(v.toDouble()));
    EXPECT_EQ(w->resizingColumn(), -1);
    EXPECT_NEAR(w->layoutColumnWidths()[0], std::llround(before[0] + 43), 0.001);  // read back from the node
    // The stored draft carries the widths; one undo takes them away again.
    rig.settle(2000);
    EXPECT_TRUE(rig.drafts.back().contains("columnWidths")) << rig.drafts.back().toStdString();
    EXPECT_TRUE(rig.editor->undo());
    pump(rig);
    EXPECT_FALSE(tableIn(rig)->metadata().contains(table::key::columnWidths));
    EXPECT_EQ(tableIn(rig)->cellAt(1, 1).text(), "r1c1");
}

TEST(TableBlockWidget, ATableShrunkUnderTheWidgetLeavesNoIndexOutOfRange) {
    Rig rig(tableMarkdown(5, 5) + "\nafter\n");
    rig.settle();
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    clickCell(rig, w, 4, 4);
    ASSERT_TRUE(w->isSelected());
    // A rectangle from the corner, the active cell at the far end, the pointer hovering the
    // last cell and the last column's edge held in a drag.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->cornerRect().center().toPoint());
    pump(rig);
    w->setActiveCell(4, 4);
    ASSERT_EQ(w->anchor(), (std::pair{4, 4}));
    QTest::mouseMove(w, w->cellRect(4, 3).center().toPoint());
    ASSERT_EQ(w->hoverCell(), (std::pair{4, 3}));
    const QRectF header = w->columnHeaderRect(4);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(int(std::lround(header.right())) - 1, int(header.center().y())));
    ASSERT_EQ(w->resizingColumn(), 4);

    // Another window (or an undo) puts a 2 x 2 table in its place.
    const auto old = tableIn(rig);
    QVTableNode::Rows cells(2, std::vector<k::AttributedText>(2, k::AttributedText(QStringLiteral("x"))));
    rig.put(QVTableNode::create(old->id(), std::move(cells)));
    pump(rig);
    ASSERT_EQ(w->node()->rowCount(), 2);
    EXPECT_EQ(w->activeRow(), 1);
    EXPECT_EQ(w->activeColumn(), 1);
    ASSERT_TRUE(w->anchor());
    EXPECT_LT(w->anchor()->first, 2);
    EXPECT_LT(w->anchor()->second, 2);
    EXPECT_FALSE(w->hoverCell());
    EXPECT_EQ(w->resizingColumn(), -1);
    // Drawing, moving on and releasing touch nothing outside the grid.
    w->repaint();
    QTest::mouseMove(w, w->cellRect(1, 1).center().toPoint() + QPoint(0, 200));
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->cellRect(1, 1).center().toPoint());
    pump(rig);
    EXPECT_EQ(tableIn(rig)->rowCount(), 2);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_TRUE(a && a->tableInterface());
    EXPECT_EQ(a->tableInterface()->cellAt(4, 4), nullptr);
    EXPECT_EQ(a->childCount(), 4);
}

TEST(TableBlockWidget, ScreenReadersReadATableWithCellsAndHeaders) {
    QString md = tableMarkdown(3, 28);
    Rig rig(md + "\nafter\n");
    rig.settle();
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Table);
    EXPECT_EQ(a->text(QAccessible::Name), "Table, 28 × 3");
    QAccessibleTableInterface* t = a->tableInterface();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->columnCount(), 28);
    EXPECT_EQ(a->childCount(), 3 * 28);
    QAccessibleInterface* cell = t->cellAt(2, 27);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->text(QAccessible::Name), "r2c27");
    ASSERT_TRUE(cell->tableCellInterface());
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 2);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 27);
    EXPECT_EQ(a->indexOfChild(cell), 2 * 28 + 27);
    EXPECT_EQ(a->child(2 * 28 + 27), cell);
    EXPECT_EQ(t->columnDescription(0), "A");
    EXPECT_EQ(t->columnDescription(27), "AB");
    EXPECT_EQ(t->rowDescription(2), "3");
    EXPECT_EQ(t->cellAt(3, 0), nullptr);

    // An inline formula reads as its dollar source, never as an object character.
    Rig math("| a | b |\n|---|---|\n| see $x^2$ here | [x] done |\n");
    math.settle();
    TableBlockWidget* m = widgetIn(math);
    ASSERT_TRUE(m);
    ASSERT_TRUE(table::hasMathPlaceholder(m->node()->cellAt(1, 0)));
    QAccessibleTableInterface* mt = QAccessible::queryAccessibleInterface(m)->tableInterface();
    ASSERT_TRUE(mt);
    EXPECT_EQ(mt->cellAt(1, 0)->text(QAccessible::Name), "see $x^2$ here");
    EXPECT_EQ(mt->cellAt(1, 1)->text(QAccessible::Name), "[x] done");
}

TEST(TableBlockWidget, FormulaCellsShowTheirValuesAndErrorsReadAsErrors) {
    Rig rig("| a | b | c |\n|---|---|---|\n| 2 | 3.5 | 4 |\n| =A2+B2 | =SQRT(-1) | =SUM(C2:C3) |\n\nafter\n");
    rig.settle();
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->shownText(2, 0), "5.50");
    EXPECT_FALSE(w->shownAsError(2, 0));
    EXPECT_EQ(w->shownText(2, 1), "#VALUE!");
    EXPECT_TRUE(w->shownAsError(2, 1));
    // A sum over its own cell is a cycle: the error, not the number the depth limit left.
    EXPECT_EQ(w->shownText(2, 2), "#VALUE!");
    EXPECT_TRUE(w->shownAsError(2, 2));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->tableInterface()->cellAt(2, 2)->text(QAccessible::Name), "#VALUE!");
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(w)->tableInterface()->cellAt(2, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), "5.50");
    EXPECT_EQ(cell->text(QAccessible::Description), "=A2+B2");
    w->repaint();  // the paint's own pass gives the same values
    EXPECT_EQ(w->shownText(2, 0), "5.50");
}

TEST(TableBlockWidget, AClickSelectsTheTableAsABlockAndTheEditorsKeysLeaveIt) {
    Rig rig("before\n\n" + tableMarkdown(3, 3) + "\nafter\n");
    rig.settle();
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    clickCell(rig, w, 2, 1);
    // The click opened the cell's editor; Escape closes it and leaves the table selected.
    ASSERT_EQ(w->editingCell(), (std::pair{2, 1}));
    EXPECT_EQ(QApplication::focusWidget(), w->cellEditor());
    QTest::keyClick(w->cellEditor(), Qt::Key_Escape);
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    const auto sel = rig.selection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->base, k::DocumentPosition::block(w->node()->id(), k::BlockEdge::upstream));
    EXPECT_EQ(sel->extent, k::DocumentPosition::block(w->node()->id(), k::BlockEdge::downstream));
    EXPECT_EQ(w->activeRow(), 2);
    EXPECT_EQ(w->activeColumn(), 1);
    // The table has the keyboard; its last active cell is the host's too.
    EXPECT_TRUE(w->hasFocus());
    ASSERT_TRUE(rig.editor->tableEditHost().selectedCell());
    EXPECT_EQ(*rig.editor->tableEditHost().selectedCell(), (TableCellRef{w->node()->id(), 2, 1}));
    // A second Escape has no rectangle to clear: the table keeps the selection. The page's
    // own Ctrl+End takes the caret out.
    QTest::keyClick(w, Qt::Key_Escape);
    pump(rig);
    EXPECT_TRUE(w->isSelected());
    QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
    pump(rig);
    ASSERT_TRUE(rig.selection());
    EXPECT_NE(rig.selection()->extent.nodeId, w->node()->id());
    EXPECT_TRUE(rig.view().hasFocus());
    EXPECT_FALSE(w->isSelected());
    EXPECT_FALSE(w->columnHeaderRect(0).isValid());  // headers and handles go with the selection
    EXPECT_FALSE(w->anchor());
}

TEST(TableBlockWidget, ANewTableTakesTheEditorsPendingScrollOffsetOnce) {
    Rig rig("top\n\nafter\n");
    rig.editor->tableEditHost().pendingScrollRestore = 150;
    QVTableNode::Rows cells(60, std::vector<k::AttributedText>(2, k::AttributedText(QStringLiteral("x"))));
    rig.editor->kitEditor().execute(k::InsertNodeAfterRequest{rig.node(0)->id(), QVTableNode::create(QStringLiteral("t60"), std::move(cells))},
                                    k::HistoryMode::skip);
    rig.settle();
    ASSERT_TRUE(widgetIn(rig));
    pump(rig);
    EXPECT_EQ(rig.view().verticalScrollBar()->value(), 150);
    EXPECT_FALSE(rig.editor->tableEditHost().pendingScrollRestore);
}

namespace {

// A side x side table whose first column holds 1 to side and every other cell sums all the
// columns left of it (sums of sums, no cycle), put after the first paragraph.
TableBlockWidget* insertLeftwardSums(Rig& rig, int side) {
    auto cells = QVTableNode::Rows(std::size_t(side), std::vector<k::AttributedText>(std::size_t(side)));
    for (int r = 0; r < side; ++r) {
        cells[std::size_t(r)][0] = k::AttributedText(QString::number(r + 1));
        for (int c = 1; c < side; ++c)
            cells[std::size_t(r)][std::size_t(c)] = k::AttributedText(
                "=SUM(A1:" + table::TableFormulaEvaluator::columnLabel(c - 1) + QString::number(side) + ")");
    }
    rig.editor->kitEditor().execute(
        k::InsertNodeAfterRequest{rig.node(0)->id(), QVTableNode::create(QStringLiteral("sums"), std::move(cells))},
        k::HistoryMode::skip);
    rig.settle();
    return widgetIn(rig);
}

// Every cell's value as a pass of its own, without a budget, computes it.
std::vector<std::optional<QString>> valuesOf(const QVTableNode& node) {
    table::FormulaPass pass([&node](int r, int c) { return node.cellAt(r, c).text(); }, node.rowCount(), node.colCount());
    std::vector<std::optional<QString>> out;
    for (int r = 0; r < node.rowCount(); ++r)
        for (int c = 0; c < node.colCount(); ++c) out.push_back(pass.cellValue(r, c));
    return out;
}

}  // namespace

// A screen reader going over a formula table reads the values the grid computed: no read
// evaluates a formula again.
TEST(TableBlockWidget, AccessibleReadsOfFormulaCellsEvaluateNothing) {
    constexpr int kSide = 30;
    Rig rig("top\n\nafter\n");
    TableBlockWidget* w = insertLeftwardSums(rig, kSide);
    ASSERT_TRUE(w);
    // No limit on the UI thread: the grid computes every value itself, on any machine.
    w->setFormulaBudget(-1, -1);
    w->repaint();
    ASSERT_FALSE(w->formulasPending());
    const std::vector<std::optional<QString>> expected = valuesOf(*w->node());
    QAccessibleTableInterface* t = QAccessible::queryAccessibleInterface(w)->tableInterface();
    ASSERT_TRUE(t);
    const qint64 before = table::FormulaPass::evaluationsOnThisThread();
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            const QString want = expected[std::size_t(r * kSide + c)].value_or(w->node()->cellAt(r, c).text());
            ASSERT_EQ(t->cellAt(r, c)->text(QAccessible::Name), want) << r << "," << c;
        }
    }
    EXPECT_EQ(table::FormulaPass::evaluationsOnThisThread(), before);
    // The values are sums of sums, not errors.
    EXPECT_NE(t->cellAt(3, 3)->text(QAccessible::Name), "#VALUE!");
    EXPECT_EQ(t->cellAt(3, 0)->text(QAccessible::Name), "4");
}

// A node whose formulas need more than the UI thread's budget shows what it has and marks the
// rest pending; the worker then gives every value, and the grid and its readers show them.
TEST(TableBlockWidget, FormulasPastTheBudgetShowPendingThenTheirValues) {
    constexpr int kSide = 24;
    Rig rig("top\n\nafter\n");
    TableBlockWidget* w = insertLeftwardSums(rig, kSide);
    ASSERT_TRUE(w);
    QSignalSpy finished(w, &TableBlockWidget::formulasFinished);
    w->setFormulaBudget(300, -1);  // steps only: the same outcome on any machine
    const qint64 before = table::FormulaPass::evaluationsOnThisThread();
    w->repaint();
    EXPECT_LE(table::FormulaPass::evaluationsOnThisThread() - before, 300);
    ASSERT_TRUE(w->formulasPending());
    const int last = kSide - 1;
    EXPECT_TRUE(w->shownAsPending(last, last));
    EXPECT_EQ(w->shownText(last, last), QStringLiteral("…"));
    EXPECT_FALSE(w->shownAsError(last, last));
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(w)->tableInterface()->cellAt(last, last);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Calculating…"));
    EXPECT_EQ(w->shownText(last, 0), QString::number(kSide));  // a plain cell is never pending

    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    EXPECT_FALSE(w->formulasPending());
    const std::vector<std::optional<QString>> expected = valuesOf(*w->node());
    for (int r = 0; r < kSide; ++r)
        for (int c = 1; c < kSide; ++c) {
            ASSERT_FALSE(w->shownAsPending(r, c)) << r << "," << c;
            ASSERT_EQ(w->shownText(r, c), expected[std::size_t(r * kSide + c)].value_or(QString())) << r << "," << c;
        }
    EXPECT_EQ(cell->text(QAccessible::Name), *expected.back());
    w->repaint();
}
