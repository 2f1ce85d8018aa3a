#pragma once

// A note's stored content turned into the small forms other parts of the window ask for
// without opening the note in an editor: the index document the derived index stores, the
// block summaries of the link dialog, its plain text (embeds, previews) and the content of an
// embedded note. All of them only read.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {
class VaultSession;
}

namespace skerrow::tabs {

// A text without its front matter: a text opening with "---" up to the next "\n---" loses
// that block and the line after it, the rest trimmed; any other text stays as it is.
SKERROW_APP_API QString removeFrontMatter(const QString& text);

// The text of a document's blocks (their "text", else their "code"), in stored order, one
// line each; with an anchor, from the heading whose text is the anchor (case and outer spaces
// ignored) on, nothing when no heading is. Collection stops past 600 characters.
SKERROW_APP_API QString extractTextFromPrimaryJson(const json::Object& document, const QString& headingAnchor = {});

// ---- Index documents (what the derived index stores for one note) ----

// A primary note document as an index document ("meta", "tags", "doc", "refs", "resources");
// its wiki links become declared references "ref_<note id>_<n>". A FormatError when a section
// of the document is of the wrong kind (the index then leaves the note out).
SKERROW_APP_API json::Object primaryJsonToIndexJson(const QString& noteId, const json::Object& doc);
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
// The blocks of the note a title or alias names: from its primary document, else from its
// Markdown text. Empty for an unknown name, a note locked by its own password, or one that
// cannot be read.
SKERROW_APP_API QCoro::Task<std::vector<NoteBlockInfo>> fetchNoteBlocks(std::shared_ptr<VaultSession> session,
                                                                         QString target);

// ---- Plain text and embeds ----

struct EmbeddedNote {
    QString title;
    QString content;        // its plain text, front matter removed; empty when unreadable
    bool isLocked = false;  // a note password not entered (or one that no longer reads it)
};

// The note an embed names (by title or alias; a "#" part after the title is dropped): its
// title and text. None when no note has that name. Read failures make an empty text.
SKERROW_APP_API QCoro::Task<std::optional<EmbeddedNote>> embeddedNoteOf(std::shared_ptr<VaultSession> session,
                                                                         QString target);

}  // namespace skerrow::tabs
