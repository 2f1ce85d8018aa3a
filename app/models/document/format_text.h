#pragma once

// The stored form of a block's text: {"text", "spans"}. Offsets count UTF-16 units
// of "text"; a span covers start..end, both included. U+FFFC in a text stands for an
// inline formula and counts like any character. Pure functions, usable anywhere.

#include "utils/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow::doc {

namespace span {
inline const QString bold = QStringLiteral("bold");
inline const QString italic = QStringLiteral("italic");
inline const QString underline = QStringLiteral("underline");
inline const QString strike = QStringLiteral("strike");
inline const QString superscript = QStringLiteral("superscript");
inline const QString subscript = QStringLiteral("subscript");
inline const QString code = QStringLiteral("code");
inline const QString mathInline = QStringLiteral("math_inline");
inline const QString mathInlineNew = QStringLiteral("math_inline_new");
inline const QString link = QStringLiteral("link");
inline const QString wiki = QStringLiteral("wiki");
inline const QString highlight = QStringLiteral("highlight");
inline const QString textColor = QStringLiteral("text_color");
inline const QString fontSize = QStringLiteral("font_size");
}  // namespace span

inline constexpr QChar kObjectChar = QChar(0xFFFC);   // an inline formula
inline constexpr QChar kZeroWidthSpace = QChar(0x200B);  // the whole text of an "empty" paragraph

// Style sentinels of legacy text: invisible characters around a styled run.
bool isStyleSentinel(QChar c);

struct FormatSpan {
    QString kind;
    int start = 0;
    int end = 0;
    json::Object data;  // empty for kinds without data
    // Key order when written: "kind", "data", "start", "end" (from an attribution), or
    // "kind", "start", "end", "data" (from an inline formula object).
    bool dataFirst = true;
    bool operator==(const FormatSpan& o) const {
        return kind == o.kind && start == o.start && end == o.end && data == o.data;
    }
    // The data member as text, or empty.
    QString dataText(std::string_view key) const;
};

struct FormatText {
    QString text;
    std::vector<FormatSpan> spans;
    bool operator==(const FormatText&) const = default;
};

// The JSON forms, made in the given storage (the default one unless a reader keeps its
// blocks in an arena).
json::Object spanToJson(const FormatSpan& s, const boost::json::storage_ptr& storage = {});
json::Array spansToJson(const std::vector<FormatSpan>& spans, const boost::json::storage_ptr& storage = {});
json::Object textToJson(const FormatText& t, const boost::json::storage_ptr& storage = {});

// Spans of a stored list: entries that are objects with a text "kind" and integer
// "start" and "end"; anything else is left out. A missing or non-list value gives none.
std::vector<FormatSpan> spansFromJson(const json::Value* list);
// {"text", "spans"} of a content object; a missing or non-text "text" reads as empty.
FormatText textFromJson(const json::Object* content);

// The writer's kind order of a paragraph's visible text, and of the other texts
// (where "code" comes after "strike").
int visibleKindRank(const QString& kind);
int cleanedKindRank(const QString& kind);

// The text from position n on, spans moved n to the left (clamped, empty ones dropped).
FormatText stripPrefix(const FormatText& t, int n);

// The text without style sentinels, spans moved onto the remaining characters.
FormatText withoutStyleSentinels(const FormatText& t);

// Spans clamped into the text; those whose end falls before their start dropped.
std::vector<FormatSpan> clampSpans(const std::vector<FormatSpan>& spans, int length);

// Older drafts kept inline formulas as "$...$" text. Rewrites such a text to a
// "math_inline" span over the formula with the dollars removed, unless the text
// holds "$$" or already a "math_inline" span.
FormatText convertLegacyDollarMath(const FormatText& t);

}  // namespace skerrow::doc
