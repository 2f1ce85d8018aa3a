// The home page's answers to what a pane changes of its note's metadata: pin, hidden flag,
// tags, kind, its own style and its own password. The list shows the change at once (row, pin order, hidden
// filter, lock mark) and the note is saved; nothing waits for the next scan.

#include "main/home_page.h"
#include "main/window_vault.h"

#include "core/tags/tag_names.h"
#include "services/enc_store.h"
#include "services/explorer/note_list_engine.h"
#include "services/note_catalogue.h"
#include "services/tabs/kind_styles.h"
#include "services/tabs/meta_save_controller.h"
#include "services/vault_session.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/home/editor_area.h"
#include "ui/sidebar/note_list_panel.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

// A note other than the current one (a neighbour tab's pane) has no metadata save of its own:
// its flags, tags and kind go into its index record, the updated time kept for all but the
// kind. Not awaited; a failure is logged and the entry stays dirty for its tab's next save.
QCoro::Task<void> writeIndexFields(std::weak_ptr<VaultSession> weak, std::shared_ptr<NoteEntry> note, bool keepUpdated) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen() || !note) co_return;
    const NoteMeta& m = note->meta;
    auto fields = [pinned = m.pinned, hidden = m.hidden, tags = m.tags(tagServiceNames()),
                   kind = noteKindName(m.kind)](IndexRecord& r) {
        r.pinned = pinned;
        r.hidden = hidden;
        r.tags = tags;
        r.kind = kind;
    };
    notes::RecordsRequest list;
    list.keepUpdatedTime = keepUpdated;
    list.changes.push_back({note->id(), std::move(fields)});
    try {
        co_await session->notes().updateRecords(std::move(list));
        note->dirty = false;
    } catch (const std::exception& e) {
        log::error(QStringLiteral("HomePaneMeta"), QStringLiteral("index fields of %1 not written: %2").arg(note->id(), errorText(e)));
    }
}

}  // namespace

void HomePage::followPaneMeta(std::shared_ptr<NoteEntry> note, PaneMetaChange change) {
    if (!note || !windowVault_->session()) return;
    // The list reads the note's shared entry: its row, the pin order and the filters; the
    // order's write runs on.
    if (note->isVaultNote()) {
        auto following = engine_->followEditor(note->noteId(), change == PaneMetaChange::pin);
        Q_UNUSED(following);
    }
    if (change != PaneMetaChange::lock) {
        if (note == currentEntry()) {
            // Marked first: a save already running when this one is asked for drops it, and the
            // debounce then writes the change after it.
            meta_->markDirty();
            auto saving = meta_->save(true);
            Q_UNUSED(saving);
        } else {
            note->dirty = true;
            auto writing = writeIndexFields(windowVault_->session(), note, change != PaneMetaChange::kind);
            Q_UNUSED(writing);
        }
    }
    if (change == PaneMetaChange::kind) {
        for (EditorPane* p : editorArea_->livePanes()) {
            if (p->noteEntry() != note) continue;
            // The document's meta carries the kind too; an older one would bring it back on load.
            p->flushMetaChange();
            p->meta().insertTodoSkeletonIfTask();
        }
    }
    // The tab's unsaved mark follows the open-notes model; the note's own password is the
    // store's, written by the pane.
}

void HomePage::savePaperHint(std::shared_ptr<NoteEntry> note) {
    if (!note) return;
    const QString id = note->id();
    const std::optional<NoteStyleOverride>& own = note->meta.styleOverride;
    // The list's row paints the note's paper by its hint. A style without a paper colour
    // removes the hint.
    styleHints_->save(id, own && !own->isEmpty() ? own->paperColorHex : std::nullopt);
    panel_->refresh();
}

}  // namespace skerrow
