#pragma once

// The callbacks the note menus hand their choices to. The home page builds one
// record; a field left empty is an action the page cannot take yet, and the
// dispatcher does nothing for it.

#include "models/note_model.h"

#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

using NoteRef = std::shared_ptr<NoteEntry>;
using NoteRefs = std::vector<NoteRef>;

struct NoteMenuCallbacks {
    using One = std::function<QCoro::Task<void>(NoteRef)>;
    using Many = std::function<QCoro::Task<void>(NoteRefs)>;
    using None = std::function<QCoro::Task<void>()>;

    One onOpenInNewWindow;  // empty while multi-tab mode is on
    One onTogglePinned;
    One onToggleHidden;
    One onRenameNote;
    One onManageNoteTags;
    One onDeleteNote;
    One onSetCreatedAt;
    One onExportNote;
    One onSetNotePassword;
    One onClearNotePassword;
    Many onBatchPinned;  // the notes' pinned flags are already set
    Many onBatchHidden;  // the notes' hidden flags are already set
    Many onBatchTags;
    Many onBatchDelete;
    Many onBatchExport;
    None onCreateNewNote;
    std::function<void()> onSelectAll;
    std::function<void()> onRefreshList;
    One onDuplicateNote;
    One onCopyWikiLink;
    One onRevealInFolder;
    One onMoveToVault;
    One onCopyToVault;
    One onShowProperties;
    One onShowHistory;
    One onSetReminder;
    std::function<QCoro::Task<void>(NoteRef, QPoint)> onEditTags;
    One onToggleStatusBarPin;
    Many onBatchMoveToVault;
    Many onBatchCopyToVault;
    None onOpenTagCenter;
    None onImportDocuments;
};

}  // namespace skerrow
