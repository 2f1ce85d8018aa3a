#pragma once

// The list entry an editor pane opens, for the benches that open one note of a vault they made:
// read from the reopened vault's index as the note list reads it.

#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"

#include <QDir>
#include <memory>
#include <optional>

namespace skerrow::bench {

// The note's entry, its source text as given (empty for a rich pane); none when the index does
// not hold the note.
inline std::shared_ptr<NoteEntry> paneEntry(VaultSession& session, const QString& vault, const QString& noteId,
                                            const QString& sourceText = {}) {
    std::optional<IndexRecord> record;
    for (const IndexRecord& r : session.store().records())
        if (r.id == noteId) record = r;
    if (!record) return nullptr;
    NoteMetaOptions metaOptions;
    metaOptions.enc = true;
    NoteMeta meta(record->title, false, NoteKind::note, record->created, record->tags, std::move(metaOptions));
    return std::make_shared<NoteEntry>(QDir(vault).filePath(QStringLiteral("notes/%1.md.enc").arg(noteId)),
                                       std::move(meta), sourceText, record->updated);
}

}  // namespace skerrow::bench
