#pragma once

// A note's stored content turned into the small forms other parts of the program ask for
// without opening the note in an editor: the index document the derived index stores, the
// block summaries of the link dialog and its plain text (embeds, previews). All of them only
// read, and none needs an open vault (services/session/linked_note_reads reads the linked notes).

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow::docconv {

// A text split at its front matter: a text opening (after white space) with a "---" line up
// to the next "\n---" has that block, trimmed and without the "---" lines, as its front
// matter and the rest as its body; any other text is all body.
struct FrontMatterSplit {
    std::optional<QString> frontMatter;
    QString body;
};
SKERROW_APP_API FrontMatterSplit splitFrontMatter(const QString& text);

// A text without its front matter: a text opening with "---" up to the next "\n---" loses
// that block and the line after it, the rest trimmed; any other text stays as it is.
SKERROW_APP_API QString removeFrontMatter(const QString& text);

// The text of a document's blocks (their "text", else their "code"), in the note's order (its
// root order; an older list of blocks in list order), one line each; with an anchor, from the heading whose text is the anchor (case and outer spaces
// ignored) on, nothing when no heading is. Collection stops past 600 characters.
SKERROW_APP_API QString extractTextFromPrimaryJson(const json::Object& document, const QString& headingAnchor = {});

// ---- Index documents (what the derived index stores for one note) ----

// The note id a title or alias names, or nothing.
using NoteTitleLookup = std::function<std::optional<QString>(const QString& title)>;

// A primary note document as an index document ("meta", "tags", "doc", "refs", "resources");
// the wiki links of its blocks, in the note's order, become declared references
// "ref_<note id>_<n>" to the note the lookup names, else to the id the link carries, else to
// its text. A FormatError when a section of the
// document is of the wrong kind (the index then leaves the note out).
SKERROW_APP_API json::Object primaryJsonToIndexJson(const QString& noteId, const json::Object& doc,
                                                    const NoteTitleLookup& lookup = {});
// An older Markdown note (front matter with title, tags, created_ms, updated_ms; a body) as an
// index document with one paragraph.
SKERROW_APP_API json::Object markdownToIndexJson(const QString& text);
// The text around the first "[[target]]" (else the target) in a block's text, 50 characters
// either side; a short text without the target whole; else nothing.
SKERROW_APP_API std::optional<QString> extractRefContext(const QString& text, const QString& target);

// ---- Block summaries (the link dialog's block picker) ----

struct NoteBlockInfo {
    QString id;       // the root id, or for a Markdown note "md" and a hash of the block text
    QString preview;  // one line
    QString type;     // "paragraph", "heading", "code", "list", "task", "table", ...
    bool operator==(const NoteBlockInfo&) const = default;
};

// One summary per top-level block of the document's "root" order that has something to show.
// A value of an unexpected kind ends the walk with the summaries made so far.
SKERROW_APP_API std::vector<NoteBlockInfo> extractBlocksFromPrimaryJson(const json::Object& document);
// The blocks of a Markdown text (front matter removed): headings, fenced code, lists and
// paragraphs separated by blank lines.
SKERROW_APP_API std::vector<NoteBlockInfo> parseBlocksFromMarkdown(const QString& text);

}  // namespace skerrow::docconv
