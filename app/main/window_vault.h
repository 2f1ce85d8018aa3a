#pragma once

// The window's vault: the one session this window has open (opened and closed as one unit),
// how it is opened, switched, created, locked (at once or after the idle time), unlocked
// again, recovered and left at the quit, and the password handed from one prompt to the
// opening that needs it. What it needs of the page around it (its screens, the note list,
// the editor panes, the snack bar) it asks through its Host.

#include "main/sticker_step.h"
#include "main/vault_services.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "widgets/dialogs/dialog_service.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class EditorArea;
class NotesApp;
class VaultOpening;
class VaultSession;
struct NoteEntry;

class SKERROW_APP_API WindowVault {
public:
    class Host {
    public:
        virtual ~Host() = default;
        // The widget the vault's dialogs are shown over.
        virtual QWidget* dialogParent() = 0;
        // The screen the page's state calls for, and the page's texts and state again.
        virtual void showScreen() = 0;
        virtual void rebuild() = 0;
        virtual void showSnack(const QString& text, int ms, bool warning) = 0;
        // The vault gate's list of recent vaults read again.
        virtual QCoro::Task<void> refreshGate() = 0;
        // The unlock screen in place of a dialog (at launch, after a lock); the answer comes
        // through the completion. Dismissed once answered.
        // After a lock, keptUnsaved counts the notes whose unsaved text the lock kept sealed.
        virtual void presentUnlockScreen(DialogService::Unlock request, std::optional<int> keptUnsaved,
                                         Completion<DialogService::UnlockAnswer> answer) = 0;
        virtual void dismissUnlockScreen() = 0;
        virtual bool unlockScreenShown() const = 0;
        // The note list and the panes on the session (none: nothing attached), or emptied.
        virtual void attachList(std::shared_ptr<VaultSession> session) = 0;
        virtual void detachList() = 0;
        virtual QCoro::Task<void> rescan() = 0;
        virtual QCoro::Task<void> openNote(QString noteId) = 0;
        // The editor panes: flushed, closed, the notes they show.
        virtual EditorArea& editorArea() = 0;
        virtual std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const = 0;
        virtual std::shared_ptr<NoteEntry> currentEntry() const = 0;
        // The metadata of every open note written (the quit's last flush).
        virtual QCoro::Task<void> saveOpenMetadata() = 0;
        // The window's own steps of a vault's services (list, sync, reminders, backups).
        virtual void addServiceHooks(VaultServices::Hooks& hooks, const std::shared_ptr<VaultSession>& session) = 0;
        // Sync stops before a lock takes the vault's keys, and starts again once unlocked.
        virtual QCoro::Task<void> stopSyncForLock() { co_return; }
        virtual QCoro::Task<void> resumeSyncAfterUnlock() { co_return; }
        // After the vault's password changed: the new key file to the peers (or kept pending).
        virtual QCoro::Task<void> pushKeyFile(QString vaultPath) = 0;
        // The quit: the window hidden, then closed.
        virtual void hideWindow() = 0;
        virtual void closeWindow() = 0;
    };

    WindowVault(NotesApp& app, Host& host);
    ~WindowVault();
    WindowVault(const WindowVault&) = delete;
    WindowVault& operator=(const WindowVault&) = delete;

    std::shared_ptr<VaultSession> session() const { return session_; }
    std::optional<QString> vaultDir() const { return vaultDir_; }
    bool locked() const { return locked_; }
    bool bootstrapping() const { return bootstrapping_; }
    // A switch or opening runs; the label names the vault it goes to (empty: no splash yet).
    bool switching() const { return switchingVault_; }
    QString switchingLabel() const { return switchingLabel_; }
    bool quitting() const { return quitting_; }
    bool quitConfirmed() const { return quitConfirmed_; }
    // The window's sticker step (its library migration's progress is watched by tests).
    const StickerStep& stickers() const { return stickers_; }

    // The launch's share: the last used vault opened when allowed and its folder exists
    // (through the unlock screen); the launch is over after it, also when it fails.
    QCoro::Task<void> openOnLaunch();
    // Opens the folder as the vault of this window; the open vault stays when it fails. The
    // prompts name the vault displayName (a new vault's typed name), else its label or folder.
    // silent: no "Opened vault"; tellRefusedPassword false: a refused or cancelled password is
    // left to the caller to tell (a switch says it in its own words).
    QCoro::Task<bool> openVault(QString path, bool silent = false, QString displayName = {}, bool tellRefusedPassword = true);
    // A vault of the recent list opened from the switcher: while another vault is open it is a
    // switch, told as the switch tells it.
    QCoro::Task<bool> openListedVault(QString path);
    // Asks for a name and folder, creates the folder and opens it as a new vault.
    QCoro::Task<void> createVaultFromGate();
    QCoro::Task<void> openFolderFromGate();
    // The open-vault dialog over the recent vaults: the folder to open, none when left.
    QCoro::Task<std::optional<QString>> askVaultToOpen();
    // "Sync from Cloud" of the gate and the open-vault dialog.
    std::function<void()> syncFromCloud;
    // The cloud sync wizard, then the link of its answer: the account kept, the folder
    // prepared with the vault's key file, the password checked against the cloud, the vault
    // opened. storedAccount: the configured WebDAV account and its saved password, at step 2.
    QCoro::Task<void> openCloudSyncWizard(bool storedAccount = false);

