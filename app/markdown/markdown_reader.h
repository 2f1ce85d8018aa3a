#pragma once

// The Markdown reader of notes: a line-based, single-pass reading of the dialect
// the Markdown writer produces, which also takes the common Markdown that users
// paste or import. It yields the blocks of a draft document (the form the editor
// stores), never an empty list: the editor makes its nodes from them, export and
// the command-line tools use them as they are. The blocks come packed (a large text
// reads into a fraction of the memory its objects would take); a caller that works on
// Boost.JSON unpacks them, the editor unpacks one block at a time.

#include "markdown/packed_blocks.h"
#include "models/document/draft_document.h"
#include "utils/json.h"

#include <QString>
#include <vector>

namespace skerrow::markdown {

PackedBlocks readMarkdown(const QString& markdown, doc::NodeIdSource& ids);

// The language of the code block that holds a text's front matter; the writer gives such a
// block back as front matter when it opens the text.
inline const QString kFrontMatterLanguage = QStringLiteral("front-matter");

// Cells of one table row: outer pipes dropped, "\|" kept as "|", each cell trimmed.
QStringList splitTableRowCells(const QString& line);
// Whether a line is a table's separator row (two or more cells of "---", colons allowed).
bool isTableSeparatorLine(const QString& line);

}  // namespace skerrow::markdown
