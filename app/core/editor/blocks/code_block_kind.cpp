#include "core/editor/blocks/code_block_kind.h"

#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

bool CodeBlockMeta::marks(const kit::Node& node) { return isBlockKind(node, noteattr::codeBlock, doc::block::codeBlock); }

CodeBlockMeta CodeBlockMeta::read(const kit::Node& node) { return {metaText(node, key::language).trimmed()}; }

QVariantMap CodeBlockMeta::metadata() const {
    QVariantMap m{{kit::meta::blockType, kinds::named(noteattr::codeBlock)}, {key::qvBlockType, doc::block::codeBlock}};
    if (const QString lang = language.trimmed(); !lang.isEmpty()) m.insert(key::language, lang);
    return m;
}

namespace {

// Also a paragraph whose visible text lies under "code_block" from its first character on.
bool claims(const ParagraphView& v) {
    return CodeBlockMeta::marks(v.node) ||
           (!v.visible.text.isEmpty() &&
            v.text.carries([](const kit::Attribution& a) { return a.isNamed(noteattr::codeBlock); }, 0, int(v.visible.text.size()) - 1));
}

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    doc::FormatText t{kinds::withoutZeroWidth(v.visible.text), {}};
    json::Object attrs;
    if (const QString lang = CodeBlockMeta::read(v.node).language; !lang.isEmpty()) attrs["language"] = json::str(lang);
    return doc::textBlock(v.node.id(), doc::block::codeBlock, t, std::move(attrs));
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    kinds::pushParagraph(out, b.id, buildCodeBlockText(b.text().text), CodeBlockMeta{doc::textMember(b.attrs, "language").trimmed()}.metadata());
}

// Front matter as it was read: between "---" lines, when the reader finds it there again
// (no "---" line inside, the closing line at most 200 lines after the opening one).
bool frontMatter(const QString& body, MarkdownOut& out) {
    const QStringList lines = body.split(QLatin1Char('\n'));
    if (lines.size() > 199 || std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.trimmed() == QLatin1String("---"); }))
        return false;
    out.line(QStringLiteral("---"));
    if (!body.isEmpty()) out.line(body);
    out.line(QStringLiteral("---"));
    out.blank();
    return true;
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    const QString language = doc::textMember(b.attrs, "language").trimmed();
    const QString code = kinds::withoutZeroWidth(b.text().text);
    if (language == markdown::kFrontMatterLanguage && out.isEmpty() && frontMatter(code, out)) return;
    out.fenced(language, code);
    out.blank();
}

// The code as it is: no spans, and "$" a character in every draft.
void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    const auto t = kinds::storedText(b, draft, true);
    if (!t) return;
    json::Object a;
    if (const QString lang = doc::textMember(b.attrs, "language").trimmed(); !lang.isEmpty())
        a["language"] = json::str(lang);
    out.push_back(doc::textBlock(b.id, b.type, doc::FormatText{kinds::withoutZeroWidth(t->text), {}}, std::move(a)));
}

}  // namespace

const BlockKind& codeBlockKind() {
    static const BlockKind kind{.type = doc::block::codeBlock,
                                .claims = claims,
                                .writeParagraph = write,
                                .fingerprintKeys = {key::language},
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::sourceWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
