#include "core/editor/blocks/draft_reader.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "markdown/draft_reading.h"
#include "markdown/inline_markdown.h"
#include "markdown/markdown_reader.h"

namespace skerrow::rich {

using doc::FormatSpan;
using doc::FormatText;

namespace {

const QString kRuleText = QString(7, QChar(0x2015));

QVariant named(const QString& id) { return QVariant::fromValue(kit::Attribution::named(id)); }

std::optional<kit::Attribution> attributionOf(const FormatSpan& s, bool reduced) {
    if (s.kind == doc::span::bold) return kit::Attribution::named(kit::attr::bold);
    if (s.kind == doc::span::italic) return kit::Attribution::named(kit::attr::italics);
    if (s.kind == doc::span::underline) return kit::Attribution::named(kit::attr::underline);
    if (s.kind == doc::span::strike) return kit::Attribution::named(kit::attr::strikethrough);
    if (s.kind == doc::span::superscript) return kit::Attribution::named(kit::attr::superscript);
    if (s.kind == doc::span::subscript) return kit::Attribution::named(kit::attr::subscript);
    if (s.kind == doc::span::mathInline) return kit::Attribution::named(noteattr::mathInline);
    if (s.kind == doc::span::link) {
        const QString url = s.dataText("url");
        if (url.isEmpty()) return std::nullopt;
        return kit::Attribution::link(url);
    }
    if (s.kind == doc::span::wiki) {
        const QString target = s.dataText("target");
        if (target.isEmpty()) return std::nullopt;
        return kit::Attribution::wikiLink(target);
    }
    if (reduced) return std::nullopt;
    if (s.kind == doc::span::code) return kit::Attribution::named(kit::attr::inlineCode);
    if (s.kind == doc::span::mathInlineNew) {
        const QString latex = s.dataText("latex");
        if (latex.isEmpty()) return std::nullopt;
        return kit::Attribution::mathInline(latex);
    }
    if (s.kind == doc::span::highlight || s.kind == doc::span::textColor) {
        const QString colour = s.dataText("color");
        if (colour.isEmpty()) return std::nullopt;
        return s.kind == doc::span::highlight ? kit::Attribution::highlight(colour) : kit::Attribution::textColor(colour);
    }
    if (s.kind == doc::span::fontSize) {
        const auto it = s.data.find("scale");
        if (it == s.data.end()) return std::nullopt;
        const auto scale = json::numberValue(it->value());
        if (!scale) return std::nullopt;
        return kit::Attribution::fontSize(*scale);
    }
    return std::nullopt;
}

void applySpans(kit::AttributedText& t, const std::vector<FormatSpan>& spans, bool reduced) {
    const int length = t.length();
    if (length < 1) return;
    for (const FormatSpan& s : doc::clampSpans(spans, length)) {
        if (s.kind == doc::span::mathInlineNew && t.placeholders().count(s.start)) continue;
        if (const auto a = attributionOf(s, reduced)) t.addAttribution(*a, s.start, s.end);
    }
}

QVariantMap metaWith(std::initializer_list<std::pair<QString, QVariant>> items) {
    QVariantMap m;
    for (const auto& [k, v] : items) m.insert(k, v);
    return m;
}

QString alignOf(const json::Object& attrs) {
    const QString a = doc::textMember(attrs, "align");
    return a == QLatin1String("left") ? QString() : a;
}

std::optional<std::int64_t> intAttr(const json::Object& attrs, std::string_view k) {
    const auto it = attrs.find(k);
    return it == attrs.end() ? std::nullopt : json::integerValue(it->value());
}

void nodesOfBlock(const json::Object& b, DocumentSideTables& side, std::vector<kit::NodePtr>& out) {
    const QString id = doc::blockId(b);
    const QString type = doc::blockType(b);
    static const json::Object none;
    const json::Object* contentPtr = doc::objectMember(b, "content");
    const json::Object& content = contentPtr ? *contentPtr : none;
    const json::Object* attrsPtr = doc::objectMember(b, "attrs");
    const json::Object& attrs = attrsPtr ? *attrsPtr : none;
    const FormatText text = doc::textFromJson(&content);

    auto paragraph = [&](const kit::AttributedText& t, QVariantMap meta) {
        if (!meta.contains(kit::meta::blockType)) meta.insert(kit::meta::blockType, named(kit::blocktype::paragraph));
        out.push_back(kit::ParagraphNode::create(id, t, std::move(meta)));
    };
    auto withAlign = [&](QVariantMap meta) {
        if (const QString a = alignOf(attrs); !a.isEmpty()) meta.insert(kit::meta::textAlign, a);
        return meta;
    };

    if (type == doc::block::paragraph) {
        paragraph(attributedTextFromFormat(text), withAlign({}));
    } else if (type == doc::block::heading) {
        const int level = int(std::clamp<std::int64_t>(intAttr(attrs, "level").value_or(1), 1, 6));
        kit::AttributedText t = attributedTextFromFormat(text);
        if (!t.isEmpty()) t.addAttribution(kit::Attribution::named(noteattr::headingBody(level)), 0, t.length() - 1);
        paragraph(t, withAlign(HeadingMeta{level}.metadata()));
    } else if (type == doc::block::blockquote) {
        paragraph(attributedTextFromFormat(text), withAlign(metaWith({{kit::meta::blockType, named(kit::blocktype::blockquote)}})));
    } else if (type == doc::block::codeBlock) {
        paragraph(buildCodeBlockText(text.text), CodeBlockMeta{doc::textMember(attrs, "language").trimmed()}.metadata());
    } else if (type == doc::block::asset) {
        kit::AttributedText t(text.text.isEmpty() ? QString(doc::kZeroWidthSpace) : text.text);
        applySpans(t, text.spans, false);
        AssetBlockMeta meta{doc::textMember(attrs, "resource_id"), doc::textMember(attrs, "mime"), std::nullopt};
        if (const auto it = attrs.find("size_bytes"); it != attrs.end())
            if (const auto n = json::numberValue(it->value())) meta.sizeBytes = qint64(*n);
        paragraph(t, meta.metadata());
    } else if (type == doc::block::mathBlock || type == doc::block::diagram || type == doc::block::refBlock) {
        kit::AttributedText t(text.text.isEmpty() ? QString(doc::kZeroWidthSpace) : text.text);
        applySpans(t, text.spans, false);
        if (type == doc::block::diagram) {
            DiagramMeta meta;
            meta.language = doc::textMember(attrs, "language");
            if (const json::Object* options = doc::objectMember(attrs, "options")) meta.options = *options;
            if (const auto it = attrs.find("displayWidth"); it != attrs.end()) meta.displayWidth = json::numberValue(it->value());
            if (const auto it = attrs.find("renderWidth"); it != attrs.end())
                if (const auto w = json::numberValue(it->value())) meta.renderWidth = qint64(*w);
            meta.align = doc::textMember(attrs, "align");
            paragraph(t, meta.metadata());
        } else if (type == doc::block::refBlock) {
            RefBlockMeta meta;
            for (const QString& k : RefBlockMeta::keys())
                if (const auto it = attrs.find(k.toStdString()); it != attrs.end() && it->value().is_string())
                    meta.fields.emplace_back(k, json::toQString(it->value().get_string()));
            paragraph(t, meta.metadata());
        } else {
            paragraph(t, MathBlockMeta{}.metadata());
        }
    } else if (type == doc::block::hr) {
        kit::AttributedText t(kRuleText);
        t.addAttribution(kit::Attribution::named(noteattr::hrLine), 0, t.length() - 1);
        paragraph(t, RuleMeta{}.metadata());
    } else if (type == doc::block::embed) {
        const QString target = doc::textMember(attrs, "target");
        if (target.isEmpty()) return;
        const QString shown = text.text.isEmpty() ? QStringLiteral("![[") + target + QStringLiteral("]]") : text.text;
        paragraph(kit::AttributedText(shown), EmbedMeta{target}.metadata());
    } else if (type == doc::block::imageCaption) {
        paragraph(attributedTextFromFormat(text), ImageCaptionMeta{doc::textMember(attrs, "for_node_id")}.metadata());
    } else if (type == doc::block::listItem) {
        const bool ordered = doc::textMember(attrs, "list_type") == QLatin1String("ordered");
        const int indent = int(std::clamp<std::int64_t>(intAttr(attrs, "indent").value_or(0), 0, 64));
        if (const auto start = intAttr(attrs, "start_number")) side.setListStartNumber(id, *start);
        out.push_back(kit::ListItemNode::create(id, ordered ? kit::ListType::ordered : kit::ListType::unordered,
                                                attributedTextFromFormat(text), indent,
                                                metaWith({{kit::meta::blockType, named(kit::blocktype::listItem)}})));
    } else if (type == doc::block::todoItem) {
        const int indent = int(std::clamp<std::int64_t>(intAttr(attrs, "indent").value_or(0), 0, 64));
        const auto due = intAttr(attrs, "dueDateMs");
        const auto minutes = intAttr(attrs, "reminderMinutesBefore");
        if (due || minutes) side.setTaskReminder(id, TaskReminderData{due, minutes});
        out.push_back(kit::TaskNode::create(id, json::isTrue(attrs, "checked"), attributedTextFromFormat(text), indent,
                                            metaWith({{kit::meta::blockType, named(kit::blocktype::task)}})));
    } else if (type == doc::block::image) {
        ImageMeta image;
        for (auto [k, v] : {std::pair{"width", &image.width}, std::pair{"align", &image.align}})
            if (const auto it = attrs.find(k); it != attrs.end() && !it->value().is_null()) *v = variantFromJson(it->value());
        image.resourceId = doc::textMember(content, "resource_id");
        image.title = doc::textMember(content, "title");
        QVariantMap meta = image.metadata();
        meta.insert(kit::meta::blockType, named(kit::blocktype::image));
        out.push_back(kit::ImageNode::create(id, doc::textMember(content, "url"), doc::textMember(content, "alt"), std::move(meta)));
    } else if (type == doc::block::collapsible) {
        out.push_back(QVCollapsibleBlockNode::create(id, attributedTextFromFormat(doc::textFromJson(doc::objectMember(content, "title"))),
                                                     attributedTextFromFormat(doc::textFromJson(doc::objectMember(content, "body"))),
                                                     json::isTrue(attrs, "expanded")));
    } else if (type == doc::block::table) {
        QVTableNode::Rows rows;
        QVTableNode::ImageGrid images;
        if (const auto it = content.find("cells"); it != content.end() && it->value().is_array()) {
            for (const json::Value& row : it->value().get_array()) {
                std::vector<kit::AttributedText> cells;
                std::vector<QString> rowImages;
                if (row.is_array()) {
                    for (const json::Value& cell : row.get_array()) {
                        const json::Object* c = cell.is_object() ? &cell.get_object() : nullptr;
                        cells.push_back(attributedTextFromFormat(doc::textFromJson(c)));
                        rowImages.push_back(c && doc::textMember(*c, "type") == QLatin1String("asset") ? doc::textMember(*c, "resource_id")
                                                                                                       : QString());
                    }
                }
                rows.push_back(std::move(cells));
                images.push_back(std::move(rowImages));
            }
        }
        QVariantMap meta;
        for (const auto& m : attrs)
            if (!m.value().is_null()) meta.insert(QString::fromUtf8(m.key().data(), qsizetype(m.key().size())), variantFromJson(m.value()));
        out.push_back(QVTableNode::create(id, std::move(rows), std::move(images), std::move(meta)));
    } else if (type == doc::block::canvas) {
        CanvasMeta meta;
        if (const json::Object* data = doc::objectMember(content, "canvas_data")) meta.data = *data;
        paragraph(kit::AttributedText(QString(doc::kZeroWidthSpace)), meta.metadata());
    } else if (type == doc::block::inkCanvas) {
        paragraph(kit::AttributedText(QString(doc::kZeroWidthSpace)), InkCanvasMeta{attrs}.metadata());
    }
}

}  // namespace

kit::AttributedText attributedTextFromFormat(const FormatText& text) {
    kit::AttributedText t(text.text);
    if (text.text.contains(doc::kObjectChar)) {
        for (const FormatSpan& s : text.spans) {
            if (s.kind != doc::span::mathInlineNew || s.start < 0 || s.start >= text.text.size()) continue;
            if (text.text[s.start] != doc::kObjectChar) continue;
            const QString latex = s.dataText("latex");
            if (!latex.isEmpty()) t.setPlaceholder(s.start, kit::Placeholder{kMathPlaceholderKind, latex});
        }
    }
    applySpans(t, text.spans, false);
    return t;
}

void applyReducedSpans(kit::AttributedText& text, const std::vector<FormatSpan>& spans) { applySpans(text, spans, true); }

kit::AttributedText buildCodeBlockText(const QString& code) {
    kit::AttributedText t(code.isEmpty() ? QString(doc::kZeroWidthSpace) : code);
    t.addAttribution(kit::Attribution::named(noteattr::codeBlock), 0, std::max(0, t.length() - 1));
    return t;
}

kit::AttributedText toDisplayWithStyling(const QString& markdownLine) {
    FormatText f = markdown::parseInlineMarkdown(markdownLine);
    f.spans = doc::canonicalSpans(f, true);
    return attributedTextFromFormat(f);
}

std::vector<kit::NodePtr> nodesFromBlocks(const std::vector<json::Object>& blocks, DocumentSideTables& side) {
    std::vector<kit::NodePtr> out;
    out.reserve(blocks.size());
    for (const json::Object& b : blocks) nodesOfBlock(b, side, out);
    return out;
}

std::vector<kit::NodePtr> nodesFromBlocks(const markdown::PackedBlocks& blocks, DocumentSideTables& side) {
    std::vector<kit::NodePtr> out;
    out.reserve(blocks.size());
    for (const json::Object& b : blocks) nodesOfBlock(b, side, out);
    return out;
}

std::optional<std::vector<kit::NodePtr>> nodesFromDraft(const json::Object& draft, doc::NodeIdSource& ids, DocumentSideTables& side,
                                                        bool clearReminders) {
    if (clearReminders) side.clearTaskReminders();
    auto blocks = markdown::readDraft(draft, ids);
    if (!blocks) return std::nullopt;
    std::vector<kit::NodePtr> nodes = nodesFromBlocks(*blocks, side);
    if (nodes.empty()) return std::nullopt;
    return nodes;
}

std::optional<std::vector<kit::NodePtr>> nodesFromDraftJson(const QString& text, doc::NodeIdSource& ids, DocumentSideTables& side,
                                                            bool clearReminders) {
    if (clearReminders) side.clearTaskReminders();
    boost::system::error_code ec;
    const QByteArray utf8 = text.toUtf8();
    json::Value v = boost::json::parse(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())), ec);
    if (ec || !v.is_object()) return std::nullopt;
    return nodesFromDraft(v.get_object(), ids, side, false);
}

std::vector<kit::NodePtr> nodesFromMarkdown(const QString& markdown, doc::NodeIdSource& ids, DocumentSideTables& side) {
    return nodesFromBlocks(markdown::readMarkdown(markdown, ids), side);
}

}  // namespace skerrow::rich
