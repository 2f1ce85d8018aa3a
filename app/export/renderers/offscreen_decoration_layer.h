#pragma once

// Where a note's decorations go on one raster page picture and how they are painted over it.
// The editor's recorded positions ("_export_doc_pos") decide the page of a decoration when the
// editor had pages; otherwise anchored ones follow their block's rectangle on the page and free
// ones fall on the page their offset reaches. Print preview places with the same routine.

#include "core/decoration/decoration.h"
#include "export/print/print_decorations.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <vector>

class QPainter;

namespace skerrow::raster {

// The editor's recorded positions by decoration id; a later entry of an id replaces an earlier.
QHash<QString, QPointF> extractDocPositions(const QList<QVariantMap>& raw);

// The decorations that belong to page `page`, in the raw list's order; a map that does not
// parse is left out silently.
QList<Decoration> selectDecorationsForPage(const QList<QVariantMap>& raw, const QHash<QString, QPointF>& positions,
                                           const QStringList& pageNodeIds, int page, double editorMarginTopPx,
                                           double editorPageHeightPx, double pictureHeight);

struct PageDecorationGeometry {
    double editorMarginLeftPx = 0;
    double editorMarginTopPx = 0;
    double editorPageHeightPx = 0;
    QPointF pdfMarginPt;  // left and top PDF margins, points
};

// Placements on the page picture: those with a recorded position first (moved from editor page
// coordinates into the picture), then the rest by their anchors on blockRects (block id ->
// rectangle in picture coordinates).
std::vector<print::DecorationPlacement> placeDecorationsOnPage(const QList<Decoration>& chosen,
                                                               const QHash<QString, QPointF>& positions,
                                                               const QHash<QString, QRectF>& blockRects, int page,
                                                               double pictureHeight,
                                                               const PageDecorationGeometry& geometry);

// The decorations without a recorded position (all of them when the editor had no pages), by
// page of pagination, placed as print places them: where the editor draws them, a block cut
// over pages carrying its decoration once (print::notePlacementsByPage).
std::vector<std::vector<print::DecorationPlacement>> placeUnrecordedDecorations(
    const QList<QVariantMap>& raw, const QHash<QString, QPointF>& positions, double editorPageHeightPx,
    const print::PrintPagination& pagination, const QSet<QString>& firstLineBlocks);

// The painted layer over a page: each placement's visual with its top-left at its point, later
// ones over earlier ones.
class OffscreenDecorationLayer {
public:
    OffscreenDecorationLayer(std::vector<print::DecorationPlacement> placements, QString paperHex)
        : placements_(std::move(placements)), paper_(std::move(paperHex)) {}
    bool isEmpty() const { return placements_.empty(); }
    const std::vector<print::DecorationPlacement>& placements() const { return placements_; }
    void paint(QPainter& painter) const;

private:
    std::vector<print::DecorationPlacement> placements_;
    QString paper_;
};

}  // namespace skerrow::raster
