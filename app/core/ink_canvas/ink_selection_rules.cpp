#include "core/ink_canvas/ink_selection_rules.h"

#include "core/ink_canvas/ink_canvas_painter.h"

#include <algorithm>

namespace skerrow {

namespace {

QPointF centreOf(const QRectF& r) { return QPointF((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2); }

// Overlap with positive area on both axes: touching edges do not count.
bool overlaps(const QRectF& b, double left, double top, double right, double bottom) {
    return b.right() > left && b.left() < right && b.bottom() > top && b.top() < bottom;
}

QRectF unite(const std::optional<QRectF>& u, const QRectF& r) {
    if (!u) return r;
    const double l = std::min(u->left(), r.left()), t = std::min(u->top(), r.top());
    const double rr = std::max(u->right(), r.right()), b = std::max(u->bottom(), r.bottom());
    return QRectF(QPointF(l, t), QPointF(rr, b));
}

InkStroke movedStroke(const InkStroke& s, QPointF delta) {
    std::vector<InkPoint> points = s.points.toVector();
    for (InkPoint& p : points) {
        p.x += delta.x();
        p.y += delta.y();
    }
    InkStroke out = s;
    out.points = InkPointList(std::move(points));
    return out;
}

// The commit's common end: old strokes' and new strokes' areas, the diff in list order.
InkSelectionCommit finish(QList<InkStroke> strokes, QList<InkEntity> entities, const QList<InkStroke>& oldStrokes,
                          const QList<InkStroke>& newStrokes, const QList<InkEntity>& oldEntities,
                          const QList<InkEntity>& newEntities) {
    InkSelectionCommit c;
    c.strokes = std::move(strokes);
    c.entities = std::move(entities);
    for (const InkStroke& s : oldStrokes) c.invalidated.append(InkCanvasPainter::strokeBoundsOf(s));
    for (const InkStroke& s : newStrokes) c.invalidated.append(InkCanvasPainter::strokeBoundsOf(s));
    for (const InkStroke& s : newStrokes) c.diff.added.append(StrokeEntity::fromStroke(s));
    c.diff.added.append(newEntities);
    for (const InkStroke& s : oldStrokes) c.diff.removed.append(StrokeEntity::fromStroke(s));
    c.diff.removed.append(oldEntities);
    return c;
}

}  // namespace

QRectF inkPolygonBounds(const QList<InkVertex>& polygon) {
    if (polygon.isEmpty()) return QRectF(0, 0, 0, 0);
    double l = polygon.front().x, r = l, t = polygon.front().y, b = t;
    for (const InkVertex& v : polygon) {
        l = std::min(l, v.x);
        r = std::max(r, v.x);
        t = std::min(t, v.y);
        b = std::max(b, v.y);
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

std::optional<QRectF> inkEntityBounds(const InkEntity& entity) {
    QRectF r;
    if (const ShapeFillEntity* f = entity.as<ShapeFillEntity>()) r = inkPolygonBounds(f->polygon);
    else if (const TextBoxEntity* t = entity.as<TextBoxEntity>()) r = QRectF(QPointF(t->bbox.left, t->bbox.top), QPointF(t->bbox.right, t->bbox.bottom));
    else return std::nullopt;
    if (r.left() == 0 && r.top() == 0 && r.right() == 0 && r.bottom() == 0) return std::nullopt;
    return r;
}

bool inkPointInPolygon(QPointF p, const QList<QPointF>& poly) {
    if (poly.size() < 3) return false;
    bool inside = false;
    for (qsizetype i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const QPointF a = poly[i], b = poly[j];
        if ((a.y() > p.y()) != (b.y() > p.y())) {
            const double x = (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y() + 1e-12) + a.x();
            if (p.x() < x) inside = !inside;
        }
    }
    return inside;
}

bool InkSelectionRules::layerEditable(int layerId) const {
    for (const InkLayer& l : layers_)
        if (l.id == layerId) return l.visible && !l.locked;
    return true;
}

bool InkSelectionRules::isEntityEditable(const InkEntity& entity) const {
    if (editedTextBox_ && entity.as<TextBoxEntity>() && entity.id() == *editedTextBox_) return false;
    return layerEditable(entity.layerId());
}

InkSelectionIds InkSelectionRules::marquee(QPointF a, QPointF b, const QList<InkStroke>& strokes,
                                           const QList<InkEntity>& entities) const {
    const double l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x()), t = std::min(a.y(), b.y()), bo = std::max(a.y(), b.y());
    InkSelectionIds ids;
    for (const InkStroke& s : strokes)
        if (isStrokeEditable(s) && overlaps(InkCanvasPainter::strokeBoundsOf(s), l, t, r, bo)) ids.strokes.insert(s.id);
    for (const InkEntity& e : entities) {
        const std::optional<QRectF> bounds = inkEntityBounds(e);
        if (bounds && isEntityEditable(e) && overlaps(*bounds, l, t, r, bo)) ids.entities.insert(e.id());
    }
    return ids;
}

InkSelectionIds InkSelectionRules::lasso(const QList<QPointF>& loop, const QList<InkStroke>& strokes,
                                         const QList<InkEntity>& entities) const {
    InkSelectionIds ids;
    if (loop.size() < 3) return ids;
    for (const InkStroke& s : strokes)
        if (isStrokeEditable(s) && inkPointInPolygon(centreOf(InkCanvasPainter::strokeBoundsOf(s)), loop)) ids.strokes.insert(s.id);
    for (const InkEntity& e : entities) {
        const std::optional<QRectF> bounds = inkEntityBounds(e);
        if (bounds && isEntityEditable(e) && inkPointInPolygon(centreOf(*bounds), loop)) ids.entities.insert(e.id());
    }
    return ids;
}

std::optional<QRectF> inkSelectedUnionBounds(const InkSelectionIds& ids, const QList<InkStroke>& strokes,
                                             const QList<InkEntity>& entities) {
    std::optional<QRectF> u;
    if (ids.empty()) return u;
    for (const InkStroke& s : strokes)
        if (ids.strokes.contains(s.id)) u = unite(u, InkCanvasPainter::strokeBoundsOf(s));
    for (const InkEntity& e : entities)
        if (ids.entities.contains(e.id()))
            if (const std::optional<QRectF> b = inkEntityBounds(e)) u = unite(u, *b);
    return u;
}

bool inkPointInSelectedBounds(QPointF p, const std::optional<QRectF>& u) {
    if (!u) return false;
    const QRectF g = u->adjusted(-8, -8, 8, 8);
    return p.x() >= g.left() && p.x() < g.right() && p.y() >= g.top() && p.y() < g.bottom();
}

QRectF inkActionBarRect(const QRectF& u, QPointF delta, QSizeF canvas) {
    const double left = std::clamp(centreOf(u).x() + delta.x() - kInkActionBarWidth / 2, 0.0,
                                   std::max(0.0, canvas.width() - kInkActionBarWidth));
    const double top = std::clamp(u.top() + delta.y() - 76, 0.0, std::max(0.0, canvas.height() - kInkActionBarHeight));
    return QRectF(left, top, kInkActionBarWidth, kInkActionBarHeight);
}

QRectF inkActionBarViewRect(const QRectF& u, QSizeF view) {
    // In pixels, as the handles are: 76 canvas units at a small zoom are fewer pixels than the
    // bar is tall and it would cover the rotate handle and the top edge's handles.
    const double clear = kRotateHandleOffset + kHandleReach + 4;
    double top = u.top() - clear - kInkActionBarHeight;
    if (top < 0) top = u.bottom() + kHandleReach + 4;
    top = std::clamp(top, 0.0, std::max(0.0, view.height() - kInkActionBarHeight));
    const double left = std::clamp(u.center().x() - kInkActionBarWidth / 2, 0.0, std::max(0.0, view.width() - kInkActionBarWidth));
    return QRectF(left, top, kInkActionBarWidth, kInkActionBarHeight);
}

InkSelectPress inkSelectPressGesture(QPointF p, bool primary, const InkSelectionIds& ids, const std::optional<QRectF>& u,
                                     std::optional<QRectF> bar, bool lassoMode, SelectionHandle* handle, double unit) {
    if (!primary) return InkSelectPress::ignored;
    if (bar && bar->contains(p)) return InkSelectPress::actionBar;
    if (!ids.empty() && u) {
        const SelectionHandle h = hitHandle(p, *u, unit);
        if (h != SelectionHandle::none) {
            if (handle) *handle = h;
            return InkSelectPress::handle;
        }
    }
    if (inkPointInSelectedBounds(p, u)) return InkSelectPress::move;
    return lassoMode ? InkSelectPress::newLasso : InkSelectPress::newMarquee;
}

std::optional<InkSelectionCommit> inkCommitMove(QPointF delta, const InkSelectionIds& ids, const QList<InkStroke>& strokes,
                                                const QList<InkEntity>& entities) {
    if (delta.isNull() || ids.empty()) return std::nullopt;
    QList<InkStroke> newList = strokes, oldS, newS;
    for (InkStroke& s : newList)
        if (ids.strokes.contains(s.id)) {
            oldS.append(s);
            s = movedStroke(s, delta);
            newS.append(s);
        }
    QList<InkEntity> newEntities = entities, oldE, newE;
    for (InkEntity& e : newEntities) {
        if (!ids.entities.contains(e.id())) continue;
        if (const TextBoxEntity* t = e.as<TextBoxEntity>()) {
            oldE.append(e);
            e = translateTextBox(*t, delta);
            newE.append(e);
        } else if (const ShapeFillEntity* f = e.as<ShapeFillEntity>()) {
            oldE.append(e);
            e = translateShapeFill(*f, delta);
            newE.append(e);
        }
    }
    if (oldS.isEmpty() && oldE.isEmpty()) return std::nullopt;
    return finish(std::move(newList), std::move(newEntities), oldS, newS, oldE, newE);
}

std::optional<InkSelectionCommit> inkCommitTransform(const InkTransform& t, const InkSelectionIds& captured,
                                                     const QList<InkStroke>& strokes, const QList<InkEntity>& entities) {
    if (t.isIdentity() || captured.empty()) return std::nullopt;
    const double w = baseWidthScaleFactor(t.scaleX, t.scaleY);
    QList<InkStroke> newList = strokes, oldS, newS;
    for (InkStroke& s : newList)
        if (captured.strokes.contains(s.id)) {
            oldS.append(s);
            s.points = transformStrokePoints(t.pivot, s.points, t.rotation, t.scaleX, t.scaleY);
            s.width = std::clamp(s.width * w, kInkMinStrokeWidth, kInkMaxStrokeWidth);
            newS.append(s);
        }
    QList<InkEntity> newEntities = entities, oldE, newE;
    for (InkEntity& e : newEntities) {
        if (!captured.entities.contains(e.id())) continue;
        if (const TextBoxEntity* box = e.as<TextBoxEntity>()) {
            oldE.append(e);
            e = transformTextBox(*box, t.pivot, t.rotation, t.scaleX, t.scaleY);
            newE.append(e);
        } else if (const ShapeFillEntity* f = e.as<ShapeFillEntity>()) {
            oldE.append(e);
            e = transformShapeFill(*f, t.pivot, t.rotation, t.scaleX, t.scaleY);
            newE.append(e);
        }
    }
    if (oldS.isEmpty() && oldE.isEmpty()) return std::nullopt;
    return finish(std::move(newList), std::move(newEntities), oldS, newS, oldE, newE);
}

}  // namespace skerrow
