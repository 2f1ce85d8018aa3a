#include "core/decoration/decoration_hit_test.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

// Topmost first: z descending, a later entry above an earlier one of the same z.
QList<int> topmostFirst(const QList<PlacedDecoration>& placed, const QList<int>& indexes) {
    QList<int> out = indexes;
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        if (placed[a].zIndex != placed[b].zIndex) return placed[a].zIndex > placed[b].zIndex;
        return a > b;
    });
    return out;
}

}  // namespace

QRectF decorationVisualBox(QPointF anchor, QSizeF base, double k) {
    const double w = base.width() * k, h = base.height() * k;
    return {anchor.x() - (w - base.width()) / 2, anchor.y() - (h - base.height()) / 2, w, h};
}

bool decorationBoxContains(const QRectF& box, double rotation, QPointF point) {
    QPointF p = point;
    if (rotation != 0) {
        // Turn the point back by the decoration's turn, about the same centre.
        const QPointF c = box.center();
        const double cs = std::cos(-rotation), sn = std::sin(-rotation);
        const QPointF d = point - c;
        p = c + QPointF(d.x() * cs - d.y() * sn, d.x() * sn + d.y() * cs);
    }
    return p.x() >= box.left() && p.x() < box.left() + box.width() && p.y() >= box.top() &&
           p.y() < box.top() + box.height();
}

std::optional<QString> hitTestDecorations(const QList<PlacedDecoration>& placed, QPointF point) {
    QList<int> under;
    for (int i = 0; i < placed.size(); ++i)
        if (!placed[i].locked && decorationBoxContains(placed[i].box, placed[i].rotation, point)) under.append(i);
    if (under.isEmpty()) return std::nullopt;
    return placed[topmostFirst(placed, under).front()].id;
}

std::optional<QString> cyclePickAt(const QList<PlacedDecoration>& placed, QPointF point, const QString& selectedId) {
    QList<int> under;
    for (int i = 0; i < placed.size(); ++i)
        if (!placed[i].locked && decorationBoxContains(placed[i].box, placed[i].rotation, point)) under.append(i);
    if (under.size() < 2) return std::nullopt;
    const QList<int> order = topmostFirst(placed, under);
    for (int i = 0; i < order.size(); ++i)
        if (placed[order[i]].id == selectedId) return placed[order[(i + 1) % order.size()]].id;
    return placed[order.front()].id;
}

QString uniqueDecorationId(const QString& wanted, const QSet<QString>& taken) {
    if (!taken.contains(wanted)) return wanted;
    for (int n = 2;; ++n) {
        const QString next = wanted + QLatin1Char('-') + QString::number(n);
        if (!taken.contains(next)) return next;
    }
}

bool isVisuallyInsideCanvasBlock(const Decoration& d, const std::optional<QString>& blockType) {
    if (d.anchor.rel != AnchorRelation::after || d.anchor.dy >= 0 || !d.anchor.blockId || d.anchor.blockId->isEmpty())
        return false;
    return blockType && (*blockType == QLatin1String("canvas") || *blockType == QLatin1String("ink_canvas"));
}

}  // namespace skerrow
