#pragma once

// Housekeeping of the open vault: the purge of old trash at every open and the clean-up of
// attachments no note refers to. Both work through the store, so a purged note leaves no
// record behind and a note whose document cannot be read keeps every attachment.

#include "utils/json.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;

namespace housekeeping {

inline constexpr qint64 kTrashMaxAgeMs = 30LL * 24 * 3600 * 1000;
// The folder in ".trash" that receives unreferenced attachments.
inline const char* const kOrphansFolder = "orphans";

struct PurgeReport {
    int notesDeleted = 0;
    int orphansDeleted = 0;
    QStringList failures;  // what could not be deleted, for the log
};

// Deletes for good, through the store, the trashed notes whose record was stamped when they
// went to the trash before nowMs - maxAgeMs, and the attachments the clean-up moved into
// ".trash/orphans" before it (the move time is in their name). Entries of ".trash" with no such
// time stay. Never fails; a locked store purges nothing.
QCoro::Task<PurgeReport> purgeOldTrash(std::shared_ptr<EncryptedRepo> store, qint64 nowMs,
                                       qint64 maxAgeMs = kTrashMaxAgeMs);

// Every text of the document that may name an attachment: each "att://", "attachment://" and
// "qv://asset/" address anywhere in any text (decoded, query cut), every whole text value (ids
// of resources, stroke blobs, covers and whiteboard images, wherever they are kept) and the
// last path part of each.
QSet<QString> attachmentReferences(const json::Object& document);

// "<note id>_<file name>.<move time in ms>"; and the move time read back from such a name.
QString orphanTrashName(const QString& noteId, const QString& fileName, qint64 movedAtMs);
std::optional<qint64> orphanMovedAtMs(const QString& trashName);

struct OrphanCleanReport {
    int moved = 0;
    qint64 bytes = 0;
    int notesSkipped = 0;  // documents not read: their folders were left alone
};

// Moves each attachment file that its own note's document does not refer to into
// ".trash/orphans". Notes without a readable document (legacy, note password, damaged) and
// trashed notes keep their folders whole; a file whose use cannot be told stays. IoError when
// a listing or a move fails; files moved before it stay moved.
QCoro::Task<OrphanCleanReport> cleanOrphanAttachments(std::shared_ptr<EncryptedRepo> store, qint64 nowMs);

}  // namespace housekeeping
}  // namespace skerrow
