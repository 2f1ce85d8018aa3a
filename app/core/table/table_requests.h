#pragma once

// The twelve edits of a table block. Each is a pure function from the old node to the new
// node (same id), or nothing when the edit is refused (a read-only table, an index outside the
// table, a move onto itself, a merge of one cell, removing the last row or column...). A
// refusal changes nothing and says nothing. Structural edits leave the metadata at its indexes; only moving a column
// takes its stored alignment and width along, and merging and unmerging edit "mergedCells".
//
// Each edit is also an editor request; tableRequestCommand turns one into the command that
// replaces the node in the document.

#include "core/editor/blocks/table_node.h"
#include "core/editor/model/editor.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow::table {

using TableNodePtr = std::shared_ptr<const QVTableNode>;

// ---- The commands ----

// Index clamped to 0..rowCount.
TableNodePtr insertRow(const QVTableNode& table, int index);
// Needs 2 rows; index clamped to the rows.
TableNodePtr removeRow(const QVTableNode& table, int index);
TableNodePtr insertColumn(const QVTableNode& table, int index);
TableNodePtr removeColumn(const QVTableNode& table, int index);
// Both inside the table and different; the row ends at toIndex.
TableNodePtr moveRow(const QVTableNode& table, int fromIndex, int toIndex);
// Also moves the column's "columnAligns" and "columnWidths" entries when the lists hold both.
TableNodePtr moveColumn(const QVTableNode& table, int fromIndex, int toIndex);
// Corners clamped into the table, either order; the texts joined by line feeds into the
// top-left cell, every image of the region cleared, the region replacing the ones it overlaps.
TableNodePtr mergeCells(const QVTableNode& table, int startRow, int startCol, int endRow, int endCol);
// Drops every region covering the cell; refused when none does. Texts stay as they are.
TableNodePtr unmergeCells(const QVTableNode& table, int row, int col);
// Rows below the header row ordered by the column (numbers as numbers, other texts lower-cased
// by code unit; equal keys keep their order). With the header kept it needs 3 rows.
TableNodePtr sortByColumn(const QVTableNode& table, int col, bool ascending, bool keepHeaderRow = true);
// The cell becomes plain text (no spans, no placeholders).
TableNodePtr updateCellText(const QVTableNode& table, int row, int col, const QString& text);
// An empty reference clears the image.
TableNodePtr updateCellImage(const QVTableNode& table, int row, int col, const QString& imageRef);
// A copy of the metadata with the key set; an invalid value is kept as an entry of none.
TableNodePtr updateMetadata(const QVTableNode& table, const QString& key, const QVariant& value);

// Many cell texts at once, after appending rows and columns at the end: what a paste, a clear
// or a fill writes as one edit. Cells outside the grown grid are ignored; each written cell
// becomes plain text.
struct CellsUpdate {
    struct Cell {
        int row = 0;
        int col = 0;
        QString text;
    };
    int appendRows = 0;
    int appendCols = 0;
    std::vector<Cell> cells;
    bool operator==(const CellsUpdate&) const = default;
};
bool operator==(const CellsUpdate::Cell& a, const CellsUpdate::Cell& b);
// Refused when it changes nothing (no growth, every cell already holds its text).
TableNodePtr updateCells(const QVTableNode& table, const CellsUpdate& update);

// ---- The requests ----

class TableEditRequest : public kit::CustomEditRequest {
public:
    explicit TableEditRequest(QString tableNodeId) : nodeId(std::move(tableNodeId)) {}
    // The new node, or nothing when the request is refused.
    virtual TableNodePtr apply(const QVTableNode& table) const = 0;
    QString nodeId;
};

