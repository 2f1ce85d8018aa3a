#include "export/print/print_decorations.h"

#include "core/decoration/decoration_export.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace skerrow::print {

std::vector<DecorationPlacement> computeDecorationPlacementsForPage(const QHash<QString, QRectF>& blockRects,
                                                                    const QList<Decoration>& decorations, int pageIndex,
                                                                    double pageHeight,
                                                                    const QHash<QString, QPointF>& docPositions,
                                                                    double editorMarginTopPx, double editorPageHeightPx) {
    const double height = editorPageHeightPx > 0 ? editorPageHeightPx : pageHeight;
    std::vector<DecorationPlacement> out;
    for (const Decoration& d : decorations) {
        const DecorationAnchor& a = d.anchor;
        if (a.blockId && a.rel != AnchorRelation::free) {
            const auto rect = blockRects.constFind(*a.blockId);
            if (rect == blockRects.constEnd()) continue;  // its block is on another page
            const double y = a.rel == AnchorRelation::before  ? rect->top() - a.dy
                             : a.rel == AnchorRelation::after ? rect->bottom() + a.dy
                                                              : rect->top() + a.dy;
            out.push_back({d, QPointF(rect->left() + a.dx, y)});
            continue;
        }
        if (height <= 0) continue;
        const QPointF doc = docPositions.value(d.id, QPointF(a.dx, a.dy));
        const int page = int(std::floor((doc.y() + editorMarginTopPx) / height));
        if (page != pageIndex) continue;
        out.push_back({d, QPointF(doc.x(), doc.y() - page * height)});
    }
    std::stable_sort(out.begin(), out.end(), [](const DecorationPlacement& x, const DecorationPlacement& y) {
        return x.decoration.transform.zIndex() < y.decoration.transform.zIndex();
    });
    return out;
}

void paintDecorationPlacements(QPainter& painter, const std::vector<DecorationPlacement>& placements,
                               const QString& paperHex) {
    for (const DecorationPlacement& p : placements) {
        const QSizeF size = decorationBaseSizeForExport(p.decoration) * p.decoration.transform.scale();
        painter.save();
        painter.translate(p.position);
        paintDecorationVisualForExport(painter, p.decoration, size, paperHex);
        painter.restore();
    }
}

}  // namespace skerrow::print
