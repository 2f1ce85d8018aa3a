#pragma once

// An image's caption: a paragraph right after the image it names.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct ImageCaptionMeta {
    QString forNodeId;
    static bool marks(const kit::Node& node);
    static ImageCaptionMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& imageCaptionKind();

}  // namespace skerrow::rich
