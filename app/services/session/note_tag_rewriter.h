#pragma once

// Removes or renames a tag in every note of the open vault: the vault index
// records in one batch through the note catalogue (each note keeps its updated
// time and is announced as "metadata", so search and sync follow), then the
// notes held in memory. The note list installs these as the tag service's
// onRemoveTagFromNotes and onRenameTagInNotes.

#include "core/tags/tag_events.h"
#include "models/note_model.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

class NoteCatalogue;
struct IndexRecord;

// Renames and removals change the index records, not the note documents, so a document read
// back for editing takes its tags from its index record, which holds the current ones; a save
// of it then cannot bring a renamed or removed tag back. Nothing changes without a record.
void adoptIndexTags(NoteMeta& meta, const std::optional<IndexRecord>& record, TagNames& names);

class NoteTagRewriter {
public:
    explicit NoteTagRewriter(NoteCatalogue& notes) : notes_(notes) {}

    // removed = the notes that carried the tag; when the index update fails,
    // removed 0 and failed = those notes, and the notes in memory stay as they were.
    // Never raises.
    QCoro::Task<TagRemovalResult> removeTagFromNotes(QString tagId, QList<NoteEntry*> notes);
    // renamed = the notes changed; when the index update fails, renamed 0 and failed = the
    // notes that carry the tag, with the reason, and nothing changes. Never raises.
    QCoro::Task<TagRenameInNotesResult> renameTagInNotes(QString oldId, QString newId, QList<NoteEntry*> notes);

    // Gives each note its new tag list: the index records in one batch (updated times kept),
    // then the notes in memory. Raises what the index write raised; then nothing changed.
    QCoro::Task<void> setNoteTags(QList<std::pair<NoteEntry*, QStringList>> changes);

private:
    NoteCatalogue& notes_;
};

}  // namespace skerrow
