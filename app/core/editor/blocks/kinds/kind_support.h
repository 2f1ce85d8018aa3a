#pragma once

// Small pieces the block kinds share: block heads, attrs and node building.

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/block_keys.h"

#include <QVariantMap>

namespace skerrow::rich::kinds {

// {"id", "type"}; the kind adds the rest in its own key order.
json::Object blockHead(const QString& id, const QString& type);
// {"align"} of a paragraph, heading or quote: only a text other than "left".
std::optional<json::Object> alignAttrs(const kit::Node& node);
// "dueDateMs" and "reminderMinutesBefore" of a task's reminder, each when present.
void addReminder(json::Object& attrs, const DocumentSideTables& side, const QString& id);

QVariant named(const QString& id);
// A paragraph node of the block; "blockType" is the paragraph's unless meta names one.
void pushParagraph(std::vector<kit::NodePtr>& out, const QString& id, const kit::AttributedText& text, QVariantMap meta);
// meta with "textAlign" from attrs "align" (a text other than "left").
QVariantMap withAlign(const json::Object& attrs, QVariantMap meta);
std::optional<std::int64_t> intAttr(const json::Object& attrs, std::string_view key);
// A list or task indent level as stored (an integer, 0 to 64; else 0).
int indentAttr(const json::Object& attrs);
// The text as stored (U+200B when empty) with its spans, no inline formula objects.
kit::AttributedText plainWithSpans(const doc::FormatText& text);

// U+200B, the text of an "empty" paragraph, as nothing.
QString withoutZeroWidth(const QString& text);
// A list or task line's indent: a stored text as it is, a level as two spaces a level.
QString markdownIndent(const json::Object& attrs);

}  // namespace skerrow::rich::kinds
