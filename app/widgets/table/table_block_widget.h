#pragma once

// The table block of a note: one widget that paints the whole grid (no widget per cell) and
// only the rows in view, kept across the editor's rebuilds under "table:" and the node id.
// It shows cell texts with their alignment and font factor, formula values (errors in
// italics) and merged regions as one box; a click selects the table as a block, shows the
// row, column and corner headers and the frame's edge handle, and opens the cell's editor.
// Columns, rows and the frame resize by dragging; sizes are written once, at release. The grid
// scrolls sideways on its own when it is wider than the editor.

#include "core/editor/blocks/table_node.h"
#include "core/table/formula_entry.h"
#include "core/table/table_geometry.h"
#include "core/table/table_menu.h"
#include "core/table/table_metadata.h"
#include "core/table/table_selection.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <qcoro/qcorotask.h>
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"
#include "widgets/table/table_formula_values.h"
#include "widgets/table/table_pointer_gestures.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>

class QMimeData;

namespace skerrow {
class EdgeResizeHandle;
namespace rich {
class TableFillHandle;
class TableMenuPopup;
}
namespace table {
class FormulaPass;
}
}

class QPlainTextEdit;

namespace skerrow::rich {

class TableEditHost;
class TableCellPainter;
struct TableCellPaint;
using TableCellPaintInputs = TableCellPaint;
class TableCellEditor;
class TableCellEditing;
class FormulaFunctionList;

class SKERROW_APP_API TableBlockWidget : public QWidget {
    Q_OBJECT
public:
    explicit TableBlockWidget(QWidget* parent = nullptr);
    ~TableBlockWidget() override;

