#pragma once

// A quote: a paragraph whose "blockType" is the quote's.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct QuoteMeta {
    static bool marks(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& blockquoteKind();

}  // namespace skerrow::rich
