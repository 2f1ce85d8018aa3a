#pragma once

// The metadata of note blocks on editor nodes, read and written in one place. Blocks that
// the format keeps as paragraphs carry their kind in "qvBlockType" (and most a named
// "blockType") plus keys of their own; each kind has one accessor here: marks() tells
// whether a node's metadata names the kind, read() takes its keys from a node, and
// metadata() gives the node metadata that holds them. The block writer, the node reader,
// the draft assembler and the builders use these instead of spelling the keys.

#include "core/editor/model/nodes.h"
#include "utils/json.h"

#include <QVariantMap>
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

// A heading: "qvHeadingLevel" (the text's "h1_body".."h6_body" attribution wins over it).
struct HeadingMeta {
    int level = 1;
    static std::optional<HeadingMeta> read(const kit::Node& node);  // nothing without a numeric level
    QVariantMap metadata() const;
};

struct CodeBlockMeta {
    QString language;  // trimmed; empty: none
    static bool marks(const kit::Node& node);
    static CodeBlockMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

struct AssetBlockMeta {
    QString resourceId;
    QString mime;
    std::optional<qint64> sizeBytes;
    static bool marks(const kit::Node& node);
    static AssetBlockMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

struct MathBlockMeta {
    static bool marks(const kit::Node& node);
    QVariantMap metadata() const;
};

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

struct RefBlockMeta {
    // "ref_id", "ref_mode", "target_note_id", "target_block_id", "ref_preview", "target_title",
    // each present only when it was a text.
    static const std::vector<QString>& keys();
    std::vector<std::pair<QString, QString>> fields;  // in keys() order
    static bool marks(const kit::Node& node);
    static RefBlockMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

struct CanvasMeta {
    std::optional<json::Object> data;
    static bool marks(const kit::Node& node);
    static CanvasMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

struct InkCanvasMeta {
    json::Object attrs;
    static bool marks(const kit::Node& node);
    static InkCanvasMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

struct ImageCaptionMeta {
    QString forNodeId;
    static bool marks(const kit::Node& node);
    static ImageCaptionMeta read(const kit::Node& node);
    QVariantMap metadata() const;
};

struct RuleMeta {
    static bool marks(const kit::Node& node);
    QVariantMap metadata() const;
};

struct EmbedMeta {
    QString target;
    static std::optional<EmbedMeta> read(const kit::Node& node);  // nothing without a target
    QVariantMap metadata() const;
};

// Image nodes: "width" and "align" as stored (any value; invalid: none), "resource_id",
// "imageTitle".
struct ImageMeta {
    QVariant width;
    QVariant align;
    QString resourceId;  // empty: none
    QString title;       // empty: none
    static ImageMeta read(const kit::Node& node);
    QVariantMap metadata() const;  // without the image's own "blockType"
};

// The paragraph keys whose values decide a paragraph block's stored form (for fingerprints).
const std::vector<QString>& paragraphBlockKeys();
// The same for image nodes.
const std::vector<QString>& imageBlockKeys();

}  // namespace skerrow::rich
