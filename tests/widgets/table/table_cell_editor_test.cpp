// The table's inline cell editor in a running editor: how it opens, what it writes (one cell
// edit, nothing for an unchanged text), Escape, the field's own Ctrl+Z, focus loss and the
// cases that keep the edit, the input method going to the field, inline formulas edited as
// "$...$", an open edit written by the draft flush (and kept open by a flush while the user
// works on), the field in the cell's ink under a theme's style sheet, the function list on the
// test clock and references clicked and dragged into a formula.

#include "../rich_doc_editor/editor_rig.h"
#include "config/s.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/table_node.h"
#include "qstring_printer.h"
#include "widgets/symbol_formula_panel.h"
#include "widgets/table/table_block_widget.h"
#include "widgets/table/table_cell_editor.h"
#include "widgets/table/table_edit_host.h"

#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

// A 5 x 4 table of numbers under a paragraph: row r, column c holds 10 * r + c.
const QString kTable = QStringLiteral(
    "top\n\n| h0 | h1 | h2 | h3 |\n|---|---|---|---|\n| 10 | 11 | 12 | 13 |\n| 20 | 21 | 22 | 23 |\n"
    "| 30 | 31 | 32 | 33 |\n| 40 | 41 | 42 | 43 |\n");

void pump(Rig& rig) {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        rig.editor->flushAfterFrame();
    }
}

std::shared_ptr<const QVTableNode> tableIn(Rig& rig) {
    for (const auto& n : rig.editor->bodyNodes())
        if (auto t = std::dynamic_pointer_cast<const QVTableNode>(n)) return t;
    return nullptr;
}

QString cell(Rig& rig, int r, int c) { return tableIn(rig)->cellAt(r, c).text(); }

TableBlockWidget* widgetIn(Rig& rig) {
    pump(rig);
    return rig.view().viewport()->findChild<TableBlockWidget*>();
}

QPlainTextEdit* field(TableBlockWidget* w) { return w->cellEditor(); }

// Opens the cell editor as F2 does and lets the field take the focus.
void edit(Rig& rig, TableBlockWidget* w, int r, int c) {
    w->setActiveCell(r, c);
    w->beginCellEdit(r, c, false);
    pump(rig);
}

void keys(Rig& rig, TableBlockWidget* w, const QString& text) {
    QTest::keyClicks(field(w), text);
    pump(rig);
}

void press(Rig& rig, TableBlockWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(field(w), k, m);
    pump(rig);
}

QPoint centre(TableBlockWidget* w, int r, int c) { return w->cellRect(r, c).center().toPoint(); }

// The field holds that text, all of it selected.
bool wholeTextSelected(QPlainTextEdit* f, const QString& text) {
    const QTextCursor c = f->textCursor();
    return f->toPlainText() == text && c.selectionStart() == 0 && c.selectionEnd() == int(text.size());
}

}  // namespace

