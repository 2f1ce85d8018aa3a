// The auto-lock of the main window and the clipboard clear (HomePage's share).

#include "main/home_page.h"

#include "config/error_messages.h"
#include "main/notes_app.h"
#include "main/vault_opening.h"
#include "main/vault_services.h"
#include "services/enc_store.h"
#include "services/explorer/note_list_engine.h"
#include "services/signal_service.h"
#include "services/vault_session.h"
#include "services/window_message_bus.h"
#include "platform/window_host.h"
#include "core/cache/image_lru_cache.h"
#include "services/file_service.h"
#include "services/note_service.h"
#include "models/note_model.h"
#include "ui/editor_pane/editor_pane.h"
#include "config/s.h"
#include "ui/home/editor_area.h"
#include "ui/sidebar/note_list_model.h"
#include "ui/sidebar/note_list_panel.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QGuiApplication>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("AutoLock");

// Its own coroutine: a try around co_await inside a loop is what GCC 12 miscompiles.
QCoro::Task<bool> unlockStore(std::shared_ptr<VaultSession> session) {
    try {
        // The store asks through the opening's prompt: the unlock screen, never the credential store.
        co_await session->store().list();
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("unlock after the auto-lock ended: ") + errorText(e));
    }
    co_return session->store().isUnlocked();
}
}  // namespace

void HomePage::feedActivity() { lastActivityMs_ = Clock::current().nowMs(); }

void HomePage::startAutoLockWatchdog() {
    // The ticks read the settings each time, so turning either on or off later holds.
    feedActivity();
    autoLockTimer_.startPeriodic(kWatchdogTickMs, [this] { watchdogTick(); });
    npIdleTimer_.startPeriodic(kWatchdogTickMs, [this] { npIdleTick(); });
}

void HomePage::npIdleTick() {
    const qint64 minutes = app_.settings().npIdleTimeoutMinutes;
    if (minutes <= 0 || !session_ || locked_) return;
    const qint64 now = Clock::current().nowMs();
    if ((now - lastActivityMs_) / 60'000 < minutes) return;
    // Nothing to re-lock while no note password was typed in this session.
    if (session_->files().hasCachedNotePasswords()) {
        auto t = lockAllNotes();
        Q_UNUSED(t);
    }
    lastActivityMs_ = now;
}

QCoro::Task<void> HomePage::lockAllNotes() {
    const std::weak_ptr<bool> alive = alive_;
    if (const std::shared_ptr<VaultSession> session = session_) {
        auto hasNp = [&](const std::shared_ptr<NoteEntry>& e) { return e && e->meta.hasNp; };
        // What is typed in them is written first; a failure does not keep them unlocked.
        QList<QPointer<EditorPane>> panes;
        for (EditorPane* p : editorArea_->livePanes())
            if (hasNp(openEntry(p->note().id()))) panes << QPointer<EditorPane>(p);
        for (const QPointer<EditorPane>& p : panes) {
            if (!p) continue;
            try {
                co_await p->flushSaveChainAsync();
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("write a note before its re-lock"), e);
            }
            if (alive.expired()) co_return;
        }
        if (session != session_) co_return;
        session->files().clearAllNotePasswords();
        for (const IndexRecord& r : session->store().records()) {
            bool np = false;
            try {
                np = session->store().hasNotePassword(r.id);
            } catch (const std::exception&) {
                np = true;
            }
            if (!np) continue;
            session->noteService().clearPrimaryJsonCache(r.id);
            session->images().evictForNote(r.id);
        }
        QStringList open;
        for (const std::shared_ptr<NoteEntry>& e : editorArea_->tabs().tabs())
            if (hasNp(e)) open << e->id();
        if (const std::shared_ptr<NoteEntry> current = currentEntry(); hasNp(current) && !open.contains(current->id()))
            open << current->id();
        for (const QString& id : open) editorArea_->dropNote(id);
    }
    auto sent = WindowMessageBus::instance().broadcast(
        WindowMessage(QStringLiteral("lock_all_notes"), json::Object(), WindowHost::kMainWindow));
    Q_UNUSED(sent);
    rebuild();
    SignalService::instance().emitSignal(SignalType::saved, localized(QStringLiteral("All notes have been re-locked"),
                                                                      QStringLiteral("所有笔记已重新锁定")));
}