    // The vault switcher: the open vault (rename, its folder), the other existing recent vaults
    // (open, fingerprint unlock, rename, folder, remove from the list), Open Other and New Vault.
    QCoro::Task<void> showVaultSwitcher();
    // Open Other (a folder picked, its password asked and checked before the switching splash
    // shows) or, with newVault, the new-vault flow. Ignored while another switch or opening runs.
    QCoro::Task<void> switchOrCreateVault(bool newVault = false);
    // Opens a listed vault (its password asked by the opening).
    QCoro::Task<bool> explorerUnlockVault(QString path);
    // The system's presence check first, then the password remembered for this vault's
    // fingerprint is handed to the opening.
    QCoro::Task<bool> explorerUnlockVaultWithBiometric(QString path);
    // Asks for a new display name and stores it (sanitised) with the time of the change.
    QCoro::Task<void> promptRenameVaultLabel(QString path);

    // The open vault's password changed: the current one checked, the new one typed twice with
    // its hint, then the store's journalled change; the remembered password follows and the
    // one kept for sync is forgotten.
    QCoro::Task<void> changeVaultPassword();
    // A new recovery key for the open vault, shown once, after its password was checked.
    QCoro::Task<void> setupRecoveryKey();
    // The open vault's password asked and checked (none: cancelled).
    QCoro::Task<std::optional<QString>> askCurrentVaultPassword(std::shared_ptr<VaultSession> session);
    // The password the user typed for a vault being opened, kept for one hand-over within 300 s
    // and matched by the vault's canonical path; taking it forgets it.
    std::optional<QString> takeSessionPasswordFor(const QString& vaultPath);

    // After autoLockMinutes (read at each 20 s tick) without a pointer press, scroll or key in
    // the window: every pane's write awaited and the panes closed, the vault locked (its
    // decrypted caches emptied, the store's keys forgotten) and the unlock screen shown. The
    // right password brings the list and the tabs back and arms the watchdog again, with the
    // text of any save the lock had to seal back in its note's editor; cancelling closes the
    // vault and ends on the gate, after asking when such text would go with it.
    QCoro::Task<void> autoLock();
    // The same lock at once, asked for by the user (the vault switcher's menu, the palette).
    QCoro::Task<void> lockVaultNow();
    // User activity: restarts the idle count of the auto-lock and of the note-password re-lock.
    void feedActivity();
    // Arms the auto-lock and the note-password re-lock ticks (from now as the last activity).
    void startAutoLockWatchdog();
    static constexpr qint64 kWatchdogTickMs = 20000;
    // Re-locks every note that has its own password: their panes written and closed (their
    // tabs too), the typed note passwords forgotten, their decrypted documents and images
    // dropped, and the other windows told ("lock_all_notes"). Also after npIdleTimeoutMinutes
    // idle while a note password is remembered.
    QCoro::Task<void> lockAllNotes();

    // Told every start and stop step of the vault's session and of the window's own services
    // ("start:store", …, "start:sync", "stop:…"), in order.
    void setStepListener(std::function<void(const QString&)> listener) { stepListener_ = std::move(listener); }

    // The quit path: confirmation, final flush (bounded; the window asks when it runs out).
    QCoro::Task<bool> quit();
    // Within this time the quit's flush must finish before the window asks (ms).
    static constexpr qint64 kQuitFlushMs = 3000;

private:
    QCoro::Task<DialogService::UnlockAnswer> askUnlock(DialogService::Unlock request);
    // Hands the open vault over before its session closes: the pane flushed, the window's
    // services stopped, the list emptied.
    QCoro::Task<void> handOverCurrent();
    QCoro::Task<void> startVaultServices(std::shared_ptr<VaultSession> session);
    QCoro::Task<void> resetWithRecoveryKey(QString path, QString name);
    // The lock that auto-lock and lockVaultNow share.
    QCoro::Task<void> lockVault();
    QCoro::Task<void> unlockAfterLock(std::shared_ptr<VaultSession> session);
    void watchdogTick();
    void npIdleTick();
    void clearClipboardOnExit();
    // Asked before a locked vault holding the text its failed saves left goes (closed or quit).
    static DialogService::Question keptTextQuestion(int notes, bool quitting);
    void handOverPassword(const QString& vaultPath, const QString& password);
    void forgetSessionPassword();
    // What sessions call for each step: the listener as it is then, never after the owner went.
    std::function<void(const QString&)> stepForwarder();
    void showMessage(const QString& text);
    QWidget* parent() { return host_.dialogParent(); }

    NotesApp& app_;
    Host& host_;
    bool bootstrapping_ = true;
    bool switchingVault_ = false;
    QString switchingLabel_;
    std::optional<QString> vaultDir_;
    std::shared_ptr<VaultSession> session_;
    std::shared_ptr<VaultServices> services_;
    StickerStep stickers_;
    std::function<void(const QString&)> stepListener_;
    std::unique_ptr<VaultOpening> opening_;
    struct SessionPassword {
        QString password;
        QString canonPath;
        qint64 atMs = 0;
    };
    std::optional<SessionPassword> sessionPassword_;
    Timer sessionPasswordWipe_;
    std::optional<Completion<bool>> openInProgress_;
    bool quitting_ = false;
    bool quitConfirmed_ = false;
    Timer autoLockTimer_;
    Timer npIdleTimer_;
    qint64 lastActivityMs_ = 0;
    bool locked_ = false;
    std::optional<Completion<DialogService::UnlockAnswer>> unlockAnswer_;  // the unlock screen's, while it shows
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
