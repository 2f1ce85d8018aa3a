#pragma once

// The one seam for modal questions, password prompts and pickers. The application shows
// them as panels in a ModalOverlay over the window; tests install a scripted service that
// answers without a window. Dismissing any of them counts as no (or none).

#include "models/reminder_model.h"
#include "utils/app_api.h"
#include "widgets/common/block_questions.h"
#include "widgets/dialogs/master_password_dialog.h"
#include "widgets/dialogs/recovery_key_input_dialog.h"
#include "widgets/dialogs/vault_picker_dialog.h"
#include "widgets/rich_doc_editor/link_dialog.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow::rich {
class MathRenderer;
}

namespace skerrow {

enum class FolderBrowserMode;

class SKERROW_APP_API DialogService {
public:
    using Question = ConfirmQuestion;
    struct NewPassword {
        QString password;
        std::optional<QString> hint;  // trimmed, none when empty
    };
    struct NewVault {
        QString name;  // trimmed
        QString path;  // trimmed
    };
    // Null when right, else the error text to show.
    using Validator = std::function<QCoro::Task<std::optional<QString>>(QString password)>;
    // The password prompt of an existing vault or note: unlock, enterOldMaster or unlockNote.
    struct Unlock {
        QString vaultName;
        Validator validator;
        MasterPasswordMode mode = MasterPasswordMode::unlock;
        std::optional<ThrottleState> throttle;  // the vault's failures so far and the wait left
        int cooldownSeconds = 0;                // without throttle: the wait left
        std::optional<QString> hint;     // the vault's password hint
        bool recoveryAvailable = false;  // the vault has a recovery key: offered after ten refusals
        // For the unlock screen and the note's own form; the prompt takes its texts from the mode.
        QString title;                   // empty: "Unlock Vault"
        QString fieldLabel;              // empty: "Vault Password"
    };
    struct UnlockAnswer {
        std::optional<QString> password;  // none: cancelled, or the recovery key chosen
        bool useRecoveryKey = false;      // the form closed because the user chose the recovery key
    };
    // Something the user should know, with an optional list (file names, note ids).
    struct Notice {
        QString title;
        QString text;
        QStringList details;
    };
    // The recovery-key entry of a vault: the vault's recorded wrong keys, and the reset one
    // verification runs (the key, then the new password, then the new key shown).
    struct RecoveryEntry {
        QString vaultName;
        ThrottleState throttle;
        RecoveryAttempt reset;
    };

    virtual ~DialogService() = default;

