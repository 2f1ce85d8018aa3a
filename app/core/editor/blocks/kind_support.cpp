#include "core/editor/blocks/kind_support.h"

#include "core/editor/blocks/draft_reader.h"
#include "models/document/draft_document.h"

namespace skerrow::rich::kinds {

json::Object blockHead(const QString& id, const QString& type) {
    json::Object b;
    b["id"] = json::str(id);
    b["type"] = json::str(type);
    return b;
}

std::optional<json::Object> alignAttrs(const kit::Node& node) {
    const QString align = metaText(node, kit::meta::textAlign);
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

QVariant named(const QString& id) { return QVariant::fromValue(kit::Attribution::named(id)); }

void pushParagraph(std::vector<kit::NodePtr>& out, const QString& id, const kit::AttributedText& text, QVariantMap meta) {
    if (!meta.contains(kit::meta::blockType)) meta.insert(kit::meta::blockType, named(kit::blocktype::paragraph));
    out.push_back(kit::ParagraphNode::create(id, text, std::move(meta)));
}

QVariantMap withAlign(const json::Object& attrs, QVariantMap meta) {
    if (const QString a = doc::textMember(attrs, "align"); !a.isEmpty() && a != QLatin1String("left"))
        meta.insert(kit::meta::textAlign, a);
    return meta;
}

std::optional<std::int64_t> intAttr(const json::Object& attrs, std::string_view k) {
    const auto it = attrs.find(k);
    return it == attrs.end() ? std::nullopt : json::integerValue(it->value());
}

int indentAttr(const json::Object& attrs) { return int(std::clamp<std::int64_t>(intAttr(attrs, "indent").value_or(0), 0, 64)); }

kit::AttributedText plainWithSpans(const doc::FormatText& text) {
    kit::AttributedText t(text.text.isEmpty() ? QString(doc::kZeroWidthSpace) : text.text);
    applyCommonSpans(t, text.spans);
    return t;
}

QString withoutZeroWidth(const QString& text) { return text == QString(doc::kZeroWidthSpace) ? QString() : text; }

QString markdownIndent(const json::Object& attrs) {
    const auto it = attrs.find("indent");
    if (it == attrs.end()) return {};
    if (it->value().is_string()) return json::toQString(it->value().get_string());
    const auto n = json::integerValue(it->value());
    return n && *n > 0 ? QString(qsizetype(std::min<std::int64_t>(*n, 64)) * 2, QLatin1Char(' ')) : QString();
}

std::optional<doc::FormatText> storedText(const BlockParts& b, const DraftCleanup& draft, bool dollarsAreText) {
    const auto it = b.content.find("text");
    if (it == b.content.end() || !it->value().is_string()) return std::nullopt;
    doc::FormatText text = b.text();
    if (draft.dollarFormulas && !dollarsAreText) text = doc::convertLegacyDollarMath(text);
    return text;
}

bool hasText(const BlockParts& b) {
    const auto it = b.content.find("text");
    return it != b.content.end() && it->value().is_string();
}

std::optional<doc::FormatText> cleanText(const BlockParts& b, const DraftCleanup& draft, TextForm form) {
    std::optional<doc::FormatText> text = storedText(b, draft, form.dollarsAreText);
    if (!text) return std::nullopt;
    if (form.zeroWidthWhenEmpty && text->text.isEmpty()) *text = {QString(doc::kZeroWidthSpace), {}};
    text->spans = doc::canonicalSpans(*text, form.visibleOrder);
    return text;
}

std::optional<json::Object> alignAttrs(const json::Object& attrs) {
    const QString align = doc::textMember(attrs, "align");
    if (align.isEmpty() || align == QLatin1String("left")) return std::nullopt;
    json::Object a;
    a["align"] = json::str(align);
    return a;
}

void readTextParagraph(const BlockParts& b, std::vector<kit::NodePtr>& out, QVariantMap meta) {
    pushParagraph(out, b.id, attributedTextFromFormat(b.text()), std::move(meta));
}

QString textWords(const BlockParts& b) { return plainTextOfFormat(b.text()); }

QString sourceWords(const BlockParts& b) { return withoutZeroWidth(b.text().text); }

QString noWords(const BlockParts&) { return {}; }

void paragraphMarkdown(const BlockParts& b, MarkdownOut& out) { out.paragraphLike(b.type, b.text(), b.attrs); }

}  // namespace skerrow::rich::kinds
