// The note menu's actions: duplicate, move to the trash, created date, copy link, reveal,
// export and import, note password, reminder, properties, tags, the notification-bar pin, and
// the editor windows of notes (pop out, open in a window, merge back, their messages).

#include "main/note_actions.h"

#include "main/note_pane_meta.h"
#include "main/note_transfer.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "main/notes_app.h"
#include "main/vault_opening.h"
#include "widgets/dialogs/export_panel_dialog.h"
#include "config/app_settings.h"
#include "main/sub_windows.h"
#include "models/note_model.h"
#include "models/primary_note_document.h"
#include "platform/window_host.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/selection_model.h"
#include "services/imports/document_import.h"
#include "services/notes/file_service.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_resolver.h"
#include "services/notes/note_service.h"
#include "services/process/clipboard_guard.h"
#include "services/process/notification_service.h"
#include "services/process/signal_service.h"
#include "services/process/window_message_bus.h"
#include "services/process/window_registry.h"
#include "services/session/knowledge_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/attachment_bridge.h"
#include "services/tabs/export_hooks.h"
#include "services/tabs/kind_styles.h"
#include "services/tabs/meta_save_controller.h"
#include "services/tabs/note_flows.h"
#include "services/tabs/tabs_controller.h"
#include "services/tabs/wiki_link_upkeep.h"
#include "services/vault_transfer.h"
#include "ui/sidebar/note_row_text.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "ui/editor_pane/pane_meta.h"
#include "ui/editor_pane/pane_note_password.h"
#include "ui/editor_pane/pane_state.h"
#include "ui/home/drop_import.h"
#include "ui/home/editor_area.h"
#include "ui/home/snack_bar.h"
#include "ui/home/tab_strip.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/row_delegates.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/editor/note_header/note_header_component.h"
#include "widgets/note_list_menu/menu_callbacks.h"
#include "widgets/reminders/note_reminder_dialog.h"
#include "widgets/tag_quick_popover.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "utils/owned_coroutine.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QUrl>


namespace skerrow {

namespace {

const QString kTag = QStringLiteral("NoteActions");

QString failureText(const std::exception& e) { return userMessage(e); }

// A window of the note's own (a note opened or popped out there) writes what waits in its
// editor: its draft and the save that has not landed. Its failure to write reaches the caller.
QCoro::Task<void> flushNoteWindow(QString noteId) {
    const std::optional<qint64> window = co_await WindowRegistry::instance().findNoteWindow(noteId);
    WindowHost& host = WindowHost::instance();
    if (!window || *window == WindowHost::kMainWindow || !host.hasWindow(*window)) co_return;
    co_await host.invokeMethod(*window, QStringLiteral("flush_primary_json"), json::Value(), WindowHost::kMainWindow,
                               NoteService::kChildFlushTimeoutMs);
}

// The file the note is stored in: its document, else its older text file.
bool revealInFileManager(const QString& path) {
    // The desktop's file manager selects the file; without one the folder opens.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (answer.type() == QDBusMessage::ReplyMessage) return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace

NoteActions::NoteActions(NotesApp& app, QWidget& page, Host& host)
    : app_(app), page_(page), host_(host), meta_(std::make_unique<NoteMetaFollower>(page, host)),
      transfer_(std::make_unique<NoteTransfer>(app, page, host)) {}

NoteActions::~NoteActions() { *alive_ = false; }

std::shared_ptr<NoteEntry> NoteActions::currentEntry() const { return host_.currentEntry(); }
EditorPane* NoteActions::pane() const { return host_.pane(); }
EditorPane* NoteActions::paneOfNote(const NoteEntry& note) const { return host_.paneOfNote(note); }
int NoteActions::tabOfNote(const NoteEntry& note) const { return host_.tabOfNote(note); }
std::shared_ptr<NoteEntry> NoteActions::openEntry(const QString& noteId) const { return host_.openEntry(noteId); }
void NoteActions::showSnack(const QString& text, int ms) { host_.showSnack(text, ms); }
QCoro::Task<void> NoteActions::rescan() { co_await host_.rescan(); }
QCoro::Task<void> NoteActions::openNote(QString noteId) { co_await host_.openNote(std::move(noteId)); }
void NoteActions::rebuild() { host_.rebuild(); }

void NoteActions::followPaneMeta(std::shared_ptr<NoteEntry> note, PaneMetaChange change) { meta_->followPaneMeta(std::move(note), change); }
void NoteActions::followPaneKind(std::shared_ptr<NoteEntry> note, NoteKind kind) { meta_->followPaneKind(std::move(note), kind); }
void NoteActions::savePaperHint(std::shared_ptr<NoteEntry> note) { meta_->savePaperHint(std::move(note)); }
void NoteActions::restorePaperHint(std::shared_ptr<NoteEntry> note) { meta_->restorePaperHint(std::move(note)); }
QMenu* NoteActions::showKindPicker() { return meta_->showKindPicker(); }
void NoteActions::changeCurrentKind(NoteKind kind) { meta_->changeCurrentKind(kind); }
QCoro::Task<void> NoteActions::offerKindStyle(std::shared_ptr<NoteEntry> note, NoteKind kind) {
    co_await meta_->offerKindStyle(std::move(note), kind);
}
QCoro::Task<void> NoteActions::moveOrCopyToVault(std::shared_ptr<NoteEntry> note, VaultTransferMode mode) {
    co_await transfer_->moveOrCopyToVault(std::move(note), mode);
}
QCoro::Task<void> NoteActions::batchMoveOrCopyToVault(std::vector<std::shared_ptr<NoteEntry>> notes, VaultTransferMode mode) {
    co_await transfer_->batchMoveOrCopyToVault(std::move(notes), mode);
}

std::optional<QRect> NoteActions::availableScreenArea() const {
    const QScreen* screen = page_.window() ? page_.window()->screen() : nullptr;
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

std::optional<QPoint> NoteActions::mainWindowPosition() const {
    // Wayland does not tell a window where it is.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !page_.window()) return std::nullopt;
    return page_.window()->pos();
}

QCoro::Task<bool> NoteActions::switchToNoteFor(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    co_await openNote(note->id());
    if (alive.expired()) co_return false;
    // A switch that was refused or whose unlock was cancelled leaves another note current.
    const std::shared_ptr<NoteEntry> now = currentEntry();
    if (!now || now->noteId() != note->noteId()) co_return false;
    // What follows acts on the note's pane: it may still be switching over or loading.
    const QPointer<EditorPane> pane = co_await host_.editorArea().shownPane(note->noteId());
    co_return !alive.expired() && pane;
}

QCoro::Task<void> NoteActions::duplicateNote(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !note) co_return;
    // The source's unsaved metadata and text go into the copy.
    if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->id() == note->id()) {
        co_await host_.metaSave().save(true);
        if (alive.expired()) co_return;
    }
    try {
        // The copy is made from the stored document: the source's last edits land first, those
        // of its pane here and those of a window of its own.
        if (EditorPane* p = paneOfNote(*note)) co_await p->flushSaveChainAsync();
        if (alive.expired() || session != host_.session()) co_return;
        co_await flushNoteWindow(note->id());
        if (alive.expired() || session != host_.session()) co_return;
        const tabs::DuplicateResult made = co_await tabs::duplicateNote(session, note->id());
        if (alive.expired() || session != host_.session()) co_return;
        co_await rescan();
        if (alive.expired()) co_return;
        // Named first: GCC 12 destroys a conditional's temporary in an awaited call twice.
        const QString shown = session->store().findRecord(made.noteId) ? made.noteId : note->id();
        co_await openNote(shown);
        if (alive.expired()) co_return;
        showSnack(localized(QStringLiteral("Note duplicated"), QStringLiteral("笔记已复制")), 2000);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("DuplicateNote"), QStringLiteral("[DuplicateNote] Error: ") + failureText(e));
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to duplicate note: "), QStringLiteral("复制笔记失败: ")) + failureText(e));
    }
}

QCoro::Task<void> NoteActions::deleteCurrentToTrash() {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!session || !current) co_return;
    try {
        co_await host_.metaSave().saveBeforeSwitch();
        if (alive.expired()) co_return;
        if (EditorPane* p = paneOfNote(*current)) co_await p->flushSaveChainAsync();
        if (alive.expired() || session != host_.session()) co_return;
        co_await session->notes().trash(current->id());
        if (alive.expired() || session != host_.session()) co_return;
        host_.editorArea().dropNote(current->id());
        co_await rescan();
        if (alive.expired()) co_return;
        if (!currentEntry() && !host_.listEngine().notes().empty()) co_await openNote(host_.listEngine().notes().front()->id());
        if (!alive.expired()) showSnack(localized(QStringLiteral("Moved to trash"), QStringLiteral("已移到回收站")));
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to move to trash: "), QStringLiteral("移动到回收站失败：")) + failureText(e));
    }
}

