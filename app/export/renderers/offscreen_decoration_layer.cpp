#include "export/renderers/offscreen_decoration_layer.h"

#include "utils/json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <cmath>

namespace skerrow::raster {

namespace {

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

std::optional<Decoration> parseDecoration(const QVariantMap& m) {
    try {
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact);
        return Decoration::fromJson(json::parseUtf8(text).as_object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int wholePart(double v) { return int(std::trunc(v)); }

}  // namespace

QHash<QString, QPointF> extractDocPositions(const QList<QVariantMap>& raw) {
    QHash<QString, QPointF> out;
    for (const QVariantMap& m : raw) {
        const QVariant id = m.value(QStringLiteral("id"));
        const QVariant pos = m.value(QStringLiteral("_export_doc_pos"));
        if (id.typeId() != QMetaType::QString || pos.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap p = pos.toMap();
        const QVariant x = p.value(QStringLiteral("x")), y = p.value(QStringLiteral("y"));
        if (!isNumber(x) || !isNumber(y)) continue;
        out.insert(id.toString(), QPointF(x.toDouble(), y.toDouble()));
    }
    return out;
}

QList<Decoration> selectDecorationsForPage(const QList<QVariantMap>& raw, const QHash<QString, QPointF>& positions,
                                           const QStringList& pageNodeIds, int page, double editorMarginTopPx,
                                           double editorPageHeightPx, double pictureHeight) {
    QList<Decoration> out;
    for (const QVariantMap& m : raw) {
        const std::optional<Decoration> d = parseDecoration(m);
        if (!d) continue;
        const auto pos = positions.constFind(d->id);
        if (pos != positions.constEnd() && editorPageHeightPx > 0) {
            if (wholePart((pos->y() + editorMarginTopPx) / editorPageHeightPx) == page) out.append(*d);
            continue;
        }
        if (d->anchor.rel != AnchorRelation::free) {
            if (d->anchor.blockId && pageNodeIds.contains(*d->anchor.blockId)) out.append(*d);
            continue;
        }
        if (pictureHeight > 0 && wholePart(d->anchor.dy / pictureHeight) == page) out.append(*d);
    }
    return out;
}

std::vector<print::DecorationPlacement> placeDecorationsOnPage(const QList<Decoration>& chosen,
                                                               const QHash<QString, QPointF>& positions,
                                                               const QHash<QString, QRectF>& blockRects, int page,
                                                               double pictureHeight,
                                                               const PageDecorationGeometry& g) {
    std::vector<print::DecorationPlacement> out;
    QList<Decoration> rest;
    for (const Decoration& d : chosen) {
        const auto pos = positions.constFind(d.id);
        if (pos == positions.constEnd() || g.editorPageHeightPx <= 0) {
            rest.append(d);
            continue;
        }
        const double y = pos->y() + g.editorMarginTopPx;
        const int m = wholePart(y / g.editorPageHeightPx);
        if (m != page) continue;
        out.push_back({d, QPointF(pos->x() + g.editorMarginLeftPx - g.pdfMarginPt.x() * 4.0 / 3.0,
                                  y - m * g.editorPageHeightPx - g.pdfMarginPt.y() * 4.0 / 3.0)});
    }
    // A free decoration without a recorded position sits on the page its offset reaches, at the
    // offset's remainder on that page.
    QList<Decoration> anchored;
    for (Decoration d : rest) {
        if (d.anchor.rel == AnchorRelation::free && pictureHeight > 0) {
            const int m = wholePart(d.anchor.dy / pictureHeight);
            if (m == page) out.push_back({d, QPointF(d.anchor.dx, d.anchor.dy - m * pictureHeight)});
            continue;
        }
        anchored.append(d);
    }
    for (print::DecorationPlacement& p : print::computeDecorationPlacementsForPage(blockRects, anchored, page, pictureHeight))
        out.push_back(std::move(p));
    return out;
}

std::vector<std::vector<print::DecorationPlacement>> placeUnrecordedDecorations(
    const QList<QVariantMap>& raw, const QHash<QString, QPointF>& positions, double editorPageHeightPx,
    const print::PrintPagination& pagination, const QSet<QString>& firstLineBlocks) {
    QList<Decoration> unrecorded;
    for (const QVariantMap& m : raw) {
        const std::optional<Decoration> d = parseDecoration(m);
        if (d && (editorPageHeightPx <= 0 || !positions.contains(d->id))) unrecorded.append(*d);
    }
    if (unrecorded.isEmpty()) return std::vector<std::vector<print::DecorationPlacement>>(std::size_t(pagination.pageCount()));
    return print::notePlacementsByPage(pagination, unrecorded, firstLineBlocks);
}

void OffscreenDecorationLayer::paint(QPainter& painter) const {
    if (placements_.empty()) return;
    print::paintDecorationPlacements(painter, placements_, paper_);
}

}  // namespace skerrow::raster
