#pragma once

// The table's inline cell editor: one plain-text field laid over the edited cell, in the
// cell's font, colour and alignment, whose keys the table decides first (commit, cancel,
// moves, the function list); and the function list shown under it while a formula is typed.

#include "core/table/formula_entry.h"
#include "utils/app_api.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace skerrow::rich {

class TableBlockWidget;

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