QCoro::Task<void> NoteActions::changeCurrentCreatedAt() {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!session || !current) co_return;
    const std::optional<qint64> created = current->meta.createdMs;
    DialogService::DateRequest request;
    request.title = localized(QStringLiteral("Set Created Date"), QStringLiteral("设置创建日期"));
    // Without a created time the picker starts at the day the stored file was last changed.
    request.initial = tabs::createdPickerStart(created, session->notes().storedFile(current->noteId()));
    const std::optional<QDate> day = co_await DialogService::instance().pickDate(&page_, request);
    if (!day || alive.expired() || session != host_.session()) co_return;
    const qint64 now = co_await tabs::changeCreatedAt(session, current->id(), *day);
    if (alive.expired()) co_return;
    current->meta.createdMs = now;
    co_await rescan();
}

QCoro::Task<void> NoteActions::deleteNoteFromMenu(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !note) co_return;
    DialogService::Question q;
    q.title = localized(QStringLiteral("Move to Trash"), QStringLiteral("移到回收站"));
    // The note is named: asked from a list row, it need not be the one the editor showed.
    q.text = localized(QStringLiteral("Move \"%1\" to the trash?"), QStringLiteral("将「%1」移到回收站？")).arg(sidebar::shownTitle(note->title()));
    q.confirm = localized(QStringLiteral("OK"), QStringLiteral("确定"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    const QString id = note->id();
    if (session->notes().storedFile(note->noteId()).isEmpty()) {
        // An index entry without a note file: the editor is not switched to it.
        const bool yes = co_await DialogService::instance().confirm(&page_, q);
        if (!yes || alive.expired() || session != host_.session()) co_return;
        bool trashed = false;
        try {
            co_await session->notes().trash(id);
            trashed = true;
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("[Delete] moveToTrash failed for orphan %1: %2").arg(id, failureText(e)));
        }
        if (!trashed) {
            try {
                notes::RecordsRequest mark;
                mark.changes.push_back({id, [](IndexRecord& r) { r.trashed = true; }});
                co_await session->notes().updateRecords(std::move(mark));
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("marking an orphan record trashed"), e);
            }
        }
        if (!alive.expired()) co_await rescan();
        co_return;
    }
    // A note locked by its own password is asked for before it shows or goes: its password
    // stands for it where the plain question would let anyone trash it.
    if (session->store().hasNotePassword(id) && !session->files().getCachedNpPassword(id)) {
        DialogService::Unlock request;
        request.vaultName = note->title();
        request.mode = MasterPasswordMode::unlockNote;
        request.title = q.title;
        request.fieldLabel = PaneNotePassword::fieldLabel();
        request.hint = session->store().getNpHint(id);
        request.validator = [vault = PaneVault(session), id](QString password) {
            return PaneNotePassword::unlockWith(vault, id, std::move(password));
        };
        const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(&page_, std::move(request));
        if (alive.expired() || session != host_.session() || !answer.password || answer.password->isEmpty()) co_return;
        if (!session->files().getCachedNpPassword(id)) co_return;
    }
    // Cancelling shows again the note the single pane showed before.
    const std::shared_ptr<NoteEntry> before = currentEntry();
    const bool single = !host_.editorArea().tabs().multiTab();
    const bool switched = co_await switchToNoteFor(note);
    if (!switched || alive.expired()) co_return;
    const bool yes = co_await DialogService::instance().confirm(&page_, q);
    if (alive.expired()) co_return;
    if (!yes) {
        const std::shared_ptr<NoteEntry> now = currentEntry();
        if (single && before && now && now->noteId() == note->noteId() && before->noteId() != note->noteId())
            co_await host_.editorArea().open(before);
        co_return;
    }
    // The question waited: act only while the note is still the current one.
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!current || current->noteId() != note->noteId()) co_return;
    co_await deleteCurrentToTrash();
}

