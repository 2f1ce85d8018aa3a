#pragma once

// Small pieces the block kinds share: block heads, attrs and node building, and the steps
// every kind with a stored text takes (its text made canonical, its paragraph node, its
// words, its Markdown line), so that such a kind states only its own keys.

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

// ---- Kinds with a stored text ----

// How a kind keeps its stored text in a draft.
struct TextForm {
    bool dollarsAreText = false;      // code and formulas: "$" stays a character in older drafts too
    bool zeroWidthWhenEmpty = false;  // an empty text kept as U+200B
    bool visibleOrder = false;        // spans in the visible text's order, not the cleaned text's
};
// The stored "text" with its spans, "$...$" formulas of an older draft converted unless
// dollarsAreText; nothing without a "text" string (the block is skipped).
std::optional<doc::FormatText> storedText(const BlockParts& block, const DraftCleanup& draft,
                                          bool dollarsAreText = false);
// Whether the block stores a "text" string (a kind with a stored text takes no other form).
bool hasText(const BlockParts& block);
// The same made canonical as form says.
std::optional<doc::FormatText> cleanText(const BlockParts& block, const DraftCleanup& draft, TextForm form);
// {"align"} of stored attrs: only a text other than "left".
std::optional<json::Object> alignAttrs(const json::Object& attrs);

// claims() of a role its metadata marks.
template <class Meta>
bool claimsMarked(const ParagraphView& view) {
    return Meta::marks(view.node);
}
// The paragraph node of a text block: its text with every span and formula, under meta.
void readTextParagraph(const BlockParts& block, std::vector<kit::NodePtr>& out, QVariantMap meta);
// The words of a text block (plainTextOfFormat), of a source block (its text as it is), and
// of a block without words (a rule, an ink canvas).
QString textWords(const BlockParts& block);
QString sourceWords(const BlockParts& block);
QString noWords(const BlockParts& block);
// A paragraph, heading or quote line of the block's own type.
void paragraphMarkdown(const BlockParts& block, MarkdownOut& out);

}  // namespace skerrow::rich::kinds
