#pragma once

// A horizontal rule: a paragraph of seven U+2015 under "hr_line".

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct RuleMeta {
    static bool marks(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& ruleKind();

}  // namespace skerrow::rich