QCoro::Task<void> NoteActions::openNoteInNewWindow(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note) co_return;
    try {
        const int tab = tabOfNote(*note);
        if (tab >= 0 && host_.editorArea().tabs().multiTab()) {
            co_await popoutTab(tab);
            co_return;
        }
        co_await saveBeforeWindow(note);
        if (alive.expired()) co_return;
        co_await openNoteWindow(note->noteId(), note->title(), mainWindowPosition(), availableScreenArea());
        log::info(kTag, QStringLiteral("✅ [Main] Opened note in new window: ") + note->title());
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to create window: "), QStringLiteral("创建窗口失败: ")) + failureText(e));
    }
}

QCoro::Task<void> NoteActions::saveBeforeWindow(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session) co_return;
    // The window reads the note from disk: its metadata and text are written first.
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (current && current->id() == note->id()) {
        co_await host_.metaSave().save(true);
    } else if (note->dirty) {
        co_await session->notes().saveEntryMetadata(note);
    }
    if (alive.expired() || session != host_.session()) co_return;
    if (EditorPane* p = paneOfNote(*note)) p->flushSaveChain();
    if (note->isVaultNote()) co_await session->notes().flush(note->noteId());
}

QCoro::Task<void> NoteActions::popoutTab(int index) {
    const std::weak_ptr<bool> alive = alive_;
    tabs::TabsController& tabs = host_.editorArea().tabs();
    if (index < 0 || index >= tabs.tabs().size()) co_return;
    const std::shared_ptr<NoteEntry> entry = tabs.tabs().at(index);
    try {
        co_await saveBeforeWindow(entry);
        if (alive.expired()) co_return;
        json::Object argument;
        argument["type"] = "editor";
        argument["note_id"] = json::str(entry->id());
        // No window reads it: a note window takes its note by id.
        argument["note_path"] = json::str(QString());
        WindowHost& host = WindowHost::instance();
        const WindowHost::WindowId id = host.createWindow(json::write(argument));
        host.setFrame(id, editorWindowFrame(mainWindowPosition(), availableScreenArea()));
        host.setTitle(id, entry->title());
        host.show(id);
        const int at = tabOfNote(*entry);
        if (at >= 0) co_await tabs.closeTab(at, {.skipSaveDialog = true, .skipUnregister = true});
        if (alive.expired()) co_return;
        co_await WindowRegistry::instance().registerNote(entry->id(), id);
        if (alive.expired()) co_return;
        if (tabs.tabs().isEmpty() && !host_.listEngine().notes().empty()) {
            std::shared_ptr<NoteEntry> next;
            for (const std::shared_ptr<NoteEntry>& n : host_.listEngine().notes())
                if (n->noteId() != entry->noteId() && !n->meta.hidden && !n->meta.hasNp) {
                    next = n;
                    break;
                }
            if (!next) next = host_.listEngine().notes().front();
            if (next->noteId() != entry->noteId()) co_await openNote(next->id());
        }
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to create window: "), QStringLiteral("创建窗口失败: ")) + failureText(e));
    }
}

QCoro::Task<void> NoteActions::mergeAllWindows() {
    const std::weak_ptr<bool> alive = alive_;
    WindowHost& host = WindowHost::instance();
    const QList<WindowHost::WindowId> windows = host.subWindowIds();
    if (windows.isEmpty()) {
        showSnack(localized(QStringLiteral("No other windows"), QStringLiteral("没有其他窗口")));
        co_return;
    }
    try {
        QStringList ids;
        for (const WindowHost::WindowId w : windows) ids << co_await WindowRegistry::instance().getWindowNotes(w);
        for (const WindowHost::WindowId w : windows) {
            try {
                co_await host.invokeMethod(w, QStringLiteral("close"), json::Object(), WindowHost::kMainWindow);
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("closing window %1").arg(w), e);
            }
            if (alive.expired()) co_return;
        }
        if (!ids.isEmpty() && host_.listEngine().notes().empty())
            throw StateError(localized(QStringLiteral("The note list is empty"), QStringLiteral("笔记列表为空")));
        for (const QString& id : ids) {
            // An id the vault no longer lists is skipped, not replaced by another note.
            std::shared_ptr<NoteEntry> found;
            for (const std::shared_ptr<NoteEntry>& n : host_.listEngine().notes())
                if (n->id() == id) {
                    found = n;
                    break;
                }
            if (!found || tabOfNote(*found) >= 0) continue;
            co_await openNote(found->id());
            if (alive.expired()) co_return;
        }
        showSnack(localizedCount(qint64(ids.size()), QStringLiteral("Merged %1 note"),
                                 QStringLiteral("Merged %1 notes"), QStringLiteral("已合并 %1 个笔记"))
                      .arg(ids.size()));
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to merge windows: "), QStringLiteral("合并窗口失败: ")) + failureText(e));
    }
}

// The import command counts and reports as the vault centre's import does; only a drop opens
// the first new note.
QCoro::Task<void> NoteActions::pickAndImportFiles() { co_await host_.importDocuments(); }

