// The note menu's actions on the home page: duplicate, move to the trash, created date, copy
// link, reveal, and the editor windows of notes (pop out, open in a window, merge back).

#include "config/error_messages.h"
#include "config/s.h"
#include "main/home_page.h"
#include "main/window_vault.h"
#include "main/vault_centre_host.h"
#include "main/notes_app.h"
#include "main/sub_windows.h"
#include "models/note_model.h"
#include "models/primary_note_document.h"
#include "platform/window_host.h"
#include "services/clipboard_guard.h"
#include "services/imports/document_import.h"
#include "services/enc_store.h"
#include "services/file_service.h"
#include "services/note_catalogue.h"
#include "services/note_creation_service.h"
#include "services/note_resolver.h"
#include "services/explorer/note_catalog.h"
#include "services/note_service.h"
#include "services/signal_service.h"
#include "services/tabs/attachment_bridge.h"
#include "services/tabs/export_hooks.h"
#include "services/tabs/kind_styles.h"
#include "services/tabs/wiki_link_upkeep.h"
#include "services/knowledge_service.h"
#include "services/tabs/note_flows.h"
#include "services/tabs/tabs_controller.h"
#include "services/tabs/meta_save_controller.h"
#include "services/vault_session.h"
#include "services/window_message_bus.h"
#include "services/window_registry.h"
#include "services/explorer/note_list_engine.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "ui/editor_pane/pane_meta.h"
#include "ui/editor_pane/pane_note_password.h"
#include "ui/editor_pane/pane_state.h"
#include "widgets/editor/note_header_component.h"
#include "ui/sidebar/row_delegates.h"
#include "widgets/common/theme_roles.h"
#include "ui/home/drop_import.h"
#include "ui/home/editor_area.h"
#include "ui/home/snack_bar.h"
#include "ui/home/tab_strip.h"
#include "ui/sidebar/note_list_body.h"
#include "ui/sidebar/note_list_panel.h"
#include "services/explorer/selection_model.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/note_list_menu/menu_callbacks.h"
#include "widgets/reminders/note_reminder_dialog.h"
#include "widgets/tag_quick_popover.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/notification_service.h"
#include "services/reminder_scheduler.h"
#include "services/system_notification_scheduler.h"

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

std::optional<QRect> HomePage::availableScreenArea() const {
    const QScreen* screen = window() ? window()->screen() : nullptr;
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

std::optional<QPoint> HomePage::mainWindowPosition() const {
    // Wayland does not tell a window where it is.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !window()) return std::nullopt;
    return window()->pos();
}

QCoro::Task<bool> HomePage::switchToNoteFor(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    co_await openNote(note->id());
    if (alive.expired()) co_return false;
    // A switch that was refused or whose unlock was cancelled leaves another note current.
    const std::shared_ptr<NoteEntry> now = currentEntry();
    co_return now && now->noteId() == note->noteId();
}

QCoro::Task<void> HomePage::duplicateNote(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !note) co_return;
    // The source's unsaved metadata and text go into the copy.
    if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->id() == note->id()) {
        co_await meta_->save(true);
        if (alive.expired()) co_return;
    }
    try {
        // The copy is made from the stored document: the source's last edits land first.
        if (EditorPane* p = paneOfNote(*note)) co_await p->flushSaveChainAsync();
        if (alive.expired() || session != windowVault_->session()) co_return;
        const tabs::DuplicateResult made = co_await tabs::duplicateNote(session, note->id());
        if (alive.expired() || session != windowVault_->session()) co_return;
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

QCoro::Task<void> HomePage::deleteCurrentToTrash() {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!session || !current) co_return;
    try {
        co_await meta_->saveBeforeSwitch();
        if (alive.expired()) co_return;
        if (EditorPane* p = paneOfNote(*current)) co_await p->flushSaveChainAsync();
        if (alive.expired() || session != windowVault_->session()) co_return;
        co_await session->notes().trash(current->id());
        if (alive.expired() || session != windowVault_->session()) co_return;
        editorArea_->dropNote(current->id());
        co_await rescan();
        if (alive.expired()) co_return;
        if (!currentEntry() && !engine_->notes().empty()) co_await openNote(engine_->notes().front()->id());
        if (!alive.expired()) showSnack(localized(QStringLiteral("Moved to trash"), QStringLiteral("已移到回收站")));
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to move to trash: "), QStringLiteral("移动到回收站失败：")) + failureText(e));
    }
}

QCoro::Task<void> HomePage::changeCurrentCreatedAt() {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!session || !current) co_return;
    const std::optional<qint64> created = current->meta.createdMs;
    DialogService::DateRequest request;
    request.title = localized(QStringLiteral("Set Created Date"), QStringLiteral("设置创建日期"));
    // Without a created time the picker starts at the day the stored file was last changed.
    request.initial = tabs::createdPickerStart(created, session->notes().storedFile(current->noteId()));
    const std::optional<QDate> day = co_await DialogService::instance().pickDate(this, request);
    if (!day || alive.expired() || session != windowVault_->session()) co_return;
    const qint64 now = co_await tabs::changeCreatedAt(session, current->id(), *day);
    if (alive.expired()) co_return;
    current->meta.createdMs = now;
    co_await rescan();
}

