#pragma once

// Editor nodes to the stored blocks of a draft: one node, one block object
// {"id", "type", "content", "attrs"} with its spans. Pure: reads the node and its
// document's side tables (task reminders, list start numbers), changes nothing.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/model/nodes.h"
#include "models/document/format_text.h"
#include "utils/json.h"

#include <optional>

namespace skerrow::rich {

// The placeholder kind of an inline formula (its payload is the LaTeX).
inline const QString kMathPlaceholderKind = QStringLiteral("math");

// The block of a node, or nothing for a node without a block form (the note's header
// and footer, the kit's horizontal rule, unknown kinds).
std::optional<json::Object> serializeNodeToBlock(const kit::Node& node, const DocumentSideTables& side);

// The text of a paragraph without the characters the editor hides, with its spans.
doc::FormatText paragraphVisibleText(const kit::AttributedText& text);
// Any other text: hidden characters kept, style sentinels removed.
doc::FormatText cleanedText(const kit::AttributedText& text);
// 1 to 6 from "h1_body".."h6_body" on the text, first found in that order.
std::optional<int> detectHeadingLevel(const kit::AttributedText& text);

}  // namespace skerrow::rich
