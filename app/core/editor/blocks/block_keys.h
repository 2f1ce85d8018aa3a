#pragma once

// The metadata keys of note blocks on editor nodes and the lenient readers of their values.
// The kinds under kinds/ are the only ones that spell a kind's keys.

#include "core/editor/model/nodes.h"

#include <QString>
#include <optional>

namespace skerrow::rich {

namespace key {
inline const QString qvBlockType = QStringLiteral("qvBlockType");
inline const QString qvHeadingLevel = QStringLiteral("qvHeadingLevel");
inline const QString language = QStringLiteral("language");
inline const QString resourceId = QStringLiteral("resource_id");
inline const QString mime = QStringLiteral("mime");
inline const QString sizeBytes = QStringLiteral("size_bytes");
inline const QString diagramLanguage = QStringLiteral("diagramLanguage");
inline const QString diagramOptions = QStringLiteral("diagramOptions");
inline const QString diagramWidth = QStringLiteral("diagramWidth");
inline const QString diagramRenderWidth = QStringLiteral("diagramRenderWidth");
inline const QString diagramAlign = QStringLiteral("diagramAlign");
inline const QString canvasData = QStringLiteral("canvasData");
inline const QString inkCanvasAttrs = QStringLiteral("qvInkCanvasAttrs");
inline const QString captionFor = QStringLiteral("_captionFor");
inline const QString embedTarget = QStringLiteral("embedTarget");
inline const QString width = QStringLiteral("width");
inline const QString align = QStringLiteral("align");
inline const QString imageTitle = QStringLiteral("imageTitle");
inline const QString numeralStyle = QStringLiteral("numeralStyle");
}  // namespace key

// Metadata values: a text only when the value is a text; a finite number only when it is one.
QString metaText(const kit::Node& node, const QString& key);
std::optional<double> metaNumber(const kit::Node& node, const QString& key);
// The node's "qvBlockType" text (empty when absent).
QString qvBlockTypeOf(const kit::Node& node);
// The block type a paragraph's metadata names: "blockType" id or "qvBlockType".
bool isBlockKind(const kit::Node& node, const QString& blockTypeId, const QString& qvBlockType);

}  // namespace skerrow::rich