QCoro::Task<void> HomePage::deleteNoteFromMenu(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !note) co_return;
    DialogService::Question q;
    q.title = localized(QStringLiteral("Move to Trash"), QStringLiteral("移到回收站"));
    q.text = localized(QStringLiteral("Confirm moving current note to trash?"), QStringLiteral("确认要把当前笔记移到回收站吗？"));
    q.confirm = localized(QStringLiteral("OK"), QStringLiteral("确定"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    const QString id = note->id();
    if (session->notes().storedFile(note->noteId()).isEmpty()) {
        // An index entry without a note file: the editor is not switched to it.
        if (!co_await DialogService::instance().confirm(this, q) || alive.expired() || session != windowVault_->session()) co_return;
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
        request.title = q.title;
        request.fieldLabel = PaneNotePassword::fieldLabel();
        request.hint = session->store().getNpHint(id);
        request.validator = [id](QString password) { return PaneNotePassword::unlockWith(id, std::move(password)); };
        const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(this, std::move(request));
        if (alive.expired() || session != windowVault_->session() || !answer.password || answer.password->isEmpty()) co_return;
        if (!session->files().getCachedNpPassword(id)) co_return;
    }
    // Cancelling shows again the note the single pane showed before.
    const std::shared_ptr<NoteEntry> before = currentEntry();
    const bool single = !editorArea_->tabs().multiTab();
    if (!co_await switchToNoteFor(note) || alive.expired()) co_return;
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (alive.expired()) co_return;
    if (!yes) {
        const std::shared_ptr<NoteEntry> now = currentEntry();
        if (single && before && now && now->noteId() == note->noteId() && before->noteId() != note->noteId())
            co_await editorArea_->open(before);
        co_return;
    }
    // The question waited: act only while the note is still the current one.
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!current || current->noteId() != note->noteId()) co_return;
    co_await deleteCurrentToTrash();
}

QCoro::Task<void> HomePage::openNoteInNewWindow(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note) co_return;
    try {
        const int tab = tabOfNote(*note);
        if (tab >= 0 && editorArea_->tabs().multiTab()) {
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

QCoro::Task<void> HomePage::saveBeforeWindow(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session) co_return;
    // The window reads the note from disk: its metadata and text are written first.
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (current && current->id() == note->id()) {
        co_await meta_->save(true);
    } else if (note->dirty) {
        co_await session->notes().saveEntryMetadata(note);
    }
    if (alive.expired() || session != windowVault_->session()) co_return;
    if (EditorPane* p = paneOfNote(*note)) p->flushSaveChain();
    if (note->isVaultNote()) co_await session->notes().flush(note->noteId());
}

QCoro::Task<void> HomePage::popoutTab(int index) {
    const std::weak_ptr<bool> alive = alive_;
    tabs::TabsController& tabs = editorArea_->tabs();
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
        if (tabs.tabs().isEmpty() && !engine_->notes().empty()) {
            std::shared_ptr<NoteEntry> next;
            for (const std::shared_ptr<NoteEntry>& n : engine_->notes())
                if (n->noteId() != entry->noteId() && !n->meta.hidden && !n->meta.hasNp) {
                    next = n;
                    break;
                }
            if (!next) next = engine_->notes().front();
            if (next->noteId() != entry->noteId()) co_await openNote(next->id());
        }
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to create window: "), QStringLiteral("创建窗口失败: ")) + failureText(e));
    }
}

QCoro::Task<void> HomePage::mergeAllWindows() {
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
        if (!ids.isEmpty() && engine_->notes().empty())
            throw StateError(localized(QStringLiteral("The note list is empty"), QStringLiteral("笔记列表为空")));
        for (const QString& id : ids) {
            // An id the vault no longer lists is skipped, not replaced by another note.
            std::shared_ptr<NoteEntry> found;
            for (const std::shared_ptr<NoteEntry>& n : engine_->notes())
                if (n->id() == id) {
                    found = n;
                    break;
                }
            if (!found || tabOfNote(*found) >= 0) continue;
            co_await openNote(found->id());
            if (alive.expired()) co_return;
        }
        showSnack(localized(QStringLiteral("Merged %1 notes"), QStringLiteral("已合并 %1 个笔记")).arg(ids.size()));
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Failed to merge windows: "), QStringLiteral("合并窗口失败: ")) + failureText(e));
    }
}

// The import command counts and reports as the vault centre's import does; only a drop opens
// the first new note.
QCoro::Task<void> HomePage::pickAndImportFiles() { co_await vaultCentre_->importDocuments(); }

