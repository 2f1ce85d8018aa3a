#pragma once

// The note's own password from the pane's lock button: set on a note without one (dialog, the
// store's key wrap, the session cache), removed from a note with one only after the typed
// password opens the stored document (read through the store, never from a cached copy) and
// the user confirmed. Dialogs go through DialogService.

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

    // The validator's answer for a typed password: none when it opens the stored document.
    static QCoro::Task<std::optional<QString>> checkNotePassword(QString noteId, QString password);

private:
    QCoro::Task<void> removePassword(QWidget* host, QString noteId);
    QCoro::Task<void> setPassword(QWidget* host, QString noteId);

    PaneState& state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
