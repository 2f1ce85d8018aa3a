#pragma once

// Opening a vault folder as the running window's vault session: what kind of folder it is
// (a new vault, an existing one, or one that must not be made a vault), the password prompt
// the store asks through, and the check each typed password goes through.
//
// The prompt answers only the opening in progress: an answer is shared by the requests that
// overlap it and is forgotten when the opening ends, so a later request (the store locked
// again) asks the user anew. The check refuses without trying while the vault's persisted
// unlock throttle says to wait, gives the store the password as typed, and, when that is
// refused and trimming changes it, tries the trimmed form once (vaults made by a flow that
// trimmed still open).

#include "config/app_settings.h"
#include "utils/app_api.h"
#include "widgets/dialogs/dialog_service.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

// What a folder holds, for opening it as a vault.
enum class VaultFolderKind {
    brandNew,      // missing, empty, or one empty sub-folder: a new vault
    existing,      // "mk.json" (or a vault identity): unlock it
    plainFolder,   // files but nothing encrypted: a new vault only after the user agrees
    damaged,       // encrypted data without "mk.json": never made a new vault
    holdsVaults,   // a sub-folder is a vault: the user means that folder, never a vault around it
};
SKERROW_APP_API VaultFolderKind classifyVaultFolder(const QString& path);
// The first direct sub-folder (not a link) that holds "mk.json", or none.
SKERROW_APP_API std::optional<QString> vaultInSubFolder(const QString& path);

// The vault's display name: the trimmed ".sync/vault.label", else the folder's name.
SKERROW_APP_API QString vaultDisplayName(const QString& path);

// What the unlock form shows of a vault before it is open: the hint in its "mk.json" and
// whether it has a recovery key. Nothing when the file does not read.
struct VaultKeyFileSummary {
    std::optional<QString> hint;
    bool hasRecoveryKey = false;
};
SKERROW_APP_API VaultKeyFileSummary readVaultKeyFileSummary(const QString& path);

// The older single unlock mode moves into the per-vault map, for the vault opened at launch:
// when the map is empty and the old mode is not "password", the vault gets the old mode and the
// old setting becomes "password". None when nothing changes.
SKERROW_APP_API std::optional<AppSettings> migrateLegacyUnlockMode(const AppSettings& settings, const QString& vaultPath);

class SKERROW_APP_API VaultOpening {
public:
    struct Host {
        // The unlock form (screen or dialog) for an existing vault: each try through validator;
        // the accepted text, or none when cancelled.
        std::function<QCoro::Task<DialogService::UnlockAnswer>(DialogService::Unlock request)> askUnlock;
        // A new vault's password, typed twice.
        std::function<QCoro::Task<std::optional<DialogService::NewPassword>>(QString vaultName)> askNew;
        // Runs once the new store has unlocked, before the open session closes: the window hands
        // over what it holds of the open vault (one session at a time).
        std::function<QCoro::Task<void>()> beforeSwap;
        // The index and every snapshot are gone while note files remain: whether the user
        // agrees to start an empty index (declined or absent: the opening fails, nothing written).
        std::function<QCoro::Task<bool>(int noteFiles)> askStartEmptyIndex;
        // The name the prompts show; empty: the vault's label or folder name.
        QString displayName;
        // The settings in force (unlock mode of the vault); none: always ask.
        std::function<AppSettings()> settings;
        // A password the flow that started the opening already checked (the switch flow asks
        // before the splash shows): taken once, before the credential store and the form.
        std::function<std::optional<QString>(QString vaultPath)> takeHandedOver;
        // Never answer from the credential store (unlocking after an auto-lock).
        bool alwaysAsk = false;
        // Told each start step of the session (tests record the order).
        std::function<void(const QString&)> onStep;
    };

    VaultOpening(QString vaultPath, Host host);

    // The check of one typed password: none when right (the accepted form is kept for the
    // opening), else the text to show.
    QCoro::Task<std::optional<QString>> check(QString typed);
    // What the store calls for the password.
    QCoro::Task<std::optional<QString>> prompt();

    // Opens the session (StateError wrongPassword when cancelled or refused). For a new vault
    // the hint the user gave is in hint() afterwards.
    QCoro::Task<std::shared_ptr<VaultSession>> open(bool brandNew);

    std::optional<QString> hint() const { return hint_; }
    // Whether the opening's password came from the credential store.
    bool answeredFromKeychain() const { return fromKeychain_; }
    bool answeredByUser() const { return asked_; }
    // The unlock form closed because the user chose to reset the password with the recovery key.
    bool recoveryKeyChosen() const { return recoveryChosen_; }
    QString displayName() const;

private:
    struct State;
    QString path_;
    Host host_;
    std::shared_ptr<State> state_;
    std::optional<QString> hint_;
    bool asked_ = false;
    bool fromKeychain_ = false;
    bool recoveryChosen_ = false;
    QCoro::Task<std::optional<QString>> rememberedPassword(QString name);
    QCoro::Task<void> keepOrForget(std::optional<QString> password, bool typed);
};

}  // namespace skerrow
