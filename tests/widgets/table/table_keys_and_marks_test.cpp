// Where the table's keys and the cell editor meet, and the marks both draw: keys typed fast on
// the selected table all reach the cell editor (none types over the table), Enter and Tab in
// the field move once, the field is in the accessibility tree, and the menu's zebra switch,
// Ctrl-picked cells and a fill drag are drawn by the cell painter's marks, each once.

#include "table_test_rig.h"
#include "core/table/cell_content.h"
#include "qstring_printer.h"
#include "widgets/table/table_fill_handle.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

void press(Rig& rig, Qt::Key key, Qt::KeyboardModifiers m = {}) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &rig.view();
    QTest::keyClick(target, key, m);
    pump(rig);
}

struct Fixture {
    explicit Fixture(const QString& md) : rig("before\n\n" + md + "\nafter\n") {
        rig.settle();
        w = widgetIn(rig);
    }
    Rig rig;
    TableBlockWidget* w = nullptr;
};

// A spot of a cell's ground, away from its text and grid lines.
QColor groundOf(const QImage& shot, TableBlockWidget* w, int row, int col) {
    const QRectF box = w->cellRect(row, col);
    return shot.pixelColor(QPointF(box.right() - 24, box.bottom() - 5).toPoint());
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

}  // namespace

TEST(TableKeysAndMarks, KeysTypedFastOnTheSelectedTableAllGoIntoTheCellEditor) {
    Fixture f(tableMarkdown(3, 3));
    ASSERT_TRUE(f.w);
    selectCell(f.rig, f.w, 1, 1);
    ASSERT_TRUE(f.w->hasFocus());
    const QString id = f.w->node()->id();
    auto textsAround = [&] {
        QStringList out;
        for (const auto& n : f.rig.editor->bodyNodes())
            if (!std::dynamic_pointer_cast<const QVTableNode>(n)) out << (n->text() ? n->text()->text() : QString());
        return out;
    };
    const QStringList around = textsAround();
    // Three keys with nothing processed between them, as fast typing delivers them: each to
    // whatever has the keyboard at that moment.
    for (char k : {'x', 'y', 'z'}) QTest::keyClick(QApplication::focusWidget(), k);
    pump(f.rig);
    ASSERT_TRUE(tableIn(f.rig));
    EXPECT_EQ(tableIn(f.rig)->id(), id);
    EXPECT_EQ(textsAround(), around) << "no key went into the text around the table";
    ASSERT_TRUE(f.w->isEditingCell());
    EXPECT_EQ(f.w->cellEditor()->toPlainText(), "xyz");
    // The field is read with the table's cells.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(f.w);
    ASSERT_TRUE(table);
    QAccessibleInterface* last = table->child(table->childCount() - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->object(), f.w->cellEditor());
    EXPECT_EQ(table->indexOfChild(last), table->childCount() - 1);
    // Enter commits and moves one row down, once; the editor stays closed.
    press(f.rig, Qt::Key_Return);
    EXPECT_FALSE(f.w->isEditingCell());
    EXPECT_EQ(tableIn(f.rig)->cellAt(1, 1).text(), "xyz");
    EXPECT_EQ(f.w->activeRow(), 2);
    EXPECT_EQ(f.w->activeColumn(), 1);
    EXPECT_EQ(table->childCount(), 9);
    // F2 opens the active cell; Tab commits and moves one column right, once.
    press(f.rig, Qt::Key_F2);
    ASSERT_TRUE(f.w->isEditingCell());
    press(f.rig, Qt::Key_Tab);
    EXPECT_FALSE(f.w->isEditingCell());
    EXPECT_EQ(f.w->activeRow(), 2);
    EXPECT_EQ(f.w->activeColumn(), 2);
    EXPECT_EQ(tableIn(f.rig)->rowCount(), 3);
}

TEST(TableKeysAndMarks, TheMenusZebraSwitchPickedCellsAndAFillDragAreTheCellMarks) {
    Fixture f(tableMarkdown(5, 3));
    ASSERT_TRUE(f.w);
    clickCell(f.rig, f.w, 2, 0);  // the pointer's row 2 is hovered
    QImage shot = f.w->grab().toImage();
    const QColor plain = groundOf(shot, f.w, 4, 2);
    ASSERT_FALSE(near(groundOf(shot, f.w, 1, 2), plain)) << "row 1 striped";
    // The menu's switch turns the stripes the painter draws off.
    f.w->runMenuEntry(QStringLiteral("toggle_zebra"));
    EXPECT_FALSE(f.w->zebraStripes());
    shot = f.w->grab().toImage();
    EXPECT_TRUE(near(groundOf(shot, f.w, 1, 2), plain)) << groundOf(shot, f.w, 1, 2).name(QColor::HexArgb).toStdString() << " " << plain.name(QColor::HexArgb).toStdString();
    // A Ctrl-picked cell reads as a cell of a rectangle: the same selected mark.
    clickCell(f.rig, f.w, 3, 2, Qt::ControlModifier);
    ASSERT_EQ(f.w->pickedCells().size(), 1u);
    shot = f.w->grab().toImage();
    const QColor picked = groundOf(shot, f.w, 3, 2);
    clickCell(f.rig, f.w, 1, 1);
    clickCell(f.rig, f.w, 3, 2, Qt::ShiftModifier);
    shot = f.w->grab().toImage();
    EXPECT_TRUE(near(groundOf(shot, f.w, 3, 2), picked)) << "picked and rectangle cells alike";
    EXPECT_FALSE(near(picked, plain));
    // A fill drag from (1, 1) to (3, 1): the cells it covers take the fill tint once, over the
    // ground they had.
    clickCell(f.rig, f.w, 1, 1);
    shot = f.w->grab().toImage();
    const QColor before = groundOf(shot, f.w, 3, 1);
    TableFillHandle* handle = f.w->fillHandle();
    ASSERT_TRUE(handle && handle->isVisible());
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 8),
                     handle->mapToGlobal(QPointF(8, 8)) + QPointF(0, f.w->cellRect(3, 1).center().y() - f.w->cellRect(1, 1).bottom()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    ASSERT_EQ(f.w->fillTarget(), (table::CellPos{3, 1}));
    shot = f.w->grab().toImage();
    table::CellMarks tint;
    tint.fillPreview = true;
    const QColor want = table::blendOver(before, table::cellBackground(QColor(0, 0, 0), tint));
    EXPECT_TRUE(near(groundOf(shot, f.w, 3, 1), want)) << groundOf(shot, f.w, 3, 1).name().toStdString() << " wanted " << want.name().toStdString();
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(8, 8));
    pump(f.rig);
}
