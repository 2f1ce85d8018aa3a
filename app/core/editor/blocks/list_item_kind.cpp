#include "core/editor/blocks/list_item_kind.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "markdown/inline_markdown.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

namespace {

bool claims(const ParagraphView& v) { return !v.bare.isEmpty() && (v.carries(noteattr::listUl) || v.carries(noteattr::listOl)); }

json::Object writeParagraph(const ParagraphView& v, const DocumentSideTables&) {
    json::Object attrs;
    const bool ordered = !v.carries(noteattr::listUl);
    attrs["list_type"] = ordered ? "ordered" : "unordered";
    if (ordered) attrs["number"] = 1;
    attrs["indent"] = 0;
    return doc::textBlock(v.node.id(), doc::block::listItem, v.visible, std::move(attrs), true);
}

std::optional<json::Object> writeNode(const kit::Node& node, const DocumentSideTables& side) {
    const auto& l = static_cast<const kit::ListItemNode&>(node);
    json::Object attrs;
    attrs["list_type"] = l.listType() == kit::ListType::ordered ? "ordered" : "unordered";
    attrs["number"] = 1;
    attrs["indent"] = l.indent();
    if (const auto start = side.listStartNumber(l.id())) attrs["start_number"] = *start;
    return doc::textBlock(l.id(), doc::block::listItem, cleanedText(l.attributedText()), std::move(attrs), true);
}

quint64 fingerprint(const kit::Node& node, quint64 h) {
    const auto& l = static_cast<const kit::ListItemNode&>(node);
    return hashing::mix(hashing::mix(h, quint64(l.listType())), quint64(l.indent()));
}

void read(const BlockParts& b, DocumentSideTables& side, std::vector<kit::NodePtr>& out) {
    const bool ordered = doc::textMember(b.attrs, "list_type") == QLatin1String("ordered");
    if (const auto start = kinds::intAttr(b.attrs, "start_number")) side.setListStartNumber(b.id, *start);
    out.push_back(kit::ListItemNode::create(b.id, ordered ? kit::ListType::ordered : kit::ListType::unordered,
                                            attributedTextFromFormat(b.text()), kinds::indentAttr(b.attrs),
                                            {{kit::meta::blockType, kinds::named(kit::blocktype::listItem)}}));
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    QString marker = QStringLiteral("- ");
    if (doc::textMember(b.attrs, "list_type") == QLatin1String("ordered")) {
        // A list node always stores "number" 1; a "3) " prefix line stores its own.
        std::int64_t number = 1;
        if (const auto start = kinds::intAttr(b.attrs, "start_number")) number = *start;
        else if (b.attrs.contains("number")) number = kinds::intAttr(b.attrs, "number").value_or(1);
        if (number < 1) number = 1;
        marker = QString::number(number) + QStringLiteral(". ");
    }
    out.line(kinds::markdownIndent(b.attrs) + marker + markdown::toMarkdownLine(markdown::encodeInlineMarkdown(b.text())));
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    const auto t = kinds::cleanText(b, draft, {});
    if (!t) return;
    json::Object a;
    a["list_type"] = doc::textMember(b.attrs, "list_type") == QLatin1String("ordered") ? "ordered" : "unordered";
    a["number"] = 1;
    a["indent"] = std::max<std::int64_t>(0, kinds::intAttr(b.attrs, "indent").value_or(0));
    if (const auto start = kinds::intAttr(b.attrs, "start_number")) a["start_number"] = *start;
    out.push_back(doc::textBlock(b.id, b.type, *t, std::move(a), true));
}

}  // namespace

const BlockKind& listItemKind() {
    static const BlockKind kind{.type = doc::block::listItem,
                                .nodeKind = kit::NodeKind::listItem,
                                .claims = claims,
                                .writeParagraph = writeParagraph,
                                .writeNode = writeNode,
                                .fingerprint = fingerprint,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::textWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
