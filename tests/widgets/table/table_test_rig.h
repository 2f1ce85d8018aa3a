#pragma once

// What the table widget tests share: a Markdown table, the editor's table node and widget,
// letting the view settle, a click on a cell, and a cell selected without an edit.

#include "../rich_doc_editor/editor_rig.h"
#include "core/editor/blocks/table_node.h"
#include "widgets/table/table_block_widget.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

namespace skerrow::rich::test {

// A table of rows x cols: a header row "h<col>", then cells "r<row>c<col>".
inline QString tableMarkdown(int rows, int cols) {
    QString md;
    for (int c = 0; c < cols; ++c) md += QStringLiteral("| h%1 ").arg(c);
    md += "|\n";
    for (int c = 0; c < cols; ++c) md += "|---";
    md += "|\n";
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) md += QStringLiteral("| r%1c%2 ").arg(r).arg(c);
        md += "|\n";
    }
    return md;
}

inline std::shared_ptr<const QVTableNode> tableIn(Rig& rig) {
    for (const auto& n : rig.editor->bodyNodes())
        if (auto t = std::dynamic_pointer_cast<const QVTableNode>(n)) return t;
    return nullptr;
}

// Lets the view lay out and place its widgets after a change.
inline void pump(Rig& rig) {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        rig.editor->flushAfterFrame();
    }
}

inline TableBlockWidget* widgetIn(Rig& rig) {
    pump(rig);
    return rig.view().viewport()->findChild<TableBlockWidget*>();
}

inline void clickCell(Rig& rig, TableBlockWidget* w, int row, int col, Qt::KeyboardModifiers m = {}) {
    QTest::mouseClick(w, Qt::LeftButton, m, w->cellRect(row, col).center().toPoint());
    pump(rig);
}

// The table selected with that cell active and the keys, no cell edited: a click opens the
// cell's editor and Escape closes it again.
inline void selectCell(Rig& rig, TableBlockWidget* w, int row, int col) {
    clickCell(rig, w, row, col);
    if (w->isEditingCell()) {
        QTest::keyClick(w->cellEditor(), Qt::Key_Escape);
        pump(rig);
    }
}

}  // namespace skerrow::rich::test
