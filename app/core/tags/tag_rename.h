#pragma once

// Renaming re-keys a tag: a new tag under the new name takes over the old one's parents,
// aliases, description, last-used time and style, becomes the parent of its children, the notes
// are rewritten to carry it, and the old tag goes to the recycle bin. The notes go first, so a
// rewrite that fails changes nothing.

#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagServiceV2;

enum class TagRenameStatus {
    renamed,
    unchanged,  // empty or equal to the old id
    exists,     // a live tag has the new id
    binned,     // a tag in the recycle bin has the new id: taking it would lose that tag
    missing,    // no live tag has the old id
    failed,     // the notes could not be rewritten; nothing changed
    oldKept,    // renamed, but the old tag could not be moved to the recycle bin
};

struct TagRenameOutcome {
    TagRenameStatus status = TagRenameStatus::unchanged;
    QString error;  // failed: the reason
    int notesRenamed = 0;
};

class TagRename {
public:
    // newId is trimmed. Never raises.
    static QCoro::Task<TagRenameOutcome> run(TagServiceV2& service, QString oldId, QString newId);
};

enum class TagCreation { existing, restored, created };

struct CreatedTag {
    QString id;
    TagCreation how = TagCreation::existing;
};

// A tag named name (trimmed; id = name): the live tag of that id as it is, the binned one
// restored with all it had, else a new one. An empty name gives an empty id and changes nothing.
QCoro::Task<CreatedTag> createOrReuseTag(TagServiceV2& service, QString name);

}  // namespace skerrow