    virtual QCoro::Task<bool> confirm(QWidget* host, Question question) = 0;
    // The vault password in unlock mode: each try goes through the validator.
    virtual QCoro::Task<UnlockAnswer> askPassword(QWidget* host, Unlock request) = 0;
    // A new vault's password, typed twice, and its optional hint.
    virtual QCoro::Task<std::optional<NewPassword>> askNewPassword(QWidget* host, QString vaultName) = 0;
    // Shows a vault's new recovery key for the user to keep, with a box to tick that it is
    // saved. Mandatory (after a password reset): OK only. True when closed with OK.
    virtual QCoro::Task<bool> showRecoveryKey(QWidget* host, QString key, bool mandatory) = 0;
    // The recovery key, checked as typed; each verification goes through the entry's reset, and
    // the panel stays open with its error until one succeeds. True when the password was reset.
    virtual QCoro::Task<bool> askRecoveryReset(QWidget* host, RecoveryEntry entry) = 0;
    // A message with one OK button.
    virtual QCoro::Task<void> inform(QWidget* host, Notice notice) = 0;
    // A vault's name and folder (the folder defaults to the name inside defaultRoot).
    virtual QCoro::Task<std::optional<NewVault>> askNewVault(QWidget* host, QString defaultRoot) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder(QWidget* host, QString title, QString start) = 0;
    // Files to open, of the given extensions (without dots); empty when cancelled. The
    // system's picker, which takes a typed path as well.
    virtual QCoro::Task<QStringList> pickFiles(QWidget* host, QString title, QStringList extensions, bool multiple);
    // Where to save a file: the system's save picker offering proposedName and the given
    // extensions (without dots, the first preferred, added to a name chosen without one); none
    // when cancelled. Raises when no picker can be shown.
    virtual QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* host, QString title, QString proposedName,
                                                             QStringList extensions);
    // The same pickers opening in startFolder (empty: the picker's own choice). A service that
    // answers only the shorter forms answers these too, the folder left aside.
    virtual QCoro::Task<QStringList> pickFilesIn(QWidget* host, QString title, QStringList extensions, bool multiple,
                                                 QString startFolder);
    virtual QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget* host, QString title, QString proposedName,
                                                               QStringList extensions, QString startFolder);
    // A question with several answers, buttons left to right; the index of the one pressed,
    // none when dismissed.
    struct Choice {
        QString title;
        QString text;
        QStringList buttons;
        int primary = -1;  // the filled button that has the keyboard
    };
    virtual QCoro::Task<std::optional<int>> choose(QWidget* host, Choice choice);

    // One line of text (a vault's display name): the trimmed text, or none when cancelled.
    using TextRequest = TextQuestion;
    // The vault switcher: the open vault and the other existing recent vaults.
    struct VaultRow {
        QString path;
        QString label;
        bool biometric = false;  // unlock mode "biometric": the row offers the fingerprint check
    };
    struct VaultSwitcher {
        std::optional<VaultRow> current;
        QList<VaultRow> others;
    };
    enum class VaultAction {
        none, open, openBiometric, rename, openFolder, remove, openOther, newVault,
        changePassword, setupRecoveryKey, lock,  // the open vault's
    };
    struct VaultChoice {
        VaultAction action = VaultAction::none;
        QString path;
    };
    // A new password for a vault that has one (typed twice), with the hint to offer.
    struct ChangePassword {
        QString vaultName;
        std::optional<QString> currentHint;
    };

    // The ones below answer "cancelled" unless a service shows them.
    // The application's folder browser in a mode (a folder for a new vault, or a vault): the
    // chosen folder, none when closed.
    virtual QCoro::Task<std::optional<QString>> browseFolder(QWidget* host, QString start, FolderBrowserMode mode);
    // The open-vault dialog: a vault folder typed, browsed or picked from the recent ones.
    struct OpenVaultRequest {
        QString initialPath;
        QStringList recentPaths;
    };
    struct OpenVaultAnswer {
        std::optional<QString> path;
        bool syncFromCloud = false;  // left through "Sync from Cloud"
    };
    virtual QCoro::Task<OpenVaultAnswer> askOpenVault(QWidget* host, OpenVaultRequest request);
    // The target vault of a move or copy of notes, its password proved through request.verify.
    virtual QCoro::Task<std::optional<VaultPickerResult>> pickTransferVault(QWidget* host, VaultPickerRequest request);
    virtual QCoro::Task<std::optional<QString>> askText(QWidget* host, TextRequest request);
    virtual QCoro::Task<VaultChoice> showVaultSwitcher(QWidget* host, VaultSwitcher content);
    virtual QCoro::Task<std::optional<NewPassword>> askChangedPassword(QWidget* host, ChangePassword request);
    // A note's own password (typed twice) and its optional hint.
    virtual QCoro::Task<std::optional<NewPassword>> askNewNotePassword(QWidget* host, QString noteTitle);
    // Before a note's password is removed: the password, checked by the validator, then a
    // confirmation. True only when both passed; removes nothing itself.
    struct RemoveNotePassword {
        QString noteTitle;
        std::optional<QString> hint;
        Validator validator;
    };
    virtual QCoro::Task<bool> confirmRemoveNotePassword(QWidget* host, RemoveNotePassword request);

    // A day, or a span of days, picked on a calendar between first and last; none when cancelled.
    struct DateRequest {
        QString title;
        QDate initial;
        QDate first = QDate(1970, 1, 1);
        QDate last = QDate(2100, 1, 1);
    };
    virtual QCoro::Task<std::optional<QDate>> pickDate(QWidget* host, DateRequest request);
    struct DateRangeRequest {
        QString title;
        QDate from;
        QDate to;
        QDate first = QDate(1970, 1, 1);
        QDate last = QDate(2100, 1, 1);
    };
    virtual QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDateRange(QWidget* host, DateRangeRequest request);

    // A formula's LaTeX, inline or as a block; the user may switch the mode. The answer
    // holds the mode left in and the trimmed source; none when cancelled.
    struct MathRequest {
        QString latex;  // shown trimmed, all selected
        bool isBlock = false;
        QColor surface = Qt::white;
        QColor ink = Qt::black;
        QColor accent;  // the border (the ink at 12 % when invalid)
        std::shared_ptr<const rich::MathRenderer> renderer;  // none: the source in monospace
    };
    struct MathAnswer {
        bool isBlock = false;
        QString latex;
    };
    virtual QCoro::Task<std::optional<MathAnswer>> editMath(QWidget* host, MathRequest request);

    // A reminder of its own: a title, a day and time (or the whole day), a note, alerts, colour
    // and repeat; editing starts from the reminder's values. None when cancelled; an answer
    // always has a title that is not blank. (Defined with the dialog, in widgets/reminders.)
    struct QuickReminderRequest {
        QDateTime initial;     // the time offered first (invalid: in an hour)
        QString suggestedTitle;
        bool editing = false;  // "Edit Reminder", "Save", details open
        QString description;
        bool allDay = false;
        QList<int> alertsBefore{0};
        std::optional<QString> color;
        std::optional<QString> recurringPattern;
        std::optional<QString> recurringDays;
        std::optional<qint64> recurringEndMs;
        std::optional<QString> linkedNoteId;
        std::optional<QString> linkedNoteTitle;
    };
    struct QuickReminder {
        QString title;
        QDateTime at;
        bool allDay = false;
        std::optional<QString> description;  // none for a blank one
        QList<int> alertsBefore{0};
        std::optional<QString> color;
        std::optional<QString> recurringPattern;
        std::optional<QString> recurringDays;
        std::optional<qint64> recurringEndMs;
    };
    virtual QCoro::Task<std::optional<QuickReminder>> askQuickReminder(QWidget* host, QuickReminderRequest request);

    // A note's reminder time and repeat ("Set Reminder", started from the request): none when
    // closed without a choice, a cleared result from "Clear", else the time and its repeat.
    // (Defined with the dialog, in widgets/reminders.)
    virtual QCoro::Task<std::optional<NoteReminderResult>> askNoteReminder(QWidget* host, NoteReminderRequest request);

    // A table's size: "Rows" and "Columns" (text that is no number counts as 2), at most
    // maxRows by maxColumns, the dialog saying so; none when cancelled.
    struct TableSize {
        int rows = 2;
        int columns = 2;
    };
    virtual QCoro::Task<std::optional<TableSize>> askTableSize(QWidget* host, int maxRows, int maxColumns);

    // The link dialog: one target field for web, mail and file addresses and note titles (with
    // completion from sources), a display text; with a block source also a note's headings and
    // blocks. None when cancelled.
    struct LinkRequest {
        QString text;
        QString target;
        rich::LinkSources sources;
        QColor paper = Qt::white;
        QColor ink = Qt::black;
        QString title;  // empty: the rich editor's title
    };
    virtual QCoro::Task<std::optional<rich::LinkDialogResult>> askLink(QWidget* host, LinkRequest request);

    // A task's due date and time with the reminder lead; the user may clear the due date.
    // None when dismissed. (Defined with the dialog, in widgets/reminders.)
    struct DueDateRequest {
        std::optional<QDateTime> due;         // none: in an hour
        std::optional<int> minutesBefore;     // none: offered as an hour before
    };
    struct DueDateAnswer {
        QDateTime due;
        std::optional<int> minutesBefore;
        bool cleared = false;                 // then due is the current time
    };
    virtual QCoro::Task<std::optional<DueDateAnswer>> askDueDate(QWidget* host, DueDateRequest request);

    // Files picked for an insert (pictures only, or any file); none when cancelled. Raises
    // when no picker can be shown.
    virtual QCoro::Task<std::optional<QStringList>> pickFiles(QWidget* host, bool imagesOnly, bool multiple);

    // A note picked from a list by its title ("Select Note", a search field over the list):
    // the index of the chosen title, none when cancelled.
    virtual QCoro::Task<std::optional<int>> pickNote(QWidget* host, QStringList titles);
    // The titles the picker lists for a query, by index: all for an empty query, else those
    // that hold it ignoring case (the query as typed, not trimmed), in their order.
    static QList<int> notePickerMatches(const QStringList& titles, const QString& query);

    // Shows a panel over host in a modal overlay (Escape closes it; so does a click beside it
    // when dismissible) and completes when the overlay closes.
    // escapeCloses false: only the panel's own buttons close it.
    static QCoro::Task<void> showPanel(QWidget* host, QWidget* panel, bool dismissible, bool escapeCloses = true);

    // The service in force: the overlay dialogs unless one was installed.
    static DialogService& instance();
    static void install(DialogService* service);  // null: back to the overlay dialogs
};

