#include "core/editor/blocks/ink_canvas_kind.h"

#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/kind_support.h"
#include "models/document/draft_document.h"
#include "models/ink_canvas/ink_canvas_attrs.h"

namespace skerrow::rich {

bool InkCanvasMeta::marks(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::inkCanvas; }

InkCanvasMeta InkCanvasMeta::read(const kit::Node& node) {
    return {objectFromVariant(node.metadataValue(key::inkCanvasAttrs)).value_or(json::Object())};
}

QVariantMap InkCanvasMeta::metadata() const {
    return {{key::qvBlockType, doc::block::inkCanvas}, {key::inkCanvasAttrs, QVariant::fromValue(json::Value(attrs))}};
}

namespace {

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    json::Object b = kinds::blockHead(v.node.id(), doc::block::inkCanvas);
    b["content"] = json::Object();
    b["attrs"] = InkCanvasMeta::read(v.node).attrs;
    return b;
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    kinds::pushParagraph(out, b.id, kit::AttributedText(QString(doc::kZeroWidthSpace)), InkCanvasMeta{b.attrs}.metadata());
}

// Strokes have no Markdown form: the line of an empty paragraph keeps the block's place.
void markdown(const BlockParts&, MarkdownOut& out) { out.line(QString(doc::kZeroWidthSpace)); }

void clean(const BlockParts& b, DraftCleanup&, std::vector<json::Object>& out) {
    json::Object block = kinds::blockHead(b.id, doc::block::inkCanvas);
    block["content"] = json::Object();
    block["attrs"] = InkCanvasAttrs::fromJson(b.attrs).toJson();
    out.push_back(std::move(block));
}

}  // namespace

const BlockKind& inkCanvasKind() {
    static const BlockKind kind{.type = doc::block::inkCanvas,
                                .claims = kinds::claimsMarked<InkCanvasMeta>,
                                .writeParagraph = write,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::noWords};
    return kind;
}

}  // namespace skerrow::rich
