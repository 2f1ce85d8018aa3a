#pragma once

// Moving and copying a note into another vault. The note is read from the open vault's store
// and written into the target through that vault's own note door (TargetVaultCatalogue), over a
// store of the target folder that this module opens for itself and never publishes: the target
// gets its own ids, keys, index records, link checks and history from that door's writes, not
// from files written here. A copy becomes a note of the
// target in one index save, after its text and attachments are written (a kill before leaves
// nothing once the target opens again). Each transfer is named in the target until the caller
// finishes it, and its copy carries that name: a transfer tried again after a kill finds its
// copy and completes it rather than making a second.

#include "services/store/enc_store.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

enum class VaultTransferMode { move, copy };

// One note as it leaves its vault.
struct NoteExport {
    QString sourceVaultId;  // the source vault's id (its folder when it has none)
    QString sourceId;
    QString title;
    QString kind;
    QStringList tags;
    qint64 createdMs = 0;
    json::Object document;                              // the stored primary document
    QList<std::pair<QString, QByteArray>> attachments;  // name, bytes
    QList<std::pair<QString, QByteArray>> decorations;  // sha-256 hex, image bytes
    std::optional<QString> notePassword;                // the note's own password, when it has one
    std::optional<QString> notePasswordHint;
};

// The note's stored primary document with its attachments and decoration images. A note with a
// note password needs it (StateError "Please unlock the note first" without it). StateError
// "Primary JSON not found for note <id>" for a note stored only in the older Markdown form.
SKERROW_APP_API QCoro::Task<NoteExport> exportNoteFromVault(std::shared_ptr<EncryptedRepo> source, QString noteId,
                                                            std::optional<QString> notePassword);

// The target folder's own store, opened with the verified password; not the open vault's.
// PasswordRefusedError when the password does not open it.
SKERROW_APP_API QCoro::Task<std::shared_ptr<EncryptedRepo>> openTransferTarget(QString targetPath, QString password);

// Writes the note into the target as a new note (new id) and saves the target's index. The
// note keeps its note password and hint; keepCreated keeps its creation time. Each copy gets
// new block ids, with what names the note's own blocks (captions, references, links, embeds,
// decoration anchors) and the note itself following them, and the time it was made as its
// "updated_at". The new id: that
// of the copy an unfinished transfer of the same note already made, when there is one whole.
SKERROW_APP_API QCoro::Task<QString> importNoteToVault(NoteExport note, bool keepCreated,
                                                       std::shared_ptr<EncryptedRepo> target);
// The transfer of that note is done (for a move: the source note is in the trash); the next
// transfer of it makes a new copy.
SKERROW_APP_API QCoro::Task<void> finishNoteTransfer(std::shared_ptr<EncryptedRepo> target, QString sourceVaultId,
                                                     QString sourceNoteId);

}  // namespace skerrow
