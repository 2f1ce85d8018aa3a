#include "core/editor/blocks/heading_kind.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/document/draft_document.h"
#include "utils/number_cast.h"

#include <QRegularExpression>
#include <cmath>

namespace skerrow::rich {

std::optional<HeadingMeta> HeadingMeta::read(const kit::Node& node) {
    // Held in range before the cast: the writer keeps levels 1 to 6 only.
    if (const auto l = metaNumber(node, key::qvHeadingLevel))
        if (const auto level = clampedTo<int>(*l, 1, 6)) return HeadingMeta{*level};
    return std::nullopt;
}

QVariantMap HeadingMeta::metadata() const { return {{key::qvHeadingLevel, level}}; }

namespace {

// The text's heading attribution wins over "qvHeadingLevel".
std::optional<int> levelOf(const ParagraphView& v) {
    if (const auto level = detectHeadingLevel(v.text)) return level;
    if (const auto heading = HeadingMeta::read(v.node)) return heading->level;
    return std::nullopt;
}

bool claims(const ParagraphView& v) { return levelOf(v).has_value(); }

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    json::Object attrs;
    attrs["level"] = std::clamp(levelOf(v).value_or(1), 1, 6);
    if (const auto a = kinds::alignAttrs(v.node)) attrs["align"] = a->at("align");
    return doc::textBlock(v.node.id(), doc::block::heading, v.visible, std::move(attrs), true);
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    const int level = int(std::clamp<std::int64_t>(kinds::intAttr(b.attrs, "level").value_or(1), 1, 6));
    kit::AttributedText t = attributedTextFromFormat(b.text());
    if (!t.isEmpty()) t.addAttribution(kit::Attribution::named(noteattr::headingBody(level)), 0, t.length() - 1);
    kinds::pushParagraph(out, b.id, t, kinds::withAlign(b.attrs, HeadingMeta{level}.metadata()));
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    std::optional<doc::FormatText> text = kinds::storedText(b, draft);
    if (!text) return;
    auto level = kinds::intAttr(b.attrs, "level");
    if (draft.dollarFormulas) {
        // Drafts of that generation kept a heading's "#" marks inside its text; the marks, not
        // the stored level, made the heading.
        static const QRegularExpression marks(QStringLiteral(R"(^\s*(#{1,6})\s+)"));
        if (const auto m = marks.match(text->text); m.hasMatch()) {
            level = m.capturedLength(1);
            *text = doc::stripPrefix(*text, int(m.capturedLength()));
        }
    }
    text->spans = doc::canonicalSpans(*text, true);
    json::Object a;
    a["level"] = level ? std::clamp<std::int64_t>(*level, 1, 6) : 1;
    if (const auto align = kinds::alignAttrs(b.attrs)) a["align"] = align->at("align");
    out.push_back(doc::textBlock(b.id, b.type, *text, std::move(a), true));
}

}  // namespace

const BlockKind& headingKind() {
    static const BlockKind kind{.type = doc::block::heading,
                                .claims = claims,
                                .writeParagraph = write,
                                .fingerprintKeys = {key::qvHeadingLevel},
                                .read = read,
                                .clean = clean,
                                .markdown = kinds::paragraphMarkdown,
                                .plainText = kinds::textWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
