#include "markdown/note_outline.h"

#include "models/document/document_body.h"

#include <QRegularExpression>
#include <algorithm>

namespace skerrow::markdown {

std::vector<OutlineItem> outlineOfSource(const QString& content) {
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})[^\\S\\n]+(.*)$"), QRegularExpression::MultilineOption);
    std::vector<OutlineItem> out;
    for (auto it = heading.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.push_back({int(m.capturedLength(1)), m.captured(2).trimmed(), int(m.capturedStart())});
    }
    return out;
}

DraftOutline outlineOfDraft(const json::Object& draft) {
    DraftOutline out;
    try {
        const json::Value* kind = draft.if_contains("payload_kind");
        if (!kind || !kind->is_string() || kind->as_string() != "blocks_v1_sub") return {};
        const json::Value* docValue = draft.if_contains("doc");
        if (!docValue || !docValue->is_object()) return {};
        const json::Object& doc = docValue->as_object();
        if (!doc::rootOf(doc) || !doc::blocksOf(doc)) return {};
        int offset = 0;
        // Each block once, as the editor shows it.
        for (const json::Object* block : doc::inRootOrder(doc)) {
            const json::Value* type = block->if_contains("type");
            const json::Value* content = block->if_contains("content");
            if (!type || !type->is_string() || !content || !content->is_object()) continue;
            const json::Value* textValue = content->as_object().if_contains("text");
            const QString text = textValue && textValue->is_string()
                                     ? QString::fromUtf8(textValue->as_string().data(), qsizetype(textValue->as_string().size())).trimmed()
                                     : QString();
            const json::Value* attrsValue = block->if_contains("attrs");
            static const json::Object kNoAttrs;
            const json::Object& attrs = attrsValue && attrsValue->is_object() ? attrsValue->as_object() : kNoAttrs;
            auto intAttr = [&](const char* key) -> std::optional<std::int64_t> {
                const json::Value* v = attrs.if_contains(key);
                if (!v) return std::nullopt;
                if (v->is_int64()) return v->as_int64();
                if (v->is_uint64()) return std::int64_t(std::min<std::uint64_t>(v->as_uint64(), 1u << 30));
                return std::nullopt;
            };
            // An empty block holds the placeholder U+200B alone.
            if (type->as_string() == "heading" && !QString(text).remove(QChar(0x200B)).trimmed().isEmpty()) {
                const int level = int(std::clamp<std::int64_t>(intAttr("level").value_or(1), 1, 6));
                out.headings.push_back({level, text, offset});
                offset += level + 1 + int(text.size()) + 1;
            } else if (type->as_string() == "todo_item" && !text.isEmpty()) {
                const json::Value* checked = attrs.if_contains("checked");
                out.tasks.push_back({text, checked && checked->is_bool() && checked->as_bool(),
                                     int(std::clamp<std::int64_t>(intAttr("indent").value_or(0), 0, 1 << 16))});
            }
        }
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

std::optional<QString> titleOfSource(const QString& content) {
    int start = 0;
    while (start < content.size() && content.at(start).isSpace()) ++start;
    int end = content.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = int(content.size());
    const QString line = content.mid(start, end - start).trimmed();
    static const QRegularExpression heading(QStringLiteral("^#\\s+(.*)$"));
    const QRegularExpressionMatch m = heading.match(line);
    if (!m.hasMatch()) return std::nullopt;
    const QString title = m.captured(1).trimmed();
    if (title.isEmpty()) return std::nullopt;
    return title;
}

}  // namespace skerrow::markdown
