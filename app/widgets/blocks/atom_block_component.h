#pragma once

// A block the caret passes as a whole: one stop before it and one after (a paragraph's offsets 0
// and its length, or the block edges of a node without text), the whole box selected between them.

#include "utils/app_api.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

class SKERROW_APP_API AtomBlockComponent : public kit::BlockComponent {
public:
    QSizeF size() const override { return size_; }
    kit::NodePosition beginningPosition() const override;
    kit::NodePosition endPosition() const override;
    kit::NodePosition positionAt(const QPointF& local) const override;
    QRectF caretRect(const kit::NodePosition& position) const override;
    std::vector<QRectF> selectionRects(const kit::NodePosition& from, const kit::NodePosition& to) const override;
    std::optional<kit::NodePosition> moveLeft(const kit::NodePosition& p, kit::MoveUnit unit) const override;
    std::optional<kit::NodePosition> moveRight(const kit::NodePosition& p, kit::MoveUnit unit) const override;

protected:
    // Where the caret stands: a thin line on the box's edge (cards), or a wider one just
    // outside it (blocks hosting a widget, which would cover a caret drawn on their edge).
    enum class Caret { onEdge, outside };

    // textLength < 0: a node without text, whose stops are its block edges.
    AtomBlockComponent(int textLength, Caret caret) : length_(textLength), caret_(caret) {}

    // The box the selection covers and the caret stands beside.
    virtual QRectF atomBox() const = 0;

    bool atEnd(const kit::NodePosition& p) const;
    // Whether the painted selection runs across the block.
    bool selectedIn(const kit::PaintContext& context) const;
    // The box inside the style's padding, the usual atom box of a block hosting a widget.
    static QRectF paddedBox(QSizeF size, const kit::StyleProps& style);
    void setTextLength(int textLength) { length_ = textLength; }
    int textLength() const { return length_; }

    QSizeF size_;

private:
    int length_;
    Caret caret_;
};

}  // namespace skerrow::rich
