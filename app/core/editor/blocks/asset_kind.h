#pragma once

// An attachment card: a paragraph holding the file's name, its resource id, type and size.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

struct AssetBlockMeta {
    QString resourceId;
    QString mime;
    std::optional<qint64> sizeBytes;
    static bool marks(const kit::Node& node);
    static AssetBlockMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

const BlockKind& assetKind();

}  // namespace skerrow::rich
