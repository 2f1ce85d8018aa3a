#pragma once

// The one event a committed note write raises on the open vault session. The derived index
// and history checkpoints follow it (sync will too), so they never pull a note back by id
// through a cache whose lifetime they do not control.

#include "utils/json.h"

#include <QString>
#include <functional>
#include <memory>

namespace skerrow {

enum class NoteChangeKind {
    written,   // the primary document was written (editor save, outside edit, window call)
    created,   // a new note was written and recorded
    metadata,  // only the index record changed (title, pin, tags of a legacy note)
    trashed,
    restored,
    deleted,   // gone for good
    password,  // a note password set, changed or removed (the note's keys rewrapped)
    imported,  // a new note brought in from a file or package, its document written
    purged,    // deleted for good by emptying the trash or the purge of old trash
    synced,    // the stored document moved on under the note's editors (sync replaced the file,
               // or a save was merged into such a file): editors open on it take it in
};

struct NoteChange {
    QString noteId;
    // Grows by one with every committed write of the session, whatever the note.
    quint64 revision = 0;
    NoteChangeKind kind = NoteChangeKind::written;
    // The primary document as written (written, created, imported; synced when known); null for the other kinds
    // (and for an imported note the store wrote from a package).
    std::shared_ptr<const json::Object> document;
};

// Where a service reports a committed write; the session numbers it and tells its listeners.
using NoteChangeSink = std::function<void(NoteChangeKind kind, const QString& noteId,
                                          std::shared_ptr<const json::Object> document)>;

}  // namespace skerrow
