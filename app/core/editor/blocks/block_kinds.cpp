#include "core/editor/blocks/block_kinds.h"

#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/document/draft_document.h"

#include <cmath>

namespace skerrow::rich {

namespace {

QVariant named(const QString& id) { return QVariant::fromValue(kit::Attribution::named(id)); }

QVariant valueOf(const kit::Node& node, const QString& key) {
    const QVariant v = node.metadataValue(key);
    return v.isValid() && !v.isNull() ? v : QVariant();
}

const QString kAssetBlockType = QStringLiteral("asset_block");
const QString kRefBlockType = QStringLiteral("ref_block");

}  // namespace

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

std::optional<HeadingMeta> HeadingMeta::read(const kit::Node& node) {
    if (const auto l = metaNumber(node, key::qvHeadingLevel)) return HeadingMeta{int(std::trunc(*l))};
    return std::nullopt;
}

QVariantMap HeadingMeta::metadata() const { return {{key::qvHeadingLevel, level}}; }

bool CodeBlockMeta::marks(const kit::Node& node) { return isBlockKind(node, noteattr::codeBlock, doc::block::codeBlock); }

CodeBlockMeta CodeBlockMeta::read(const kit::Node& node) { return {metaText(node, key::language).trimmed()}; }

QVariantMap CodeBlockMeta::metadata() const {
    QVariantMap m{{kit::meta::blockType, named(noteattr::codeBlock)}, {key::qvBlockType, doc::block::codeBlock}};
    if (const QString lang = language.trimmed(); !lang.isEmpty()) m.insert(key::language, lang);
    return m;
}

bool AssetBlockMeta::marks(const kit::Node& node) { return isBlockKind(node, kAssetBlockType, doc::block::asset); }

AssetBlockMeta AssetBlockMeta::read(const kit::Node& node) {
    AssetBlockMeta m{metaText(node, key::resourceId), metaText(node, key::mime), std::nullopt};
    if (const auto size = metaNumber(node, key::sizeBytes)) m.sizeBytes = qint64(std::trunc(*size));
    return m;
}

QVariantMap AssetBlockMeta::metadata() const {
    QVariantMap m{{kit::meta::blockType, named(kAssetBlockType)},
                  {key::qvBlockType, doc::block::asset},
                  {key::resourceId, resourceId},
                  {key::mime, mime}};
    if (sizeBytes) m.insert(key::sizeBytes, *sizeBytes);
    return m;
}

bool MathBlockMeta::marks(const kit::Node& node) { return isBlockKind(node, doc::block::mathBlock, doc::block::mathBlock); }

QVariantMap MathBlockMeta::metadata() const {
    return {{kit::meta::blockType, named(doc::block::mathBlock)}, {key::qvBlockType, doc::block::mathBlock}};
}

bool DiagramMeta::marks(const kit::Node& node) { return isBlockKind(node, doc::block::diagram, doc::block::diagram); }

DiagramMeta DiagramMeta::read(const kit::Node& node) {
    DiagramMeta m;
    m.language = metaText(node, key::diagramLanguage);
    m.options = objectFromVariant(node.metadataValue(key::diagramOptions));
    m.displayWidth = metaNumber(node, key::diagramWidth);
    if (const auto w = metaNumber(node, key::diagramRenderWidth)) m.renderWidth = qint64(std::trunc(*w));
    m.align = metaText(node, key::diagramAlign);
    return m;
}

QVariantMap DiagramMeta::metadata() const {
    QVariantMap m{{kit::meta::blockType, named(doc::block::diagram)}, {key::qvBlockType, doc::block::diagram}};
    m.insert(key::diagramLanguage, language.isEmpty() ? QStringLiteral("mermaid") : language);
    if (options) m.insert(key::diagramOptions, QVariant::fromValue(json::Value(*options)));
    if (displayWidth) m.insert(key::diagramWidth, *displayWidth);
    if (renderWidth) m.insert(key::diagramRenderWidth, *renderWidth);
    if (!align.isEmpty()) m.insert(key::diagramAlign, align);
    return m;
}

const std::vector<QString>& RefBlockMeta::keys() {
    static const std::vector<QString> k = {QStringLiteral("ref_id"),          QStringLiteral("ref_mode"),
                                           QStringLiteral("target_note_id"),  QStringLiteral("target_block_id"),
                                           QStringLiteral("ref_preview"),     QStringLiteral("target_title")};
    return k;
}

bool RefBlockMeta::marks(const kit::Node& node) { return isBlockKind(node, kRefBlockType, doc::block::refBlock); }

RefBlockMeta RefBlockMeta::read(const kit::Node& node) {
    RefBlockMeta m;
    for (const QString& k : keys())
        if (const QVariant v = node.metadataValue(k); v.typeId() == QMetaType::QString) m.fields.emplace_back(k, v.toString());
    return m;
}

QVariantMap RefBlockMeta::metadata() const {
    QVariantMap m{{kit::meta::blockType, named(kRefBlockType)}, {key::qvBlockType, doc::block::refBlock}};
    for (const auto& [k, v] : fields) m.insert(k, v);
    return m;
}

bool CanvasMeta::marks(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::canvas; }

CanvasMeta CanvasMeta::read(const kit::Node& node) { return {objectFromVariant(node.metadataValue(key::canvasData))}; }

QVariantMap CanvasMeta::metadata() const {
    QVariantMap m{{key::qvBlockType, doc::block::canvas}};
    if (data) m.insert(key::canvasData, QVariant::fromValue(json::Value(*data)));
    return m;
}

bool InkCanvasMeta::marks(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::inkCanvas; }

InkCanvasMeta InkCanvasMeta::read(const kit::Node& node) {
    return {objectFromVariant(node.metadataValue(key::inkCanvasAttrs)).value_or(json::Object())};
}

QVariantMap InkCanvasMeta::metadata() const {
    return {{key::qvBlockType, doc::block::inkCanvas}, {key::inkCanvasAttrs, QVariant::fromValue(json::Value(attrs))}};
}

bool ImageCaptionMeta::marks(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::imageCaption; }

ImageCaptionMeta ImageCaptionMeta::read(const kit::Node& node) { return {metaText(node, key::captionFor)}; }

QVariantMap ImageCaptionMeta::metadata() const {
    return {{key::qvBlockType, doc::block::imageCaption}, {key::captionFor, forNodeId}};
}

bool RuleMeta::marks(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::hr; }

QVariantMap RuleMeta::metadata() const { return {{key::qvBlockType, doc::block::hr}}; }

std::optional<EmbedMeta> EmbedMeta::read(const kit::Node& node) {
    const QString target = metaText(node, key::embedTarget);
    if (target.isEmpty()) return std::nullopt;
    return EmbedMeta{target};
}

QVariantMap EmbedMeta::metadata() const { return {{key::embedTarget, target}}; }

ImageMeta ImageMeta::read(const kit::Node& node) {
    return {valueOf(node, key::width), valueOf(node, key::align), metaText(node, key::resourceId), metaText(node, key::imageTitle)};
}

QVariantMap ImageMeta::metadata() const {
    QVariantMap m;
    if (width.isValid() && !width.isNull()) m.insert(key::width, width);
    if (align.isValid() && !align.isNull()) m.insert(key::align, align);
    if (!resourceId.isEmpty()) m.insert(key::resourceId, resourceId);
    if (!title.isEmpty()) m.insert(key::imageTitle, title);
    return m;
}

const std::vector<QString>& paragraphBlockKeys() {
    static const std::vector<QString> k = {kit::meta::blockType,  key::qvBlockType,        key::qvHeadingLevel, key::language,
                                           key::diagramLanguage,  key::diagramWidth,       key::diagramRenderWidth,
                                           key::diagramAlign,     key::resourceId,         key::embedTarget};
    return k;
}

const std::vector<QString>& imageBlockKeys() {
    static const std::vector<QString> k = {key::width, key::align, key::resourceId, key::imageTitle};
    return k;
}

}  // namespace skerrow::rich
