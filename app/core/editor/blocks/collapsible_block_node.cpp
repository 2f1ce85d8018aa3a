#include "core/editor/blocks/collapsible_block_node.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"
#include "markdown/inline_markdown.h"
#include "models/document/draft_document.h"

namespace skerrow {

std::shared_ptr<const QVCollapsibleBlockNode> QVCollapsibleBlockNode::create(const QString& id, kit::AttributedText titleText,
                                                                              kit::AttributedText contentText, bool isExpanded,
                                                                              QVariantMap metadata) {
    return std::make_shared<QVCollapsibleBlockNode>(id, std::move(titleText), std::move(contentText), isExpanded,
                                                    std::move(metadata));
}

bool QVCollapsibleBlockNode::contentEquals(const Node& other) const {
    const auto* o = dynamic_cast<const QVCollapsibleBlockNode*>(&other);
    return o && metadata() == o->metadata() && titleText_ == o->titleText_ && contentText_ == o->contentText_ &&
           expanded_ == o->expanded_;
}

}  // namespace skerrow

namespace skerrow::rich {

namespace {

std::optional<json::Object> writeNode(const kit::Node& node, const DocumentSideTables&) {
    const auto* details = dynamic_cast<const QVCollapsibleBlockNode*>(&node);
    if (!details) return std::nullopt;
    json::Object content;
    content["title"] = doc::textToJson(cleanedText(details->titleText()));
    content["body"] = doc::textToJson(cleanedText(details->contentText()));
    json::Object attrs;
    attrs["expanded"] = details->isExpanded();
    json::Object b = kinds::blockHead(details->id(), doc::block::collapsible);
    b["content"] = std::move(content);
    b["attrs"] = std::move(attrs);
    return b;
}

quint64 fingerprint(const kit::Node& node, quint64 h) {
    const auto* c = dynamic_cast<const QVCollapsibleBlockNode*>(&node);
    if (!c) return h;
    h = hashing::mix(hashing::mixText(h, c->titleText().text()), hashing::spansHash(c->titleText()));
    h = hashing::mix(hashing::mixText(h, c->contentText().text()), hashing::spansHash(c->contentText()));
    return hashing::mix(h, c->isExpanded());
}

doc::FormatText part(const BlockParts& b, std::string_view k) { return doc::textFromJson(doc::objectMember(b.content, k)); }

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    out.push_back(QVCollapsibleBlockNode::create(b.id, attributedTextFromFormat(part(b, "title")), attributedTextFromFormat(part(b, "body")),
                                                 json::isTrue(b.attrs, "expanded")));
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    out.line(json::isTrue(b.attrs, "expanded") ? QStringLiteral("<details open>") : QStringLiteral("<details>"));
    out.line(QStringLiteral("<summary>") + markdown::encodeInlineMarkdown(part(b, "title")) + QStringLiteral("</summary>"));
    out.blank();
    // The reader trims the body: marks that are not written may not leave blanks at its ends.
    out.line(markdown::encodeInlineMarkdown(part(b, "body")).trimmed());
    out.blank();
    out.line(QStringLiteral("</details>"));
}

QString plainText(const BlockParts& b) { return plainTextOfFormat(part(b, "title")) + QLatin1Char('\n') + plainTextOfFormat(part(b, "body")); }

doc::FormatText cleanPart(const BlockParts& b, std::string_view k) {
    doc::FormatText t = part(b, k);
    t.spans = doc::canonicalSpans(t, false);
    return t;
}

void clean(const BlockParts& b, DraftCleanup&, std::vector<json::Object>& out) {
    json::Object c;
    c["title"] = doc::textToJson(cleanPart(b, "title"));
    c["body"] = doc::textToJson(cleanPart(b, "body"));
    json::Object a;
    a["expanded"] = json::isTrue(b.attrs, "expanded");
    json::Object block = kinds::blockHead(b.id, doc::block::collapsible);
    block["content"] = std::move(c);
    block["attrs"] = std::move(a);
    out.push_back(std::move(block));
}

}  // namespace

const BlockKind& collapsibleKind() {
    static const BlockKind kind{.type = doc::block::collapsible,
                                .nodeKind = kit::NodeKind::block,
                                .writeNode = writeNode,
                                .fingerprint = fingerprint,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = plainText};
    return kind;
}

}  // namespace skerrow::rich
