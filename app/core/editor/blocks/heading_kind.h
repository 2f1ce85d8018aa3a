#pragma once

// A heading: a paragraph whose level is its "h1_body".."h6_body" attribution or, without one,
// its "qvHeadingLevel".

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct HeadingMeta {
    int level = 1;
    static std::optional<HeadingMeta> read(const kit::Node& node);  // nothing without a numeric level
    QVariantMap metadata() const;
};

const BlockKind& headingKind();

}  // namespace skerrow::rich
