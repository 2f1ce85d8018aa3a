#pragma once

// The moves and renames of the tag-path tree, where a tag exists only as a position in the
// ordered tags of notes: a path dropped on another moves under it (every note whose tags begin
// with the path is rewritten), a note dropped on a path takes the path as its whole tag list.
// Every change goes to the index in one batch (updated times kept) and the list is read again;
// a failure reads the list again before it is raised, so the tree shows what is stored.

#include "services/explorer/filter_pipeline.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace skerrow::explorer {

class NoteListEngine;

// A path may be dropped on a row unless it is the row itself or contains it.
bool acceptsPathDrop(const QString& draggedKey, const QString& rowKey);
// A note may be dropped on a path unless it is on exactly that path already.
bool acceptsNoteOnPath(const NoteEntry& note, const QString& rowKey, const TagNames& names);
// The tags a rename leaves on a note: the new parts then the rest, when the note's tags (date
// labels dropped, untrimmed) begin with the old parts; nothing when they do not.
std::optional<QStringList> renamedPath(const QStringList& tags, const QStringList& oldParts, const QStringList& newParts);

class TagPathEdits {
public:
    explicit TagPathEdits(NoteListEngine& engine) : engine_(engine) {}

    // The note's tags become the path's parts.
    QCoro::Task<void> moveNoteToPath(QString noteId, QString pathKey);
    enum class MoveResult { unchanged, intoItself, moved };
    // The source path under the target: unchanged for equal keys, intoItself when the target
    // lies inside the source (nothing changes), else the rename's count in matched.
    QCoro::Task<MoveResult> movePath(QString sourceKey, QString targetKey, int* matched = nullptr);
    // Replaces the leading path in every note of the vault (hidden ones too); the number of
    // notes that matched, changed or not. Raises the store's failure after reading the list again.
    QCoro::Task<int> renamePath(QString oldKey, QString newKey);

private:
    NoteListEngine& engine_;
};

}  // namespace skerrow::explorer
