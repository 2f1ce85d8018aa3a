#pragma once

// A picture: the kit's image node with its width, alignment, resource id and title.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

// "width" and "align" as stored (any value; invalid: none), "resource_id", "imageTitle".
struct ImageMeta {
    QVariant width;
    QVariant align;
    QString resourceId;  // empty: none
    QString title;       // empty: none
    static ImageMeta read(const kit::Node& node);
    QVariantMap metadata() const;  // without the image's own "blockType"
};

const BlockKind& imageKind();

}  // namespace skerrow::rich
