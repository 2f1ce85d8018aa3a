#pragma once

// The Markdown reader of notes: a line-based, single-pass reading of the dialect
// the Markdown writer produces, which also takes the common Markdown that users
// paste or import. It yields the blocks of a draft document (the form the editor
// stores), never an empty list: the editor makes its nodes from them, export and
// the command-line tools use them as they are. The blocks come packed (a large text
// reads into a fraction of the memory its objects would take); a caller that works on
// Boost.JSON unpacks them, the editor unpacks one block at a time.
//
// It reads two dialects. The editor's (the default) goes line by line, as above. The
// agent dialect is the Markdown outside clients send: read by block structure (a
// paragraph runs over lines, lists and quotes nest, setext headings, indented code),
// wiki links resolved to note ids, the colour, highlight, size and underline markers,
// HTML tables, images only from the vault; it has none of the editor's own forms
// (details blocks, references, embeds, captions, legacy prefixes,
// empty-paragraph marks) but its display formulas: a whole formula on one line between
// "$$" or "\\[" and "$$" or "\\]", or the lines between "$$" lines (or "\\[" and "\\]").

#include "markdown/packed_blocks.h"
#include "models/document/draft_document.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow::markdown {

enum class Dialect { editor, agent };

// Wiki-link title to note id, or nothing.
using WikiResolver = std::function<std::optional<QString>(const QString& title)>;

struct ReadOptions {
    Dialect dialect = Dialect::editor;
    // Agent dialect: the note id of a wiki link's title, kept on its span.
    WikiResolver resolveWikiLink;
    // Agent dialect: at most this many blocks, 0 for no cap.
    std::size_t maxBlocks = 0;
};

struct MarkdownRead {
    PackedBlocks blocks;  // never empty
    // The blocks hold only the start of the text: it gave more than maxBlocks blocks.
    bool truncated = false;
    // The share of the text that the blocks hold, 0 to 1; 1 unless truncated.
    double keptFraction = 1.0;
};

// Markdown whose tables are beyond the agent dialect's bounds; nothing of it is read.
class MarkdownTooLarge : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// The agent dialect's table bounds: cells of one row (as written, and so columns), cells of
// one table (rows times columns, as the parser pads them) and of all tables of one text.
inline constexpr qsizetype kAgentMaxTableColumns = 256;
inline constexpr qsizetype kAgentMaxTableCells = 50'000;
inline constexpr qsizetype kAgentMaxTableCellsTotal = 100'000;

// The editor dialect, block ids from ids.
PackedBlocks readMarkdown(const QString& markdown, doc::NodeIdSource& ids);

// What the editor dialect cut of its tables. A table ends where its next row would take it
// past doc::kMaxTableCells cells (or the empty cells the document's short rows claim past
// that many); the rows after are read on their own, as text. Short rows store only the
// cells they write: the table's size claims the rest, which read as empty.
struct TableCuts {
    int tables = 0;            // tables cut
    qsizetype rowsAsText = 0;  // their rows read as text instead
    explicit operator bool() const { return tables > 0; }
};
PackedBlocks readMarkdown(const QString& markdown, doc::NodeIdSource& ids, TableCuts& cuts);
// What an import or paste tells of the cuts, in English and in Chinese; empty when none.
std::pair<QString, QString> tableCutTexts(const TableCuts& cuts);
// The same in the current language.
QString tableCutNotice(const TableCuts& cuts);
// Either dialect. The editor's takes its block ids from ids and is never truncated; the
// agent dialect gives its blocks fresh UUIDs (the ids outside clients' blocks have always
// had), throws MarkdownTooLarge (a message in the current language) for a table beyond its
// bounds and reads any other text (one plain paragraph of it should the parser fail).
MarkdownRead readMarkdown(const QString& markdown, doc::NodeIdSource& ids, const ReadOptions& options);

// The language of the code block that holds a text's front matter; the writer gives such a
// block back as front matter when it opens the text.
inline const QString kFrontMatterLanguage = QStringLiteral("front-matter");

// Cells of one table row: outer pipes dropped, "\|" kept as "|", each cell trimmed.
QStringList splitTableRowCells(const QString& line);
// Whether a line is a table's separator row (two or more cells of "---", colons allowed).
bool isTableSeparatorLine(const QString& line);

}  // namespace skerrow::markdown
