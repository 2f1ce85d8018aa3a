#include "ui/editor_pane/pane_note_password.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "utils/owned_coroutine.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("PaneNotePassword");

// The vault's catalogue, or nothing while the pane's vault is not open.
NoteCatalogue* catalogue(const PaneVault& vault) {
    VaultSession* session = vault.session();
    return session ? &session->notes() : nullptr;
}

QString wrongPassword() {
    return localized(QStringLiteral("Incorrect note password. Please try again."), QStringLiteral("笔记密码不正确，请重试。"));
}
}  // namespace

QCoro::Task<std::optional<QString>> PaneNotePassword::checkNotePassword(PaneVault vault, QString noteId, QString password) {
    NoteCatalogue* notes = catalogue(vault);
    if (password.isEmpty() || !notes) co_return wrongPassword();
    try {
        // The wrap alone decides: a note whose file is damaged still takes its right password,
        // and its load then says the file does not read (and keeps a copy).
        co_await notes->checkNotePassword(noteId, password);
        co_return std::nullopt;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("note password check for %1 failed: %2").arg(noteId, errorText(e)));
    }
    co_return wrongPassword();
}

QString PaneNotePassword::unlockTitle() { return localized(QStringLiteral("Unlock Note"), QStringLiteral("解锁笔记")); }

QString PaneNotePassword::fieldLabel() { return localized(QStringLiteral("Note Password"), QStringLiteral("笔记密码")); }

QString PaneNotePassword::emptyPasswordMessage() {
    return localized(QStringLiteral("Please enter the note password"), QStringLiteral("请输入笔记密码"));
}

QCoro::Task<std::optional<QString>> PaneNotePassword::unlockWith(PaneVault vault, QString noteId, QString password) {
    std::optional<QString> problem = co_await checkNotePassword(vault, noteId, password);
    if (NoteCatalogue* notes = catalogue(vault)) {
        if (problem)
            notes->forgetNotePassword(noteId);
        else
            notes->rememberNotePassword(noteId, password);
    }
    co_return problem;
}

bool PaneNotePassword::needsPassword() const {
    if (!state_.note || !state_.isVaultNote() || !state_.note->meta.hasNp) return false;
    NoteCatalogue* notes = catalogue(state_.vault);
    return !notes || !notes->notePasswordFor(state_.noteId().toString(), std::nullopt);
}

std::optional<QString> PaneNotePassword::hint() const {
    NoteCatalogue* notes = catalogue(state_.vault);
    if (!state_.note || !notes) return std::nullopt;
    return notes->notePasswordHint(state_.noteId().toString());
}

QCoro::Task<bool> PaneNotePassword::askToUnlock(QWidget* host) {
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<NoteEntry> note = state_.note;
    if (!note) co_return false;
    const QString noteId = state_.noteId().toString();
    DialogService::Unlock request;
    request.vaultName = note->title();
    request.mode = MasterPasswordMode::unlockNote;
    request.title = unlockTitle();
    request.fieldLabel = fieldLabel();
    request.hint = hint();
    request.validator = [vault = state_.vault, noteId](QString password) { return unlockWith(vault, noteId, std::move(password)); };
    const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(host, std::move(request));
    if (!answer.password || answer.password->isEmpty() || alive.expired() || state_.note != note) co_return false;
    NoteCatalogue* notes = catalogue(state_.vault);
    co_return notes && notes->notePasswordFor(noteId, std::nullopt).has_value();
}

QCoro::Task<void> PaneNotePassword::handleToggleNoteLock(QWidget* host) {
    if (!catalogue(state_.vault)) throw StateError(QStringLiteral("FileService not initialized"));
    if (!state_.note || !state_.isVaultNote()) co_return;
    const QString noteId = state_.noteId().toString();
    if (state_.note->meta.hasNp)
        co_await removePassword(host, noteId);
    else
        co_await setPassword(host, noteId);
}

QCoro::Task<void> PaneNotePassword::removePassword(QWidget* host, QString noteId) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<NoteEntry> note = state_.note;
    // The validator keeps the password it accepted: the removal needs it.
    auto accepted = std::make_shared<QString>();
    DialogService::RemoveNotePassword request;
    request.noteTitle = note->title();
    request.hint = state_.vault.notes().notePasswordHint(noteId);
    request.validator = ownedCoroutine([vault = state_.vault, noteId, accepted](QString password) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> refused = co_await checkNotePassword(vault, noteId, password);
        if (!refused) *accepted = password;
        co_return refused;
    });
    const bool yes = co_await DialogService::instance().confirmRemoveNotePassword(host, std::move(request));
    if (!yes || accepted->isEmpty() || alive.expired()) co_return;
    try {
        NoteCatalogue& notes = state_.vault.notes();
        co_await notes.clearNotePassword(noteId, *accepted);
        notes.forgetNotePassword(noteId);  // it opens nothing any more
        if (alive.expired()) co_return;
        note->meta.hasNp = false;
        if (state_.mounted && state_.note == note) {
            if (onMetaChanged) onMetaChanged();
            state_.host->noteLockChanged(false);
            state_.host->noteChanged();
            state_.host->snack(localized(QStringLiteral("Note unlocked"), QStringLiteral("笔记已解锁")), 2000);
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("清除密码失败: %1").arg(errorText(e)));
        if (!alive.expired() && state_.mounted)
            state_.host->snack(localized(QStringLiteral("Operation failed: %1"), QStringLiteral("操作失败: %1")).arg(userMessage(e)),
                               3000);
    }
}

QCoro::Task<void> PaneNotePassword::setPassword(QWidget* host, QString noteId) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<NoteEntry> note = state_.note;
    const std::optional<DialogService::NewPassword> chosen =
        co_await DialogService::instance().askNewNotePassword(host, note->title());
    if (!chosen || chosen->password.isEmpty() || alive.expired()) co_return;
    std::optional<QString> hint;
    if (chosen->hint && !chosen->hint->trimmed().isEmpty()) hint = chosen->hint->trimmed();
    try {
        NoteCatalogue& notes = state_.vault.notes();
        notes::NotePasswordRequest request;
        request.noteId = noteId;
        request.password = chosen->password;
        request.hint = hint;
        co_await notes.setNotePassword(std::move(request));
        notes.rememberNotePassword(noteId, chosen->password);
        if (alive.expired()) co_return;
        note->meta.hasNp = true;
        if (state_.mounted && state_.note == note) {
            if (onMetaChanged) onMetaChanged();
            state_.host->noteLockChanged(true);
            state_.host->noteChanged();
            state_.host->snack(localized(QStringLiteral("Note locked"), QStringLiteral("笔记已锁定")), 2000);
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("设置密码失败: %1").arg(errorText(e)));
        if (!alive.expired() && state_.mounted)
            state_.host->snack(localized(QStringLiteral("Set failed: %1"), QStringLiteral("设置失败: %1")).arg(userMessage(e)), 3000);
    }
}

}  // namespace skerrow