namespace {

// Every pending note save written, so the export reads what the user sees.
QCoro::Task<void> flushNoteSaves(std::shared_ptr<VaultSession> session) {
    QCoro::Task<bool> flushing = session->noteService().flushAllPrimaryJson();
    const bool written = co_await std::move(flushing);
    if (!written) throw IoError(QStringLiteral("A note could not be saved before the export"));
}

}  // namespace

void NoteActions::exportCurrentNote() {
    if (const std::shared_ptr<NoteEntry> current = currentEntry()) {
        std::vector<std::shared_ptr<NoteEntry>> one{current};
        auto t = exportNotes(std::move(one));
        Q_UNUSED(t);
    }
}

QCoro::Task<void> NoteActions::exportNotes(std::vector<std::shared_ptr<NoteEntry>> notes) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen() || notes.empty()) co_return;
    const AppSettings& settings = app_.settings();
    ExportPanelInputs inputs;
    for (const std::shared_ptr<NoteEntry>& note : notes) {
        if (!note) continue;
        inputs.noteIds.append(note->id());
        if (note->meta.hasNp) inputs.ownPasswordNoteIds.append(note->id());
    }
    if (inputs.noteIds.isEmpty()) co_return;
    // One note: its own look and page (its style over its kind's over the settings).
    const AppSettings look = notes.size() == 1 && notes.front()
                                 ? settings.forNote(notes.front()->meta.kind, notes.front()->meta.styleOverride)
                                 : settings;
    if (notes.size() == 1 && notes.front()) {
        inputs.noteTitle = notes.front()->meta.title;
        inputs.pagePaperPreset = look.pagePaperPreset;
        inputs.pageOrientation = look.pageOrientation;
        inputs.pageMarginTopMm = look.pageMarginTopMm;
        inputs.pageMarginRightMm = look.pageMarginRightMm;
        inputs.pageMarginBottomMm = look.pageMarginBottomMm;
        inputs.pageMarginLeftMm = look.pageMarginLeftMm;
    }
    inputs.paperColorHex = look.editorPaperColorHex;
    inputs.inkColorHex = look.editorFontColorHex;
    inputs.editorFontFamily = look.editorFontFamily;
    inputs.editorFontSize = look.editorFontSize;
    inputs.editorLineHeight = look.editorLineHeight;
    inputs.vaultPath = session->vaultPath();
    inputs.vaultName = vaultDisplayName(session->vaultPath());
    if (!exportService_) exportService_ = std::make_shared<ExportService>(tabs::makeExportService());
    const std::shared_ptr<ExportService> service = exportService_;
    for (ExportFormat f : kExportFormats)
        if (service->hasRenderer(f)) inputs.offeredFormats.insert(f);
    inputs.rasterPdfOffered = true;

    ExportPanelDialog::Hooks hooks;
    hooks.loaders = tabs::exportContextFor(session, inputs.noteIds, ExportFormat::pdf);
    hooks.service = service;
    const QPointer<NoteActions> self(this);
    hooks.flushNotes = [self, session] {
        if (self) self->host_.editorArea().flushAllNow(false);  // a cell being edited stays open
        return flushNoteSaves(session);
    };
    QCoro::Task<std::optional<ExportResult>> showing = ExportPanelDialog::open(&page_, std::move(inputs), settings, std::move(hooks));
    const std::optional<ExportResult> result = co_await std::move(showing);
    if (alive.expired() || !result) co_return;
    if (notes.size() > 1 && host_.noteListPanel()) host_.noteListPanel()->body()->selection().exitMultiSelectMode();
    log::info(QStringLiteral("Export"), QStringLiteral("[Export] %1 written, %2 failed")
                                            .arg(result->successCount())
                                            .arg(result->failureCount()));
}

QCoro::Task<void> NoteActions::changeNotePassword(std::shared_ptr<NoteEntry> note, bool set) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note) co_return;
    const bool switched = co_await switchToNoteFor(note);
    if (!switched || alive.expired()) co_return;
    const std::shared_ptr<NoteEntry> current = currentEntry();
    // Already in the state asked for (the menu was opened before a change elsewhere).
    if (!current || current->meta.hasNp == set) co_return;
    EditorPane* pane = paneOfNote(*current);
    if (!pane) co_return;
    try {
        co_await pane->toggleNoteLock();
        if (alive.expired() || current->meta.hasNp != set) co_return;
        co_await host_.metaSave().save(true);
        if (alive.expired()) co_return;
        co_await rescan();
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack((set ? localized(QStringLiteral("Failed to lock note: "), QStringLiteral("锁定笔记失败："))
                           : localized(QStringLiteral("Clear failed: "), QStringLiteral("清除失败："))) +
                      failureText(e));
    }
}

void NoteActions::onWindowMessage(const WindowMessage& m) {
    if (m.fromWindowId == WindowHost::kMainWindow) return;
    SignalService& signal = SignalService::instance();
    if (m.type == QLatin1String("signal_saving")) {
        signal.emitSignal(SignalType::saving);
    } else if (m.type == QLatin1String("signal_saved")) {
        signal.emitSignal(SignalType::saved);
    } else if (m.type == QLatin1String("signal_error")) {
        signal.emitSignal(SignalType::error, json::optString(m.data, "message")
                                                 .value_or(localized(QStringLiteral("Save failed"), QStringLiteral("保存失败"))));
    } else if (m.type == QLatin1String("note_updated")) {
        // Another window wrote its note, or notes of the vault (its chat's actions, no id): the
        // list shows them as they are now.
        auto rescanning = rescan();
        const QString id = json::optString(m.data, "note_id").value_or(QString());
        if (id.isEmpty()) return;
        // The tab of the note, or in single-tab mode the note shown.
        for (const std::shared_ptr<NoteEntry>& t : host_.editorArea().tabs().tabs())
            if (t->id() == id) return showReloadPrompt(t);
        if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->id() == id) showReloadPrompt(current);
    } else if (m.type == QLatin1String("open_note")) {
        const std::optional<QString> id = json::optString(m.data, "note_id");
        if (id && !id->isEmpty()) auto t = returnNoteFromWindow(*id, m.fromWindowId);
    }
}

