#pragma once

// A note's decorations on its printed pages: a decoration anchored before or after a block
// follows that block's rectangle on the page it landed on; a free one belongs to the page its
// document position falls on.

#include "core/decoration/decoration.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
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

// Paints the placed decorations over a page body (in z order), each at its own scale.
void paintDecorationPlacements(QPainter& painter, const std::vector<DecorationPlacement>& placements,
                               const QString& paperHex);

}  // namespace skerrow::print