// The blocks' questions answered by the dialog service in force when each is asked (one
// installed later by a test included).
class SKERROW_APP_API DialogQuestions final : public BlockQuestions {
public:
    // stickers: what the pickers' sticker panel reaches (the host's); none: the bare panel.
    explicit DialogQuestions(std::shared_ptr<const StickerPanelServices> stickers = nullptr) : stickers_(std::move(stickers)) {}
    QCoro::Task<bool> confirm(QWidget* host, ConfirmQuestion question) override;
    QCoro::Task<std::optional<QString>> askText(QWidget* host, TextQuestion question) override;
    QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget* host, QString title, QString proposedName,
                                                       QStringList extensions, QString startFolder) override;
    QCoro::Task<QStringList> pickFilesIn(QWidget* host, QString title, QStringList extensions, bool multiple,
                                         QString startFolder) override;
    QCoro::Task<std::optional<QStringList>> pickFiles(QWidget* host, bool imagesOnly, bool multiple) override;
    std::shared_ptr<const StickerPanelServices> stickerServices() const override { return stickers_; }

private:
    std::shared_ptr<const StickerPanelServices> stickers_;
};

// Asks whether a local file linked from a note may be opened; the question names the path.
SKERROW_APP_API QCoro::Task<bool> confirmOpenLocalFile(QWidget* host, QString path);

// The folder a new vault of this name gets inside root: characters that no file system
// takes (\ / : * ? " < > |) become "_".
SKERROW_APP_API QString defaultVaultFolder(const QString& root, const QString& name);

}  // namespace skerrow
