#include "core/editor/blocks/image_caption_kind.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"
#include "models/document/draft_document.h"

namespace skerrow::rich {

bool ImageCaptionMeta::marks(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::imageCaption; }

ImageCaptionMeta ImageCaptionMeta::read(const kit::Node& node) { return {metaText(node, key::captionFor)}; }

QVariantMap ImageCaptionMeta::metadata() const {
    return {{key::qvBlockType, doc::block::imageCaption}, {key::captionFor, forNodeId}};
}

namespace {

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    json::Object attrs;
    attrs["for_node_id"] = json::str(ImageCaptionMeta::read(v.node).forNodeId);
    return doc::textBlock(v.node.id(), doc::block::imageCaption, cleanedText(v.text), std::move(attrs));
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    kinds::readTextParagraph(b, out, ImageCaptionMeta{doc::textMember(b.attrs, "for_node_id")}.metadata());
}

// An italic line, between the marks its text does not hold so that it reads back as a
// caption; a text holding both keeps its stars escaped.
QString captionLine(const QString& text) {
    if (!text.contains(QLatin1Char('*'))) return QLatin1Char('*') + text + QLatin1Char('*');
    if (!text.contains(QLatin1Char('_'))) return QLatin1Char('_') + text + QLatin1Char('_');
    return QLatin1Char('*') + QString(text).replace(QLatin1Char('*'), QStringLiteral("\\*")) + QLatin1Char('*');
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    const QString t = kinds::withoutZeroWidth(b.text().text).trimmed();
    if (!t.isEmpty()) out.line(captionLine(t));
}

// A caption belongs to the image right before it; any other becomes a paragraph.
void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    const auto t = kinds::cleanText(b, draft, {});
    if (!t) return;
    json::Object a;
    a["for_node_id"] = json::str(doc::textMember(b.attrs, "for_node_id"));
    json::Object caption = doc::textBlock(b.id, b.type, *t, std::move(a));
    if (out.empty() || doc::blockType(out.back()) != doc::block::image) {
        doc::FormatText shown = doc::textFromJson(doc::objectMember(caption, "content"));
        shown.spans = doc::canonicalSpans(shown, true);
        caption = doc::textBlock(b.id, doc::block::paragraph, shown, std::nullopt);
    }
    out.push_back(std::move(caption));
}

}  // namespace

const BlockKind& imageCaptionKind() {
    static const BlockKind kind{.type = doc::block::imageCaption,
                                .claims = kinds::claimsMarked<ImageCaptionMeta>,
                                .writeParagraph = write,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::textWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
