#pragma once

// The table's inline cell editor: one plain-text field laid over the edited cell, in the
// cell's font, colour and alignment, whose keys the table decides first (commit, cancel,
// moves, the function list); the function list shown under it while a formula is typed; and
// the edit itself (which cell, its text before, the references of a formula), owned by the
// table and driven by it.

#include "core/table/formula_entry.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace skerrow::rich {

class TableBlockWidget;
class TableCellEditor;
class FormulaFunctionList;

// One table's cell edit: opens the field over a cell, writes or drops its text, moves the
// active cell after it, and takes the clicks that write references into a formula.
class SKERROW_APP_API TableCellEditing {
public:
    explicit TableCellEditing(TableBlockWidget& table);
    ~TableCellEditing();
    TableCellEditing(const TableCellEditing&) = delete;
    TableCellEditing& operator=(const TableCellEditing&) = delete;

    // Opens the editor on a cell (a merged cell's region by its top-left cell): the whole text
    // selected, or the caret at its end. Another cell's open edit is committed first.
    void beginCellEdit(int row, int col, bool selectAll = true);
    // Opens the editor on the active cell with that character as its whole text.
    void beginTypingEdit(const QString& character);
    // Writes a changed text as one cell edit, then moves the active cell (wrap: across rows,
    // a row appended past the last cell).
    void commitCellEdit(int dRow = 0, int dCol = 0, bool wrap = false);
    void cancelCellEdit();
    // Ends the edit unwritten, the field and its list gone (the table goes, or its node).
    void dropCellEditor();
    bool isEditing() const { return editing_.has_value(); }
    std::optional<std::pair<int, int>> editingCell() const { return editing_; }
    QPlainTextEdit* field() const;
    bool openEditorForKey(const QKeyEvent& event);
    const std::vector<table::FormulaReference>& formulaReferences() const { return formulaRefs_; }
    FormulaFunctionList* functionList() const;
    bool referenceDragging() const { return refDrag_.has_value(); }
    // An edit ended by the focus going elsewhere leaves it there.
    bool keepsFocusElsewhere() const { return keepFocusElsewhere_; }

    // The field over its cell again (the grid was laid out anew).
    void placeCellEditor();
    void refocusEditor();
    // Pointer hooks while a cell is edited: true when the event was the editor's.
    bool cellEditPress(QMouseEvent* event);
    bool cellEditMove(QMouseEvent* event);
    bool cellEditRelease(QMouseEvent* event);
    // A click opened the editor now (its second click selects the whole text).
    void noteOpenedByClick();
    // A double click on the edited cell, on the table or on the field the first click opened.
    void selectAllAfterDoubleClick();
    bool openedByClickJustNow() const;

private:
    friend class TableCellEditor;
    friend class FormulaFunctionList;

    std::optional<QString> closeCellEditor();  // the field's text
    void afterCellEditor(bool wasActive, int dRow, int dCol, bool wrap);
    void openEditor(int row, int col, const QString& text, bool selectAll, bool caretAtEnd);
    bool cellEditorKey(QKeyEvent* event);
    void cellEditorFocusLost(Qt::FocusReason reason);
    void cellEditorChanged();
    void updateFunctionList();
    void hideFunctionList();
    void insertFunction(const table::FunctionDef& def);
    void insertTextAtCaret(const QString& text);
    void moveAfterCommit(int dRow, int dCol, bool wrap);
    void openSymbolPanel();
    void openMathDialog();
    void pickImageForCell();

    TableBlockWidget& table_;
    std::optional<std::pair<int, int>> editing_;
    QString editOriginal_;
    TableCellEditor* editor_ = nullptr;
    QPointer<FormulaFunctionList> functionList_;
    Timer functionDebounce_;
    bool overlayOpen_ = false;       // a dialog of the editor is up: focus loss keeps the edit
    bool listPointerDown_ = false;  // a press on the function list: focus loss keeps the edit
    bool keepFocusElsewhere_ = false;
    std::optional<qint64> clickOpenedAtMs_;  // when a click last opened the editor
    std::vector<table::FormulaReference> formulaRefs_;
    struct RefDrag {
        table::CellAddress anchor;
        table::CellAddress current;
        int insertOffset = 0;
    };
    std::optional<RefDrag> refDrag_;
};

class SKERROW_APP_API TableCellEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TableCellEditor(TableBlockWidget* table);

    int caret() const { return textCursor().position(); }
    void setCaret(int position);
    // The highest the field grows to for its text at its width.
    double contentHeight() const;
    void setTopMargin(int top);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<TableBlockWidget> table_;
};

// The functions matching the letters typed, under the field: signature, description, the
// highlighted row marked with "↵". A click inserts that function.
class SKERROW_APP_API FormulaFunctionList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kMaxRows = 6;
    static constexpr int kWidth = 300;

    FormulaFunctionList(TableBlockWidget* table, QColor ink, QColor paper, QWidget* parent);
    void setItems(std::vector<table::FunctionDef> items);
    const std::vector<table::FunctionDef>& items() const { return items_; }
    int highlighted() const { return index_; }
    void moveHighlight(int delta);
    QRect rowRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<TableBlockWidget> table_;
    QColor ink_, paper_;
    std::vector<table::FunctionDef> items_;
    int index_ = 0;
    int scroll_ = 0;  // first row shown
};

}  // namespace skerrow::rich