TEST(TableCellEditor, EnterF2TypingAndClicksOpenTheEditorOverTheCell) {
    struct Case {
        const char* what;
        std::function<void(TableBlockWidget*)> open;
        QString text;
        bool allSelected;
    };
    const Case cases[] = {
        {"Enter",
         [](TableBlockWidget* w) { EXPECT_TRUE(w->openEditorForKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {}))); },
         "21", false},
        {"F2",
         [](TableBlockWidget* w) { EXPECT_TRUE(w->openEditorForKey(QKeyEvent(QEvent::KeyPress, Qt::Key_F2, {}))); },
         "21", false},
        {"typing",
         [](TableBlockWidget* w) { EXPECT_TRUE(w->openEditorForKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Q, {}, "q"))); },
         "q", false},
        {"click", [](TableBlockWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, centre(w, 2, 1)); }, "21", true},
        {"double click", [](TableBlockWidget* w) { QTest::mouseDClick(w, Qt::LeftButton, {}, centre(w, 2, 1)); }, "21",
         true},
    };
    for (const Case& c : cases) {
        Rig rig(kTable);
        TableBlockWidget* w = widgetIn(rig);
        ASSERT_TRUE(w);
        w->setActiveCell(2, 1);
        c.open(w);
        pump(rig);
        ASSERT_TRUE(w->isEditingCell()) << c.what;
        EXPECT_EQ(w->editingCell(), (std::pair{2, 1})) << c.what;
        EXPECT_EQ(field(w)->toPlainText(), c.text) << c.what;
        EXPECT_EQ(field(w)->textCursor().hasSelection(), c.allSelected) << c.what;
        if (!c.allSelected) {
            EXPECT_EQ(field(w)->textCursor().position(), int(c.text.size())) << c.what;
        }
        // The field has the keyboard and lies over the cell; the editor does not compete.
        EXPECT_EQ(QApplication::focusWidget(), field(w)) << c.what;
        EXPECT_FALSE(rig.view().hasFocus()) << c.what;
        // The document's selection is the table while its cell is edited: its headers show,
        // and the edited cell is the host's active one.
        EXPECT_TRUE(w->isSelected()) << c.what;
        ASSERT_TRUE(rig.selection()) << c.what;
        EXPECT_EQ(rig.selection()->extent.nodeId, w->node()->id()) << c.what;
        EXPECT_TRUE(w->columnHeaderRect(0).isValid()) << c.what;
        ASSERT_TRUE(rig.editor->tableEditHost().selectedCell()) << c.what;
        EXPECT_EQ(*rig.editor->tableEditHost().selectedCell(), (TableCellRef{w->node()->id(), 2, 1})) << c.what;
        EXPECT_TRUE(w->cellRect(2, 1).contains(QRectF(field(w)->geometry()).center())) << c.what;
        // Control keys and Ctrl combinations do not start an edit of another cell.
        EXPECT_FALSE(w->openEditorForKey(QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c"))) << c.what;
        // Nothing is written while typing.
        EXPECT_EQ(cell(rig, 2, 1), "21") << c.what;
    }
}

TEST(TableCellEditor, OnlyAPlainClickWithoutADragOpensTheEditor) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    // The press alone selects; the release opens.
    QTest::mousePress(w, Qt::LeftButton, {}, centre(w, 1, 1));
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_TRUE(w->isSelected());
    QTest::mouseRelease(w, Qt::LeftButton, {}, centre(w, 1, 1));
    pump(rig);
    ASSERT_EQ(w->editingCell(), (std::pair{1, 1}));
    // A Shift-click commits and selects a rectangle; a Ctrl-click picks; neither edits.
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, centre(w, 2, 2));
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(w->anchor(), (std::pair{1, 1}));
    QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, centre(w, 3, 0));
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(w->pickedCells(), (std::set<table::CellPos>{{3, 0}}));
    // A header click selects its column.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->columnHeaderRect(2).center().toPoint());
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(w->anchor(), (std::pair{4, 2}));
    // A drag selects a range and opens nothing.
    QTest::mousePress(w, Qt::LeftButton, {}, centre(w, 1, 0));
    QTest::mouseMove(w, centre(w, 2, 1));
    QTest::mouseRelease(w, Qt::LeftButton, {}, centre(w, 2, 1));
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(w->anchor(), (std::pair{1, 0}));
    EXPECT_EQ(w->activeRow(), 2);
    EXPECT_EQ(w->activeColumn(), 1);
    // A Shift-click on a table not yet selected selects the cell alone.
    rig.caretAt(0, 0);
    pump(rig);
    ASSERT_FALSE(w->isSelected());
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, centre(w, 3, 3));
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_TRUE(w->isSelected());
    EXPECT_FALSE(w->anchor());
    EXPECT_EQ(w->activeRow(), 3);
    EXPECT_EQ(w->activeColumn(), 3);
}