void HomePage::watchdogTick() {
    const qint64 minutes = app_.settings().autoLockMinutes;
    if (minutes <= 0 || !session_ || locked_ || openInProgress_ || quitting_) return;
    if ((Clock::current().nowMs() - lastActivityMs_) / 60'000 < minutes) return;
    autoLockTimer_.stop();
    auto t = autoLock();
    Q_UNUSED(t);
}

QCoro::Task<void> HomePage::lockVaultNow() {
    if (!session_ || locked_ || openInProgress_ || quitting_) co_return;
    log::info(kTag, QStringLiteral("locking on the user's request"));
    co_await lockVault();
}

QCoro::Task<void> HomePage::autoLock() {
    if (!session_ || locked_ || openInProgress_) co_return;
    log::info(kTag, QStringLiteral("locking after %1 idle minutes").arg(app_.settings().autoLockMinutes));
    co_await lockVault();
}

QCoro::Task<void> HomePage::lockVault() {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = session_;
    if (!session || locked_ || openInProgress_) co_return;
    locked_ = true;
    autoLockTimer_.stop();
    // Every pane's write reaches the store before its keys go; then nothing decrypted stays
    // on screen. A write that fails stays with the note service, which the lock seals.
    co_await editorArea_->closeAll(kQuitFlushMs);
    if (alive.expired() || session != session_) co_return;
    panel_->setCurrentNote({});
    engine_->detach();
    model_->clear();
    const VaultSession::CloseReport report = co_await session->lock();
    if (!report.complete())
        log::error(kTag, QStringLiteral("locked with unfinished writes: ") + report.unfinished.join(QStringLiteral(", ")));
    if (!report.keptUnsaved.isEmpty())
        log::error(
            kTag,
            QStringLiteral("locked with the unsaved text of %1 notes kept sealed").arg(report.keptUnsaved.size()));
    if (alive.expired() || session != session_) co_return;
    rebuild();
    co_await unlockAfterLock(session);
}

DialogService::Question HomePage::keptTextQuestion(int notes, bool quitting) {
    const QString text =
        notes == 1
            ? localized(
                  QStringLiteral("A note could not be saved before the lock. Its unsaved text is kept encrypted "
                                 "until the vault is unlocked; it is lost if you %1 now."),
                  QStringLiteral(
                      "锁定前有一篇笔记未能保存。未保存的内容已加密保留，需解锁笔记库才能找回；现在%1将丢失这些内容。"))
            : localized(
                  QStringLiteral("%2 notes could not be saved before the lock. Their unsaved text is kept encrypted "
                                 "until the vault is unlocked; it is lost if you %1 now."),
                  QStringLiteral(
                      "锁定前有 %2 "
                      "篇笔记未能保存。未保存的内容已加密保留，需解锁笔记库才能找回；现在%1将丢失这些内容。"));
    const QString action = quitting ? localized(QStringLiteral("quit"), QStringLiteral("退出"))
                                    : localized(QStringLiteral("close the vault"), QStringLiteral("关闭笔记库"));
    DialogService::Question q;
    q.title = localized(QStringLiteral("Unsaved Text"), QStringLiteral("未保存的内容"));
    q.text = notes == 1 ? text.arg(action) : text.arg(action).arg(notes);
    q.confirm = quitting ? localized(QStringLiteral("Quit without it"), QStringLiteral("不保存并退出"))
                         : localized(QStringLiteral("Close without it"), QStringLiteral("不保存并关闭"));
    q.cancel = quitting ? localized(QStringLiteral("Cancel"), QStringLiteral("取消"))
                        : localized(QStringLiteral("Unlock"), QStringLiteral("解锁"));
    return q;
}

QCoro::Task<void> HomePage::unlockAfterLock(std::shared_ptr<VaultSession> session) {
    const std::weak_ptr<bool> alive = alive_;
    bool unlocked = false;
    while (true) {
        unlocked = co_await unlockStore(session);
        if (alive.expired() || session != session_) co_return;
        const int kept = int(session->keptUnsaved().size());
        if (unlocked || kept == 0) break;
        // Cancelling closes the vault, and with it the text the lock kept: only when the user says so.
        const bool giveUp = co_await DialogService::instance().confirm(this, keptTextQuestion(kept, false));
        if (alive.expired() || session != session_) co_return;
        if (giveUp) {
            session->discardKeptSaves();
            break;
        }
    }
    if (!unlocked) {
        // Cancelled: the vault closes (its writes were all awaited) and the gate shows.
        if (std::shared_ptr<VaultServices> services = std::exchange(services_, nullptr)) services->stop();
        const VaultSession::CloseReport report = co_await session->close();
        if (!report.complete())
            log::error(kTag, QStringLiteral("close unfinished: ") + report.unfinished.join(QStringLiteral(", ")));
        if (alive.expired()) co_return;
        if (session_ == session) {
            session_.reset();
            opening_.reset();
            vaultDir_.reset();
        }
        locked_ = false;
        co_await refreshGate();
        if (alive.expired()) co_return;
        showScreen();
        rebuild();
        co_return;
    }
    // What the lock kept is pending again (and cached) before the list opens the notes.
    const QStringList restored = session->restoreKeptSaves();
    locked_ = false;
    attachList(session);
    startAutoLockWatchdog();
    showScreen();
    rebuild();
    co_await rescan();
    if (alive.expired() || session != session_) co_return;
    for (const QString& id : restored) {
        if (!openEntry(id)) co_await openNote(id);
        if (alive.expired() || session != session_) co_return;
    }
    if (!restored.isEmpty())
        showSnack(restored.size() == 1
                      ? localized(QStringLiteral("The unsaved text is back in the editor; saving it is tried again."),
                                  QStringLiteral("未保存的内容已回到编辑器，正在再次尝试保存。"))
                      : localized(QStringLiteral(
                                      "The unsaved text of %1 notes is back in the editor; saving it is tried again."),
                                  QStringLiteral("%1 篇笔记未保存的内容已回到编辑器，正在再次尝试保存。"))
                            .arg(restored.size()),
                  5000, true);
    rebuild();
}

}  // namespace skerrow
