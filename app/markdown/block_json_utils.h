#pragma once

// Builders of the block and span objects of a note document (the agent dialect's, made by
// markdown::BlockBuilder). Every block is
// {"id": fresh UUID v4, "type", "content", "attrs"} in that order; spans are
// {"kind", "start", "end"[, "data"]} with start and end the first and last
// UTF-16 unit covered.

#include "utils/json.h"

#include <QString>
#include <optional>

namespace skerrow {

struct TableCellStyleMaps {
    json::Array mergedCells;
    json::Object cellColors;
    json::Object cellFontColors;
    json::Object cellAligns;
};

class BlockJsonUtils {
public:
    static json::Object createParagraph(const QString& text, json::Array spans = {});
    static json::Object createHeading(int level, const QString& text, json::Array spans = {});
    // listType "unordered" or "ordered".
    static json::Object createListItem(const QString& listType, int indent, const QString& text, json::Array spans = {});
    static json::Object createTodoItem(bool checked, int indent, const QString& text, json::Array spans = {});
    static json::Object createBlockquote(const QString& text, json::Array spans = {});
    static json::Object createCodeBlock(const QString& language, const QString& code);
    static json::Object createDiagram(const QString& code);
    static json::Object createMathBlock(const QString& formula);
    static json::Object createHr();
    static json::Object createImage(const QString& resourceId, const QString& alt);
    static json::Object createAsset(const QString& resourceId, const QString& mime, const QString& name);
    // A folded section: its title and body, each text with spans.
    static json::Object createCollapsible(const QString& title, const QString& bodyText, json::Array bodySpans = {},
                                          json::Array titleSpans = {});
    // cells: rows of exactly cols cell objects {"text", "spans"}.
    static json::Object createTable(int rows, int cols, json::Array cells, TableCellStyleMaps styles = {});

    static json::Object span(const char* kind, qsizetype start, qsizetype end, std::optional<json::Object> data = {});
    static json::Object wikiSpan(qsizetype start, qsizetype end, const QString& target,
                                 const std::optional<QString>& targetNoteId);
    static json::Object highlightSpan(qsizetype start, qsizetype end, const std::optional<QString>& color);
};

}  // namespace skerrow