TEST(TableCellEditor, AClickOnACoveredCellOpensItsRegionWithTheCaretAndADoubleClickSelectsAll) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    rig.editor->tableEditHost().mergeCells(tableIn(rig)->id(), 1, 1, 2, 2);
    pump(rig);
    w = widgetIn(rig);
    ASSERT_TRUE(w);
    const QString merged = cell(rig, 1, 1);  // the region's texts joined
    ASSERT_FALSE(merged.isEmpty());
    // The region's top-left cell itself: the whole text selected.
    QTest::mouseClick(w, Qt::LeftButton, {}, centre(w, 1, 1));
    pump(rig);
    ASSERT_EQ(w->editingCell(), (std::pair{1, 1}));
    EXPECT_TRUE(wholeTextSelected(field(w), merged));
    press(rig, w, Qt::Key_Escape);
    ASSERT_FALSE(w->isEditingCell());
    // A covered cell: the anchor, the caret at the end.
    QTest::mouseClick(w, Qt::LeftButton, {}, centre(w, 2, 2));
    pump(rig);
    ASSERT_EQ(w->editingCell(), (std::pair{1, 1}));
    EXPECT_FALSE(field(w)->textCursor().hasSelection());
    EXPECT_EQ(field(w)->textCursor().position(), int(merged.size()));
    press(rig, w, Qt::Key_Escape);
    // A double click there: the whole text.
    QTest::mouseDClick(w, Qt::LeftButton, {}, centre(w, 2, 2));
    pump(rig);
    ASSERT_EQ(w->editingCell(), (std::pair{1, 1}));
    EXPECT_TRUE(wholeTextSelected(field(w), merged));
    // The second click landing on the field the first one opened does the same.
    press(rig, w, Qt::Key_Escape);
    QTest::mouseClick(w, Qt::LeftButton, {}, centre(w, 2, 2));
    pump(rig);
    ASSERT_TRUE(w->isEditingCell());
    QTest::mouseDClick(field(w)->viewport(), Qt::LeftButton, {}, field(w)->viewport()->rect().center());
    pump(rig);
    EXPECT_TRUE(wholeTextSelected(field(w), merged));
}

TEST(TableCellEditor, ACommitIsOneCellEditAndAnUnchangedTextWritesNothing) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    edit(rig, w, 1, 1);
    const int undoBefore = rig.editor->history().undoCount();
    press(rig, w, Qt::Key_Return);  // unchanged
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(rig.editor->history().undoCount(), undoBefore);
    EXPECT_EQ(w->activeRow(), 2);  // Enter moves down

    edit(rig, w, 1, 1);
    keys(rig, w, "  x ");
    press(rig, w, Qt::Key_Return);
    EXPECT_EQ(cell(rig, 1, 1), "11  x ");  // as typed, spaces kept
    EXPECT_EQ(rig.editor->history().undoCount(), undoBefore + 1);
    EXPECT_EQ(rig.editor->history().undoStack().back().tag, table_tag::cell);
    EXPECT_EQ(w->activeRow(), 2);
    EXPECT_EQ(w->activeColumn(), 1);
    rig.editor->undo();
    pump(rig);
    EXPECT_EQ(cell(rig, 1, 1), "11");
}

TEST(TableCellEditor, MovesAfterACommit) {
    struct Case {
        const char* what;
        int row, col;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int toRow, toCol;
        int rows;  // afterwards
    };
    const Case cases[] = {
        {"Tab", 1, 1, Qt::Key_Tab, {}, 1, 2, 5},
        {"Tab wraps to the next row", 1, 3, Qt::Key_Tab, {}, 2, 0, 5},
        {"Tab on the last cell appends a row", 4, 3, Qt::Key_Tab, {}, 5, 0, 6},
        {"Shift+Tab wraps back", 2, 0, Qt::Key_Backtab, Qt::ShiftModifier, 1, 3, 5},
        {"Enter on the last row stays", 4, 2, Qt::Key_Return, {}, 4, 2, 5},
        {"Up", 2, 2, Qt::Key_Up, {}, 1, 2, 5},
        {"Up on the first row stays", 0, 2, Qt::Key_Up, {}, 0, 2, 5},
        {"Right at the end", 2, 2, Qt::Key_Right, {}, 2, 3, 5},
    };
    for (const Case& c : cases) {
        Rig rig(kTable);
        TableBlockWidget* w = widgetIn(rig);
        ASSERT_TRUE(w);
        edit(rig, w, c.row, c.col);
        keys(rig, w, "!");
        press(rig, w, c.key, c.mods);
        EXPECT_FALSE(w->isEditingCell()) << c.what;
        EXPECT_TRUE(cell(rig, c.row, c.col).endsWith('!')) << c.what;
        pump(rig);
        EXPECT_EQ(tableIn(rig)->rowCount(), c.rows) << c.what;
        EXPECT_EQ(w->activeRow(), c.toRow) << c.what;
        EXPECT_EQ(w->activeColumn(), c.toCol) << c.what;
    }
}

