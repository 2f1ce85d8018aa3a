#include "core/decoration/decoration_undo.h"

#include <algorithm>
#include <limits>

namespace skerrow {

void DecorationUndoStack::push(DecorationChange change) {
    if (undo_.size() >= kMaxUndo) undo_.removeFirst();
    undo_.append(std::move(change));
    redo_.clear();
}

std::optional<DecorationChange> DecorationUndoStack::popForUndo() {
    if (undo_.isEmpty()) return std::nullopt;
    DecorationChange c = undo_.takeLast();
    redo_.append(c);
    return c;
}

std::optional<DecorationChange> DecorationUndoStack::popForRedo() {
    if (redo_.isEmpty()) return std::nullopt;
    DecorationChange c = redo_.takeLast();
    undo_.append(c);
    return c;
}

void DecorationUndoStack::clear() {
    undo_.clear();
    redo_.clear();
}

DecorationAnchor DecorationAnchorResolver::anchorFromViewportPoint(double x, double y) const {
    DecorationAnchor a;
    if (blockAtY_)
        if (std::optional<QString> id = blockAtY_(y))
            if (std::optional<QRectF> r = blockRect_ ? blockRect_(*id) : std::nullopt) {
                a.blockId = *id;
                a.rel = AnchorRelation::after;
                a.dx = x - r->left();
                a.dy = y - (r->bottom() - scroll_());
                return a;
            }
    a.rel = AnchorRelation::free;
    a.dx = x;
    a.dy = y;
    return a;
}

std::optional<QPointF> DecorationAnchorResolver::viewportPointFromAnchor(const DecorationAnchor& anchor) const {
    if (!anchor.blockId || !blockRect_) return std::nullopt;
    const std::optional<QRectF> r = blockRect_(*anchor.blockId);
    if (!r) return std::nullopt;
    const double s = scroll_();
    switch (anchor.rel) {
    case AnchorRelation::before: return QPointF(r->left() + anchor.dx, r->top() - s + anchor.dy);
    case AnchorRelation::after: return QPointF(r->left() + anchor.dx, r->bottom() - s + anchor.dy);
    case AnchorRelation::overlay: return QPointF(r->center().x() + anchor.dx, r->top() - s + r->height() / 2 + anchor.dy);
    case AnchorRelation::free: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QPointF> DecorationAnchorResolver::measureVisualPositionInDocCoords(const Decoration& d) const {
    const DecorationAnchor& a = d.anchor;
    if (a.rel == AnchorRelation::free) return QPointF(a.dx, a.dy + scroll_());
    if (!a.blockId || !blockRect_) return std::nullopt;
    const std::optional<QRectF> r = blockRect_(*a.blockId);
    if (!r) return std::nullopt;
    switch (a.rel) {
    case AnchorRelation::before: return QPointF(r->left() + a.dx, r->top() + a.dy);
    case AnchorRelation::after: return QPointF(r->left() + a.dx, r->bottom() + a.dy);
    case AnchorRelation::overlay: return r->center() + QPointF(a.dx, a.dy);
    case AnchorRelation::free: break;
    }
    return std::nullopt;
}

QString decorationToClipboardText(const Decoration& d) {
    return QString::fromLatin1(kDecorationClipboardScheme) + json::write(d.toJson());
}

std::optional<Decoration> decorationFromClipboardText(const QString& text) {
    const QString scheme = QString::fromLatin1(kDecorationClipboardScheme);
    if (!text.startsWith(scheme)) return std::nullopt;
    try {
        return Decoration::fromJson(json::parseObject(text.mid(scheme.size())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace skerrow
