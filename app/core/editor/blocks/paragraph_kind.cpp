#include "core/editor/blocks/paragraph_kind.h"

#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"
#include "models/document/draft_document.h"

#include <QRegularExpression>

namespace skerrow::rich {

namespace {

bool claims(const ParagraphView&) { return true; }

// The indent of a prefix line is a level, as for list nodes: two columns of leading white
// space (a tab two) to a level.
std::int64_t prefixIndent(const QString& space) {
    std::int64_t columns = 0;
    for (const QChar c : space) columns += c == QLatin1Char('\t') ? 2 : 1;
    return columns / 2;
}

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    const QString id = v.node.id();
    static const QRegularExpression check(QStringLiteral("^(\\s*)(\u2610|\u2611)\\s+"));
    static const QRegularExpression bullet(QStringLiteral("^(\\s*)\u2022\\s+"));
    if (const auto m = check.match(v.bare); m.hasMatch()) {
        json::Object attrs;
        attrs["indent"] = prefixIndent(m.captured(1));
        attrs["checked"] = m.captured(2) == QStringLiteral("\u2611");
        return doc::textBlock(id, doc::block::todoItem, doc::stripPrefix(v.visible, int(m.capturedLength(1)) + 2), std::move(attrs), true);
    }
    if (const auto m = bullet.match(v.bare); m.hasMatch()) {
        json::Object attrs;
        attrs["list_type"] = "unordered";
        attrs["indent"] = prefixIndent(m.captured(1));
        return doc::textBlock(id, doc::block::listItem, doc::stripPrefix(v.visible, int(m.capturedLength(1)) + 2), std::move(attrs), true);
    }
    // A "2) " line is a paragraph's own text: only typed "1. " makes an ordered item.
    return doc::textBlock(id, doc::block::paragraph, v.visible, kinds::alignAttrs(v.node));
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    kinds::readTextParagraph(b, out, kinds::withAlign(b.attrs, {}));
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    if (const auto t = kinds::cleanText(b, draft, {.visibleOrder = true}))
        out.push_back(doc::textBlock(b.id, b.type, *t, kinds::alignAttrs(b.attrs)));
}

}  // namespace

const BlockKind& paragraphKind() {
    static const BlockKind kind{.type = doc::block::paragraph,
                                .claims = claims,
                                .writeParagraph = write,
                                .read = read,
                                .clean = clean,
                                .markdown = kinds::paragraphMarkdown,
                                .plainText = kinds::textWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
