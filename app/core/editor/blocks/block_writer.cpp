#include "core/editor/blocks/block_writer.h"

#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/document/draft_document.h"
#include "models/document/resource_urls.h"

#include <QRegularExpression>
#include <cmath>

namespace skerrow::rich {

using doc::FormatSpan;
using doc::FormatText;
using doc::textBlock;

namespace {

// The span kind of an attribution, or empty for attributions that are not stored.
QString spanKindOf(const kit::Attribution& a) {
    switch (a.kind()) {
    case kit::AttributionKind::named:
        if (a.id() == kit::attr::bold) return doc::span::bold;
        if (a.id() == kit::attr::italics) return doc::span::italic;
        if (a.id() == kit::attr::underline) return doc::span::underline;
        if (a.id() == kit::attr::strikethrough) return doc::span::strike;
        if (a.id() == kit::attr::superscript) return doc::span::superscript;
        if (a.id() == kit::attr::subscript) return doc::span::subscript;
        if (a.id() == kit::attr::inlineCode) return doc::span::code;
        if (a.id() == noteattr::mathInline) return doc::span::mathInline;
        return {};
    case kit::AttributionKind::link: return doc::span::link;
    case kit::AttributionKind::wikiLink: return doc::span::wiki;
    case kit::AttributionKind::highlight: return doc::span::highlight;
    case kit::AttributionKind::textColor: return doc::span::textColor;
    case kit::AttributionKind::fontSize: return doc::span::fontSize;
    case kit::AttributionKind::mathInline: return doc::span::mathInlineNew;
    default: return {};
    }
}

json::Object dataOf(const kit::Attribution& a) {
    json::Object d;
    switch (a.kind()) {
    case kit::AttributionKind::link: d["url"] = json::str(a.payload()); break;
    case kit::AttributionKind::wikiLink: d["target"] = json::str(a.payload()); break;
    case kit::AttributionKind::highlight:
    case kit::AttributionKind::textColor: d["color"] = json::str(a.payload()); break;
    case kit::AttributionKind::fontSize:
        if (std::isfinite(a.scale())) d["scale"] = a.scale();
        break;
    case kit::AttributionKind::mathInline: d["latex"] = json::str(a.payload()); break;
    default: break;
    }
    return d;
}

// Spans of every stored kind, in the given kind order, each kind in text order.
std::vector<FormatSpan> gather(const kit::AttributedText& text, bool visibleOrder) {
    std::vector<std::pair<int, FormatSpan>> ranked;
    for (const kit::Span& s : text.spans()) {
        const QString kind = spanKindOf(s.attribution);
        if (kind.isEmpty()) continue;
        if (s.attribution.kind() == kit::AttributionKind::fontSize && !std::isfinite(s.attribution.scale())) continue;
        FormatSpan f{kind, s.start, s.end, dataOf(s.attribution), true};
        const int rank = (visibleOrder ? doc::visibleKindRank(kind) : doc::cleanedKindRank(kind)) * 2;
        ranked.emplace_back(rank, std::move(f));
    }
    for (const auto& [offset, placeholder] : text.placeholders()) {
        if (placeholder.kind != kMathPlaceholderKind) continue;
        FormatSpan f{doc::span::mathInlineNew, offset, offset, {}, false};
        f.data["latex"] = json::str(placeholder.payload);
        ranked.emplace_back(doc::visibleKindRank(doc::span::mathInlineNew) * 2 + 1, std::move(f));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FormatSpan> out;
    out.reserve(ranked.size());
    for (auto& r : ranked) out.push_back(std::move(r.second));
    return out;
}

QString textWithoutObjects(const kit::AttributedText& t) { return t.plainText(); }

bool carriesNamed(const kit::AttributedText& t, const QString& id) {
    return t.length() > 0 && t.carries([&id](const kit::Attribution& a) { return a.isNamed(id); });
}

json::Object block(const QString& id, const QString& type) {
    json::Object b;
    b["id"] = json::str(id);
    b["type"] = json::str(type);
    return b;
}

std::optional<json::Object> alignAttrs(const kit::Node& n) {
    const QString align = metaText(n, kit::meta::textAlign);
    if (align.isEmpty() || align == QLatin1String("left")) return std::nullopt;
    json::Object a;
    a["align"] = json::str(align);
    return a;
}

void addReminder(json::Object& attrs, const DocumentSideTables& side, const QString& id) {
    if (const auto r = side.taskReminder(id)) {
        if (r->dueDateMs) attrs["dueDateMs"] = *r->dueDateMs;
        if (r->reminderMinutesBefore) attrs["reminderMinutesBefore"] = *r->reminderMinutesBefore;
    }
}

json::Object imageBlock(const kit::ImageNode& n) {
    const QString url = n.imageUrl();
    const ImageMeta meta = ImageMeta::read(n);
    const QString resourceId = doc::resourceIdFromAttachmentUrl(url).value_or(meta.resourceId);
    json::Object content;
    if (!resourceId.isEmpty()) content["resource_id"] = json::str(resourceId);
    content["url"] = json::str(url);
    content["alt"] = json::str(n.altText());
    if (!meta.title.isEmpty()) content["title"] = json::str(meta.title);
    json::Object attrs;
    for (const auto& [k, v] : {std::pair{"width", &meta.width}, std::pair{"align", &meta.align}})
        if (v->isValid())
            if (auto j = jsonFromVariant(*v)) attrs[k] = std::move(*j);
    json::Object b = block(n.id(), doc::block::image);
    b["content"] = std::move(content);
    b["attrs"] = std::move(attrs);
    return b;
}

json::Object tableBlock(const QVTableNode& n) {
    const int rows = n.rowCount(), cols = n.colCount();
    json::Array cells;
    for (int r = 0; r < rows; ++r) {
        json::Array row;
        for (int c = 0; c < cols; ++c) {
            json::Object cell = doc::textToJson(cleanedText(n.cellAt(r, c)));
            if (const QString image = n.cellImage(r, c); !image.isEmpty()) {
                cell["type"] = "asset";
                cell["resource_id"] = json::str(image);
            }
            row.push_back(std::move(cell));
        }
        cells.push_back(std::move(row));
    }
    json::Object content;
    content["rows"] = rows;
    content["cols"] = cols;
    content["cells"] = std::move(cells);
    json::Object attrs;
    const QVariantMap& meta = n.metadata();
    static const QStringList first = {QStringLiteral("columnWidths"), QStringLiteral("rowHeights"), QStringLiteral("mergedCells")};
    for (const QString& k : first) {
        const QVariant v = meta.value(k);
        if (!v.isValid() || v.isNull()) continue;
        if (auto j = jsonFromVariant(v)) attrs[k.toStdString()] = std::move(*j);
    }
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        if (it.key() == kit::meta::blockType || first.contains(it.key())) continue;
        if (auto j = jsonFromVariant(it.value()); j && !j->is_null()) attrs[it.key().toStdString()] = std::move(*j);
    }
    json::Object b = block(n.id(), doc::block::table);
    b["content"] = std::move(content);
    if (!attrs.empty()) b["attrs"] = std::move(attrs);
    return b;
}

json::Object collapsibleBlock(const QVCollapsibleBlockNode& n) {
    json::Object content;
    content["title"] = doc::textToJson(cleanedText(n.titleText()));
    content["body"] = doc::textToJson(cleanedText(n.contentText()));
    json::Object attrs;
    attrs["expanded"] = n.isExpanded();
    json::Object b = block(n.id(), doc::block::collapsible);
    b["content"] = std::move(content);
    b["attrs"] = std::move(attrs);
    return b;
}

std::optional<json::Object> paragraphBlock(const kit::TextNode& n, const DocumentSideTables& side) {
    const kit::AttributedText& text = n.attributedText();
    const QString id = n.id();
    const FormatText visible = paragraphVisibleText(text);
    const QString bare = textWithoutObjects(text);

    // Heading first.
    std::optional<int> level = detectHeadingLevel(text);
    if (!level) {
        if (const auto heading = HeadingMeta::read(n)) level = heading->level;
    }
    if (level) {
        json::Object attrs;
        attrs["level"] = std::clamp(*level, 1, 6);
        if (const auto a = alignAttrs(n)) attrs["align"] = a->at("align");
        return textBlock(id, doc::block::heading, visible, std::move(attrs), true);
    }
    // Explicit line kinds.
    if (!bare.isEmpty()) {
        const bool checked = carriesNamed(text, noteattr::todoChecked);
        if (checked || carriesNamed(text, noteattr::todoUnchecked)) {
            json::Object attrs;
            attrs["indent"] = 0;
            attrs["checked"] = checked;
            addReminder(attrs, side, id);
            return textBlock(id, doc::block::todoItem, visible, std::move(attrs), true);
        }
        if (carriesNamed(text, noteattr::listUl) || carriesNamed(text, noteattr::listOl)) {
            json::Object attrs;
            const bool ordered = !carriesNamed(text, noteattr::listUl);
            attrs["list_type"] = ordered ? "ordered" : "unordered";
            if (ordered) attrs["number"] = 1;
            attrs["indent"] = 0;
            return textBlock(id, doc::block::listItem, visible, std::move(attrs), true);
        }
    }
    // Block types, before any prefix rule: a code block reading "1) " stays code.
    const bool code = CodeBlockMeta::marks(n) ||
                      (!visible.text.isEmpty() && text.carries([](const kit::Attribution& a) { return a.isNamed(noteattr::codeBlock); },
                                                               0, int(visible.text.size()) - 1));
    if (code) {
        FormatText t{visible.text == QString(doc::kZeroWidthSpace) ? QString() : visible.text, {}};
        json::Object attrs;
        if (const QString lang = CodeBlockMeta::read(n).language; !lang.isEmpty()) attrs["language"] = json::str(lang);
        return textBlock(id, doc::block::codeBlock, t, std::move(attrs));
    }
    if (AssetBlockMeta::marks(n)) {
        const AssetBlockMeta meta = AssetBlockMeta::read(n);
        json::Object attrs;
        attrs["resource_id"] = json::str(meta.resourceId);
        attrs["mime"] = json::str(meta.mime);
        if (meta.sizeBytes) attrs["size_bytes"] = std::int64_t(*meta.sizeBytes);
        return textBlock(id, doc::block::asset, cleanedText(text), std::move(attrs));
    }
    if (MathBlockMeta::marks(n))
        return textBlock(id, doc::block::mathBlock, cleanedText(text), json::Object());
    if (DiagramMeta::marks(n)) {
        const DiagramMeta meta = DiagramMeta::read(n);
        json::Object attrs;
        attrs["language"] = json::str(meta.language.isEmpty() ? QStringLiteral("mermaid") : meta.language);
        if (meta.options) attrs["options"] = *meta.options;
        if (meta.displayWidth) attrs["displayWidth"] = *meta.displayWidth;
        if (meta.renderWidth) attrs["renderWidth"] = std::int64_t(*meta.renderWidth);
        if (!meta.align.isEmpty() && meta.align != QLatin1String("center")) attrs["align"] = json::str(meta.align);
        return textBlock(id, doc::block::diagram, cleanedText(text), std::move(attrs));
    }
    if (RefBlockMeta::marks(n)) {
        json::Object attrs;
        for (const auto& [k, v] : RefBlockMeta::read(n).fields) attrs[k.toStdString()] = json::str(v);
        return textBlock(id, doc::block::refBlock, cleanedText(text), std::move(attrs));
    }
    if (CanvasMeta::marks(n)) {
        json::Object b = block(id, doc::block::canvas);
        json::Object content;
        if (const auto data = CanvasMeta::read(n).data) content["canvas_data"] = *data;
        b["content"] = std::move(content);
        return b;
    }
    if (InkCanvasMeta::marks(n)) {
        json::Object b = block(id, doc::block::inkCanvas);
        b["content"] = json::Object();
        b["attrs"] = InkCanvasMeta::read(n).attrs;
        return b;
    }
    if (ImageCaptionMeta::marks(n)) {
        json::Object attrs;
        attrs["for_node_id"] = json::str(ImageCaptionMeta::read(n).forNodeId);
        return textBlock(id, doc::block::imageCaption, cleanedText(text), std::move(attrs));
    }
    const QString ruleText = bare == QString(doc::kZeroWidthSpace) ? QString() : bare;
    if (RuleMeta::marks(n) || (!ruleText.isEmpty() && text.hasAttributionAt(0, kit::Attribution::named(noteattr::hrLine)))) {
        json::Object b = block(id, doc::block::hr);
        b["content"] = json::Object();
        b["attrs"] = json::Object();
        return b;
    }
    if (n.blockType() == kit::blocktype::blockquote) return textBlock(id, doc::block::blockquote, visible, alignAttrs(n));
    if (const auto embed = EmbedMeta::read(n)) {
        json::Object b = block(id, doc::block::embed);
        json::Object attrs;
        attrs["target"] = json::str(embed->target);
        b["attrs"] = std::move(attrs);
        b["content"] = json::Object();
        return b;
    }
    // Legacy prefixes of plain paragraphs. The indent is a level, as for list nodes: two
    // columns of leading white space (a tab two) to a level.
    const auto prefixIndent = [](const QString& space) {
        std::int64_t columns = 0;
        for (const QChar c : space) columns += c == QLatin1Char('\t') ? 2 : 1;
        return columns / 2;
    };
    static const QRegularExpression check(QStringLiteral("^(\\s*)(\u2610|\u2611)\\s+"));
    static const QRegularExpression bullet(QStringLiteral("^(\\s*)\u2022\\s+"));
    static const QRegularExpression number(QStringLiteral(R"(^(\s*)(\d+)\)\s+)"));
    if (const auto m = check.match(bare); m.hasMatch()) {
        json::Object attrs;
        attrs["indent"] = prefixIndent(m.captured(1));
        attrs["checked"] = m.captured(2) == QStringLiteral("\u2611");
        return textBlock(id, doc::block::todoItem, doc::stripPrefix(visible, int(m.capturedLength(1)) + 2), std::move(attrs), true);
    }
    if (const auto m = bullet.match(bare); m.hasMatch()) {
        json::Object attrs;
        attrs["list_type"] = "unordered";
        attrs["indent"] = prefixIndent(m.captured(1));
        return textBlock(id, doc::block::listItem, doc::stripPrefix(visible, int(m.capturedLength(1)) + 2), std::move(attrs), true);
    }
    if (const auto m = number.match(bare); m.hasMatch()) {
        bool ok = false;
        qint64 value = m.captured(2).toLongLong(&ok);
        if (!ok) value = 1;
        json::Object attrs;
        attrs["list_type"] = "ordered";
        attrs["number"] = value;
        attrs["indent"] = prefixIndent(m.captured(1));
        const int prefix = int(m.capturedLength(1)) + int(QString::number(value).size()) + 2;
        return textBlock(id, doc::block::listItem, doc::stripPrefix(visible, prefix), std::move(attrs), true);
    }
    return textBlock(id, doc::block::paragraph, visible, alignAttrs(n));
}

}  // namespace

std::optional<int> detectHeadingLevel(const kit::AttributedText& text) {
    if (text.isEmpty()) return std::nullopt;
    for (int level = 1; level <= 6; ++level)
        if (carriesNamed(text, noteattr::headingBody(level))) return level;
    return std::nullopt;
}

FormatText paragraphVisibleText(const kit::AttributedText& text) {
    const int n = text.length();
    if (n == 0) return {};
    std::vector<char> hidden(std::size_t(n), 0);
    for (const kit::Span& s : text.spans())
        if (isHiddenAttribution(s.attribution))
            for (int i = std::max(0, s.start); i <= std::min(s.end, n - 1); ++i) hidden[std::size_t(i)] = 1;
    std::vector<int> pos(std::size_t(n), -1);
    FormatText out;
    out.text.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (hidden[std::size_t(i)]) continue;
        pos[std::size_t(i)] = int(out.text.size());
        out.text += text.text()[i];
    }
    if (out.text.isEmpty()) return {};
    for (FormatSpan& s : gather(text, true)) {
        int a = std::clamp(s.start, 0, n - 1), b = std::clamp(s.end, 0, n - 1);
        while (a <= b && pos[std::size_t(a)] < 0) ++a;
        while (b >= a && pos[std::size_t(b)] < 0) --b;
        if (a > b) continue;
        s.start = pos[std::size_t(a)];
        s.end = pos[std::size_t(b)];
        out.spans.push_back(std::move(s));
    }
    return out;
}

