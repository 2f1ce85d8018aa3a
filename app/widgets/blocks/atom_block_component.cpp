#include "widgets/blocks/atom_block_component.h"

#include <algorithm>

namespace skerrow::rich {

kit::NodePosition AtomBlockComponent::beginningPosition() const {
    if (length_ >= 0) return kit::TextPosition{0};
    return kit::BlockPosition{kit::BlockEdge::upstream};
}

kit::NodePosition AtomBlockComponent::endPosition() const {
    if (length_ >= 0) return kit::TextPosition{length_};
    return kit::BlockPosition{kit::BlockEdge::downstream};
}

bool AtomBlockComponent::atEnd(const kit::NodePosition& p) const {
    if (const auto* t = std::get_if<kit::TextPosition>(&p)) return std::clamp(t->offset, 0, std::max(0, length_)) > 0;
    return std::get<kit::BlockPosition>(p).edge == kit::BlockEdge::downstream;
}

bool AtomBlockComponent::selectedIn(const kit::PaintContext& context) const {
    return context.selection && atEnd(context.selection->first) != atEnd(context.selection->second);
}

QRectF AtomBlockComponent::paddedBox(QSizeF size, const kit::StyleProps& style) {
    return QRectF(style.padding.l(), style.padding.t(), size.width() - style.padding.l() - style.padding.r(),
                  size.height() - style.padding.t() - style.padding.b());
}

kit::NodePosition AtomBlockComponent::positionAt(const QPointF& local) const {
    return local.x() >= size_.width() / 2 ? endPosition() : beginningPosition();
}

QRectF AtomBlockComponent::caretRect(const kit::NodePosition& position) const {
    const QRectF box = atomBox();
    const bool end = atEnd(position);
    if (caret_ == Caret::onEdge) return QRectF(end ? box.right() : box.left(), box.top(), 1, box.height());
    return QRectF(end ? box.right() + 1 : box.left() - 3, box.top(), 2, std::max(4.0, box.height()));
}

std::vector<QRectF> AtomBlockComponent::selectionRects(const kit::NodePosition& from, const kit::NodePosition& to) const {
    if (atEnd(from) == atEnd(to)) return {};
    return {atomBox()};
}

std::optional<kit::NodePosition> AtomBlockComponent::moveLeft(const kit::NodePosition& p, kit::MoveUnit) const {
    if (atEnd(p)) return beginningPosition();
    return std::nullopt;
}

std::optional<kit::NodePosition> AtomBlockComponent::moveRight(const kit::NodePosition& p, kit::MoveUnit) const {
    if (!atEnd(p)) return endPosition();
    return std::nullopt;
}

}  // namespace skerrow::rich
