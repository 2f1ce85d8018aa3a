#include "core/editor/blocks/embed_kind.h"

#include "core/editor/blocks/kind_support.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

std::optional<EmbedMeta> EmbedMeta::read(const kit::Node& node) {
    const QString target = metaText(node, key::embedTarget);
    if (target.isEmpty()) return std::nullopt;
    return EmbedMeta{target};
}

QVariantMap EmbedMeta::metadata() const { return {{key::embedTarget, target}}; }

namespace {

bool claims(const ParagraphView& v) { return EmbedMeta::read(v.node).has_value(); }

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    json::Object b = kinds::blockHead(v.node.id(), doc::block::embed);
    json::Object attrs;
    attrs["target"] = json::str(EmbedMeta::read(v.node).value_or(EmbedMeta{}).target);
    b["attrs"] = std::move(attrs);
    b["content"] = json::Object();
    return b;
}

// The paragraph shows "![[target]]" when the block holds no text of its own.
void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    const QString target = doc::textMember(b.attrs, "target");
    if (target.isEmpty()) return;
    const QString text = b.text().text;
    const QString shown = text.isEmpty() ? QStringLiteral("![[") + target + QStringLiteral("]]") : text;
    kinds::pushParagraph(out, b.id, kit::AttributedText(shown), EmbedMeta{target}.metadata());
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    out.line(QStringLiteral("![[") + doc::textMember(b.attrs, "target") + QStringLiteral("]]"));
    out.blank();
}

QString plainText(const BlockParts& b) { return doc::textMember(b.attrs, "target"); }

// An embed names the note it shows; one naming none is kept as stored.
bool takes(const BlockParts& b) { return !doc::textMember(b.attrs, "target").isEmpty(); }

void clean(const BlockParts& b, DraftCleanup&, std::vector<json::Object>& out) {
    const QString target = doc::textMember(b.attrs, "target");
    if (target.isEmpty()) return;
    json::Object block = kinds::blockHead(b.id, doc::block::embed);
    json::Object a;
    a["target"] = json::str(target);
    block["attrs"] = std::move(a);
    block["content"] = json::Object();
    out.push_back(std::move(block));
}

}  // namespace

const BlockKind& embedKind() {
    static const BlockKind kind{.type = doc::block::embed,
                                .claims = claims,
                                .writeParagraph = write,
                                .fingerprintKeys = {key::embedTarget},
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = plainText,
                                .takes = takes};
    return kind;
}

}  // namespace skerrow::rich
