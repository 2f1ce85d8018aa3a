#pragma once

// Stored blocks and drafts to editor nodes. The engine side reads and checks a
// draft (markdown/markdown_reader.h, models/document/draft_document.h) into
// canonical blocks; this turns each block into its node, with the metadata the
// block writer reads back, and records task reminders and list start numbers in the
// side tables of the document the nodes are for.

#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/model/nodes.h"
#include "markdown/packed_blocks.h"
#include "models/document/draft_document.h"

#include <optional>
#include <vector>

namespace skerrow::rich {

// The text of a block with its spans as attributed text: an inline formula object
// at each U+FFFC where a "math_inline_new" span starts, and the attributions of
// every known kind (clamped; a conflicting span is left out).
kit::AttributedText attributedTextFromFormat(const doc::FormatText& text);
// Only "bold", "italic", "underline", "strike", "superscript", "subscript",
// "math_inline", "link" and "wiki", applied in place (offsets clamped to the text).
void applyReducedSpans(kit::AttributedText& text, const std::vector<doc::FormatSpan>& spans);
// Every known kind, as the block readers apply a stored text's spans to its text.
void applyCommonSpans(kit::AttributedText& text, const std::vector<doc::FormatSpan>& spans);
// A code block's text: the code (U+200B when empty) under "code_block".
kit::AttributedText buildCodeBlockText(const QString& code);
// One line of inline Markdown as the text of a paragraph.
kit::AttributedText toDisplayWithStyling(const QString& markdownLine);

// Nodes of canonical blocks, in order; a block no kind reads is a kept node (kept_block_node.h).
std::vector<kit::NodePtr> nodesFromBlocks(const std::vector<json::Object>& blocks, DocumentSideTables& side);
// The same of packed blocks, each unpacked only while its nodes are made.
std::vector<kit::NodePtr> nodesFromBlocks(const markdown::PackedBlocks& blocks, DocumentSideTables& side);

// A stored draft read into the canonical blocks the editor writes back: the envelope walked
// by doc::readDraftBlocks, each block made canonical by its kind (BlockKind::clean), raw
// Markdown read with the notes' Markdown reader. Nothing when the draft is not a blocks
// draft, a block is malformed in a way that stops the read, or no block results.
std::optional<std::vector<json::Object>> readDraftBlocks(const json::Object& draft, doc::NodeIdSource& ids);

// A stored draft (map or JSON text) as nodes; nothing when it is not a blocks draft
// or gives no node. clearReminders empties the document's task reminders first
// (opening a note); snapshot restores and pastes keep them.
std::optional<std::vector<kit::NodePtr>> nodesFromDraft(const json::Object& draft, doc::NodeIdSource& ids, DocumentSideTables& side,
                                                        bool clearReminders = true);
std::optional<std::vector<kit::NodePtr>> nodesFromDraftJson(const QString& text, doc::NodeIdSource& ids, DocumentSideTables& side,
                                                            bool clearReminders = true);

// Markdown as nodes (never empty).
std::vector<kit::NodePtr> nodesFromMarkdown(const QString& markdown, doc::NodeIdSource& ids, DocumentSideTables& side);

}  // namespace skerrow::rich