QCoro::Task<void> HomePage::exportNoteAsMarkdown(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !note) co_return;
    try {
        if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->id() == note->id()) {
            if (EditorPane* p = paneOfNote(*note)) co_await p->flushSaveChainAsync();
        }
        if (alive.expired()) co_return;
        const QString path = co_await tabs::headlessExportNote(session, note->id(), QStringLiteral("md"), tabs::downloadsFolder());
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Exported to %1"), QStringLiteral("已导出到 %1")).arg(QDir::toNativeSeparators(path)), 3000);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("HeadlessExport"), QStringLiteral("[HeadlessExport] Failed: ") + failureText(e));
        if (!alive.expired()) showSnack(localized(QStringLiteral("Export failed: "), QStringLiteral("导出失败：")) + failureText(e));
    }
}

QCoro::Task<void> HomePage::exportNotesAsMarkdown(std::vector<std::shared_ptr<NoteEntry>> notes) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || notes.empty()) co_return;
    int exported = 0;
    int failed = 0;
    const QString folder = tabs::downloadsFolder();
    for (const std::shared_ptr<NoteEntry>& note : notes) {
        try {
            if (EditorPane* p = paneOfNote(*note)) co_await p->flushSaveChainAsync();
            if (alive.expired() || session != windowVault_->session()) co_return;
            const QString path = co_await tabs::headlessExportNote(session, note->id(), QStringLiteral("md"), folder);
            if (alive.expired()) co_return;
            log::info(QStringLiteral("Export"), QStringLiteral("[Export] wrote ") + path);
            ++exported;
        } catch (const std::exception& e) {
            if (alive.expired()) co_return;
            log::error(QStringLiteral("Export"), QStringLiteral("[Export] %1 failed: %2").arg(note->id(), failureText(e)));
            ++failed;
        }
    }
    if (panel_) panel_->body()->selection().exitMultiSelectMode();
    if (exported > 0)
        showSnack(localized(QStringLiteral("%1 notes exported successfully"), QStringLiteral("%1 篇笔记导出成功")).arg(exported), 3000);
    if (failed > 0)
        showSnack(localized(QStringLiteral("Export failed: %1 notes"), QStringLiteral("导出失败：%1 篇笔记")).arg(failed), 3000);
}

QCoro::Task<void> HomePage::changeNotePassword(std::shared_ptr<NoteEntry> note, bool set) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note || !co_await switchToNoteFor(note) || alive.expired()) co_return;
    const std::shared_ptr<NoteEntry> current = currentEntry();
    // Already in the state asked for (the menu was opened before a change elsewhere).
    if (!current || current->meta.hasNp == set) co_return;
    EditorPane* pane = paneOfNote(*current);
    if (!pane) co_return;
    try {
        co_await pane->toggleNoteLock();
        if (alive.expired() || current->meta.hasNp != set) co_return;
        co_await meta_->save(true);
        if (alive.expired()) co_return;
        co_await rescan();
    } catch (const std::exception& e) {
        if (!alive.expired())
            showSnack((set ? localized(QStringLiteral("Failed to lock note: "), QStringLiteral("锁定笔记失败："))
                           : localized(QStringLiteral("Clear failed: "), QStringLiteral("清除失败："))) +
                      failureText(e));
    }
}

void HomePage::onWindowMessage(const WindowMessage& m) {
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
        const QString id = json::optString(m.data, "note_id").value_or(QString());
        if (id.isEmpty()) return;
        // The tab of the note, or in single-tab mode the note shown.
        for (const std::shared_ptr<NoteEntry>& t : editorArea_->tabs().tabs())
            if (t->id() == id) return showReloadPrompt(t);
        if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->id() == id) showReloadPrompt(current);
    } else if (m.type == QLatin1String("open_note")) {
        const std::optional<QString> id = json::optString(m.data, "note_id");
        if (id && !id->isEmpty()) auto t = returnNoteFromWindow(*id, m.fromWindowId);
    }
}

void HomePage::showReloadPrompt(const std::shared_ptr<NoteEntry>& note) {
    if (!isVisible() || !snack_) return;
    const QString title = QStringLiteral("\"") + note->title() + QStringLiteral("\"");
    const QString text = localized(QStringLiteral("Note %1 has been modified in another window"),
                                   QStringLiteral("笔记 %1 已被其他窗口修改"))
                             .arg(title);
    // By id: the tabs may move or close while the offer is shown.
    const QPointer<HomePage> self(this);
    const QString id = note->id();
    snack_->post(text, 5000, localized(QStringLiteral("Reload"), QStringLiteral("刷新")), [self, id] {
        if (self) auto t = self->reloadNote(id);
    });
}

