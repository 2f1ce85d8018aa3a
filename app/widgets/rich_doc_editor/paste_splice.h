#pragma once

// Splicing ready-made nodes in at the caret, the last step of every structural paste: a
// range selection is deleted first; an empty caret block (or one holding only a zero-width
// space) gives way to the nodes; one plain paragraph merges into the caret's text at the
// caret, the formats around the caret growing over it and its own formats kept; anything
// else goes after the caret's block, which is not split. A block left last gets a paragraph
// after it, and the caret ends after the last node. One change.

#include "utils/app_api.h"
#include "core/editor/model/nodes.h"

#include <QString>
#include <vector>

namespace skerrow::rich {

class RichDocEditor;

// The id of the node that holds the caret afterwards; empty when nothing was spliced (no
// nodes, no selection).
SKERROW_APP_API QString insertParsedNodesAtCaret(RichDocEditor& editor, std::vector<kit::NodePtr> nodes);

// A note whose body ends in a block (a rule, an image, a table) gets an empty paragraph.
SKERROW_APP_API void ensureTrailingCaretParagraph(RichDocEditor& editor);

}  // namespace skerrow::rich
