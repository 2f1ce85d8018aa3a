#include "core/editor/blocks/blockquote_kind.h"

#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

bool QuoteMeta::marks(const kit::Node& node) { return node.blockType() == kit::blocktype::blockquote; }

QVariantMap QuoteMeta::metadata() const { return {{kit::meta::blockType, kinds::named(kit::blocktype::blockquote)}}; }

namespace {

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    return doc::textBlock(v.node.id(), doc::block::blockquote, v.visible, kinds::alignAttrs(v.node));
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    kinds::readTextParagraph(b, out, kinds::withAlign(b.attrs, QuoteMeta{}.metadata()));
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    if (const auto t = kinds::cleanText(b, draft, {.zeroWidthWhenEmpty = true, .visibleOrder = true}))
        out.push_back(doc::textBlock(b.id, b.type, *t, kinds::alignAttrs(b.attrs)));
}

}  // namespace

const BlockKind& blockquoteKind() {
    static const BlockKind kind{.type = doc::block::blockquote,
                                .claims = kinds::claimsMarked<QuoteMeta>,
                                .writeParagraph = write,
                                .read = read,
                                .clean = clean,
                                .markdown = kinds::paragraphMarkdown,
                                .plainText = kinds::textWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