void NoteActions::showReloadPrompt(const std::shared_ptr<NoteEntry>& note, bool fromWindow) {
    if (!page_.isVisible() || !host_.snackBar()) return;
    const QString title = QStringLiteral("\"") + note->title() + QStringLiteral("\"");
    const QString text = (fromWindow ? localized(QStringLiteral("Note %1 has been modified in another window"),
                                                 QStringLiteral("笔记 %1 已被其他窗口修改"))
                                     : localized(QStringLiteral("Note %1 was changed while you were editing it"),
                                                 QStringLiteral("笔记 %1 在编辑期间被修改")))
                             .arg(title);
    // By id: the tabs may move or close while the offer is shown.
    const QPointer<NoteActions> self(this);
    const QString id = note->id();
    host_.snackBar()->post(text, 5000, localized(QStringLiteral("Reload"), QStringLiteral("刷新")), [self, id] {
        if (self) auto t = self->reloadNote(id, true);
    });
}

QCoro::Task<void> NoteActions::reloadNote(QString noteId, bool overEdit) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    const std::shared_ptr<NoteEntry> entry = openEntry(noteId);
    if (!session || !entry) co_return;
    // An edit typed since the write, its save still waiting or being written, is not replaced
    // by the stored document: the user is offered the reload, as for another window's write.
    // The editor's draft still waiting for a pause is taken first (the pane's older document
    // as such goes nowhere: the chain knows it is older than the stored one).
    if (!overEdit)
        if (EditorPane* p = paneOfNote(*entry)) p->takePendingEdits();
    if (const NoteId id(noteId); !overEdit && session->notes().isBusy(id)) {
        showReloadPrompt(entry, false);
        co_return;
    }
    try {
        notes::ReadRequest read{noteId, std::nullopt};
        const std::optional<json::Object> doc = co_await session->notes().read(std::move(read));
        if (alive.expired() || session != host_.session()) co_return;
        if (!doc) throw StateError(ErrorCode::notFound, localized(QStringLiteral("File not found"), QStringLiteral("文件未找到")));
        // The same entry object: the tab, the list and the pane keep pointing at it.
        NoteMeta meta = noteMetaFromPrimaryDocument(*doc);
        meta.hasNp = session->store().hasNotePassword(noteId);
        entry->meta = std::move(meta);
        entry->dirty = false;
        if (EditorPane* p = paneOfNote(*entry)) {
            // No save of the pane's own: its body is the one from before the write.
            p->followStoredTitle(entry->title());
            co_await p->reloadFromPrimaryJson();
        }
        if (alive.expired()) co_return;
        rebuild();
        if (page_.isVisible()) showSnack(localized(QStringLiteral("Note reloaded"), QStringLiteral("笔记已重新加载")), 1500);
    } catch (const std::exception& e) {
        if (!alive.expired()) showSnack(localized(QStringLiteral("Reload failed: "), QStringLiteral("重新加载失败: ")) + failureText(e));
    }
}

QCoro::Task<void> NoteActions::returnNoteFromWindow(QString windowNoteId, qint64 fromWindow) {
    const std::weak_ptr<bool> alive = alive_;
    tabs::TabsController& tabs = host_.editorArea().tabs();
    // Only a note the list holds comes back.
    const std::shared_ptr<NoteEntry> found = host_.listEngine().find(windowNoteId);
    const QString noteId = found ? found->id() : QString();
    // The window hands its note back: while the registry still names it, opening here would
    // only bring that window forward.
    if (!noteId.isEmpty()) {
        try {
            const std::optional<qint64> holder = co_await WindowRegistry::instance().findNoteWindow(noteId);
            if (holder && *holder == fromWindow) co_await WindowRegistry::instance().unregisterNote(noteId);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("window registry"), e);
        }
        if (alive.expired()) co_return;
    }
    if (const int at = found ? tabOfNote(*found) : -1; at >= 0) {
        auto t = tabs.switchToTab(at);
    } else if (!noteId.isEmpty()) {
        auto t = openNote(noteId);
    }
    if (QWidget* w = page_.window()) {
        w->show();
        w->raise();
        w->activateWindow();
    }
    co_await sleepFor(100);
    try {
        co_await WindowHost::instance().invokeMethod(fromWindow, QStringLiteral("close"), json::Object(), WindowHost::kMainWindow);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("closing window %1").arg(fromWindow), e);
    }
    // A closing window removes its note's entry by id, also the one this window made for it.
    if (alive.expired() || !found || tabOfNote(*found) < 0) co_return;
    try {
        co_await WindowRegistry::instance().registerNote(noteId, WindowHost::kMainWindow);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("window registry"), e);
    }
}


