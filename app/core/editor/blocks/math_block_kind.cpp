#include "core/editor/blocks/math_block_kind.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/kind_support.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

bool MathBlockMeta::marks(const kit::Node& node) { return isBlockKind(node, doc::block::mathBlock, doc::block::mathBlock); }

QVariantMap MathBlockMeta::metadata() const {
    return {{kit::meta::blockType, kinds::named(doc::block::mathBlock)}, {key::qvBlockType, doc::block::mathBlock}};
}

namespace {

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    return doc::textBlock(v.node.id(), doc::block::mathBlock, cleanedText(v.text), json::Object());
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    kinds::pushParagraph(out, b.id, kinds::plainWithSpans(b.text()), MathBlockMeta{}.metadata());
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    out.separator();
    out.line(QStringLiteral("$$"));
    out.line(kinds::withoutZeroWidth(b.text().text));
    out.line(QStringLiteral("$$"));
    out.blank();
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    if (const auto t = kinds::cleanText(b, draft, {.dollarsAreText = true, .zeroWidthWhenEmpty = true}))
        out.push_back(doc::textBlock(b.id, b.type, *t, json::Object()));
}

}  // namespace

const BlockKind& mathBlockKind() {
    static const BlockKind kind{.type = doc::block::mathBlock,
                                .claims = kinds::claimsMarked<MathBlockMeta>,
                                .writeParagraph = write,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::sourceWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