TEST(TableCellEditor, InAFormulaArrowsStayInTheField) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    edit(rig, w, 2, 2);
    field(w)->selectAll();
    keys(rig, w, "=A1");
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        press(rig, w, k);
        EXPECT_TRUE(w->isEditingCell()) << k;
        EXPECT_EQ(field(w)->textCursor().position(), 3) << k;
    }
    // Left with the caret at 0 in plain text leaves to the left.
    field(w)->selectAll();
    keys(rig, w, "ab");
    field(w)->moveCursor(QTextCursor::Start);
    press(rig, w, Qt::Key_Left);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(cell(rig, 2, 2), "ab");
    EXPECT_EQ(w->activeColumn(), 1);
}

TEST(TableCellEditor, EscapeAndTheFieldsOwnUndo) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    // Typing over a cell replaces its text; Escape leaves the stored cell as it was.
    w->setActiveCell(1, 0);
    w->openEditorForKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Z, {}, "z"));
    pump(rig);
    keys(rig, w, "zz");
    EXPECT_EQ(field(w)->toPlainText(), "zzz");
    press(rig, w, Qt::Key_Escape);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_FALSE(field(w)->isVisible());
    EXPECT_EQ(cell(rig, 1, 0), "10");

    // A document change to undo later.
    edit(rig, w, 1, 0);
    keys(rig, w, "5");
    press(rig, w, Qt::Key_Return);
    ASSERT_EQ(cell(rig, 1, 0), "105");

    // Ctrl+Z after typing brings the edit's first text back and keeps the field open...
    edit(rig, w, 3, 3);
    keys(rig, w, "77");
    press(rig, w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(w->isEditingCell());
    EXPECT_EQ(field(w)->toPlainText(), "33");
    EXPECT_EQ(cell(rig, 1, 0), "105");
    // ...and on that text ends the edit and undoes the document's last change.
    press(rig, w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(w->isEditingCell());
    pump(rig);
    EXPECT_EQ(cell(rig, 1, 0), "10");
    EXPECT_EQ(cell(rig, 3, 3), "33");
}

TEST(TableCellEditor, FocusLossCommitsExceptWhileTheEditorsOwnOverlaysHoldIt) {
    S::load(QLocale(QStringLiteral("en")));  // the symbol panel's texts
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    // The symbol panel: the field loses the focus to its dialog and the edit stays open; a
    // LaTeX entry arrives between dollars.
    edit(rig, w, 1, 2);
    keys(rig, w, "+");
    press(rig, w, Qt::Key_Semicolon, Qt::ControlModifier);
    auto* dialog = rig.editor->window()->findChild<QDialog*>("tableSymbolDialog");
    ASSERT_TRUE(dialog);
    dialog->activateWindow();
    dialog->setFocus();
    pump(rig);
    EXPECT_TRUE(w->isEditingCell());
    auto* panel = dialog->findChild<SymbolFormulaPanel*>();
    ASSERT_TRUE(panel);
    panel->tabBar()->setCurrentIndex(0);  // LaTeX
    pump(rig);
    ASSERT_FALSE(panel->chips().isEmpty());
    const QString latex = panel->shownEntries().front().latex;
    panel->chips().front()->click();
    pump(rig);
    EXPECT_TRUE(w->isEditingCell());
    EXPECT_EQ(field(w)->toPlainText(), "12+$" + latex + "$");
    QApplication::setActiveWindow(rig.editor->window());
    pump(rig);
    EXPECT_EQ(QApplication::focusWidget(), field(w));

    // The function list holds the pointer: the focus loss keeps the edit.
    field(w)->selectAll();
    keys(rig, w, "=MA");
    rig.clock->advance(80);
    ASSERT_TRUE(w->functionList());
    QTest::mousePress(w->functionList(), Qt::LeftButton, {}, QPoint(5, 2));
    rig.view().setFocus(Qt::MouseFocusReason);
    pump(rig);
    EXPECT_TRUE(w->isEditingCell());
    QTest::mouseRelease(w->functionList(), Qt::LeftButton, {}, QPoint(5, 2));
    pump(rig);
    EXPECT_EQ(QApplication::focusWidget(), field(w));

    // The page taking the focus by program (its caret restored after a frame) leaves the field
    // its focus back; a click elsewhere commits.
    rig.view().setFocus();
    pump(rig);
    EXPECT_TRUE(w->isEditingCell());
    EXPECT_EQ(QApplication::focusWidget(), field(w));
    rig.view().setFocus(Qt::MouseFocusReason);
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(cell(rig, 1, 2), "=MA");

    // A panel outside the page giving its button the focus by program (the quit question):
    // the edit is written and the focus stays with the button, for the table and the page alike.
    QLineEdit outside(rig.editor->window());
    outside.show();
    edit(rig, w, 2, 2);
    keys(rig, w, "-x");
    ASSERT_TRUE(w->isEditingCell());
    outside.setFocus();
    pump(rig);
    rig.settle(100);
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(cell(rig, 2, 2), "22-x");
    EXPECT_EQ(QApplication::focusWidget(), &outside);
}

TEST(TableCellEditor, TheInputMethodWritesIntoTheFieldNotTheEditor) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    const QString paragraph = rig.node(0)->text()->text();
    edit(rig, w, 2, 0);
    QObject* target = QGuiApplication::focusObject();
    ASSERT_EQ(target, field(w));
    QInputMethodEvent pre(QStringLiteral("zhong"), {});
    QApplication::sendEvent(target, &pre);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QApplication::sendEvent(QGuiApplication::focusObject(), &commit);
    pump(rig);
    EXPECT_EQ(field(w)->toPlainText(), "20中");
    EXPECT_EQ(rig.node(0)->text()->text(), paragraph);
    // No key of the field, pressed or released, goes on to the page (whose keys would type
    // over the selected table).
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        for (Qt::Key k : {Qt::Key_U, Qt::Key_F5}) {
            QKeyEvent e(type, k, Qt::NoModifier, k == Qt::Key_U ? QStringLiteral("u") : QString());
            e.ignore();
            QApplication::sendEvent(field(w), &e);
            EXPECT_TRUE(e.isAccepted()) << int(type) << " " << int(k);
        }
    EXPECT_EQ(field(w)->toPlainText(), "20中u");
    field(w)->textCursor().deletePreviousChar();
    press(rig, w, Qt::Key_Return);
    EXPECT_EQ(cell(rig, 2, 0), "20中");
    // Closed, the input method goes back to the editor.
    EXPECT_NE(QGuiApplication::focusObject(), field(w));
}