QCoro::Task<void> NoteActions::keepLinksAfterRename(std::shared_ptr<NoteEntry> note, QString oldTitle, QString newTitle,
                                                 QSet<QString> rewrittenInEditors) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen() || !note || newTitle.isEmpty() || newTitle == oldTitle) co_return;
    const QString noteId = note->id();
    session->resolver().handleTitleChange(noteId, oldTitle, newTitle);
    const QSet<QString> linking = tabs::linkingNoteIds(*session, noteId, oldTitle);
    if (linking.isEmpty() && rewrittenInEditors.isEmpty()) co_return;
    SignalService& signal = SignalService::instance();
    signal.emitSignal(
        SignalType::refactoring,
        localizedCount(qint64(linking.size()), QStringLiteral("Refactoring %1 reference..."),
                       QStringLiteral("Refactoring %1 references..."), QStringLiteral("正在重构 %1 处引用..."))
            .arg(linking.size()));
    int count = 0;
    QSet<QString> relink;
    try {
        const QPointer<NoteActions> self(this);
        // The list's entries of the linking notes, looked up by id rather than by a walk of the list.
        QHash<QString, std::shared_ptr<NoteEntry>> listed;
        for (const QString& id : linking)
            if (std::shared_ptr<NoteEntry> e = host_.listEngine().find(id)) listed.insert(id, e);
        auto entryOf = [self, listed](const QString& id) -> std::shared_ptr<NoteEntry> {
            if (!self) return nullptr;
            if (std::shared_ptr<NoteEntry> open = self->openEntry(id)) return open;
            return listed.value(id);
        };
        relink = linking;
        relink.unite(rewrittenInEditors);
        auto updating = tabs::updateWikiLinks(session, linking, oldTitle, newTitle, std::move(entryOf),
                                              std::move(rewrittenInEditors));
        count = co_await std::move(updating);
    } catch (const std::exception& e) {
        if (!alive.expired()) signal.emitSignal(SignalType::error, userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    if (session->isOpen()) session->knowledge().notifyTitleChanged();
    // The link index learns the rewritten links from those notes alone; the count is told now
    // rather than after it.
    auto relinking = host_.listEngine().relinkNotes(std::move(relink));
    Q_UNUSED(relinking);
    signal.emitSignal(SignalType::saved,
                      localizedCount(count, QStringLiteral("Updated %1 link"), QStringLiteral("Updated %1 links"),
                                     QStringLiteral("已更新 %1 个链接"))
                          .arg(count));
}


QCoro::Task<void> NoteActions::openAttachmentLink(QString noteId, QString link) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen() || noteId.isEmpty()) co_return;
    try {
        auto opening = tabs::openNoteAttachment(session, noteId, link, attachmentOpener_);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        if (!alive.expired()) showSnack(localized(QStringLiteral("Open failed: "), QStringLiteral("打开失败: ")) + userMessage(e));
    }
}


bool NoteActions::runNoteMoreAction(const QString& id) {
    if (id == QLatin1String("print")) {
        if (EditorPane* p = pane()) p->handlePrint();
        return true;
    }
    if (id == QLatin1String("export")) {
        exportCurrentNote();
        return true;
    }
    if (id == QLatin1String("import")) {
        auto t = pickAndImportFiles();
        return true;
    }
    if (id == QLatin1String("duplicate")) {
        if (const std::shared_ptr<NoteEntry> current = currentEntry()) auto t = duplicateNote(current);
        return true;
    }
    if (id == QLatin1String("trash")) {
        auto t = deleteCurrentToTrash();
        return true;
    }
    return false;
}

void NoteActions::installDropImport() {
    DropImportTarget::Hooks hooks;
    hooks.hasVault = [this] { return host_.session() && host_.vaultDir().has_value(); };
    hooks.accepts = [](QString path) { return imports::isSupportedImportFile(path); };
    hooks.import = [this](QStringList paths) { auto t = importFiles(std::move(paths)); };
    hooks.snack = [this](QString text) { showSnack(text); };
    new DropImportTarget(&page_, std::move(hooks));
}

QCoro::Task<void> NoteActions::importFiles(QStringList paths) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || paths.isEmpty()) co_return;
    if (!session->store().isUnlocked()) {
        showSnack(localized(QStringLiteral("Not unlocked, import cancelled"), QStringLiteral("未解锁，已取消导入")));
        co_return;
    }
    showSnack(localized(QStringLiteral("Parsing and converting document..."), QStringLiteral("正在智能解析并转换文档...")), 2000);
    try {
        const imports::DocumentImportReport report = co_await imports::importDocuments(session, std::move(paths));
        if (alive.expired() || session != host_.session()) co_return;
        for (const imports::DocumentImportOutcome& f : report.files) {
            if (f.kind == imports::DocumentImportOutcome::Kind::failed) showSnack(f.message, 3000);
            // A file without text (a scanned PDF) says so, not nothing.
            if (f.kind == imports::DocumentImportOutcome::Kind::skipped && !f.message.isEmpty())
                showSnack(QFileInfo(f.path).fileName() + QStringLiteral(": ") + f.message, 6000);
        }
        const QStringList created = report.createdIds();
        if (created.isEmpty()) co_return;
        co_await rescan();
        if (alive.expired()) co_return;
        co_await openNote(created.front());
        if (alive.expired()) co_return;
        showSnack(localized(QStringLiteral("%1 file(s) imported successfully"), QStringLiteral("成功导入 %1 个文件")).arg(created.size()));
        // A file imported without part of it says what was left out.
        for (const imports::DocumentImportOutcome& f : report.files)
            if (!f.notice.isEmpty()) showSnack(QFileInfo(f.path).fileName() + QStringLiteral(": ") + f.notice, 6000);
    } catch (const std::exception& e) {
        if (!alive.expired()) SignalService::instance().emitSignal(SignalType::error, failureText(e));
    }
}

QCoro::Task<void> NoteActions::setNoteReminder(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen() || !note) co_return;
    const QString id = note->id();
    // The dialog starts from what the index holds: the time and its whole repeat rule, so that
    // a repeating reminder keeps its rule when only its time is changed.
    NoteReminderRequest request;
    const std::optional<IndexRecord> record = session->store().findRecord(id);
    const std::optional<qint64> remindAt = record ? record->remindAtMs() : std::optional<qint64>(note->meta.remindAtMs);
    if (remindAt) request.initialTime = QDateTime::fromMSecsSinceEpoch(*remindAt);
    if (record) {
        request.initialRecurringPattern = record->recurringPattern();
        request.initialRecurringEndMs = record->recurringEndMs();
        request.initialRecurringDays = record->recurringDays();
    }
    auto asking = NoteReminderDialog::show(&page_, std::move(request));
    const std::optional<NoteReminderResult> answer = co_await std::move(asking);
    if (!answer || alive.expired() || session != host_.session() || !session->isOpen()) co_return;
    if (!answer->isCleared && !(answer->dateTime && answer->dateTime->isValid())) co_return;
    const std::optional<qint64> at =
        answer->isCleared ? std::nullopt : std::optional<qint64>(answer->dateTime->toMSecsSinceEpoch());
    auto remind = [at, result = *answer](IndexRecord& r) {
        r.setRemindAtMs(at);
        r.setRemindFiredMs(std::nullopt);
        r.setRecurringPattern(at ? result.recurringPattern : std::nullopt);
        r.setRecurringEndMs(at ? result.recurringEndMs : std::nullopt);
        r.setRecurringDays(at ? result.recurringDays : std::nullopt);
    };
    notes::RecordsRequest change;
    change.changes.push_back({id, std::move(remind)});
    try {
        co_await session->notes().updateRecords(std::move(change));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("reminder of %1 not written: %2").arg(id, errorText(e)));
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to set reminder: "), QStringLiteral("设置提醒失败：")) + failureText(e));
        co_return;
    }
    if (alive.expired()) co_return;
    for (const std::shared_ptr<NoteEntry>& e : {note, host_.listEngine().find(id), currentEntry()})
        if (e && e->id() == id) {
            e->meta.remindAtMs = at;
            e->meta.remindFiredMs.reset();
        }
    co_await rescan();
}

