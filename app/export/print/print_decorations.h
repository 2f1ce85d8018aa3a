#pragma once

// A note's decorations on its printed pages: a decoration anchored before or after a block
// follows that block's rectangle on the page it landed on; a free one belongs to the page its
// document position falls on.

#include "core/decoration/decoration.h"
#include "export/print/print_pagination.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <vector>

class QPainter;

namespace skerrow::print {

struct DecorationPlacement {
    Decoration decoration;
    QPointF position;  // the upright box's top-left, relative to the page body
};

// blockRects: block id (without "block:") to its rectangle on the page. pageHeight is replaced
// by editorPageHeightPx when that is above 0.
std::vector<DecorationPlacement> computeDecorationPlacementsForPage(const QHash<QString, QRectF>& blockRects,
                                                                    const QList<Decoration>& decorations, int pageIndex,
                                                                    double pageHeight,
                                                                    const QHash<QString, QPointF>& docPositions = {},
                                                                    double editorMarginTopPx = 0,
                                                                    double editorPageHeightPx = 0);

// A note's decorations on every printed page, where the editor draws them. The editor measures
// a text block (ids in textBlocks) by its caret at the start: its first line, as wide as the
// caret; any other block by its whole rectangle. Before: the rectangle's top + dy; after: its
// bottom + dy; over: its centre + (dx, dy); x is the rectangle's left + dx. A text block's
// decorations go with its first line's page, another block's before and over it with its first
// part and after it with its last, so a block cut over pages carries its decoration once; a free
// one goes by its offset to the page it falls on. Positions are relative to the page body; the
// list of a page is in z order.
// The blocks the editor measures by their first line (for textBlocks below): paragraphs, list
// items and tasks that are not a formula, diagram, drawing, attachment or code block.
QSet<QString> firstLineBlocks(const std::vector<kit::NodePtr>& nodes);

std::vector<std::vector<DecorationPlacement>> notePlacementsByPage(const PrintPagination& pages,
                                                                  const QList<Decoration>& decorations,
                                                                  const QSet<QString>& textBlocks = {});

// Paints the placed decorations over a page body in list order, each at its own scale about the
// centre of its upright box (as the editor draws it).
void paintDecorationPlacements(QPainter& painter, const std::vector<DecorationPlacement>& placements,
                               const QString& paperHex);

}  // namespace skerrow::print