TEST(TableCellEditor, InlineFormulasAreEditedAsDollarSourceAndCommittedWithoutObjectCharacters) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    auto t = tableIn(rig);
    QVTableNode::Rows rows = t->cells();
    kit::AttributedText withMath(QStringLiteral("a  b"));
    withMath.insertPlaceholder(2, {kMathPlaceholderKind, QStringLiteral("x^2")});
    rows[1][0] = withMath;
    rig.put(t->copyWith(rows));
    pump(rig);
    ASSERT_EQ(cell(rig, 1, 0).count(kit::kPlaceholderChar), 1);

    edit(rig, w, 1, 0);
    EXPECT_EQ(field(w)->toPlainText(), "a $x^2$ b");
    // Unchanged: nothing written, the placeholder stays.
    press(rig, w, Qt::Key_Return);
    EXPECT_EQ(cell(rig, 1, 0).count(kit::kPlaceholderChar), 1);

    edit(rig, w, 1, 0);
    keys(rig, w, "!");
    press(rig, w, Qt::Key_Return);
    EXPECT_EQ(cell(rig, 1, 0), "a $x^2$ b!");
    EXPECT_FALSE(cell(rig, 1, 0).contains(kit::kPlaceholderChar));
}

TEST(TableCellEditor, AnEditStillOpenIsWrittenByTheFlushBeforeCloseAndKeptOpenByAWorkingFlush) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    edit(rig, w, 3, 1);
    keys(rig, w, "-open");
    ASSERT_TRUE(w->isEditingCell());
    const std::size_t drafts = rig.drafts.size();
    // A flush while the user works on (an autosave tick, a list refresh) leaves the edit open.
    rig.controller.flushDraftNow(QStringLiteral("dispose_flush"), false);
    EXPECT_TRUE(w->isEditingCell());
    EXPECT_EQ(field(w)->toPlainText(), "31-open");
    EXPECT_EQ(cell(rig, 3, 1), "31");
    // The quit key pressed in the field reaches the window, which quits through that flush.
    struct Heard : QObject {
        QObject* window = nullptr;
        int quits = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (o == window && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Q) ++quits;
            return false;
        }
    } heard;
    heard.window = field(w)->window();
    ASSERT_NE(heard.window, field(w));
    heard.window->installEventFilter(&heard);
    QTest::keyClick(field(w), Qt::Key_Q, Qt::ControlModifier);
    heard.window->removeEventFilter(&heard);
    EXPECT_EQ(heard.quits, 1);
    EXPECT_EQ(field(w)->toPlainText(), "31-open");
    // What a tab close, a note switch or quitting runs first.
    EXPECT_TRUE(rig.controller.flushDraftNow(QStringLiteral("dispose_flush")));
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_EQ(cell(rig, 3, 1), "31-open");
    ASSERT_GT(rig.drafts.size(), drafts);
    EXPECT_TRUE(rig.drafts.back().contains("31-open"));
}