QCoro::Task<void> HomePage::reloadNote(QString noteId) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    const std::shared_ptr<NoteEntry> entry = openEntry(noteId);
    if (!session || !entry) co_return;
    try {
        notes::ReadRequest read{noteId, std::nullopt};
        const std::optional<json::Object> doc = co_await session->notes().read(std::move(read));
        if (alive.expired() || session != windowVault_->session()) co_return;
        if (!doc) throw StateError(ErrorCode::notFound, localized(QStringLiteral("File not found"), QStringLiteral("文件未找到")));
        // The same entry object: the tab, the list and the pane keep pointing at it.
        NoteMeta meta = noteMetaFromPrimaryDocument(*doc);
        meta.hasNp = session->store().hasNotePassword(noteId);
        entry->meta = std::move(meta);
        entry->dirty = false;
        if (EditorPane* p = paneOfNote(*entry)) {
            p->setTitle(entry->title());
            co_await p->reloadFromPrimaryJson();
        }
        if (alive.expired()) co_return;
        rebuild();
        if (isVisible()) showSnack(localized(QStringLiteral("Note reloaded"), QStringLiteral("笔记已重新加载")), 1500);
    } catch (const std::exception& e) {
        if (!alive.expired()) showSnack(localized(QStringLiteral("Reload failed: "), QStringLiteral("重新加载失败: ")) + failureText(e));
    }
}

QCoro::Task<void> HomePage::returnNoteFromWindow(QString windowNoteId, qint64 fromWindow) {
    const std::weak_ptr<bool> alive = alive_;
    tabs::TabsController& tabs = editorArea_->tabs();
    // Only a note the list holds comes back.
    const std::shared_ptr<NoteEntry> found = engine_->find(windowNoteId);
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
    if (QWidget* w = window()) {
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

QCoro::Task<std::optional<QString>> HomePage::newNoteFlow(QStringList tags, QString initialContent) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session) co_return std::nullopt;
    if (!ensureUnlockedOrSnack(localized(QStringLiteral("Creating Note"), QStringLiteral("新建笔记")))) co_return std::nullopt;
    // Made in memory, listed and opened at once; the disk follows behind. The editor's first
    // save waits for the note's write (the note service orders them), so typing at once loses
    // nothing.
    PreparedNote prepared;
    try {
        prepared = tabs::prepareNewNote(*session, initialContent, tags);
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        co_return std::nullopt;
    }
    const std::shared_ptr<NoteEntry> entry = prepared.created.entry;
    const QString noteId = prepared.created.record.id;
    if (explorer::NoteCatalog* catalog = engine_->catalog()) {
        catalog->hold(entry);
        catalog->updateTagsIncremental(prepared.created.record.tags);
    }
    NoteResolver::instance().updateNote(entry, noteId);
    // Started before the editor opens, so that the editor's first save finds it running.
    auto writing = session->notes().persistCreated(std::move(prepared));
    co_await editorArea_->open(entry);
    if (alive.expired()) co_return noteId;
    rebuild();
    focusNewNoteTitle(noteId);
    try {
        co_await std::move(writing);
    } catch (const std::exception& e) {
        if (!alive.expired()) reportUnsavedNewNote(entry, userMessage(e));
    }
    co_return noteId;
}

namespace {

// The title field the pane shows: the rich page's own header, or the header bar of the other layout.
QLineEdit* shownTitleField(EditorPane& pane) {
    if (NoteHeaderComponentBuilder* header = pane.virtualBlocks().header(); header && header->widget()) {
        QLineEdit* title = header->widget()->titleField();
        if (title && title->isVisible()) return title;
    }
    QLineEdit* title = pane.titleField();
    return title && title->isVisible() ? title : nullptr;
}

// The page lays out the rich header a few frames after the note loads: each try waits one
// frame. The keyboard is taken from where it was when the note was asked for, or from the new
// note itself (its pane gives its body the keyboard as it loads); once anything outside took it
// (a click elsewhere), the tries end.
void focusTitleWhenShown(QPointer<EditorPane> pane, int triesLeft, QPointer<QWidget> before) {
    // Nor is the keyboard of a window the user is not in moved.
    if (!pane || !pane->isVisible() || !pane->isActiveWindow()) return;
    QWidget* now = QApplication::focusWidget();
    if (now != before.data() && !(now && pane->isAncestorOf(now))) return;
    if (QLineEdit* title = shownTitleField(*pane)) {
        if (title->isReadOnly()) return;
        title->setFocus(Qt::OtherFocusReason);
        title->selectAll();
        return;
    }
    if (triesLeft <= 0) return;
    constexpr int kFrameMs = 16;
    QTimer::singleShot(kFrameMs, pane, [pane, triesLeft, before] { focusTitleWhenShown(pane, triesLeft - 1, before); });
}

constexpr int kTitleFocusTries = 60;

}  // namespace

void HomePage::focusNewNoteTitle(const QString& noteId) {
    EditorPane* pane = editorArea_->activePane();
    if (!pane || pane->note().id() != noteId) return;
    // A new note is named first: the keyboard goes to its title, the default title selected so
    // that typing replaces it.
    const QPointer<EditorPane> target(pane);
    const QPointer<QWidget> before(QApplication::focusWidget());
    if (pane->isLoaded()) {
        focusTitleWhenShown(target, kTitleFocusTries, before);
        return;
    }
    // The pane gives its body the keyboard when it has loaded; the title takes it after that.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        pane, &EditorPane::loaded, this,
        [target, once, before] {
            QObject::disconnect(*once);
            focusTitleWhenShown(target, kTitleFocusTries, before);
        },
        Qt::QueuedConnection);
}

