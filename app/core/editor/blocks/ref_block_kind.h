#pragma once

// A reference to another note or block: a paragraph holding the preview text.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct RefBlockMeta {
    // "ref_id", "ref_mode", "target_note_id", "target_block_id", "ref_preview", "target_title",
    // each present only when it was a text.
    static const std::vector<QString>& keys();
    std::vector<std::pair<QString, QString>> fields;  // in keys() order
    static bool marks(const kit::Node& node);
    static RefBlockMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& refBlockKind();

}  // namespace skerrow::rich