FormatText cleanedText(const kit::AttributedText& text) {
    if (text.isEmpty()) return {};
    FormatText t{text.text(), gather(text, false)};
    return doc::withoutStyleSentinels(t);
}

std::optional<json::Object> serializeNodeToBlock(const kit::Node& node, const DocumentSideTables& side) {
    if (isNoteHeaderOrFooter(node)) return std::nullopt;
    switch (node.kind()) {
    case kit::NodeKind::task: {
        const auto& t = static_cast<const kit::TaskNode&>(node);
        json::Object attrs;
        attrs["checked"] = t.isCompleted();
        attrs["indent"] = t.indent();
        addReminder(attrs, side, t.id());
        return textBlock(t.id(), doc::block::todoItem, cleanedText(t.attributedText()), std::move(attrs), true);
    }
    case kit::NodeKind::listItem: {
        const auto& l = static_cast<const kit::ListItemNode&>(node);
        json::Object attrs;
        attrs["list_type"] = l.listType() == kit::ListType::ordered ? "ordered" : "unordered";
        attrs["number"] = 1;
        attrs["indent"] = l.indent();
        if (const auto start = side.listStartNumber(l.id())) attrs["start_number"] = *start;
        return textBlock(l.id(), doc::block::listItem, cleanedText(l.attributedText()), std::move(attrs), true);
    }
    case kit::NodeKind::image: return imageBlock(static_cast<const kit::ImageNode&>(node));
    case kit::NodeKind::paragraph: return paragraphBlock(static_cast<const kit::TextNode&>(node), side);
    case kit::NodeKind::block:
        if (const auto* table = dynamic_cast<const QVTableNode*>(&node)) return tableBlock(*table);
        if (const auto* details = dynamic_cast<const QVCollapsibleBlockNode*>(&node)) return collapsibleBlock(*details);
        return std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace skerrow::rich
