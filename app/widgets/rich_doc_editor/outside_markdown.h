#pragma once

// Markdown handed to the rich editor from elsewhere (a note template, AI text): it replaces
// the whole body, goes in at the caret, or is appended at the end. Each is read by the
// note's Markdown reader, pushes one forced undo snapshot first, changes the kit document
// in one step (the virtual header and footer stay), emits the draft at once and tells the
// host the note's new Markdown, which the editor then knows as its own when the host
// hands it back (no reload).

#include "utils/app_api.h"

#include <QString>

namespace skerrow::rich {

class RichDocEditor;

// Replaces every body block (undo tag "template_full").
SKERROW_APP_API void replaceAllMarkdownFromOutside(RichDocEditor& editor, const QString& markdown);
// After the caret's block, or in place of it when it is an empty paragraph ("template_snippet");
// without a selection the same as appending. A snippet that ends the note gets an empty
// paragraph after it; the caret goes to the end of the snippet.
SKERROW_APP_API void insertMarkdownAtCursorFromOutside(RichDocEditor& editor, const QString& markdown);
// After the last body block, then an empty paragraph; the caret stays
// ("template_snippet_append").
SKERROW_APP_API void appendMarkdownAtEnd(RichDocEditor& editor, const QString& markdown);

}  // namespace skerrow::rich
