#include "widgets/blocks/note_block_environment.h"

#include "core/editor/rule_unit.h"
#include "widgets/editor_kit/rule_unit_snapper.h"

#include <algorithm>
#include <cmath>

namespace skerrow::rich {

double NoteBlockEnvironment::ruleUnit() const {
    if (measuredLine > 0) return measuredLine;
    const double factor = lineHeight > 0 ? lineHeight : 1.5;
    return std::max(8.0, fontSize * factor * 1.15);
}

double NoteBlockEnvironment::snapToRule(double height) const {
    return lined ? snapHeightToRuleUnit(height, ruleUnit()) : height;
}

std::unique_ptr<kit::BlockComponent> snapBlockToRuleUnit(const EditorTypography* typography,
                                                         std::unique_ptr<kit::BlockComponent> block) {
    if (!block || !typography || !typography->lined) return block;
    const double unit = typography->ruleUnit();
    if (unit <= 0 || dynamic_cast<kit::TextComponent*>(block.get()) || dynamic_cast<kit::RuleUnitSnapper*>(block.get())) return block;
    return std::make_unique<kit::RuleUnitSnapper>(std::move(block), unit);
}

double NoteBlockEnvironment::headingSize(int level) const {
    static const double factors[] = {2.0, 1.8, 1.6, 1.4, 1.2, 1.0};
    return fontSize * factors[std::clamp(level, 1, 6) - 1];
}

}  // namespace skerrow::rich
