#pragma once

// A note's printed pages. The estimate (heights by arithmetic, tables split by rows of an
// estimated height) is the quick first guess; paginate() then lays every block out and measures
// it: a block that does not fit what is left of a page moves on to the next, a block taller than
// a page is cut between its lines, a table is cut between rows with its header row repeated, and
// a picture taller than a page is scaled to fit one. Nothing is left out and there is no page cap.

#include "core/editor/blocks/table_node.h"
#include "export/print/print_document_renderer.h"
#include "export/print/print_lists.h"

#include <QSizeF>
#include <functional>
#include <vector>

namespace skerrow::print {

// ---- The estimate ----
double estimateNodeHeight(const kit::Node& node, double width, double lineHeight);
// The table itself when it fits in height - used, else chunks "<id>_chunk<k>" each starting with
// the header row.
std::vector<std::shared_ptr<const QVTableNode>> splitTableForPagination(const std::shared_ptr<const QVTableNode>& table,
                                                                        double width, double height, double used,
                                                                        double lineHeight);
std::vector<std::vector<kit::NodePtr>> paginateByEstimate(const std::vector<kit::NodePtr>& nodes, double width,
                                                          double height, double lineHeight);

// The table's header row and its rows [from, to) as a new table with the id given; the table's
// metadata goes along, its row-keyed entries ("rowHeights", the per-cell maps, merged regions)
// renumbered for the chunk, and the cell pictures of those rows.
std::shared_ptr<const QVTableNode> tableChunk(const QVTableNode& table, int from, int to, const QString& id);

// A formula evaluator: (cell text, cell reader (row, col), columns, column, row, rows) -> the
// value, or none.
using CellReader = std::function<QString(int row, int col)>;
using FormulaEvaluator =
    std::function<std::optional<QString>(const QString& text, const CellReader& read, int cols, int col, int row, int rows)>;
// The table with its formula cells replaced by their values in reading order (a later formula
// cell reads as its own text); the table itself when nothing changed.
std::shared_ptr<const QVTableNode> preEvaluateTableFormulas(const std::shared_ptr<const QVTableNode>& table,
                                                            const FormulaEvaluator& evaluate);

// ---- Measured pages ----
struct PrintPage {
    std::vector<PrintSlice> slices;  // y from the top of the page's text column
    // Painted over the body after the blocks (decorations), in body coordinates.
    std::function<void(QPainter&)> overlay;
};

struct PrintPagination {
    QSizeF body;          // the page body (content size), points
    double inset = 16;    // room inside the body on every side
    std::vector<PrintPage> pages;
    double columnWidth() const { return body.width() - 2 * inset; }
    double columnHeight() const { return body.height() - 2 * inset; }
    int pageCount() const { return int(pages.size()); }
    // "block:<id>" rectangles of a page, relative to the page body.
    QHash<QString, QRectF> blockRects(int page) const;
};

struct PaginationInput {
    std::vector<kit::NodePtr> nodes;
    QSizeF body;
    PrintBlockPtr header;             // first on page 0, none for no header
    StartNumberLookup startNumber;    // the lists' kept start numbers
    double headerGap = 16;
};

// Never empty: no nodes give one page (holding the header if any).
PrintPagination paginate(const PaginationInput& input, const PrintDocumentRenderer& renderer);

// Paints page `index` of pagination: a white body at origin, its blocks inside the inset.
void paintPrintPage(QPainter& painter, const PrintPagination& pagination, int index, QPointF origin = {});

}  // namespace skerrow::print
