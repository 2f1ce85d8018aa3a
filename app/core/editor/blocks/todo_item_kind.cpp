#include "core/editor/blocks/todo_item_kind.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "markdown/inline_markdown.h"
#include "models/document/draft_document.h"

#include <QDateTime>

namespace skerrow::rich {

namespace {

bool claims(const ParagraphView& v) {
    return !v.bare.isEmpty() && (v.carries(noteattr::todoChecked) || v.carries(noteattr::todoUnchecked));
}

json::Object writeParagraph(const ParagraphView& v, const DocumentSideTables& side) {
    json::Object attrs;
    attrs["indent"] = 0;
    attrs["checked"] = v.carries(noteattr::todoChecked);
    kinds::addReminder(attrs, side, v.node.id());
    return doc::textBlock(v.node.id(), doc::block::todoItem, v.visible, std::move(attrs), true);
}

std::optional<json::Object> writeNode(const kit::Node& node, const DocumentSideTables& side) {
    const auto& t = static_cast<const kit::TaskNode&>(node);
    json::Object attrs;
    attrs["checked"] = t.isCompleted();
    attrs["indent"] = t.indent();
    kinds::addReminder(attrs, side, t.id());
    return doc::textBlock(t.id(), doc::block::todoItem, cleanedText(t.attributedText()), std::move(attrs), true);
}

quint64 fingerprint(const kit::Node& node, quint64 h) {
    const auto& t = static_cast<const kit::TaskNode&>(node);
    return hashing::mix(hashing::mix(h, t.isCompleted()), quint64(t.indent()));
}

void read(const BlockParts& b, DocumentSideTables& side, std::vector<kit::NodePtr>& out) {
    const auto due = kinds::intAttr(b.attrs, "dueDateMs");
    const auto minutes = kinds::intAttr(b.attrs, "reminderMinutesBefore");
    if (due || minutes) side.setTaskReminder(b.id, TaskReminderData{due, minutes});
    out.push_back(kit::TaskNode::create(b.id, json::isTrue(b.attrs, "checked"), attributedTextFromFormat(b.text()),
                                        kinds::indentAttr(b.attrs), {{kit::meta::blockType, kinds::named(kit::blocktype::task)}}));
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    QString s = kinds::markdownIndent(b.attrs) + (json::isTrue(b.attrs, "checked") ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) +
                markdown::toMarkdownLine(markdown::encodeInlineMarkdown(b.text()));
    if (const auto ms = kinds::intAttr(b.attrs, "dueDateMs")) {
        s += QStringLiteral(" <!-- due:") + QDateTime::fromMSecsSinceEpoch(*ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        if (const auto m = kinds::intAttr(b.attrs, "reminderMinutesBefore")) s += QStringLiteral(" remind:") + QString::number(*m);
        s += QStringLiteral(" -->");
    }
    out.line(s);
}

void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    const auto t = kinds::cleanText(b, draft, {});
    if (!t) return;
    json::Object a;
    a["checked"] = json::isTrue(b.attrs, "checked");
    a["indent"] = std::max<std::int64_t>(0, kinds::intAttr(b.attrs, "indent").value_or(0));
    if (const auto due = kinds::intAttr(b.attrs, "dueDateMs")) a["dueDateMs"] = *due;
    if (const auto minutes = kinds::intAttr(b.attrs, "reminderMinutesBefore")) a["reminderMinutesBefore"] = *minutes;
    out.push_back(doc::textBlock(b.id, b.type, *t, std::move(a), true));
}

}  // namespace

const BlockKind& todoItemKind() {
    static const BlockKind kind{.type = doc::block::todoItem,
                                .nodeKind = kit::NodeKind::task,
                                .claims = claims,
                                .writeParagraph = writeParagraph,
                                .writeNode = writeNode,
                                .fingerprint = fingerprint,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = kinds::textWords,
                                .takes = kinds::hasText};
    return kind;
}

}  // namespace skerrow::rich
