#pragma once

// The note's own password from the pane's lock button: set on a note without one (dialog, the
// store's key wrap, the session cache), removed from a note with one only after the typed
// password opens the stored document (read through the store, never from a cached copy) and
// the user confirmed. Dialogs go through DialogService. A note with its own password that was
// not entered in this session (or was forgotten by a re-lock) is opened by the password: the
// pane's own prompt or the "Unlock Note" dialog, both checked against the stored document,
// and the accepted password goes to the file service's session cache.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

#include <QPointer>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class SKERROW_APP_API PaneNotePassword {
public:
    explicit PaneNotePassword(PaneState& state) : state_(state) {}

    // The pane shows the change (header, mini header).
    std::function<void()> onMetaChanged;

    // Raises StateError "FileService not initialized" without a store; every other failure
    // ends in the snack bar and leaves hasNp as it was.
    QCoro::Task<void> handleToggleNoteLock(QWidget* host);

    // The validator's answer for a typed password: none when it opens the document stored in
    // the vault (a wrong answer without the vault open).
    static QCoro::Task<std::optional<QString>> checkNotePassword(PaneVault vault, QString noteId, QString password);
    // The same, and a password that opens the note is cached for the session; a wrong one
    // drops whatever was cached for the note.
    static QCoro::Task<std::optional<QString>> unlockWith(PaneVault vault, QString noteId, QString password);

    // The texts of the note password's prompts.
    static QString unlockTitle();
    static QString fieldLabel();
    static QString emptyPasswordMessage();

    // The note has its own password and none is cached: its content cannot be read now.
    bool needsPassword() const;
    // The hint stored with the note's password; none without a store, record or hint.
    std::optional<QString> hint() const;
    // "Unlock Note": asks for the password (each try checked) and caches it. True when the
    // note can be read now; false when cancelled or the pane moved to another note.
    QCoro::Task<bool> askToUnlock(QWidget* host);

private:
    QCoro::Task<void> removePassword(QWidget* host, QString noteId);
    QCoro::Task<void> setPassword(QWidget* host, QString noteId);

    PaneState& state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
