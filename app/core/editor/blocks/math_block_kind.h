#pragma once

// A formula block: a paragraph holding its LaTeX source.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct MathBlockMeta {
    static bool marks(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& mathBlockKind();

}  // namespace skerrow::rich
