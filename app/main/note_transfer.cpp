// Moving and copying notes of the open vault into another vault: the vault picker (a listed
// vault or a browsed folder, its password checked before anything is read), the note's pending
// edits written first, the transfer through the target's own store, then the moved notes' tabs
// closed and the user told.

#include "main/note_transfer.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "config/vault_registry.h"
#include "core/sync/vault_identity.h"
#include "main/notes_app.h"
#include "models/note_model.h"
#include "services/notes/file_service.h"
#include "services/notes/note_service.h"
#include "services/process/signal_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/vault_transfer.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/home/editor_area.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"

#include <QDir>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("MoveOrCopy");

QString transferAction() { return localized(QStringLiteral("Move to Another Vault"), QStringLiteral("移动到其他笔记库")); }

QString failedText(const QString& error) {
    return localized(QStringLiteral("Transfer failed: %1"), QStringLiteral("转移失败: %1")).arg(error);
}

// A target with "mk.json" but nothing encrypted yet would take any password, and notes written
// under a wrong one would lock its real password out: such a target is refused.
std::optional<QString> refuseUncheckableTarget(QString path) {
    if (EncryptedRepo::passwordCanBeChecked(path)) return std::nullopt;
    return localized(QStringLiteral("This vault has nothing yet to check its password against. Open it once, then try again."),
                     QStringLiteral("此笔记库中还没有可用于校验密码的内容。请先打开它一次，再重试。"));
}

// The picker's proof of a target's password: its own store opened with it.
QCoro::Task<std::optional<QString>> openTargetForPicker(std::shared_ptr<std::shared_ptr<EncryptedRepo>> opened, QString path,
                                                        QString password) {
    try {
        *opened = co_await openTransferTarget(path, password);
        co_return std::nullopt;
    } catch (const PasswordRefusedError&) {
        co_return QStringLiteral("wrong_password");
    } catch (const std::exception& e) {
        co_return userMessage(e);
    }
}

}  // namespace

NoteTransfer::NoteTransfer(NotesApp& app, QWidget& page, NoteActions::Host& host) : app_(app), page_(page), host_(host) {}

NoteTransfer::~NoteTransfer() { *alive_ = false; }

QCoro::Task<std::optional<NoteTransfer::Target>> NoteTransfer::pickTarget(VaultTransferMode mode, int count) {
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> open = host_.vaultDir();
    QStringList recents;
    try {
        VaultRegistry registry(app_.settingsStore());
        recents = co_await registry.listRecent();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("list recent vaults"), e);
    }
    if (alive.expired()) co_return std::nullopt;
    // The picker proves the password by opening the target's own store, kept for the transfer.
    auto opened = std::make_shared<std::shared_ptr<EncryptedRepo>>();
    VaultPickerRequest request;
    request.currentVaultPath = open.value_or(QString());
    request.move = mode == VaultTransferMode::move;
    request.noteCount = count;
    request.recentPaths = recents;
    request.refuse = refuseUncheckableTarget;
    request.verify = [opened](QString path, QString password) { return openTargetForPicker(opened, std::move(path), std::move(password)); };
    const std::optional<VaultPickerResult> picked = co_await DialogService::instance().pickTransferVault(&page_, std::move(request));
    if (alive.expired() || !picked) co_return std::nullopt;
    Target target;
    target.path = picked->vaultPath;
    target.label = picked->vaultName;
    target.browsed = picked->fromBrowse;
    target.keepCreated = picked->preserveCreationDate;
    target.hasMk = QFileInfo(QDir(target.path).filePath(QStringLiteral("mk.json"))).isFile();
    if (target.hasMk) {
        if (!picked->verified || !*opened) co_return std::nullopt;
        target.store = *opened;
    }
    co_return target;
}

QCoro::Task<void> NoteTransfer::flushNoteBeforeTransfer(QString noteId) {
    QList<QPointer<EditorPane>> panes;
    for (EditorPane* p : host_.editorArea().livePanes())
        if (p->note().id() == noteId) panes << QPointer<EditorPane>(p);
    for (const QPointer<EditorPane>& p : panes)
        if (p) co_await p->flushSaveChainAsync();
}

QCoro::Task<bool> NoteTransfer::transferOneNote(std::shared_ptr<VaultSession> session, QString noteId, std::optional<QString> notePassword,
                                            bool keepCreated, std::shared_ptr<EncryptedRepo> targetStore, VaultTransferMode mode) {
    const std::weak_ptr<bool> alive = alive_;
    // What is typed in the note reaches its store first; a failed write stops here.
    co_await flushNoteBeforeTransfer(noteId);
    if (alive.expired() || session != host_.session()) co_return false;
    NoteExport exported = co_await exportNoteFromVault(session->storeShared(), noteId, std::move(notePassword));
    const QString sourceVault = exported.sourceVaultId;
    co_await importNoteToVault(std::move(exported), keepCreated, targetStore);
    if (alive.expired() || session != host_.session()) co_return false;
    if (mode == VaultTransferMode::move) {
        host_.editorArea().dropNote(noteId);
        co_await session->notes().trash(noteId);
        if (alive.expired() || session != host_.session()) co_return false;
        session->noteService().cleanupDebounceState(noteId);
    }
    // Until here a retry after a kill completes the copy it made instead of making another.
    co_await finishNoteTransfer(std::move(targetStore), sourceVault, noteId);
    co_return true;
}

