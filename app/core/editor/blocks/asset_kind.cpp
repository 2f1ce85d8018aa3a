#include "core/editor/blocks/asset_kind.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/kind_support.h"
#include "markdown/inline_markdown.h"
#include "models/document/draft_document.h"
#include "models/document/resource_urls.h"
#include "utils/number_cast.h"

#include <cmath>

namespace skerrow::rich {

namespace {
const QString kAssetBlockType = QStringLiteral("asset_block");
}

bool AssetBlockMeta::marks(const kit::Node& node) { return isBlockKind(node, kAssetBlockType, doc::block::asset); }

AssetBlockMeta AssetBlockMeta::read(const kit::Node& node) {
    AssetBlockMeta m{metaText(node, key::resourceId), metaText(node, key::mime), std::nullopt};
    if (const auto size = metaNumber(node, key::sizeBytes)) m.sizeBytes = truncatedTo<qint64>(*size);
    return m;
}

QVariantMap AssetBlockMeta::metadata() const {
    QVariantMap m{{kit::meta::blockType, kinds::named(kAssetBlockType)},
                  {key::qvBlockType, doc::block::asset},
                  {key::resourceId, resourceId},
                  {key::mime, mime}};
    if (sizeBytes) m.insert(key::sizeBytes, *sizeBytes);
    return m;
}

namespace {

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    const AssetBlockMeta meta = AssetBlockMeta::read(v.node);
    json::Object attrs;
    attrs["resource_id"] = json::str(meta.resourceId);
    attrs["mime"] = json::str(meta.mime);
    if (meta.sizeBytes) attrs["size_bytes"] = std::int64_t(*meta.sizeBytes);
    return doc::textBlock(v.node.id(), doc::block::asset, cleanedText(v.text), std::move(attrs));
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    AssetBlockMeta meta{doc::textMember(b.attrs, "resource_id"), doc::textMember(b.attrs, "mime"), std::nullopt};
    if (const auto it = b.attrs.find("size_bytes"); it != b.attrs.end())
        meta.sizeBytes = json::checkedInteger(it->value());
    kinds::pushParagraph(out, b.id, kinds::plainWithSpans(b.text()), meta.metadata());
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    // Every id in the vault form, encoded: one that looks like an address would not read back as an attachment.
    const QString target =
        QStringLiteral("qv://asset/") + doc::encodeUriComponent(doc::textMember(b.attrs, "resource_id"));
    out.line(QLatin1Char('[') + kinds::withoutZeroWidth(b.text().text) + QStringLiteral("](") +
             markdown::encodeLinkAddress(target) + QLatin1Char(')'));
    out.blank();
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    const auto t = kinds::cleanText(b, draft, {.zeroWidthWhenEmpty = true});
    if (!t) return;
    json::Object a;
    a["resource_id"] = json::str(doc::textMember(b.attrs, "resource_id"));
    a["mime"] = json::str(doc::textMember(b.attrs, "mime"));
    if (const auto it = b.attrs.find("size_bytes"); it != b.attrs.end())
        if (const auto size = json::checkedInteger(it->value())) a["size_bytes"] = *size;
    out.push_back(doc::textBlock(b.id, b.type, *t, std::move(a)));
}

}  // namespace

const BlockKind& assetKind() {
    static const BlockKind kind{.type = doc::block::asset,
                                .claims = kinds::claimsMarked<AssetBlockMeta>,
                                .writeParagraph = write,
                                .fingerprintKeys = {key::resourceId},
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::textWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
