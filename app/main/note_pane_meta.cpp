// What a pane changes of its note's metadata: pin, hidden flag, tags, kind, its own style and
// its own password. The list shows the change at once (row, pin order, hidden filter, lock
// mark) and the note is saved; nothing waits for the next scan. And the kind picker, with the
// kind's recommended style.

#include "main/note_pane_meta.h"

#include "config/s.h"
#include "core/tags/tag_names.h"
#include "models/note_model.h"
#include "services/explorer/note_list_engine.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/kind_styles.h"
#include "services/tabs/meta_save_controller.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_meta.h"
#include "ui/home/editor_area.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/row_delegates.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"

#include <QMenu>
#include <QWidget>

namespace skerrow {

namespace {

// A note other than the current one (a neighbour tab's pane) has no metadata save of its own:
// its flags, tags and kind go into its index record, the updated time kept for all but the
// kind. Not awaited; a failure is logged and the entry stays dirty for its tab's next save.
QCoro::Task<void> writeIndexFields(std::weak_ptr<VaultSession> weak, std::shared_ptr<NoteEntry> note, bool keepUpdated) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen() || !note) co_return;
    const NoteMeta& m = note->meta;
    auto fields = [pinned = m.pinned, hidden = m.hidden, tags = m.tags(session->tagNames()),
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

NoteMetaFollower::NoteMetaFollower(QWidget& page, NoteActions::Host& host) : page_(page), host_(host) {}

NoteMetaFollower::~NoteMetaFollower() { *alive_ = false; }

void NoteMetaFollower::followPaneMeta(std::shared_ptr<NoteEntry> note, Change change) {
    if (!note || !host_.session()) return;
    // The list reads the note's shared entry: its row, the pin order and the filters; the
    // order's write runs on.
    if (note->isVaultNote()) {
        auto following = host_.listEngine().followEditor(note->noteId(), change == Change::pin);
        Q_UNUSED(following);
    }
    if (change != Change::lock) {
        if (note == host_.currentEntry()) {
            // Marked first: a save already running when this one is asked for drops it, and the
            // debounce then writes the change after it.
            host_.metaSave().markDirty();
            auto saving = host_.metaSave().save(true);
            Q_UNUSED(saving);
        } else {
            note->dirty = true;
            auto writing = writeIndexFields(host_.session(), note, change != Change::kind);
            Q_UNUSED(writing);
        }
    }
    if (change == Change::kind) {
        for (EditorPane* p : host_.editorArea().livePanes()) {
            if (p->noteEntry() != note) continue;
            // The document's meta carries the kind too; an older one would bring it back on load.
            p->flushMetaChange();
            p->meta().insertTodoSkeletonIfTask();
        }
    }
    // The tab's unsaved mark follows the open-notes model; the note's own password is the
    // store's, written by the pane.
}

void NoteMetaFollower::savePaperHint(std::shared_ptr<NoteEntry> note) {
    if (!note) return;
    const QString id = note->id();
    const std::optional<NoteStyleOverride>& own = note->meta.styleOverride;
    // The list's row paints the note's paper by its hint. A style without a paper colour
    // removes the hint.
    host_.styleHints().save(id, own && !own->isEmpty() ? own->paperColorHex : std::nullopt);
    host_.noteListPanel()->refresh();
}


void NoteMetaFollower::followPaneKind(std::shared_ptr<NoteEntry> note, NoteKind kind) {
    followPaneMeta(note, Change::kind);
    // A kind chosen in the header offers the kind's style; the kind picker's does not.
    if (pickingKind_) return;
    auto offering = offerKindStyle(std::move(note), kind);
    Q_UNUSED(offering);  // the kind is saved whatever the answer
}

QMenu* NoteMetaFollower::showKindPicker() {
    const std::shared_ptr<NoteEntry> current = host_.currentEntry();
    if (!current || !page_.isVisible() || page_.rect().isEmpty()) return nullptr;
    auto* menu = new QMenu(&page_);
    menu->setObjectName(QStringLiteral("kindPicker"));
    menu->setAccessibleName(localized(QStringLiteral("Note kind"), QStringLiteral("笔记类型")));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Rows of 48 logical pixels.
    menu->setStyleSheet(QStringLiteral("QMenu { border: 1px solid palette(mid); border-radius: 12px; padding: 4px; }"
                                       "QMenu::item { padding: 14px 16px 14px 10px; border-radius: 8px; }"
                                       "QMenu::item:selected { background: palette(midlight); }"));
    const QPalette colours = page_.palette();
    const NoteId shown = current->noteId();
    const std::weak_ptr<bool> alive = alive_;
    for (NoteKind kind : tabs::kindPickerOrder()) {
        const bool chosen = kind == current->meta.kind;
        // The current kind in the accent colour with its check; the others' icons faded.
        QColor ink = chosen ? colours.color(QPalette::Highlight) : colours.color(QPalette::WindowText);
        if (!chosen) ink.setAlphaF(0.6);
        // The current one's check mark at the end of its row (the shortcut column).
        const QString text = noteKindLabel(kind) + (chosen ? QStringLiteral("\t\u2713") : QString());
        QAction* a = menu->addAction(iconFontIcon(sidebar::kindIconName(kind), ink, 18), text);
        a->setObjectName(noteKindName(kind));
        a->setCheckable(true);
        a->setChecked(chosen);
        if (chosen) {
            QFont f = a->font();
            f.setWeight(QFont::DemiBold);
            a->setFont(f);
        }
        QObject::connect(a, &QAction::triggered, menu, [this, alive, kind, shown] {
            // Only for the note the menu was opened on.
            if (alive.expired()) return;
            const std::shared_ptr<NoteEntry> now = host_.currentEntry();
            if (now && now->noteId() == shown) changeCurrentKind(kind);
        });
    }
    menu->popup(page_.mapToGlobal(page_.rect().center() - QPoint(100, 120)));
    return menu;
}

void NoteMetaFollower::changeCurrentKind(NoteKind kind) {
    const std::shared_ptr<NoteEntry> current = host_.currentEntry();
    if (!current || current->meta.kind == kind) return;
    EditorPane* p = host_.pane();
    if (p && p->noteEntry() == current) {
        // The pane's header follows and hands the change back (followPaneMeta); the picker
        // offers no style, unlike the header.
        pickingKind_ = true;
        p->meta().handleKindChanged(kind);
        pickingKind_ = false;
        return;
    }
    current->meta.kind = kind;
    current->dirty = true;
    followPaneMeta(current, Change::kind);
}


void NoteMetaFollower::restorePaperHint(std::shared_ptr<NoteEntry> note) {
    if (!note) return;
    const QString id = note->id();
    const std::optional<NoteStyleOverride>& loaded = note->meta.styleOverride;
    // The list's row paints the note's paper by its hint: the vault's record of the paper, not
    // kept in the index, which the stored document brings back when it was lost.
    const std::optional<QString> paper = loaded ? loaded->paperColorHex : std::nullopt;
    if (paper && host_.styleHints().hints().value(id) != *paper) {
        host_.styleHints().save(id, paper);
        host_.noteListPanel()->refresh();
    }
}

QCoro::Task<void> NoteMetaFollower::offerKindStyle(std::shared_ptr<NoteEntry> note, NoteKind kind) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note) co_return;
    const QString name = noteKindLabel(kind);
    DialogService::Question ask;
    ask.title = localized(QStringLiteral("Apply Kind Style"), QStringLiteral("应用类型样式"));
    ask.text = localized(QStringLiteral("Switch page style to recommended style for \"%1\"?"),
                         QStringLiteral("是否将页面样式切换为「%1」的推荐样式？"))
                   .arg(name);
    ask.confirm = localized(QStringLiteral("Apply Style"), QStringLiteral("应用样式"));
    ask.cancel = localized(QStringLiteral("Keep Current"), QStringLiteral("保持当前"));
    const bool apply = co_await DialogService::instance().confirm(&page_, ask);
    if (!apply || alive.expired()) co_return;
    const QString id = note->id();
    // The recommended style replaces the note's own style as a whole.
    const NoteStyleOverride style = tabs::recommendedKindStyle(kind);
    // The note's one shared entry: its tabs, panes and windows; the list paints the hint.
    const std::shared_ptr<NoteEntry> open = host_.openEntry(id);
    const std::shared_ptr<NoteEntry> entry = open ? open : note;
    entry->meta.styleOverride = style;
    entry->dirty = true;
    if (const std::shared_ptr<NoteEntry> current = host_.currentEntry(); current && current->id() == id) {
        auto saving = host_.metaSave().save(true);
        Q_UNUSED(saving);
    }
    for (EditorPane* p : host_.editorArea().livePanes())
        if (p->note().id() == id) p->flushMetaChange();
    host_.styleHints().save(id, style.paperColorHex);
    host_.rebuild();
    host_.noteListPanel()->refresh();
}

}  // namespace skerrow
