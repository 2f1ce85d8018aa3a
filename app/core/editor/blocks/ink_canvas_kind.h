#pragma once

// A handwriting canvas: a paragraph of U+200B carrying the canvas settings.

#include "core/editor/blocks/block_kind.h"
#include "utils/json.h"

namespace skerrow::rich {

struct InkCanvasMeta {
    json::Object attrs;
    static bool marks(const kit::Node& node);
    static InkCanvasMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& inkCanvasKind();

}  // namespace skerrow::rich
