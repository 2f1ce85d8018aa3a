#include "core/editor/blocks/block_keys.h"

#include <cmath>

namespace skerrow::rich {

QString metaText(const kit::Node& node, const QString& key) {
    const QVariant v = node.metadataValue(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

std::optional<double> metaNumber(const kit::Node& node, const QString& key) {
    const QVariant v = node.metadataValue(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d)) return d;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

QString qvBlockTypeOf(const kit::Node& node) { return metaText(node, key::qvBlockType); }

bool isBlockKind(const kit::Node& node, const QString& blockTypeId, const QString& qvBlockType) {
    return node.blockType() == blockTypeId || qvBlockTypeOf(node) == qvBlockType;
}

}  // namespace skerrow::rich