namespace {
constexpr int kUnsavedNoteSnackMs = 15000;
}  // namespace

void HomePage::reportUnsavedNewNote(const std::shared_ptr<NoteEntry>& entry, const QString& error) {
    // Still listed and open, marked unsaved; what is typed stays in the editor and in the
    // note's pending save, which writes the note again on each of its retries.
    entry->dirty = true;
    const QPointer<HomePage> self(this);
    const QString noteId = entry->id();
    const QString text = localized(QStringLiteral("Note persist failed: "), QStringLiteral("笔记持久化失败: ")) + error;
    const auto retry = [self, noteId] {
        if (self) auto t = self->retryNewNote(noteId);
    };
    SignalService::instance().emitSignal(SignalType::error, text, retry);
    // The status line shows no buttons, and later save errors replace the signal: the retry
    // stays offered in the snack bar.
    snack_->post(text, kUnsavedNoteSnackMs, localized(QStringLiteral("Retry"), QStringLiteral("重试")), retry);
    editorArea_->refreshTabs();
}

QCoro::Task<void> HomePage::retryNewNote(QString noteId) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->creation().hasFailedPersist(noteId)) co_return;
    try {
        co_await session->creation().retryPersist(noteId);
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        if (const std::shared_ptr<NoteEntry> entry = openEntry(noteId)) reportUnsavedNewNote(entry, userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    // What was typed meanwhile goes out now rather than at the next retry of its save (which
    // may be running, holding it).
    // The note exists now; edits that could not be written stay pending and are said, not
    // reported as saved.
    std::optional<QString> editsFailed;
    try {
        if (const std::optional<NoteId> id = NoteId::tryFrom(noteId)) co_await session->notes().settle(*id);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("writing the new note's edits"), e);
        editsFailed = userMessage(e);
    }
    if (alive.expired()) co_return;
    if (editsFailed) {
        showSnack(localized(QStringLiteral("Save failed: "), QStringLiteral("保存失败：")) + *editsFailed);
        co_return;
    }
    showSnack(localized(QStringLiteral("Note saved"), QStringLiteral("笔记已保存")));
}

QCoro::Task<void> HomePage::newCanvasNote() {
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> id = co_await newNoteFlow();
    if (!id || alive.expired()) co_return;
    // The rich editor of the new note may need a few turns of the event loop to come up.
    constexpr int kAttempts = 31;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        co_await yieldToEventLoop();
        if (alive.expired()) co_return;
        EditorPane* pane = editorArea_->activePane();
        if (!pane || pane->note().id() != *id || !pane->isWysiwyg()) continue;
        const InsertMenuActions actions = pane->formatDispatch().insertMenuActions();
        if (actions.canvas) actions.canvas();
        co_return;
    }
    log::info(kTag, QStringLiteral("no rich editor for the new whiteboard note; it stays a plain note"));
}

void HomePage::showNewNoteMenu() {
    QToolButton* button = editorArea_->strip()->newTabButton();
    if (!button || !button->isVisible()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("newNoteMenu"));
    menu->setAccessibleName(localized(QStringLiteral("New note menu"), QStringLiteral("新建笔记菜单")));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString noteText = localized(QStringLiteral("New Note"), QStringLiteral("新建笔记"));
    QAction* note = menu->addAction(style()->standardIcon(QStyle::SP_FileIcon), noteText);
    note->setObjectName(QStringLiteral("note"));
    note->setData(QStringLiteral("note"));
    const QString canvasText = localized(QStringLiteral("New Whiteboard Note"), QStringLiteral("新建白板笔记"));
    QAction* canvas = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), canvasText);
    canvas->setObjectName(QStringLiteral("canvas"));
    canvas->setData(QStringLiteral("canvas"));
    const QPointer<HomePage> self(this);
    connect(note, &QAction::triggered, this, [self] {
        if (self) auto t = self->createNote();
    });
    connect(canvas, &QAction::triggered, this, [self] {
        if (self) auto t = self->newCanvasNote();
    });
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

QCoro::Task<void> HomePage::keepLinksAfterRename(std::shared_ptr<NoteEntry> note, QString oldTitle, QString newTitle,
                                                 QSet<QString> rewrittenInEditors) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->isOpen() || !note || newTitle.isEmpty() || newTitle == oldTitle) co_return;
    const QString noteId = note->id();
    NoteResolver::instance().handleTitleChange(noteId, oldTitle, newTitle);
    const QSet<QString> linking = tabs::linkingNoteIds(*session, noteId, oldTitle);
    if (linking.isEmpty() && rewrittenInEditors.isEmpty()) co_return;
    SignalService& signal = SignalService::instance();
    signal.emitSignal(SignalType::refactoring, localized(QStringLiteral("Refactoring %1 references..."),
                                                         QStringLiteral("正在重构 %1 处引用...")).arg(linking.size()));
    int count = 0;
    QSet<QString> relink;
    try {
        const QPointer<HomePage> self(this);
        // The list's entries of the linking notes, looked up by id rather than by a walk of the list.
        QHash<QString, std::shared_ptr<NoteEntry>> listed;
        for (const QString& id : linking)
            if (std::shared_ptr<NoteEntry> e = engine_->find(id)) listed.insert(id, e);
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
    KnowledgeService::instance().updateTitleCache(noteId, newTitle);
    // The link index learns the rewritten links from those notes alone; the count is told now
    // rather than after it.
    auto relinking = engine_->relinkNotes(std::move(relink));
    Q_UNUSED(relinking);
    signal.emitSignal(SignalType::saved, localized(QStringLiteral("Updated %1 links"), QStringLiteral("已更新 %1 个链接")).arg(count));
}

