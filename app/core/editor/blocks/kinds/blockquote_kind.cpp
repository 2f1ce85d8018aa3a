#include "core/editor/blocks/kinds/blockquote_kind.h"

#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kinds/kind_support.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

bool QuoteMeta::marks(const kit::Node& node) { return node.blockType() == kit::blocktype::blockquote; }

QVariantMap QuoteMeta::metadata() const { return {{kit::meta::blockType, kinds::named(kit::blocktype::blockquote)}}; }

namespace {

bool claims(const ParagraphView& v) { return QuoteMeta::marks(v.node); }

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    return doc::textBlock(v.node.id(), doc::block::blockquote, v.visible, kinds::alignAttrs(v.node));
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    kinds::pushParagraph(out, b.id, attributedTextFromFormat(b.text()), kinds::withAlign(b.attrs, QuoteMeta{}.metadata()));
}

void markdown(const BlockParts& b, MarkdownOut& out) { out.paragraphLike(doc::block::blockquote, b.text(), b.attrs); }

QString plainText(const BlockParts& b) { return plainTextOfFormat(b.text()); }

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    if (const auto t = kinds::cleanText(b, draft, {.zeroWidthWhenEmpty = true, .visibleOrder = true}))
        out.push_back(doc::textBlock(b.id, b.type, *t, kinds::alignAttrs(b.attrs)));
}

}  // namespace

const BlockKind& blockquoteKind() {
    static const BlockKind kind{.type = doc::block::blockquote,
                                .claims = claims,
                                .writeParagraph = write,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = plainText};
    return kind;
}

}  // namespace skerrow::rich
