#include "core/editor/blocks/diagram_kind.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/kind_support.h"
#include "models/document/draft_document.h"
#include "utils/number_cast.h"

#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {
// A synced width of any size is held in this range (the renderers bound it further).
constexpr qint64 kRenderWidthBound = 1'000'000'000'000'000;
}  // namespace

bool DiagramMeta::marks(const kit::Node& node) { return isBlockKind(node, doc::block::diagram, doc::block::diagram); }

DiagramMeta DiagramMeta::read(const kit::Node& node) {
    DiagramMeta m;
    m.language = metaText(node, key::diagramLanguage);
    m.options = objectFromVariant(node.metadataValue(key::diagramOptions));
    m.displayWidth = metaNumber(node, key::diagramWidth);
    if (const auto w = metaNumber(node, key::diagramRenderWidth))
        m.renderWidth = clampedTo<qint64>(*w, -kRenderWidthBound, kRenderWidthBound);
    m.align = metaText(node, key::diagramAlign);
    return m;
}

QVariantMap DiagramMeta::metadata() const {
    QVariantMap m{{kit::meta::blockType, kinds::named(doc::block::diagram)}, {key::qvBlockType, doc::block::diagram}};
    m.insert(key::diagramLanguage, language.isEmpty() ? QStringLiteral("mermaid") : language);
    if (options) m.insert(key::diagramOptions, QVariant::fromValue(json::Value(*options)));
    if (displayWidth) m.insert(key::diagramWidth, *displayWidth);
    if (renderWidth) m.insert(key::diagramRenderWidth, *renderWidth);
    if (!align.isEmpty()) m.insert(key::diagramAlign, align);
    return m;
}

namespace {

json::Object write(const ParagraphView& v, const DocumentSideTables&) {
    const DiagramMeta meta = DiagramMeta::read(v.node);
    json::Object attrs;
    attrs["language"] = json::str(meta.language.isEmpty() ? QStringLiteral("mermaid") : meta.language);
    if (meta.options) attrs["options"] = *meta.options;
    if (meta.displayWidth) attrs["displayWidth"] = *meta.displayWidth;
    if (meta.renderWidth) attrs["renderWidth"] = std::int64_t(*meta.renderWidth);
    if (!meta.align.isEmpty() && meta.align != QLatin1String("center")) attrs["align"] = json::str(meta.align);
    return doc::textBlock(v.node.id(), doc::block::diagram, cleanedText(v.text), std::move(attrs));
}

void read(const BlockParts& b, DocumentSideTables&, std::vector<kit::NodePtr>& out) {
    DiagramMeta meta;
    meta.language = doc::textMember(b.attrs, "language");
    if (const json::Object* options = doc::objectMember(b.attrs, "options")) meta.options = *options;
    if (const auto it = b.attrs.find("displayWidth"); it != b.attrs.end())
        meta.displayWidth = json::numberValue(it->value());
    if (const auto it = b.attrs.find("renderWidth"); it != b.attrs.end())
        if (const auto w = json::numberValue(it->value()))
            meta.renderWidth = clampedTo<qint64>(*w, -kRenderWidthBound, kRenderWidthBound);
    meta.align = doc::textMember(b.attrs, "align");
    kinds::pushParagraph(out, b.id, kinds::plainWithSpans(b.text()), meta.metadata());
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    QString language = doc::textMember(b.attrs, "language");
    if (language.isEmpty()) language = QStringLiteral("mermaid");
    out.separator();
    out.fenced(language, kinds::withoutZeroWidth(b.text().text));
    out.blank();
}

// A language or alignment that is there but no text is left out (the defaults apply): one odd
// member never costs the note its other blocks.
void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    const auto t = kinds::cleanText(b, draft, {.zeroWidthWhenEmpty = true});
    if (!t) return;
    json::Object a;
    QString language = QStringLiteral("mermaid");
    if (const auto it = b.attrs.find("language"); it != b.attrs.end() && !it->value().is_null()) {
        if (it->value().is_string()) language = json::toQString(it->value().get_string());
    }
    a["language"] = json::str(language);
    if (const json::Object* options = doc::objectMember(b.attrs, "options")) a["options"] = *options;
    if (const auto it = b.attrs.find("displayWidth"); it != b.attrs.end())
        if (const auto n = json::numberValue(it->value())) a["displayWidth"] = *n;
    if (const auto it = b.attrs.find("renderWidth"); it != b.attrs.end())
        if (const auto n = json::numberValue(it->value()))
            if (const auto w = clampedTo<std::int64_t>(*n, -kRenderWidthBound, kRenderWidthBound))
                a["renderWidth"] = *w;
    if (const auto it = b.attrs.find("align"); it != b.attrs.end() && !it->value().is_null()) {
        if (it->value().is_string() && it->value().get_string() != "center") a["align"] = it->value();
    }
    out.push_back(doc::textBlock(b.id, b.type, *t, std::move(a)));
}

}  // namespace

const BlockKind& diagramKind() {
    static const BlockKind kind{
        .type = doc::block::diagram,
        .claims = kinds::claimsMarked<DiagramMeta>,
        .writeParagraph = write,
        .fingerprintKeys = {key::diagramLanguage, key::diagramWidth, key::diagramRenderWidth, key::diagramAlign},
        .read = read,
        .clean = clean,
        .markdown = markdown,
        .plainText = kinds::sourceWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