QMenu* HomePage::showKindPicker() {
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!current || !isVisible() || rect().isEmpty()) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("kindPicker"));
    menu->setAccessibleName(localized(QStringLiteral("Note kind"), QStringLiteral("笔记类型")));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Rows of 48 logical pixels.
    menu->setStyleSheet(QStringLiteral("QMenu { border: 1px solid palette(mid); border-radius: 12px; padding: 4px; }"
                                       "QMenu::item { padding: 14px 16px 14px 10px; border-radius: 8px; }"
                                       "QMenu::item:selected { background: palette(midlight); }"));
    const QPalette colours = palette();
    const NoteId shown = current->noteId();
    const QPointer<HomePage> self(this);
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
        connect(a, &QAction::triggered, this, [self, kind, shown] {
            // Only for the note the menu was opened on.
            if (self && self->currentEntry() && self->currentEntry()->noteId() == shown) self->changeCurrentKind(kind);
        });
    }
    menu->popup(mapToGlobal(rect().center() - QPoint(100, 120)));
    return menu;
}

void HomePage::changeCurrentKind(NoteKind kind) {
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!current || current->meta.kind == kind) return;
    EditorPane* p = pane();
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
    followPaneMeta(current, PaneMetaChange::kind);
}

QCoro::Task<void> HomePage::openAttachmentLink(QString noteId, QString link) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->isOpen() || noteId.isEmpty()) co_return;
    try {
        auto opening = tabs::openNoteAttachment(session, noteId, link, attachmentOpener_);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        if (!alive.expired()) showSnack(localized(QStringLiteral("Open failed: "), QStringLiteral("打开失败: ")) + userMessage(e));
    }
}

void HomePage::restorePaperHint(std::shared_ptr<NoteEntry> note) {
    if (!note) return;
    const QString id = note->id();
    const std::optional<NoteStyleOverride>& loaded = note->meta.styleOverride;
    // The list's row paints the note's paper by its hint: the vault's record of the paper, not
    // kept in the index, which the stored document brings back when it was lost.
    const std::optional<QString> paper = loaded ? loaded->paperColorHex : std::nullopt;
    if (paper && styleHints_->hints().value(id) != *paper) {
        styleHints_->save(id, paper);
        panel_->refresh();
    }
}

QCoro::Task<void> HomePage::offerKindStyle(std::shared_ptr<NoteEntry> note, NoteKind kind) {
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
    const bool apply = co_await DialogService::instance().confirm(this, ask);
    if (!apply || alive.expired()) co_return;
    const QString id = note->id();
    // The recommended style replaces the note's own style as a whole.
    const NoteStyleOverride style = tabs::recommendedKindStyle(kind);
    // The note's one shared entry: its tabs, panes and windows; the list paints the hint.
    const std::shared_ptr<NoteEntry> open = openEntry(id);
    const std::shared_ptr<NoteEntry> entry = open ? open : note;
    entry->meta.styleOverride = style;
    entry->dirty = true;
    if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->id() == id) {
        auto saving = meta_->save(true);
        Q_UNUSED(saving);
    }
    for (EditorPane* p : editorArea_->livePanes())
        if (p->note().id() == id) p->flushMetaChange();
    styleHints_->save(id, style.paperColorHex);
    rebuild();
    panel_->refresh();
}

void HomePage::installNewNoteMenu() {
    connect(editorArea_->strip(), &TabStrip::newTabMenuRequested, this, &HomePage::showNewNoteMenu);
}

