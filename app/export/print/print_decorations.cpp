#include "export/print/print_decorations.h"

#include "core/decoration/export/decoration_export.h"
#include "core/decoration/decoration_hit_test.h"
#include "core/editor/blocks/block_kinds.h"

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

namespace {

// The first line of a text block on page `page`, in body coordinates, as wide as a caret.
QRectF firstLineOf(const PrintPagination& pages, int page, const QString& id, const QRectF& part) {
    for (const PrintSlice& s : pages.pages[std::size_t(page)].slices) {
        if (s.block->id != id || s.from > 0) continue;
        const double top = pages.inset + s.y + s.block->box.top();
        const double bottom = s.block->breaks.empty() ? part.bottom() : pages.inset + s.y + s.block->breaks.front();
        return QRectF(part.left(), top, 0, std::max(0.0, bottom - top));
    }
    return part;
}

}  // namespace

QSet<QString> firstLineBlocks(const std::vector<kit::NodePtr>& nodes) {
    QSet<QString> out;
    for (const kit::NodePtr& n : nodes) {
        const bool plain = n->kind() == kit::NodeKind::listItem || n->kind() == kit::NodeKind::task ||
                           (n->kind() == kit::NodeKind::paragraph && !rich::MathBlockMeta::marks(*n) &&
                            !rich::DiagramMeta::marks(*n) && !rich::InkCanvasMeta::marks(*n) &&
                            !rich::AssetBlockMeta::marks(*n) && !rich::CodeBlockMeta::marks(*n));
        if (plain) out.insert(n->id());
    }
    return out;
}

std::vector<std::vector<DecorationPlacement>> notePlacementsByPage(const PrintPagination& pages,
                                                                  const QList<Decoration>& decorations,
                                                                  const QSet<QString>& textBlocks) {
    std::vector<std::vector<DecorationPlacement>> out(std::size_t(pages.pageCount()));
    std::vector<QHash<QString, QRectF>> rects;
    QHash<QString, int> first, last;
    for (int i = 0; i < pages.pageCount(); ++i) {
        rects.push_back(pages.blockRects(i));
        for (auto it = rects.back().cbegin(); it != rects.back().cend(); ++it) {
            const QString id = it.key().mid(6);  // "block:"
            if (!first.contains(id)) first.insert(id, i);
            last.insert(id, i);
        }
    }
    const double height = pages.body.height();
    for (const Decoration& d : decorations) {
        const DecorationAnchor& a = d.anchor;
        if (a.rel == AnchorRelation::free || !a.blockId) {
            if (a.rel != AnchorRelation::free || height <= 0) continue;
            const int page = int(std::floor(a.dy / height));
            if (page >= 0 && page < pages.pageCount()) out[std::size_t(page)].push_back({d, QPointF(a.dx, a.dy - page * height)});
            continue;
        }
        const bool text = textBlocks.contains(*a.blockId);
        const QHash<QString, int>& pageOf = a.rel == AnchorRelation::after && !text ? last : first;
        const auto at = pageOf.constFind(*a.blockId);
        if (at == pageOf.constEnd()) continue;  // its block did not print
        QRectF r = rects[std::size_t(*at)].value(QStringLiteral("block:") + *a.blockId);
        if (text) r = firstLineOf(pages, *at, *a.blockId, r);
        const QPointF p = a.rel == AnchorRelation::before  ? QPointF(r.left() + a.dx, r.top() + a.dy)
                          : a.rel == AnchorRelation::after ? QPointF(r.left() + a.dx, r.bottom() + a.dy)
                                                           : r.center() + QPointF(a.dx, a.dy);
        out[std::size_t(*at)].push_back({d, p});
    }
    for (auto& page : out)
        std::stable_sort(page.begin(), page.end(), [](const DecorationPlacement& x, const DecorationPlacement& y) {
            return x.decoration.transform.zIndex() < y.decoration.transform.zIndex();
        });
    return out;
}

void paintDecorationPlacements(QPainter& painter, const std::vector<DecorationPlacement>& placements,
                               const QString& paperHex) {
    for (const DecorationPlacement& p : placements) {
        const QRectF box =
            decorationVisualBox(p.position, decorationBaseSizeForExport(p.decoration), p.decoration.transform.scale());
        painter.save();
        painter.translate(box.topLeft());
        paintDecorationVisualForExport(painter, p.decoration, box.size(), paperHex);
        painter.restore();
    }
}

}  // namespace skerrow::print
