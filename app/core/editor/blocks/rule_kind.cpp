#include "core/editor/blocks/rule_kind.h"

#include "core/editor/blocks/kind_support.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

bool RuleMeta::marks(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::hr; }

QVariantMap RuleMeta::metadata() const { return {{key::qvBlockType, doc::block::hr}}; }

namespace {

const QString kRuleText = QString(7, QChar(0x2015));

// Also a paragraph whose first character lies under "hr_line".
bool claims(const ParagraphView& v) {
    if (RuleMeta::marks(v.node)) return true;
    const QString text = kinds::withoutZeroWidth(v.bare);
    return !text.isEmpty() && v.text.hasAttributionAt(0, kit::Attribution::named(noteattr::hrLine));
}

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    json::Object b = kinds::blockHead(v.node.id(), doc::block::hr);
    b["content"] = json::Object();
    b["attrs"] = json::Object();
    return b;
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    kit::AttributedText t(kRuleText);
    t.addAttribution(kit::Attribution::named(noteattr::hrLine), 0, t.length() - 1);
    kinds::pushParagraph(out, b.id, t, RuleMeta{}.metadata());
}

void markdown(const BlockParts&, MarkdownOut& out) {
    out.line(QStringLiteral("***"));
    out.blank();
}

void clean(const BlockParts& b, DraftCleanup&, std::vector<json::Object>& out) {
    json::Object block = kinds::blockHead(b.id, doc::block::hr);
    block["content"] = json::Object();
    block["attrs"] = json::Object();
    out.push_back(std::move(block));
}

}  // namespace

const BlockKind& ruleKind() {
    static const BlockKind kind{.type = doc::block::hr,
                                .claims = claims,
                                .writeParagraph = write,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::noWords};
    return kind;
}

}  // namespace skerrow::rich