bool HomePage::runNoteMoreAction(const QString& id) {
    if (id == QLatin1String("print")) {
        if (EditorPane* p = pane()) p->handlePrint();
        return true;
    }
    if (id == QLatin1String("export")) {
        if (const std::shared_ptr<NoteEntry> current = currentEntry()) auto t = exportNoteAsMarkdown(current);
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

void HomePage::installDropImport() {
    DropImportTarget::Hooks hooks;
    hooks.hasVault = [this] { return windowVault_->session() && windowVault_->vaultDir().has_value(); };
    hooks.accepts = [](QString path) { return imports::isSupportedImportFile(path); };
    hooks.import = [this](QStringList paths) { auto t = importFiles(std::move(paths)); };
    hooks.snack = [this](QString text) { showSnack(text); };
    new DropImportTarget(this, std::move(hooks));
}

QCoro::Task<void> HomePage::importFiles(QStringList paths) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || paths.isEmpty()) co_return;
    if (!session->store().isUnlocked()) {
        showSnack(localized(QStringLiteral("Not unlocked, import cancelled"), QStringLiteral("未解锁，已取消导入")));
        co_return;
    }
    showSnack(localized(QStringLiteral("Parsing and converting document..."), QStringLiteral("正在智能解析并转换文档...")), 2000);
    try {
        const imports::DocumentImportReport report = co_await imports::importDocuments(session, std::move(paths));
        if (alive.expired() || session != windowVault_->session()) co_return;
        for (const imports::DocumentImportOutcome& f : report.files)
            if (f.kind == imports::DocumentImportOutcome::Kind::failed) showSnack(f.message, 3000);
        const QStringList created = report.createdIds();
        if (created.isEmpty()) co_return;
        co_await rescan();
        if (alive.expired()) co_return;
        co_await openNote(created.front());
        if (alive.expired()) co_return;
        showSnack(localized(QStringLiteral("%1 file(s) imported successfully"), QStringLiteral("成功导入 %1 个文件")).arg(created.size()));
    } catch (const std::exception& e) {
        if (!alive.expired()) SignalService::instance().emitSignal(SignalType::error, failureText(e));
    }
}

QCoro::Task<void> HomePage::setNoteReminder(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->isOpen() || !note) co_return;
    const QString id = note->id();
    // The dialog starts from what the index holds: the time and its whole repeat rule, so that
    // a repeating reminder keeps its rule when only its time is changed.
    NoteReminderRequest request;
    const std::optional<IndexRecord> record = session->store().findRecord(id);
    const std::optional<qint64> remindAt = record ? record->remindAtMs : note->meta.remindAtMs;
    if (remindAt) request.initialTime = QDateTime::fromMSecsSinceEpoch(*remindAt);
    if (record) {
        request.initialRecurringPattern = record->recurringPattern;
        request.initialRecurringEndMs = record->recurringEndMs;
        request.initialRecurringDays = record->recurringDays;
    }
    auto asking = NoteReminderDialog::show(this, std::move(request));
    const std::optional<NoteReminderResult> answer = co_await std::move(asking);
    if (!answer || alive.expired() || session != windowVault_->session() || !session->isOpen()) co_return;
    if (!answer->isCleared && !(answer->dateTime && answer->dateTime->isValid())) co_return;
    const std::optional<qint64> at =
        answer->isCleared ? std::nullopt : std::optional<qint64>(answer->dateTime->toMSecsSinceEpoch());
    auto remind = [at, result = *answer](IndexRecord& r) {
        r.remindAtMs = at;
        r.remindFiredMs.reset();
        r.recurringPattern = at ? result.recurringPattern : std::nullopt;
        r.recurringEndMs = at ? result.recurringEndMs : std::nullopt;
        r.recurringDays = at ? result.recurringDays : std::nullopt;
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
    for (const std::shared_ptr<NoteEntry>& e : {note, engine_->find(id), currentEntry()})
        if (e && e->id() == id) {
            e->meta.remindAtMs = at;
            e->meta.remindFiredMs.reset();
        }
    if (at) {
        const QString title = note->title().trimmed();
        ReminderScheduler::instance().upsertReminder(id, *at, QStringLiteral("note"),
                                                     title.isEmpty() ? QStringLiteral("Untitled") : title);
    } else {
        ReminderScheduler::instance().cancelReminder(id);
    }
    SystemNotificationScheduler::instance().rebuildSchedule(QStringLiteral("menu_reminder"));
    co_await rescan();
}

QCoro::Task<void> HomePage::showNoteProperties(std::shared_ptr<NoteEntry> note) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note) co_return;
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!current || current->noteId() != note->noteId()) {
        if (!co_await switchToNoteFor(note) || alive.expired()) co_return;
        // The switched-to pane lays itself out first.
        co_await yieldToEventLoop();
        if (alive.expired()) co_return;
    }
    if (EditorPane* p = paneOfNote(*note))
        if (ToolboxController* toolbox = p->toolbox()) toolbox->openProperties();
}

void HomePage::editNoteTags(std::shared_ptr<NoteEntry> note, QPoint globalPos) {
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!note || !session || !session->isOpen()) return;
    TagQuickPopover::Inputs in;
    in.current = note->meta.tags(tagServiceNames());
    for (const TagNode& t : session->tags().allTags())
        if (!t.deletedAt) in.known << t.name;
    in.paperColorHex = app_.settings().editorPaperColorHex;
    const QPointer<HomePage> self(this);
    const QString id = note->id();
    in.apply = [self, note, id, weak = std::weak_ptr<VaultSession>(session)](const QStringList& tags) {
        if (!self || weak.lock() != self->windowVault_->session()) return;
        // The list's entry of the note (the menu's own when the list has none) and the open one.
        std::shared_ptr<NoteEntry> listed = self->engine_->find(id);
        if (!listed) listed = note;
        for (const std::shared_ptr<NoteEntry>& e : {listed, self->openEntry(id)})
            if (e && e->noteId() == note->noteId()) e->meta.setTags(tags, tagServiceNames());
        self->rebuild();
        auto writing = self->writeNoteTags(id, tags);
        Q_UNUSED(writing);
    };
    TagQuickPopover::showAtPoint(this, globalPos, std::move(in));
}