QCoro::Task<void> NoteTransfer::moveOrCopyToVault(std::shared_ptr<NoteEntry> note, VaultTransferMode mode) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note || !host_.ensureUnlockedOrSnack(transferAction())) co_return;
    const std::shared_ptr<VaultSession> session = host_.session();
    const QString id = note->id();
    std::optional<QString> notePassword;
    try {
        if (session->store().hasNotePassword(id)) {
            notePassword = session->files().getCachedNpPassword(id);
            if (!notePassword) {
                host_.showSnack(localized(QStringLiteral("Please unlock the note first"), QStringLiteral("请先解锁笔记")), 0);
                co_return;
            }
        }
    } catch (const std::exception& e) {
        host_.showSnack(failedText(userMessage(e)), 0);
        co_return;
    }
    const std::optional<Target> target = co_await pickTarget(mode, 1);
    if (alive.expired() || !target || session != host_.session()) co_return;
    if (!target->hasMk) {
        host_.showSnack(failedText(QStringLiteral("Target vault has no MK")), 0);
        co_return;
    }
    try {
        std::shared_ptr<EncryptedRepo> targetStore = target->store;
        const bool stayed = co_await transferOneNote(session, id, notePassword, target->keepCreated, targetStore, mode);
        if (!stayed) co_return;
        co_await targetStore->flushResourceRegistry();
        targetStore.reset();
        if (target->browsed) {
            VaultRegistry registry(app_.settingsStore());
            co_await registry.addRecent(target->path);
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[MoveOrCopy] Error: %1").arg(QString::fromUtf8(e.what())));
        if (!alive.expired()) host_.showSnack(failedText(userMessage(e)), 0);
        co_return;
    }
    if (alive.expired()) co_return;
    co_await host_.rescan();
    if (alive.expired()) co_return;
    host_.showSnack(mode == VaultTransferMode::move
                  ? localized(QStringLiteral("Note moved to %1"), QStringLiteral("笔记已移动到 %1")).arg(target->label)
                  : localized(QStringLiteral("Note copied to %1"), QStringLiteral("笔记已复制到 %1")).arg(target->label),
              2000);
}

QCoro::Task<void> NoteTransfer::batchMoveOrCopyToVault(std::vector<std::shared_ptr<NoteEntry>> notes, VaultTransferMode mode) {
    const std::weak_ptr<bool> alive = alive_;
    if (notes.empty() || !host_.ensureUnlockedOrSnack(transferAction())) co_return;
    const std::shared_ptr<VaultSession> session = host_.session();
    const std::optional<Target> target = co_await pickTarget(mode, int(notes.size()));
    if (alive.expired() || !target || session != host_.session()) co_return;
    if (!target->hasMk) {
        host_.showSnack(failedText(QStringLiteral("Target vault has no MK")), 0);
        co_return;
    }
    int done = 0;
    int failed = 0;
    try {
        std::shared_ptr<EncryptedRepo> targetStore = target->store;
        for (const std::shared_ptr<NoteEntry>& note : notes) {
            if (alive.expired() || session != host_.session()) co_return;
            const QString id = note->id();
            try {
                const std::optional<QString> notePassword = session->files().getCachedNpPassword(id);
                const bool stayed = co_await transferOneNote(session, id, notePassword, target->keepCreated, targetStore, mode);
                if (!stayed) co_return;
                ++done;
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("[BatchTransfer] Failed for %1: %2").arg(id, QString::fromUtf8(e.what())));
                ++failed;
            }
        }
        co_await targetStore->flushResourceRegistry();
        if (target->browsed && done > 0) {
            VaultRegistry registry(app_.settingsStore());
            co_await registry.addRecent(target->path);
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[BatchTransfer] Error: %1").arg(QString::fromUtf8(e.what())));
        if (!alive.expired()) host_.showSnack(failedText(userMessage(e)), 0);
        co_return;
    }
    if (alive.expired()) co_return;
    co_await host_.rescan();
    if (alive.expired()) co_return;
    if (failed > 0) {
        host_.showSnack(localized(QStringLiteral("%1 succeeded, %2 failed"), QStringLiteral("%1 篇成功，%2 篇失败")).arg(done).arg(failed),
                  3000);
    } else {
        host_.showSnack(mode == VaultTransferMode::move
                      ? localizedCount(done, QStringLiteral("%1 note moved to %2"),
                                       QStringLiteral("%1 notes moved to %2"), QStringLiteral("%1 篇笔记已移动到 %2"))
                            .arg(done)
                            .arg(target->label)
                      : localizedCount(done, QStringLiteral("%1 note copied to %2"),
                                       QStringLiteral("%1 notes copied to %2"), QStringLiteral("%1 篇笔记已复制到 %2"))
                            .arg(done)
                            .arg(target->label),
                  2000);
    }
}

}  // namespace skerrow
