#pragma once

// A block in whole rule units: wraps a block's component, lays the child out as it is and
// gives the block the child's height raised to the next whole multiple of the rule unit. The
// child stays at the top; the added height lies empty below it. Everything else is the
// child's (positions, painting, the hosted widget).

#include "utils/app_api.h"
#include "widgets/editor_kit/component.h"

#include <memory>

namespace skerrow::kit {

class SKERROW_APP_API RuleUnitSnapper final : public BlockComponent {
public:
    RuleUnitSnapper(std::unique_ptr<BlockComponent> child, double ruleUnit);

    double ruleUnit() const { return ruleUnit_; }
    // A new unit needs a new layout (true); the same unit again changes nothing (false).
    bool setRuleUnit(double ruleUnit);
    // How many layouts this snapper has run.
    int layoutCount() const { return layouts_; }
    BlockComponent& child() const { return *child_; }
    // The child's natural height at a width, snapped the same way.
    double intrinsicHeight(double width);

    void layout(double width) override;
    QSizeF size() const override { return size_; }
    double trailingSpace() const override;
    void paint(QPainter& painter, const PaintContext& context) const override { child_->paint(painter, context); }
    NodePosition beginningPosition() const override { return child_->beginningPosition(); }
    NodePosition endPosition() const override { return child_->endPosition(); }
    NodePosition positionAt(const QPointF& local) const override { return child_->positionAt(local); }
    QRectF caretRect(const NodePosition& position) const override { return child_->caretRect(position); }
    std::vector<QRectF> selectionRects(const NodePosition& from, const NodePosition& to) const override {
        return child_->selectionRects(from, to);
    }
    std::optional<NodePosition> moveLeft(const NodePosition& p, MoveUnit unit) const override { return child_->moveLeft(p, unit); }
    std::optional<NodePosition> moveRight(const NodePosition& p, MoveUnit unit) const override { return child_->moveRight(p, unit); }
    std::optional<NodePosition> moveUp(const NodePosition& p, double x) const override { return child_->moveUp(p, x); }
    std::optional<NodePosition> moveDown(const NodePosition& p, double x) const override { return child_->moveDown(p, x); }
    NodePosition beginningNearX(double x) const override { return child_->beginningNearX(x); }
    NodePosition endNearX(double x) const override { return child_->endNearX(x); }
    std::optional<Attribution> attributionAt(const QPointF& local, const AttributionPredicate& pred) const override {
        return child_->attributionAt(local, pred);
    }
    bool handlePress(const QPointF& local) override { return child_->handlePress(local); }
    bool handleDoublePress(const QPointF& local) override { return child_->handleDoublePress(local); }
    QWidget* hostedWidget() const override { return child_->hostedWidget(); }
    const TextBlockLayout* textLayout() const override { return child_->textLayout(); }
    void reuseLayoutOf(BlockComponent& previous) override;

private:
    std::unique_ptr<BlockComponent> child_;
    double ruleUnit_;
    QSizeF size_;
    int layouts_ = 0;
};

// The component a block is drawn with: the snapper's child, or the component itself.
SKERROW_APP_API const BlockComponent* unsnapped(const BlockComponent* component);

}  // namespace skerrow::kit