// What is typed into an open cell goes out with the editor's drafts after the pause in typing,
// as paragraph typing does (so a crash loses no more of it), a formula as its raw text; the
// stored cell and the undo history stay as they were until the edit ends. Escape takes the
// drafts back to the stored text; a commit makes the text the cell's, as one undo step.
TEST(TableCellEditor, TextTypedIntoAnOpenCellGoesOutWithTheDraftsUntilTheEditEnds) {
    struct Case {
        const char* what;
        bool replace;  // typed over the whole text
        QString typed;
        QString inCell;
    };
    const Case cases[] = {
        {"words", false, QStringLiteral(" and more words"), QStringLiteral("31 and more words")},
        {"a formula", true, QStringLiteral("=SUM(B1:B3"), QStringLiteral("=SUM(B1:B3")},
    };
    for (const Case& c : cases)
        for (const bool cancel : {true, false}) {
            const std::string what = std::string(c.what) + (cancel ? ", cancelled" : ", committed");
            Rig rig(kTable);
            TableBlockWidget* w = widgetIn(rig);
            ASSERT_TRUE(w);
            rig.settle();
            edit(rig, w, 3, 1);
            const int undoBefore = rig.editor->history().undoCount();
            if (c.replace) field(w)->selectAll();
            keys(rig, w, c.typed);
            const std::size_t drafts = rig.drafts.size();
            rig.settle();
            ASSERT_GT(rig.drafts.size(), drafts) << what;
            EXPECT_TRUE(rig.drafts.back().contains(c.inCell)) << what;
            EXPECT_TRUE(w->isEditingCell()) << what;
            EXPECT_EQ(cell(rig, 3, 1), "31") << what;
            EXPECT_EQ(rig.editor->history().undoCount(), undoBefore) << what;
            // More typing: the next draft has it too, still no history step.
            keys(rig, w, "7");
            rig.settle();
            EXPECT_TRUE(rig.drafts.back().contains(c.inCell + "7")) << what;
            EXPECT_EQ(rig.editor->history().undoCount(), undoBefore) << what;

            if (cancel) {
                press(rig, w, Qt::Key_Escape);
                rig.settle();
                EXPECT_FALSE(w->isEditingCell()) << what;
                EXPECT_FALSE(rig.drafts.back().contains(c.inCell)) << what;
                EXPECT_EQ(cell(rig, 3, 1), "31") << what;
                EXPECT_EQ(rig.editor->history().undoCount(), undoBefore) << what;
            } else {
                w->commitCellEdit();
                rig.settle();
                EXPECT_FALSE(w->isEditingCell()) << what;
                EXPECT_EQ(cell(rig, 3, 1), c.inCell + "7") << what;
                EXPECT_TRUE(rig.drafts.back().contains(c.inCell + "7")) << what;
                EXPECT_EQ(rig.editor->history().undoCount(), undoBefore + 1) << what;
            }
        }
}

