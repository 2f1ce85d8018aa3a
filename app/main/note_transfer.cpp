// Moving and copying notes of the open vault into another vault: the vault picker (a listed
// vault or a browsed folder, its password checked before anything is read), the note's pending
// edits written first, the transfer through the target's own store, then the moved notes' tabs
// closed and the user told.

#include "main/note_actions.h"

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

#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("MoveOrCopy");

QString transferAction() { return localized(QStringLiteral("Move to Another Vault"), QStringLiteral("移动到其他笔记库")); }

QString failedText(const QString& error) {
    return localized(QStringLiteral("Transfer failed: %1"), QStringLiteral("转移失败: %1")).arg(error);
}

}  // namespace

QCoro::Task<std::optional<NoteActions::TransferTarget>> NoteActions::pickTransferTarget(VaultTransferMode mode, int count) {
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
    const QStringList others = otherExistingVaults(recents, open);
    const bool move = mode == VaultTransferMode::move;
    DialogService::Choice choice;
    choice.title = move ? transferAction() : localized(QStringLiteral("Copy to Another Vault"), QStringLiteral("复制到其他笔记库"));
    choice.text = count > 1 ? localized(move ? QStringLiteral("Move %1 notes into which vault?") : QStringLiteral("Copy %1 notes into which vault?"),
                                        move ? QStringLiteral("将 %1 篇笔记移动到哪个笔记库？") : QStringLiteral("将 %1 篇笔记复制到哪个笔记库？"))
                                  .arg(count)
                            : localized(move ? QStringLiteral("Move the note into which vault?") : QStringLiteral("Copy the note into which vault?"),
                                        move ? QStringLiteral("将笔记移动到哪个笔记库？") : QStringLiteral("将笔记复制到哪个笔记库？"));
    for (const QString& path : others) choice.buttons << readVaultLabel(path);
    choice.buttons << localized(QStringLiteral("Browse…"), QStringLiteral("浏览…"));
    choice.primary = others.isEmpty() ? 0 : -1;
    const std::optional<int> picked = co_await DialogService::instance().choose(&page_, choice);
    if (alive.expired() || !picked || *picked < 0 || *picked >= choice.buttons.size()) co_return std::nullopt;
    TransferTarget target;
    if (*picked < others.size()) {
        target.path = others[*picked];
    } else {
        const std::optional<QString> folder = co_await DialogService::instance().pickFolder(
            &page_, localized(QStringLiteral("Choose the target vault"), QStringLiteral("选择目标笔记库")), QString());
        if (alive.expired() || !folder || folder->isEmpty()) co_return std::nullopt;
        target.path = *folder;
        target.browsed = true;
    }
    if (open && canonVaultPath(target.path) == canonVaultPath(*open)) {
        showSnack(localized(QStringLiteral("The note is already in this vault"), QStringLiteral("笔记已在此笔记库中")));
        co_return std::nullopt;
    }
    target.label = readVaultLabel(target.path);
    if (!QFileInfo(target.path + QStringLiteral("/mk.json")).isFile()) {
        target.hasMk = false;
        co_return target;
    }
    // Nothing there could tell a wrong password: notes written under it would lock the target's
    // real password out of them.
    if (!EncryptedRepo::passwordCanBeChecked(target.path)) {
        showSnack(
            localized(QStringLiteral(
                          "This vault has nothing yet to check its password against. Open it once, then try again."),
                      QStringLiteral("此笔记库中还没有可用于校验密码的内容。请先打开它一次，再重试。")),
            4000);
        co_return std::nullopt;
    }
    // The target's password is checked here, before anything is read from the open vault.
    DialogService::Unlock request;
    request.vaultName = target.label;
    request.title = choice.title;
    const QString path = target.path;
    request.validator = [path](QString password) -> QCoro::Task<std::optional<QString>> {
        if (co_await EncryptedRepo::verifyPasswordForVault(path, password)) co_return std::nullopt;
        co_return localized(QStringLiteral("Wrong vault password"), QStringLiteral("笔记库密码错误"));
    };
    const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(&page_, request);
    if (alive.expired() || !answer.password) co_return std::nullopt;
    target.password = *answer.password;
    co_return target;
}

QCoro::Task<void> NoteActions::flushNoteBeforeTransfer(QString noteId) {
    QList<QPointer<EditorPane>> panes;
    for (EditorPane* p : host_.editorArea().livePanes())
        if (p->note().id() == noteId) panes << QPointer<EditorPane>(p);
    for (const QPointer<EditorPane>& p : panes)
        if (p) co_await p->flushSaveChainAsync();
}

