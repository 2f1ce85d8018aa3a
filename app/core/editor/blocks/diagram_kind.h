#pragma once

// A diagram: a paragraph holding its source, with its language, options and sizes.

#include "core/editor/blocks/block_kind.h"
#include "utils/json.h"

namespace skerrow::rich {

struct DiagramMeta {
    QString language;  // empty: none stored (the writer then says "mermaid")
    std::optional<json::Object> options;
    std::optional<double> displayWidth;
    std::optional<qint64> renderWidth;
    QString align;  // empty: none
    static bool marks(const kit::Node& node);
    static DiagramMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& diagramKind();

}  // namespace skerrow::rich