QCoro::Task<void> HomePage::writeNoteTags(QString noteId, QStringList tags) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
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

QCoro::Task<void> HomePage::toggleStatusBarPin(std::shared_ptr<NoteEntry> note) {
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

QCoro::Task<void> HomePage::openLinkForWindow(QString url, qint64 callerWindow) {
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
    co_await openLinkedNote(link);
}

void HomePage::installNoteActions(NoteMenuCallbacks& c) {
    const QPointer<HomePage> self(this);
    if (!app_.settings().enableMultiTab)
        c.onOpenInNewWindow = [self](NoteRef note) -> QCoro::Task<void> {
            if (self) co_await self->openNoteInNewWindow(note);
        };
    c.onDuplicateNote = [self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->duplicateNote(note);
    };
    c.onDeleteNote = [self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->deleteNoteFromMenu(note);
    };
    c.onSetCreatedAt = [self](NoteRef note) -> QCoro::Task<void> {
        if (!self || !co_await self->switchToNoteFor(note) || !self) co_return;
        co_await self->changeCurrentCreatedAt();
    };
    c.onCopyWikiLink = [self](NoteRef note) -> QCoro::Task<void> {
        if (!self) co_return;
        const QString title = note->meta.title.trimmed().isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题"))
                                                                   : note->meta.title.trimmed();
        const QString link = QStringLiteral("[[") + title + QStringLiteral("]]");
        ClipboardGuard::instance().setText(link, self->app_.settings().clearClipboardAfterSeconds);
        self->showSnack(localized(QStringLiteral("Copied to clipboard"), QStringLiteral("已复制到剪贴板")), 2000);
    };
    c.onExportNote = [self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->exportNoteAsMarkdown(note);
    };
    c.onBatchExport = [self](NoteRefs notes) -> QCoro::Task<void> {
        if (self) co_await self->exportNotesAsMarkdown(std::move(notes));
    };
    c.onSetNotePassword = [self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->changeNotePassword(note, true);
    };
    c.onClearNotePassword = [self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->changeNotePassword(note, false);
    };
    c.onShowHistory = [self](NoteRef note) -> QCoro::Task<void> {
        if (!self || !co_await self->switchToNoteFor(note) || !self) co_return;
        if (EditorPane* p = self->paneOfNote(*note)) p->showHistoryDialog();
    };
    c.onImportDocuments = [self]() -> QCoro::Task<void> {
        if (self) co_await self->pickAndImportFiles();
    };
    c.onSetReminder = [self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->setNoteReminder(note);
    };
    c.onShowProperties = [self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->showNoteProperties(note);
    };
    c.onEditTags = [self](NoteRef note, QPoint at) -> QCoro::Task<void> {
        if (self) self->editNoteTags(note, at);
        co_return;
    };
    c.onToggleStatusBarPin = [self](NoteRef note) -> QCoro::Task<void> {
        if (self) co_await self->toggleStatusBarPin(note);
    };
    c.onRevealInFolder = [self](NoteRef note) -> QCoro::Task<void> {
        if (!self || !self->windowVault_->session()) co_return;
        QString file = self->windowVault_->session()->notes().storedFile(note->noteId());
        // A record without its file: the notes folder opens.
        if (file.isEmpty()) file = QDir(self->windowVault_->session()->vaultPath()).filePath(QStringLiteral("notes/"));
        if (!revealInFileManager(file))
            self->showSnack(localized(QStringLiteral("Cannot open file explorer: "), QStringLiteral("无法打开资源管理器：")) +
                            QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
    };
}

QCoro::Task<void> HomePage::appendContentToNote(QString content) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->isOpen()) co_return;
    // The list as it was when the picker opened: a rescan meanwhile does not move the rows.
    const std::vector<std::shared_ptr<NoteEntry>> notes(engine_->notes().begin(), engine_->notes().end());
    if (notes.empty()) co_return;
    QStringList titles;
    titles.reserve(qsizetype(notes.size()));
    for (const std::shared_ptr<NoteEntry>& n : notes) titles << n->title();
    auto picking = DialogService::instance().pickNote(this, titles);
    const std::optional<int> picked = co_await std::move(picking);
    if (!picked || *picked < 0 || *picked >= int(notes.size()) || alive.expired() || session != windowVault_->session()) co_return;
    const QString noteId = notes[std::size_t(*picked)]->id();
    try {
        // An open editor of the note writes its edits first (the append refuses a note being
        // edited) and shows the appended blocks after.
        for (EditorPane* p : editorArea_->livePanes()) {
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
        for (EditorPane* p : editorArea_->livePanes()) {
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