QCoro::Task<void> NoteActions::showNoteProperties(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note) co_return;
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!current || current->noteId() != note->noteId()) {
        const bool switched = co_await switchToNoteFor(note);
        if (!switched || alive.expired()) co_return;
        // The switched-to pane lays itself out first.
        co_await yieldToEventLoop();
        if (alive.expired()) co_return;
    }
    if (EditorPane* p = paneOfNote(*note))
        if (ToolboxController* toolbox = p->toolbox()) toolbox->openProperties();
}

void NoteActions::editNoteTags(std::shared_ptr<NoteEntry> note, QPoint globalPos) {
    std::shared_ptr<VaultSession> session = host_.session();
    if (!note || !session || !session->isOpen()) return;
    TagQuickPopover::Inputs in;
    in.current = note->meta.tags(session->tagNames());
    in.noteBody = note->text;
    in.noteId = note->id();
    in.noteTitle = note->title();
    in.tags = [weak = std::weak_ptr<VaultSession>(session)]() -> TagServiceV2* {
        const std::shared_ptr<VaultSession> s = weak.lock();
        return s && s->isOpen() ? &s->tags() : nullptr;
    };
    in.paperColorHex = app_.settings().editorPaperColorHex;
    const QPointer<NoteActions> self(this);
    const QString id = note->id();
    in.apply = [self, note, id, weak = std::weak_ptr<VaultSession>(session)](const QStringList& tags) {
        const std::shared_ptr<VaultSession> s = weak.lock();
        if (!self || s != self->host_.session()) return;
        ServiceTagNames none;
        TagNames& names = s ? s->tagNames() : static_cast<TagNames&>(none);
        // The list's entry of the note (the menu's own when the list has none) and the open one.
        std::shared_ptr<NoteEntry> listed = self->host_.listEngine().find(id);
        if (!listed) listed = note;
        for (const std::shared_ptr<NoteEntry>& e : {listed, self->openEntry(id)})
            if (e && e->noteId() == note->noteId()) e->meta.setTags(tags, names);
        self->rebuild();
        auto writing = self->writeNoteTags(id, tags);
        Q_UNUSED(writing);
    };
    in.anchorOffset = page_.window()->mapFromGlobal(globalPos);
    TagQuickPopover::show(nullptr, &page_, std::move(in));
}

QCoro::Task<void> NoteActions::writeNoteTags(QString noteId, QStringList tags) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen()) co_return;
    notes::RecordsRequest change;
    change.keepUpdatedTime = true;
    change.changes.push_back({noteId, [tags](IndexRecord& r) { r.tags = tags; }});
    try {
        // Tags are no edit of the note: its updated time stays.
        co_await session->notes().updateRecords(std::move(change));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("tags of %1 not written: %2").arg(noteId, errorText(e)));
        if (!alive.expired()) showSnack(saveFailedMessage(failureText(e)));
        co_return;
    }
    if (alive.expired()) co_return;
    co_await rescan();
}

QCoro::Task<void> NoteActions::toggleStatusBarPin(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note) co_return;
    NotificationService& notifications = NotificationService::instance();
    const QString id = note->id();
    if (notifications.isPinned(id)) {
        co_await notifications.unpinFromStatusBar(id);
    } else if (!co_await notifications.pinToStatusBar(id)) {
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Pinning to the notification bar is not available on this system"),
                                QStringLiteral("此系统不支持固定到通知栏")));
        co_return;
    }
    if (!alive.expired()) rebuild();
}

QCoro::Task<void> NoteActions::openLinkForWindow(QString url, qint64 callerWindow) {
    const std::weak_ptr<bool> alive = alive_;
    const QString link = url.trimmed();
    if (link.startsWith(QLatin1String("att://"), Qt::CaseInsensitive)) {
        // The link names an attachment of the note the calling window shows.
        QString noteId;
        if (callerWindow != WindowHost::kMainWindow) {
            const QStringList shown = co_await WindowRegistry::instance().getWindowNotes(callerWindow);
            if (alive.expired()) co_return;
            if (shown.size() == 1) noteId = shown.front();
        }
        if (noteId.isEmpty())
            if (const std::shared_ptr<NoteEntry> current = currentEntry()) noteId = current->id();
        co_await openAttachmentLink(noteId, link);
        co_return;
    }
    if (link.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        if (!safeLaunchUrl(link)) log::info(kTag, QStringLiteral("[Link] not opened: ") + link);
        co_return;
    }
    co_await host_.openLinkedNote(link);
}

