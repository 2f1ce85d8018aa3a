#pragma once

// A code block: a paragraph under "code_block" with its language.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct CodeBlockMeta {
    QString language;  // trimmed; empty: none
    static bool marks(const kit::Node& node);
    static CodeBlockMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& codeBlockKind();

}  // namespace skerrow::rich