// A plain Markdown note is saved from the editor's Markdown: an open cell's text is in it as
// typed, and gone again after Escape.
TEST(TableCellEditor, TheMarkdownOfTheNoteHasTheOpenCellsText) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    edit(rig, w, 4, 3);
    keys(rig, w, " typed on");
    EXPECT_TRUE(rig.editor->exportMarkdown().contains("43 typed on"));
    EXPECT_TRUE(rig.controller.exportMarkdownNow(false).contains("43 typed on"));
    EXPECT_EQ(cell(rig, 4, 3), "43");
    press(rig, w, Qt::Key_Escape);
    EXPECT_FALSE(rig.editor->exportMarkdown().contains("typed on"));
    EXPECT_TRUE(rig.editor->exportMarkdown().contains("| 43 |"));
}

// Typing back to the stored text leaves nothing of the edit in the drafts, and the field's own
// Ctrl+Z does the same.
TEST(TableCellEditor, AnOpenCellBackAtItsStoredTextHasNothingOfItsOwnInTheDrafts) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_TRUE(w);
    rig.settle();
    edit(rig, w, 2, 2);
    const std::size_t drafts = rig.drafts.size();
    keys(rig, w, "xyz");
    rig.settle();
    ASSERT_GT(rig.drafts.size(), drafts);
    ASSERT_TRUE(rig.drafts.back().contains("22xyz"));
    for (int i = 0; i < 3; ++i) press(rig, w, Qt::Key_Backspace);
    rig.settle();
    EXPECT_FALSE(rig.drafts.back().contains("22xyz"));
    EXPECT_FALSE(rig.drafts.back().contains("22x"));
    keys(rig, w, "q");
    rig.settle();
    ASSERT_TRUE(rig.drafts.back().contains("22q"));
    press(rig, w, Qt::Key_Z, Qt::ControlModifier);
    rig.settle();
    EXPECT_TRUE(w->isEditingCell());
    EXPECT_FALSE(rig.drafts.back().contains("22q"));
}

TEST(TableCellEditor, TheFunctionListFollowsTheDebounceAndEndsWithTheEdit) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    edit(rig, w, 4, 0);
    field(w)->selectAll();
    keys(rig, w, "=su");
    rig.clock->advance(79);
    EXPECT_FALSE(w->functionList());
    rig.clock->advance(1);
    ASSERT_TRUE(w->functionList());
    auto names = [&] {
        QStringList out;
        for (const auto& f : w->functionList()->items()) out << f.name;
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"SUM", "SUMROW", "SUMCOL"}));
    press(rig, w, Qt::Key_Down);
    press(rig, w, Qt::Key_Down);
    press(rig, w, Qt::Key_Down);  // clamped
    EXPECT_EQ(w->functionList()->highlighted(), 2);
    press(rig, w, Qt::Key_Up);
    press(rig, w, Qt::Key_Up);
    EXPECT_EQ(field(w)->textCursor().position(), 3);  // the caret did not move
    press(rig, w, Qt::Key_Return);                      // inserts, does not commit
    EXPECT_TRUE(w->isEditingCell());
    EXPECT_EQ(field(w)->toPlainText(), "=SUM()");
    EXPECT_EQ(field(w)->textCursor().position(), 5);
    rig.clock->advance(200);
    EXPECT_FALSE(w->functionList());

    // Escape hides the list and keeps the edit.
    keys(rig, w, "mi");
    rig.clock->advance(80);
    ASSERT_TRUE(w->functionList());
    press(rig, w, Qt::Key_Escape);
    EXPECT_FALSE(w->functionList());
    EXPECT_TRUE(w->isEditingCell());

    // A debounce pending at the commit shows nothing after the edit.
    field(w)->selectAll();
    keys(rig, w, "=co");
    press(rig, w, Qt::Key_Tab);
    EXPECT_FALSE(w->isEditingCell());
    rig.clock->advance(500);
    EXPECT_FALSE(w->functionList());
    // Nor does a list shown when the edit ends stay.
    edit(rig, w, 4, 2);
    field(w)->selectAll();
    keys(rig, w, "=ma");
    rig.clock->advance(80);
    ASSERT_TRUE(w->functionList());
    rig.view().setFocus(Qt::MouseFocusReason);
    pump(rig);
    EXPECT_FALSE(w->isEditingCell());
    EXPECT_FALSE(w->functionList());
}

