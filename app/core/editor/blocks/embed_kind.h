#pragma once

// An embedded note: a paragraph naming the note's title.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct EmbedMeta {
    QString target;
    static std::optional<EmbedMeta> read(const kit::Node& node);  // nothing without a target
    QVariantMap metadata() const;
};

const BlockKind& embedKind();

}  // namespace skerrow::rich
