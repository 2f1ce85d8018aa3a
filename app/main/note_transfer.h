#pragma once

// Moving and copying notes of the open vault into another vault: the vault picker (a listed
// vault or a browsed folder, its password checked before anything is read), the note's pending
// edits written first, the transfer through the target's own store, then the moved notes' tabs
// closed and the user told. The note actions own one and hand it the window's host.

#include "main/note_actions.h"
#include "utils/app_api.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class EncryptedRepo;
class NotesApp;
class VaultSession;
struct NoteEntry;
enum class VaultTransferMode;

class SKERROW_APP_API NoteTransfer {
public:
    NoteTransfer(NotesApp& app, QWidget& page, NoteActions::Host& host);
    ~NoteTransfer();
    NoteTransfer(const NoteTransfer&) = delete;
    NoteTransfer& operator=(const NoteTransfer&) = delete;

    // The target picked from the recent vaults or browsed for and its password checked; the
    // note's pending edits written first (a failed write stops it), then the note (with its
    // note password and hint) written into the target as a new note. Moving puts the source in
    // the trash and closes its tab.
    QCoro::Task<void> moveOrCopyToVault(std::shared_ptr<NoteEntry> note, VaultTransferMode mode);
    // The same for several notes, one after another; failures are counted and reported.
    QCoro::Task<void> batchMoveOrCopyToVault(std::vector<std::shared_ptr<NoteEntry>> notes, VaultTransferMode mode);

private:
    struct Target {
        QString path;
        QString label;
        std::shared_ptr<EncryptedRepo> store;  // the target's own, opened by the picker's verification
        bool hasMk = true;
        bool keepCreated = true;
        bool browsed = false;
    };

    QCoro::Task<std::optional<Target>> pickTarget(VaultTransferMode mode, int count);
    QCoro::Task<void> flushNoteBeforeTransfer(QString noteId);
    // One note into the opened target: its pending edits written, then exported, imported and,
    // for a move, trashed here with its tab closed. False when the owner or the vault went.
    QCoro::Task<bool> transferOneNote(std::shared_ptr<VaultSession> session, QString noteId, std::optional<QString> notePassword,
                                      bool keepCreated, std::shared_ptr<EncryptedRepo> targetStore, VaultTransferMode mode);

    NotesApp& app_;
    QWidget& page_;
    NoteActions::Host& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