TEST(TableCellEditor, ClickingAndDraggingCellsWritesReferencesThatAreTinted) {
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    edit(rig, w, 4, 3);
    field(w)->selectAll();
    keys(rig, w, "=SUM(");
    ASSERT_TRUE(w->isEditingCell());
    ASSERT_EQ(field(w)->toPlainText(), "=SUM(");
    // Press on B2, drag to C4 and back over C3, release.
    QTest::mousePress(w, Qt::LeftButton, {}, centre(w, 1, 1));
    EXPECT_EQ(field(w)->toPlainText(), "=SUM(B2");
    EXPECT_TRUE(w->referenceDragging());
    QMouseEvent move1(QEvent::MouseMove, QPointF(centre(w, 3, 2)), w->mapToGlobal(QPointF(centre(w, 3, 2))), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(w, &move1);
    EXPECT_EQ(field(w)->toPlainText(), "=SUM(B2:C4");
    QMouseEvent move2(QEvent::MouseMove, QPointF(centre(w, 2, 2)), w->mapToGlobal(QPointF(centre(w, 2, 2))), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(w, &move2);
    EXPECT_EQ(field(w)->toPlainText(), "=SUM(B2:C3");
    QTest::mouseRelease(w, Qt::LeftButton, {}, centre(w, 2, 2));
    pump(rig);
    EXPECT_FALSE(w->referenceDragging());
    EXPECT_TRUE(w->isEditingCell());
    EXPECT_EQ(QApplication::focusWidget(), field(w));
    ASSERT_EQ(w->formulaReferences().size(), 1u);
    EXPECT_EQ(w->formulaReferences()[0].cells.size(), 4u);

    // The tinted cell shows the first reference colour over its background.
    const QImage shot = w->grab().toImage();
    const QColor tinted = shot.pixelColor(w->cellRect(2, 1).topLeft().toPoint() + QPoint(4, 4));
    EXPECT_GT(tinted.blue(), tinted.red() + 20);

    keys(rig, w, ")");
    press(rig, w, Qt::Key_Return);
    EXPECT_EQ(cell(rig, 4, 3), "=SUM(B2:C3)");
    EXPECT_EQ(w->shownText(4, 3), "66");  // 11 + 12 + 21 + 22
    EXPECT_TRUE(w->formulaReferences().empty());

    // After a space no reference goes in: the click neither moves nor ends the formula's edit.
    edit(rig, w, 4, 1);
    field(w)->selectAll();
    keys(rig, w, "=A1 ");
    const QPoint at = centre(w, 1, 2);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    pump(rig);
    ASSERT_EQ(w->editingCell(), (std::pair{4, 1}));
    EXPECT_EQ(field(w)->toPlainText(), "=A1 ");
    EXPECT_EQ(cell(rig, 4, 1), "41");
    // Plain text is written by the click, which opens the clicked cell.
    field(w)->selectAll();
    keys(rig, w, "plain");
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    pump(rig);
    EXPECT_EQ(cell(rig, 4, 1), "plain");
    EXPECT_EQ(w->editingCell(), (std::pair{1, 2}));
    EXPECT_EQ(field(w)->textCursor().selectedText(), "12");
}

TEST(TableCellEditor, TheFieldWritesInTheCellsColourUnderTheWindowsStyleSheet) {
    // The window's theme gives text fields a light text colour (as a dark theme does); the cell
    // on its light paper must still show what is typed in its own ink.
    qApp->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #fafafa; selection-color: #fafafa; }"));
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    Rig rig(kTable);
    TableBlockWidget* w = widgetIn(rig);
    edit(rig, w, 1, 1);
    keys(rig, w, "WWWW");
    const QImage shot = field(w)->viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            dark += c.alpha() > 200 && c.lightnessF() < 0.4 ? 1 : 0;  // drawn, in a dark ink
        }
    EXPECT_GT(dark, 20) << "the typed text is drawn in the cell's ink";
}
