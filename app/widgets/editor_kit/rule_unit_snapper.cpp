#include "widgets/editor_kit/rule_unit_snapper.h"

#include "core/editor/rule_unit.h"

namespace skerrow::kit {

RuleUnitSnapper::RuleUnitSnapper(std::unique_ptr<BlockComponent> child, double ruleUnit)
    : child_(std::move(child)), ruleUnit_(ruleUnit) {}

bool RuleUnitSnapper::setRuleUnit(double ruleUnit) {
    if (ruleUnit == ruleUnit_) return false;
    ruleUnit_ = ruleUnit;
    return true;
}

double RuleUnitSnapper::intrinsicHeight(double width) {
    child_->layout(width);
    return snapHeightToRuleUnit(child_->size().height(), ruleUnit_);
}

void RuleUnitSnapper::layout(double width) {
    ++layouts_;
    child_->layout(width);
    const QSizeF natural = child_->size();
    size_ = QSizeF(natural.width(), snapHeightToRuleUnit(natural.height(), ruleUnit_));
}

double RuleUnitSnapper::trailingSpace() const { return size_.height() - child_->size().height() + child_->trailingSpace(); }

void RuleUnitSnapper::reuseLayoutOf(BlockComponent& previous) {
    if (auto* snapper = dynamic_cast<RuleUnitSnapper*>(&previous))
        child_->reuseLayoutOf(*snapper->child_);
    else
        child_->reuseLayoutOf(previous);
}

const BlockComponent* unsnapped(const BlockComponent* component) {
    if (const auto* s = dynamic_cast<const RuleUnitSnapper*>(component)) return &s->child();
    return component;
}

}  // namespace skerrow::kit
