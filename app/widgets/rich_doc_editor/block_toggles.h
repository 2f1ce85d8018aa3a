#pragma once

// Block kind changes of the rich editor's selection: code block, task, numbered and
// bullet list, quote and heading level, superscript and subscript, and the three-task
// skeleton of a task note. Each change runs through the kit's requests as one batch, so
// the draft timer and the automatic undo snapshots see it like any other edit.
//
// Text blocks are paragraphs, list items and tasks; code blocks, rules and the other
// paragraph-backed blocks count as paragraphs here. Nothing else is ever converted.

#include "core/editor/model/document.h"
#include "utils/app_api.h"

#include <optional>

namespace skerrow::rich {

class RichDocEditor;

struct NodeRange {
    int first = 0;
    int last = 0;
};

// The node range of a selection: from the smaller to the larger end index. With
// leaveOutReachedStart, a selection that merely reaches offset 0 of its last block does
// not include that block.
SKERROW_APP_API std::optional<NodeRange> selectionNodeRange(const kit::Document& document,
                                                            const kit::DocumentSelection& selection,
                                                            bool leaveOutReachedStart = true);
SKERROW_APP_API bool isTextBlock(const kit::Node& node);
// The plain text of a text block (a lone U+200B reads as empty); empty for any other node.
SKERROW_APP_API QString plainTextOfConvertibleNode(const kit::Node& node);

// The composer's selection, else the one the controller remembered before its last
// command (put back into the composer when its node still exists).
SKERROW_APP_API std::optional<kit::DocumentSelection> restoreSelectionIfNeeded(RichDocEditor& editor);

SKERROW_APP_API void toggleCodeBlock(RichDocEditor& editor);
SKERROW_APP_API void toggleTask(RichDocEditor& editor);
SKERROW_APP_API void toggleOrderedList(RichDocEditor& editor);
SKERROW_APP_API void toggleUnorderedList(RichDocEditor& editor);
SKERROW_APP_API void toggleBlockquote(RichDocEditor& editor);
SKERROW_APP_API void toggleSuperSubscript(RichDocEditor& editor, bool superscript);
// Heading level of the selected text blocks; 0 makes them normal text. Clamped to 0..6.
SKERROW_APP_API void setHeading(RichDocEditor& editor, int level);
// Three empty tasks at the end (in place of a lone empty paragraph), unless a task exists.
SKERROW_APP_API void appendTodoSkeleton(RichDocEditor& editor);

}  // namespace skerrow::rich