QCoro::Task<bool> NoteActions::transferOneNote(std::shared_ptr<VaultSession> session, QString noteId, std::optional<QString> notePassword,
                                            bool keepCreated, std::shared_ptr<EncryptedRepo> targetStore, VaultTransferMode mode) {
    const std::weak_ptr<bool> alive = alive_;
    // What is typed in the note reaches its store first; a failed write stops here.
    co_await flushNoteBeforeTransfer(noteId);
    if (alive.expired() || session != host_.session()) co_return false;
    NoteExport exported = co_await exportNoteFromVault(session->storeShared(), noteId, std::move(notePassword));
    co_await importNoteToVault(std::move(exported), keepCreated, std::move(targetStore));
    if (alive.expired() || session != host_.session()) co_return false;
    if (mode == VaultTransferMode::move) {
        host_.editorArea().dropNote(noteId);
        co_await session->notes().trash(noteId);
        if (alive.expired() || session != host_.session()) co_return false;
        session->noteService().cleanupDebounceState(noteId);
    }
    co_return true;
}

QCoro::Task<void> NoteActions::moveOrCopyToVault(std::shared_ptr<NoteEntry> note, VaultTransferMode mode) {
    const std::weak_ptr<bool> alive = alive_;
    if (!note || !host_.ensureUnlockedOrSnack(transferAction())) co_return;
    const std::shared_ptr<VaultSession> session = host_.session();
    const QString id = note->id();
    std::optional<QString> notePassword;
    try {
        if (session->store().hasNotePassword(id)) {
            notePassword = session->files().getCachedNpPassword(id);
            if (!notePassword) {
                showSnack(localized(QStringLiteral("Please unlock the note first"), QStringLiteral("请先解锁笔记")));
                co_return;
            }
        }
    } catch (const std::exception& e) {
        showSnack(failedText(userMessage(e)));
        co_return;
    }
    const std::optional<TransferTarget> target = co_await pickTransferTarget(mode, 1);
    if (alive.expired() || !target || session != host_.session()) co_return;
    if (!target->hasMk) {
        showSnack(failedText(QStringLiteral("Target vault has no MK")));
        co_return;
    }
    try {
        std::shared_ptr<EncryptedRepo> targetStore = co_await openTransferTarget(target->path, target->password);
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
        if (!alive.expired()) showSnack(failedText(userMessage(e)));
        co_return;
    }
    if (alive.expired()) co_return;
    co_await rescan();
    if (alive.expired()) co_return;
    showSnack(mode == VaultTransferMode::move
                  ? localized(QStringLiteral("Note moved to %1"), QStringLiteral("笔记已移动到 %1")).arg(target->label)
                  : localized(QStringLiteral("Note copied to %1"), QStringLiteral("笔记已复制到 %1")).arg(target->label),
              2000);
}

QCoro::Task<void> NoteActions::batchMoveOrCopyToVault(std::vector<std::shared_ptr<NoteEntry>> notes, VaultTransferMode mode) {
    const std::weak_ptr<bool> alive = alive_;
    if (notes.empty() || !host_.ensureUnlockedOrSnack(transferAction())) co_return;
    const std::shared_ptr<VaultSession> session = host_.session();
    const std::optional<TransferTarget> target = co_await pickTransferTarget(mode, int(notes.size()));
    if (alive.expired() || !target || session != host_.session()) co_return;
    if (!target->hasMk) {
        showSnack(failedText(QStringLiteral("Target vault has no MK")));
        co_return;
    }
    int done = 0;
    int failed = 0;
    try {
        std::shared_ptr<EncryptedRepo> targetStore = co_await openTransferTarget(target->path, target->password);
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
        if (!alive.expired()) showSnack(failedText(userMessage(e)));
        co_return;
    }
    if (alive.expired()) co_return;
    co_await rescan();
    if (alive.expired()) co_return;
    if (failed > 0) {
        showSnack(localized(QStringLiteral("%1 succeeded, %2 failed"), QStringLiteral("%1 篇成功，%2 篇失败")).arg(done).arg(failed),
                  3000);
    } else {
        showSnack(mode == VaultTransferMode::move
                      ? localized(QStringLiteral("%1 notes moved to %2"), QStringLiteral("%1 篇笔记已移动到 %2")).arg(done).arg(target->label)
                      : localized(QStringLiteral("%1 notes copied to %2"), QStringLiteral("%1 篇笔记已复制到 %2")).arg(done).arg(target->label),
                  2000);
    }
}

}  // namespace skerrow