class QVInsertTableRowRequest final : public TableEditRequest {
public:
    QVInsertTableRowRequest(QString id, int at) : TableEditRequest(std::move(id)), index(at) {}
    QString name() const override { return QStringLiteral("QVInsertTableRowRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return insertRow(t, index); }
    int index;
};

class QVRemoveTableRowRequest final : public TableEditRequest {
public:
    QVRemoveTableRowRequest(QString id, int at) : TableEditRequest(std::move(id)), index(at) {}
    QString name() const override { return QStringLiteral("QVRemoveTableRowRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return removeRow(t, index); }
    int index;
};

class QVInsertTableColumnRequest final : public TableEditRequest {
public:
    QVInsertTableColumnRequest(QString id, int at) : TableEditRequest(std::move(id)), index(at) {}
    QString name() const override { return QStringLiteral("QVInsertTableColumnRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return insertColumn(t, index); }
    int index;
};

class QVRemoveTableColumnRequest final : public TableEditRequest {
public:
    QVRemoveTableColumnRequest(QString id, int at) : TableEditRequest(std::move(id)), index(at) {}
    QString name() const override { return QStringLiteral("QVRemoveTableColumnRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return removeColumn(t, index); }
    int index;
};

class QVMoveTableRowRequest final : public TableEditRequest {
public:
    QVMoveTableRowRequest(QString id, int from, int to)
        : TableEditRequest(std::move(id)), fromIndex(from), toIndex(to) {}
    QString name() const override { return QStringLiteral("QVMoveTableRowRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return moveRow(t, fromIndex, toIndex); }
    int fromIndex;
    int toIndex;
};

class QVMoveTableColumnRequest final : public TableEditRequest {
public:
    QVMoveTableColumnRequest(QString id, int from, int to)
        : TableEditRequest(std::move(id)), fromIndex(from), toIndex(to) {}
    QString name() const override { return QStringLiteral("QVMoveTableColumnRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return moveColumn(t, fromIndex, toIndex); }
    int fromIndex;
    int toIndex;
};

class QVMergeTableCellsRequest final : public TableEditRequest {
public:
    QVMergeTableCellsRequest(QString id, int sr, int sc, int er, int ec)
        : TableEditRequest(std::move(id)), startRow(sr), startCol(sc), endRow(er), endCol(ec) {}
    QString name() const override { return QStringLiteral("QVMergeTableCellsRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override {
        return mergeCells(t, startRow, startCol, endRow, endCol);
    }
    int startRow;
    int startCol;
    int endRow;
    int endCol;
};

class QVUnmergeTableCellsRequest final : public TableEditRequest {
public:
    QVUnmergeTableCellsRequest(QString id, int r, int c) : TableEditRequest(std::move(id)), row(r), col(c) {}
    QString name() const override { return QStringLiteral("QVUnmergeTableCellsRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return unmergeCells(t, row, col); }
    int row;
    int col;
};

class QVSortTableByColumnRequest final : public TableEditRequest {
public:
    QVSortTableByColumnRequest(QString id, int c, bool up, bool keepHeader = true)
        : TableEditRequest(std::move(id)), col(c), ascending(up), keepHeaderRow(keepHeader) {}
    QString name() const override { return QStringLiteral("QVSortTableByColumnRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return sortByColumn(t, col, ascending, keepHeaderRow); }
    int col;
    bool ascending;
    bool keepHeaderRow;
};

class QVUpdateTableCellTextRequest final : public TableEditRequest {
public:
    QVUpdateTableCellTextRequest(QString id, int r, int c, QString value)
        : TableEditRequest(std::move(id)), row(r), col(c), text(std::move(value)) {}
    QString name() const override { return QStringLiteral("QVUpdateTableCellTextRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return updateCellText(t, row, col, text); }
    int row;
    int col;
    QString text;
};

class QVUpdateTableCellImageRequest final : public TableEditRequest {
public:
    QVUpdateTableCellImageRequest(QString id, int r, int c, QString ref)
        : TableEditRequest(std::move(id)), row(r), col(c), imageRef(std::move(ref)) {}
    QString name() const override { return QStringLiteral("QVUpdateTableCellImageRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return updateCellImage(t, row, col, imageRef); }
    int row;
    int col;
    QString imageRef;  // empty: no image
};

class QVUpdateTableCellsRequest final : public TableEditRequest {
public:
    QVUpdateTableCellsRequest(QString id, CellsUpdate u) : TableEditRequest(std::move(id)), update(std::move(u)) {}
    QString name() const override { return QStringLiteral("QVUpdateTableCellsRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return updateCells(t, update); }
    CellsUpdate update;
};

class QVUpdateTableMetadataRequest final : public TableEditRequest {
public:
    QVUpdateTableMetadataRequest(QString id, QString metadataKey, QVariant v)
        : TableEditRequest(std::move(id)), key(std::move(metadataKey)), value(std::move(v)) {}
    QString name() const override { return QStringLiteral("QVUpdateTableMetadataRequest"); }
    TableNodePtr apply(const QVTableNode& t) const override { return updateMetadata(t, key, value); }
    QString key;
    QVariant value;  // invalid: stored as an entry of none
};

// The command of a table request: replaces the table with the request's new node; a table
// that is gone, a read-only table, another kind of node or a refusal leaves the document untouched. Nothing for
// any other request, so the editor asks its next handler.
std::optional<kit::EditCommand> tableRequestCommand(const kit::EditRequest& request);

}  // namespace skerrow::table