void NoteActions::installNoteActions(NoteMenuCallbacks& c) {
    const QPointer<NoteActions> self(this);
    if (!app_.settings().enableMultiTab)
        c.onOpenInNewWindow = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
            if (self) co_await self->openNoteInNewWindow(note);
        });
    c.onDuplicateNote = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->duplicateNote(note);
    });
    c.onDeleteNote = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->deleteNoteFromMenu(note);
    });
    c.onSetCreatedAt = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (!self) co_return;
        const bool switched = co_await self->switchToNoteFor(note);
        if (!switched || !self) co_return;
        co_await self->changeCurrentCreatedAt();
    });
    c.onCopyWikiLink = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (!self) co_return;
        const QString title = note->meta.title.trimmed().isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题"))
                                                                   : note->meta.title.trimmed();
        const QString link = QStringLiteral("[[") + title + QStringLiteral("]]");
        ClipboardGuard::instance().setText(link, self->app_.settings().clearClipboardAfterSeconds);
        self->showSnack(localized(QStringLiteral("Copied to clipboard"), QStringLiteral("已复制到剪贴板")), 2000);
    });
    c.onExportNote = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (!self) co_return;
        std::vector<NoteRef> one{note};
        QCoro::Task<void> exporting = self->exportNotes(std::move(one));
        co_await std::move(exporting);
    });
    c.onBatchExport = ownedCoroutine([self](NoteRefs notes) -> QCoro::Task<void> {
        if (!self) co_return;
        QCoro::Task<void> exporting = self->exportNotes(std::move(notes));
        co_await std::move(exporting);
    });
    c.onSetNotePassword = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->changeNotePassword(note, true);
    });
    c.onClearNotePassword = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->changeNotePassword(note, false);
    });
    c.onShowHistory = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (!self) co_return;
        const bool switched = co_await self->switchToNoteFor(note);
        if (!switched || !self) co_return;
        if (EditorPane* p = self->paneOfNote(*note)) p->showHistoryDialog();
    });
    c.onImportDocuments = ownedCoroutine([self]() -> QCoro::Task<void> {
        if (self) co_await self->pickAndImportFiles();
    });
    c.onSetReminder = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->setNoteReminder(note);
    });
    c.onShowProperties = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->showNoteProperties(note);
    });
    c.onEditTags = ownedCoroutine([self](NoteRef note, QPoint at) -> QCoro::Task<void> {
        if (self) self->editNoteTags(note, at);
        co_return;
    });
    c.onToggleStatusBarPin = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->toggleStatusBarPin(note);
    });
    c.onRevealInFolder = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (!self || !self->host_.session()) co_return;
        QString file = self->host_.session()->notes().storedFile(note->noteId());
        // A record without its file: the notes folder opens.
        if (file.isEmpty()) file = QDir(self->host_.session()->vaultPath()).filePath(QStringLiteral("notes/"));
        if (!revealInFileManager(file))
            self->showSnack(
                localized(QStringLiteral("Cannot open the file manager: "), QStringLiteral("无法打开文件管理器：")) +
                QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
    });
    c.onMoveToVault = ownedCoroutine([self](NoteRef n) -> QCoro::Task<void> {
        if (self) co_await self->moveOrCopyToVault(std::move(n), VaultTransferMode::move);
    });
    c.onCopyToVault = ownedCoroutine([self](NoteRef n) -> QCoro::Task<void> {
        if (self) co_await self->moveOrCopyToVault(std::move(n), VaultTransferMode::copy);
    });
    c.onBatchMoveToVault = ownedCoroutine([self](NoteRefs n) -> QCoro::Task<void> {
        if (self) co_await self->batchMoveOrCopyToVault(std::move(n), VaultTransferMode::move);
    });
    c.onBatchCopyToVault = ownedCoroutine([self](NoteRefs n) -> QCoro::Task<void> {
        if (self) co_await self->batchMoveOrCopyToVault(std::move(n), VaultTransferMode::copy);
    });
}

void NoteActions::copyCurrentLink() {
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!current) return;
    const QString title = current->title().trimmed().isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题"))
                                                                : current->title();
    ClipboardGuard::instance().setText(QStringLiteral("[[") + title + QStringLiteral("]]"),
                                       app_.settings().clearClipboardAfterSeconds);
    showSnack(localized(QStringLiteral("Copied to clipboard"), QStringLiteral("已复制到剪贴板")), 2000);
}

QCoro::Task<void> NoteActions::appendContentToNote(QString content) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen()) co_return;
    // The list as it was when the picker opened: a rescan meanwhile does not move the rows.
    const std::vector<std::shared_ptr<NoteEntry>> notes(host_.listEngine().notes().begin(), host_.listEngine().notes().end());
    if (notes.empty()) co_return;
    QStringList titles;
    titles.reserve(qsizetype(notes.size()));
    for (const std::shared_ptr<NoteEntry>& n : notes) titles << n->title();
    auto picking = DialogService::instance().pickNote(&page_, titles);
    const std::optional<int> picked = co_await std::move(picking);
    if (!picked || *picked < 0 || *picked >= int(notes.size()) || alive.expired() || session != host_.session()) co_return;
    const QString noteId = notes[std::size_t(*picked)]->id();
    try {
        // An open editor of the note writes its edits first (the append refuses a note being
        // edited) and shows the appended blocks after.
        for (EditorPane* p : host_.editorArea().livePanes()) {
            if (p->note().id() != noteId) continue;
            auto flushing = p->flushAndWait(10000);
            co_await std::move(flushing);
            if (alive.expired()) co_return;
            break;
        }
        notes::EditRequest request;
        request.noteId = noteId;
        request.markdown = content;
        co_await session->notes().append(std::move(request));
        if (alive.expired()) co_return;
        for (EditorPane* p : host_.editorArea().livePanes()) {
            if (p->note().id() != noteId) continue;
            auto reloading = p->reloadFromPrimaryJson();
            co_await std::move(reloading);
            if (alive.expired()) co_return;
            break;
        }
    } catch (const std::exception& e) {
        if (!alive.expired()) showSnack(localized(QStringLiteral("Append failed: "), QStringLiteral("追加失败：")) + userMessage(e));
        co_return;
    }
    showSnack(localized(QStringLiteral("Appended to note"), QStringLiteral("已追加到笔记末尾")), 2000);
}


}  // namespace skerrow
