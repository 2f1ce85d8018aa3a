#include "markdown/block_json_utils.h"

#include "markdown/block_builder.h"
#include "models/document/draft_document.h"

#include <QUrl>

namespace skerrow {

namespace {

using markdown::BlockBuilder;

// A text block as the block writer lays it out (id, type, content {text, spans}, attrs) under a
// fresh UUID; the spans stay as the caller made them.
json::Object textBlock(const QString& type, const QString& text, json::Array spans, json::Object attrs) {
    return BlockBuilder().text(type, text, std::move(spans), std::move(attrs));
}

json::Object makeBlock(const QString& type, json::Object content, json::Object attrs) {
    return BlockBuilder().object(type, std::move(content), std::move(attrs));
}

}  // namespace

json::Object BlockJsonUtils::createParagraph(const QString& text, json::Array spans) {
    return textBlock(doc::block::paragraph, text, std::move(spans), {});
}

json::Object BlockJsonUtils::createHeading(int level, const QString& text, json::Array spans) {
    json::Object attrs = BlockBuilder::headingAttrs(level);
    return textBlock(doc::block::heading, text, std::move(spans), std::move(attrs));
}

json::Object BlockJsonUtils::createListItem(const QString& listType, int indent, const QString& text, json::Array spans) {
    json::Object attrs = BlockBuilder::listItemAttrs(listType, indent, false);
    return textBlock(doc::block::listItem, text, std::move(spans), std::move(attrs));
}

json::Object BlockJsonUtils::createTodoItem(bool checked, int indent, const QString& text, json::Array spans) {
    json::Object attrs = BlockBuilder::todoAttrs(checked, indent);
    return textBlock(doc::block::todoItem, text, std::move(spans), std::move(attrs));
}

json::Object BlockJsonUtils::createBlockquote(const QString& text, json::Array spans) {
    return textBlock(doc::block::blockquote, text, std::move(spans), {});
}

json::Object BlockJsonUtils::createCodeBlock(const QString& language, const QString& code) {
    json::Object attrs = BlockBuilder::codeAttrs(language);
    return textBlock(doc::block::codeBlock, code, {}, std::move(attrs));
}

json::Object BlockJsonUtils::createDiagram(const QString& code) {
    json::Object attrs = BlockBuilder::codeAttrs(QStringLiteral("mermaid"));
    return textBlock(doc::block::diagram, code, {}, std::move(attrs));
}

json::Object BlockJsonUtils::createMathBlock(const QString& formula) {
    return textBlock(doc::block::mathBlock, formula, {}, {});
}

json::Object BlockJsonUtils::createHr() { return makeBlock(doc::block::hr, {}, {}); }

json::Object BlockJsonUtils::createImage(const QString& resourceId, const QString& alt) {
    json::Object content;
    content["resource_id"] = json::str(resourceId);
    content["url"] = json::str(QStringLiteral("att://") + QString::fromUtf8(QUrl::toPercentEncoding(resourceId)));
    content["alt"] = json::str(alt);
    return makeBlock(doc::block::image, std::move(content), {});
}

json::Object BlockJsonUtils::createAsset(const QString& resourceId, const QString& mime, const QString& name) {
    json::Object attrs;
    attrs["resource_id"] = json::str(resourceId);
    attrs["mime"] = json::str(mime);
    return textBlock(doc::block::asset, name, {}, std::move(attrs));
}

json::Object BlockJsonUtils::createCollapsible(const QString& title, const QString& bodyText, json::Array bodySpans,
                                               json::Array titleSpans) {
    auto text = [](const QString& t, json::Array spans) {
        json::Object o;
        o["text"] = json::str(t);
        o["spans"] = std::move(spans);
        return o;
    };
    json::Object content;
    content["title"] = text(title, std::move(titleSpans));
    content["body"] = text(bodyText, std::move(bodySpans));
    json::Object attrs;
    attrs["expanded"] = false;
    return makeBlock(doc::block::collapsible, std::move(content), std::move(attrs));
}

json::Object BlockJsonUtils::createTable(int rows, int cols, json::Array cells, TableCellStyleMaps styles) {
    json::Object content;
    content["rows"] = rows;
    content["cols"] = cols;
    content["cells"] = std::move(cells);
    json::Object attrs;
    if (!styles.mergedCells.empty()) attrs["mergedCells"] = std::move(styles.mergedCells);
    if (!styles.cellColors.empty()) attrs["cellColors"] = std::move(styles.cellColors);
    if (!styles.cellFontColors.empty()) attrs["cellFontColors"] = std::move(styles.cellFontColors);
    if (!styles.cellAligns.empty()) attrs["cellAligns"] = std::move(styles.cellAligns);
    return makeBlock(doc::block::table, std::move(content), std::move(attrs));
}

json::Object BlockJsonUtils::span(const char* kind, qsizetype start, qsizetype end, std::optional<json::Object> data) {
    json::Object s;
    s["kind"] = kind;
    s["start"] = std::int64_t(start);
    s["end"] = std::int64_t(end);
    if (data) s["data"] = std::move(*data);
    return s;
}

json::Object BlockJsonUtils::wikiSpan(qsizetype start, qsizetype end, const QString& target,
                                      const std::optional<QString>& targetNoteId) {
    json::Object data;
    data["target"] = json::str(target);
    if (targetNoteId) data["targetNoteId"] = json::str(*targetNoteId);
    return span("wiki", start, end, std::move(data));
}

json::Object BlockJsonUtils::highlightSpan(qsizetype start, qsizetype end, const std::optional<QString>& color) {
    if (!color) return span("highlight", start, end);
    json::Object data;
    data["color"] = json::str(*color);
    return span("highlight", start, end, std::move(data));
}

}  // namespace skerrow
