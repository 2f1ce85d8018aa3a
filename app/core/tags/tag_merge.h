#pragma once

// The tag merge, decided before anything is written: which notes change and to what (the
// sources taken out, the target appended once), and the duplicate keys that group tags whose
// ids differ only in case, spaces and separators.

#include "core/tags/tag_service_v2.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace skerrow {

// Trimmed, lower case, without "_", "-", white space, "." and "·".
QString tagDuplicateKey(const QString& tagId);
// Groups of two or more ids sharing a key: keys in first-seen order, ids in the given order.
QList<QStringList> findDuplicateTagGroups(const QStringList& ids);

struct NoteTagChange {
    QString noteId;
    QStringList tags;  // the note's tags afterwards
};

struct TagMergePlan {
    QList<NoteTagChange> changes;  // in note order
    QStringList deletions;         // the sources to bin (none when kept), never the target
};

// A note changes when it carries a source (exact, case-sensitive id); each source's first
// occurrence goes, the target is appended when missing.
TagMergePlan planTagMerge(const QList<TaggedNote>& notes, const QStringList& sources, const QString& target,
                          bool deleteSources);

// Notes per source (exact id), and the notes carrying any source.
int countNotesCarrying(const QList<TaggedNote>& notes, const QString& tagId);
int countNotesCarryingAny(const QList<TaggedNote>& notes, const QStringList& tagIds);

}  // namespace skerrow
