#pragma once

// Which first document the pane's rich editor gets: the vault note's primary document
// (always preferred when it exists and reads), else a stored draft, else the note's Markdown
// body. A stored draft is restored only when it was made from the body the note has now;
// a stale one (the note changed since, by sync, another client or source edits) is left on
// disk and the body opens. Whether the note has its own password is the index record's (the
// list entry's flag may be stale). A note with its own password that is not unlocked in this
// session loads nothing stored. A legacy note (a body of its own, no primary document) opens
// from that body, read from its file. A stored file that does not read opens nothing: no first
// draft goes out, so nothing is written over it. Loading writes nothing: a stored document whose
// tags are older than the index's opens with the index's, which its next save writes. Each run takes a number; a run overtaken by
// a newer one, or by a note switch, ends without touching the pane.

#include "models/note_model.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct PaneLoadChoice {
    enum class Source { primary, draft, body };
    Source source = Source::body;
    // The draft document around the primary document's "doc" (source primary). Shared, never
    // copied on the way to the editor: a large note's document is megabytes.
    std::shared_ptr<const json::Object> draftMap;
    // The stored draft's text (source draft).
    std::optional<QString> draftJson;
    // The primary document's "doc" (inside draftMap).
    std::shared_ptr<const json::Object> primaryDoc;
    // The editor emits a first draft once loaded (a vault note without a usable document).
    bool emitInitialDraft = false;
    QString baseMarkdown;
    // A stored draft was found but not restored: it was made from other content.
    bool staleDraftKept = false;
    // A locked note: nothing stored was read.
    bool locked = false;
    // A legacy note opened from its legacy body (source body).
    bool legacyBody = false;
    // A stored note that does not read (damaged, or not readable now): the message the pane
    // shows in its place. Nothing is editable and nothing is written.
    std::optional<QString> unreadable;
    // The entry's note password flag disagreed with the index record (the password was set or
    // removed elsewhere) and now follows the record.
    bool notePasswordFlagFollowed = false;
};

// Copies the metadata a primary document's "meta" carries into the note's (present keys
// only; the drop cap is never switched off; the page zoom is clamped to 0.25..4, 1 when absent).
SKERROW_APP_API void applyPrimaryMeta(NoteMeta& meta, const json::Object& primaryMeta);

// The draft document the editor is given for a primary document's "doc".
SKERROW_APP_API json::Object draftMapForDoc(const json::Object& doc, qint64 updatedAtMs);

// The Markdown the source field shows for a loaded draft document (choice.draftMap), made on a
// worker; none when its blocks do not read as Markdown. An empty document gives "".
SKERROW_APP_API QCoro::Task<std::optional<QString>> sourceMarkdownOf(std::shared_ptr<const json::Object> draftMap);

class SKERROW_APP_API PaneLoader {
public:
    // Whether the run may still touch the pane (mounted, same generation).
    using StillCurrent = std::function<bool()>;

    // Nothing when the run was overtaken. Called in rich mode, and in source mode for a vault note.
    // Reads through the pane's vault (none: a loose file, or nothing to read).
    QCoro::Task<std::optional<PaneLoadChoice>> run(std::shared_ptr<NoteEntry> note, PaneVault vault, StillCurrent stillCurrent);
    int runs() const { return seq_; }

private:
    int seq_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
