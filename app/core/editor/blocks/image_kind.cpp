#include "core/editor/blocks/image_kind.h"

#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/kind_support.h"
#include "markdown/inline_markdown.h"
#include "models/document/draft_document.h"
#include "models/document/resource_urls.h"

#include <cmath>

namespace skerrow::rich {

namespace {
QVariant valueOf(const kit::Node& node, const QString& key) {
    const QVariant v = node.metadataValue(key);
    return v.isValid() && !v.isNull() ? v : QVariant();
}
}  // namespace

ImageMeta ImageMeta::read(const kit::Node& node) {
    return {valueOf(node, key::width), valueOf(node, key::align), metaText(node, key::resourceId),
            metaText(node, key::imageTitle)};
}

QVariantMap ImageMeta::metadata() const {
    QVariantMap m;
    if (width.isValid() && !width.isNull()) m.insert(key::width, width);
    if (align.isValid() && !align.isNull()) m.insert(key::align, align);
    if (!resourceId.isEmpty()) m.insert(key::resourceId, resourceId);
    if (!title.isEmpty()) m.insert(key::imageTitle, title);
    return m;
}

namespace {

std::optional<json::Object> writeNode(const kit::Node& node, const DocumentSideTables&) {
    const auto& n = static_cast<const kit::ImageNode&>(node);
    const QString url = n.imageUrl();
    const ImageMeta meta = ImageMeta::read(n);
    const QString resourceId = doc::resourceIdFromAttachmentUrl(url).value_or(meta.resourceId);
    json::Object content;
    if (!resourceId.isEmpty()) content["resource_id"] = json::str(resourceId);
    content["url"] = json::str(url);
    content["alt"] = json::str(n.altText());
    if (!meta.title.isEmpty()) content["title"] = json::str(meta.title);
    json::Object attrs;
    for (const auto& [k, v] : {std::pair{"width", &meta.width}, std::pair{"align", &meta.align}})
        if (v->isValid())
            if (auto j = jsonFromVariant(*v)) attrs[k] = std::move(*j);
    json::Object b = kinds::blockHead(n.id(), doc::block::image);
    b["content"] = std::move(content);
    b["attrs"] = std::move(attrs);
    return b;
}

quint64 fingerprint(const kit::Node& node, quint64 h) {
    const auto& i = static_cast<const kit::ImageNode&>(node);
    h = hashing::mixText(hashing::mixText(h, i.imageUrl()), i.altText());
    for (const QString& k : {key::width, key::align, key::resourceId, key::imageTitle})
        h = hashing::mixVariant(h, node.metadataValue(k));
    return h;
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    ImageMeta image;
    for (auto [k, v] : {std::pair{"width", &image.width}, std::pair{"align", &image.align}})
        if (const auto it = b.attrs.find(k); it != b.attrs.end() && !it->value().is_null())
            *v = variantFromJson(it->value());
    image.resourceId = doc::textMember(b.content, "resource_id");
    image.title = doc::textMember(b.content, "title");
    QVariantMap meta = image.metadata();
    meta.insert(kit::meta::blockType, kinds::named(kit::blocktype::image));
    out.push_back(kit::ImageNode::create(b.id, doc::textMember(b.content, "url"), doc::textMember(b.content, "alt"),
                                         std::move(meta)));
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    QString url = doc::textMember(b.content, "url");
    const bool vault = url.startsWith(QLatin1String("att://")) || url.startsWith(QLatin1String("attachment://"));
    if (url.startsWith(QLatin1String("att://"))) url = QStringLiteral("qv://asset/") + url.mid(6);
    QString s = QStringLiteral("![") + doc::textMember(b.content, "alt");
    if (vault) {
        if (const auto it = b.attrs.find("width"); it != b.attrs.end())
            if (const auto w = json::numberValue(it->value()); w && std::isfinite(*w))
                s += QLatin1Char(';') + QString::number(std::llround(*w));
        const QString align = doc::textMember(b.attrs, "align");
        if (align == QLatin1String("center") || align == QLatin1String("right")) s += QStringLiteral(";align=") + align;
    }
    s += QStringLiteral("](") + markdown::encodeLinkAddress(url) +
         markdown::linkTitle(doc::textMember(b.content, "title"));
    out.line(s + QLatin1Char(')'));
}

QString plainText(const BlockParts& b) { return doc::textMember(b.content, "alt"); }

// An attachment address becomes its resource id and the one written form of the address (an
// undecodable one as its writer reads it); an alt text becomes a caption block after the image.
// An image names its resource or its address; one naming neither is kept as stored.
bool takes(const BlockParts& b) {
    return !doc::textMember(b.content, "resource_id").isEmpty() || !doc::textMember(b.content, "url").isEmpty();
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    QString resourceId = doc::textMember(b.content, "resource_id");
    QString url;
    if (!resourceId.isEmpty()) {
        url = doc::attachmentUrl(resourceId);
    } else {
        url = doc::textMember(b.content, "url");
        if (url.isEmpty()) return;
        QString rest;
        if (url.startsWith(QLatin1String("att://")))
            rest = url.mid(6);
        else if (url.startsWith(QLatin1String("attachment://")))
            rest = url.mid(13);
        if (!rest.isNull()) {
            // An address that does not decode names the resource its writer reads from it.
            const auto decoded = doc::decodeUriComponent(rest);
            resourceId = decoded ? *decoded : doc::resourceIdFromAttachmentUrl(url).value_or(QString());
            // The address in its one written form, which the next read derives from the id.
            if (!resourceId.isEmpty()) url = doc::attachmentUrl(resourceId);
        }
    }
    json::Object c;
    if (!resourceId.isEmpty()) c["resource_id"] = json::str(resourceId);
    c["url"] = json::str(url);
    c["alt"] = "";
    if (const QString title = doc::textMember(b.content, "title"); !title.isEmpty()) c["title"] = json::str(title);
    json::Object a;
    for (const char* k : {"width", "align"})
        if (const auto it = b.attrs.find(k); it != b.attrs.end() && !it->value().is_null()) a[k] = it->value();
    json::Object block = kinds::blockHead(b.id, doc::block::image);
    block["content"] = std::move(c);
    block["attrs"] = std::move(a);
    out.push_back(std::move(block));
    if (const QString alt = doc::textMember(b.content, "alt"); !alt.isEmpty()) {
        json::Object ca;
        ca["for_node_id"] = json::str(b.id);
        out.push_back(
            doc::textBlock(draft.ids.next(), doc::block::imageCaption, doc::FormatText{alt, {}}, std::move(ca)));
    }
}

}  // namespace

const BlockKind& imageKind() {
    static const BlockKind kind{.type = doc::block::image,
                                .nodeKind = kit::NodeKind::image,
                                .writeNode = writeNode,
                                .fingerprint = fingerprint,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = plainText,
                                .takes = takes};
    return kind;
}

}  // namespace skerrow::rich
