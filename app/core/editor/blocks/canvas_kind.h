#pragma once

// A whiteboard: a paragraph of U+200B carrying the board's document.

#include "core/editor/blocks/block_kind.h"
#include "utils/json.h"

#include <optional>

namespace skerrow {
class CanvasData;
}

namespace skerrow::rich {

struct CanvasMeta {
    std::optional<json::Object> data;
    // A stored board that is there but no JSON object: kept as it came, never shown as empty.
    bool unreadable = false;
    static bool marks(const kit::Node& node);
    static CanvasMeta read(const kit::Node& node);
    // The board the node holds, read where it stands (a copy of its metadata would hold a long
    // card once more); none when it does not read, an empty board when the node holds none.
    static std::optional<CanvasData> readBoard(const kit::Node& node);
    // The board a stored canvas block holds, in place (nullptr for another kind or a block
    // without one).
    static const json::Object* dataOf(const json::Object& block);
    QVariantMap metadata() const;
};

const BlockKind& canvasKind();

}  // namespace skerrow::rich