    // A new build's environment and host, and the node to show. Another node object than
    // the one shown drops the working sizes and everything derived from the old node.
    void setEnvironment(NoteBlockEnvironmentPtr env, TableEditHost* host);
    void setNode(std::shared_ptr<const QVTableNode> node);
    const std::shared_ptr<const QVTableNode>& node() const { return node_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // What the table shows now, for the editor, tools and tests.
    bool isActive() const;  // selected, or a drag runs: headers and handles show
    bool isSelected() const { return selected_; }
    int activeRow() const { return sel_.activeRow; }
    int activeColumn() const { return sel_.activeCol; }
    std::optional<std::pair<int, int>> anchor() const { return sel_.anchor; }
    std::optional<std::pair<int, int>> hoverCell() const { return pointer_.hoverCell(); }
    int resizingColumn() const { return pointer_.resizingColumn(); }
    int resizingRow() const { return pointer_.resizingRow(); }
    // The rows the last paint built, and the window the current position gives.
    std::pair<int, int> lastPaintedRows() const { return lastPainted_; }
    table::RowWindow rowWindow() const;
    int rowsLaidOut() const { return rowsLaidOut_; }
    // The shown text of a cell: its text, or a formula's value ("…" while it is computed).
    // Values are computed once per node and read from then on (paint, tooltips, accessibility).
    QString shownText(int row, int col) const;
    bool shownAsError(int row, int col) const;
    bool shownAsPending(int row, int col) const;
    // What the UI thread may spend on a node's formulas before the rest goes to a worker:
    // evaluation steps (negative: no limit) and milliseconds (negative: no limit).
    void setFormulaBudget(qint64 steps, int milliseconds);
    // Whether a formula value of the shown node is still being computed on the worker.
    bool formulasPending() const;
    // Formulas evaluated on the UI thread since the widget was made.
    qint64 formulaEvaluations() const;
    // Geometry in widget coordinates (after a layout at the widget's width).
    QRectF cellRect(int row, int col) const;
    QRectF columnHeaderRect(int col) const;
    QRectF rowHeaderRect(int row) const;
    QRectF cornerRect() const;
    double horizontalOffset() const { return hOffset_; }
    std::vector<double> layoutColumnWidths() const { return layout_.columns.widths; }
    EdgeResizeHandle* frameHandle() const { return frameHandle_; }

    // Sets the active cell (clamped) and reports it to the host.
    void setActiveCell(int row, int col);

    // Zebra stripes on the odd body rows (on for every new table widget; not stored).
    bool zebraStripes() const { return zebraStripes_; }
    void setZebraStripes(bool on);
    TableCellPainter& cellPainter() const { return *painter_; }
    // Where a check box cell draws its box, in widget coordinates (empty for other cells).
    QRectF checkBoxRect(int row, int col) const;

    // ---- the inline cell editor (its edit: TableCellEditing) ----
    void beginCellEdit(int row, int col, bool selectAll = true);
    void beginTypingEdit(const QString& character);
    void commitCellEdit(int dRow = 0, int dCol = 0, bool wrap = false);
    void cancelCellEdit();
    bool isEditingCell() const;
    std::optional<std::pair<int, int>> editingCell() const;
    QPlainTextEdit* cellEditor() const;
    // Enter, Numpad Enter, F2 or a printable character on the table: opens the editor
    // (the table's key handler asks here); true when the key was taken.
    bool openEditorForKey(const QKeyEvent& event);
    // The references of the formula being edited, tinted in the grid.
    const std::vector<table::FormulaReference>& formulaReferences() const;
    // The function list shown under the editor, or null.
    FormulaFunctionList* functionList() const;
    bool referenceDragging() const;
    TableCellEditing& cellEditing() const { return *cellEditing_; }

    // ---- cells: selection, keys, menus, clipboard, fill, auto-fit (table_block_ops.cpp) ----

    // The cells picked one by one with Ctrl-click (shown as selected; what a copy copies).
    const std::set<table::CellPos>& pickedCells() const { return sel_.picked; }
    // The whole selection as the engine sees it, and setting it (clamped, reported, drawn).
    table::TableSelection selection() const;
    void applySelection(const table::TableSelection& selection);
    table::FrameAlign frameAlign() const { return frameAlign_; }
    table::WidthMode widthMode() const { return widthMode_; }

    // The menus: opened at a global position as editor overlays; the open one, if any.
    void showMenu(table::TableMenuKind kind, const QPoint& globalPos);
    TableMenuPopup* openMenu() const;  // none once it has closed
    bool isMenuOpen() const { return openMenu() != nullptr; }
    // Runs a menu entry by its id (what choosing it does).
    void runMenuEntry(const QString& id);

    // The clipboard: plain text of the selection, a paste of text or a picture at the active
    // cell (one edit), a clear of the selection (one edit).
    void copySelection();
    void cutSelection();
    void clearSelectedCells();
    void pasteFromClipboard();
    QCoro::Task<bool> pasteMimeData(const QMimeData* data);
    // Auto-fit, width reset, CSV.
    void fitColumnsToContent();
    void fitRowsToContent();
    void resetTableWidth();
    void copyTableAsCsv();
    QCoro::Task<void> exportTableAsCsv();
    // The fill handle over the active cell's bottom-right corner (shown while selected).
    TableFillHandle* fillHandle() const { return fillHandle_; }
    std::optional<table::CellPos> fillTarget() const;
    void fillFrom(int row, int col, int targetRow, int targetCol);
    void fillColumnFrom(int row, int col);
    // A header being dragged to move its row or column (-1: none) and where it would go.
    int draggingRow() const { return pointer_.draggingRow(); }
    int draggingColumn() const { return pointer_.draggingColumn(); }

Q_SIGNALS:
    void heightChanged();
    // The worker gave the values the UI thread left pending.
    void formulasFinished();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Layout {
        double width = -1;
        bool active = false;
        double margin = 0;
        table::BlockPlacement block;
        double rowHeaderW = 0;
        double colHeaderH = 0;
        table::GridColumns columns;
        std::vector<double> lefts;
        std::vector<double> heights;
        std::vector<double> tops;
        double gridX = 0;  // cell area's left edge in the widget (before sideways scrolling)
        double gridY = 0;  // cell area's top edge
        double viewW = 0;  // the sideways view's width
        double scrollBarH = 0;
        double height = 0;
    };

    const Layout& layoutFor(double width) const;
    void invalidateLayout();
    std::vector<double> estimatedRowHeights() const;
    std::vector<table::RowSpan> mergedRowSpans() const;
    double fontSize() const;
    QFont cellFont(int row, int col) const;
    QColor ink() const;
    void refreshSelection();
    void selectThisNode();
    void placeFrameHandle();
    void clampIndexes();
    std::optional<std::pair<int, int>> cellAt(const QPointF& p) const;
    int columnEdgeAt(const QPointF& p) const;
    int rowEdgeAt(const QPointF& p) const;
    void persistColumnWidths();
    void persistRowHeights();
    void persistFrameWidth();
    void setHorizontalOffset(double x);
    double maxHorizontalOffset() const;
    void paintCell(QPainter& p, int row, int col, const QRectF& box) const;
    void relayoutBlock();
    void refreshTypeset(const QSet<QString>& keys);
    void updatePainterEnvironment();
    TableCellPaintInputs cellPaintInputs(int row, int col, const QRectF& box) const;
    // The node's formula values: computed on first need, the shown rows first.
    std::optional<QString> formulaValue(int row, int col, bool* pending) const;
    void formulasCameIn();

    // The cell edit, its field and the pointer's gestures reach the grid's state.
    friend class TablePointerGestures;
    friend class TableCellEditing;
    friend class TableCellEditor;
    friend class FormulaFunctionList;

    // table_block_ops.cpp
    // The table's keys while it is selected and no cell is edited: true when taken.
    bool routeTableKey(QEvent* event);
    bool handleTableKey(QKeyEvent* event);
    bool takesShortcut(const QKeyEvent* event) const;
    bool pressCellWithModifiers(int row, int col, Qt::KeyboardModifiers modifiers);
    void secondaryClick(const QPointF& pos, const QPoint& globalPos);
    void prepareStructuralEdit();
    void setCellsFormat(const QString& key, const std::optional<QColor>& color, const std::optional<double>& factor, bool size);
    void setColumnAlign(int col, table::CellAlign align);
    void setFrameAlignment(table::FrameAlign align);
    void placeFillHandle();
    std::optional<table::CellPos> fillSource() const;
    table::TableMenuState menuState() const;
    QWidget* overlayParent() const;
    // The keys back to the selected table after a rebuild took them to the editor.
    void reclaimKeys();

    QPointer<TableMenuPopup> menu_;
    TableFillHandle* fillHandle_ = nullptr;
    std::map<int, table::CellAlign> columnAlignOverrides_;

    NoteBlockEnvironmentPtr env_;
    QPointer<TableEditHost> host_;
    std::shared_ptr<const QVTableNode> node_;
    table::TableMetadata meta_;
    mutable Layout layout_;
    mutable std::optional<std::vector<double>> cachedRowHeights_;  // long tables: estimated once per node

    bool selected_ = false;
    // The cells selected in the grid (active cell, rectangle, picked cells), held here only.
    table::TableSelection sel_;
    table::WidthMode widthMode_ = table::WidthMode::fitWindow;
    table::FrameAlign frameAlign_ = table::FrameAlign::left;
    std::optional<double> frameWidth_;
    std::optional<std::vector<double>> columnWidths_;
    std::optional<std::vector<double>> rowHeights_;
    double hOffset_ = 0;
    mutable std::pair<int, int> lastPainted_{0, -1};
    mutable int rowsLaidOut_ = 0;
    EdgeResizeHandle* frameHandle_ = nullptr;
    // The values the grid last computed: a pass on the UI thread within its budget, then
    // every value from a worker when the budget ran out.
    mutable TableFormulaValues formulaValues_;
    TablePointerGestures pointer_{*this};
    std::optional<double> restoreScroll_;   // the editor's pending scroll offset, at the first paint
    QMetaObject::Connection selectionConnection_;
    QMetaObject::Connection commitConnection_;
    std::unique_ptr<TableCellPainter> painter_;
    bool typesetWatched_ = false;
    QSet<QString> typesetKeys_;
    bool zebraStripes_ = true;

    std::unique_ptr<TableCellEditing> cellEditing_;
};

// Installs the accessibility factory that shows table widgets as tables (once per process).
SKERROW_APP_API void installTableAccessibility();

}  // namespace skerrow::rich
