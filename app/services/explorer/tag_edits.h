#pragma once

// What the tag tree's drags change: a note given a tag (its index record, updated time kept,
// and the open editor's entry), tags reordered among their siblings (sort orders 100, 200 ...),
// nested under another tag (its only manual parent) or made roots. Each ends with a rescan of
// the list; the tests of what may be dropped where are pure.

#include "services/explorer/filter_pipeline.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {
class TagGraph;
class TagServiceV2;
}

namespace skerrow::explorer {

class NoteListEngine;

// A note may be dropped on a tag row when the row is a real tag (not "(Untagged)") and the
// note does not carry the name yet.
bool acceptsNoteDrop(const NoteEntry& note, const QString& tagName, bool untaggedRow, const TagNames& names);
// A tag may be dropped on another row unless that row is the tag itself or below it.
bool acceptsTagDrop(const TagGraph& graph, const QString& draggedId, const QString& rowId);
// The siblings in their new order after a plain drop above or below the row; nothing when
// the two tags have different effective parents (the caller says to hold Ctrl) or the row is
// not among them.
std::optional<QStringList> reorderedSiblings(const TagGraph& graph, const QString& draggedId, const QString& rowId,
                                             bool above);

class TagEdits {
public:
    explicit TagEdits(NoteListEngine& engine) : engine_(engine) {}

    // The note's tags with the name at the end, stored in the index before the rescan.
    QCoro::Task<void> addTagToNote(QString noteId, QString tagName);
    // A plain drop: false when the tags have different parents (nothing changed).
    QCoro::Task<bool> reorder(QString draggedId, QString rowId, bool above);
    // A Ctrl drop: the row's tag becomes the dragged tag's only manual parent; false when that
    // would make a cycle or either tag is missing.
    QCoro::Task<bool> nest(QString childId, QString parentId);
    // Every manual parent removed (an inferred one may still hold it).
    QCoro::Task<bool> makeRoot(QString tagId);

private:
    QCoro::Task<void> rescan();
    NoteListEngine& engine_;
};

}  // namespace skerrow::explorer
