#pragma once

// The home page's side of the vault centre: it opens the panel over the page for the open
// vault, feeds it the vault's values (again on every sync status change) and answers its
// actions with the vault's services — backups, packages, imports, repairs, the trash, the
// unlock mode — and the page's own flows (password change, vault switcher, rename).

#include "core/sync/vault_sync_config.h"
#include "ui/vault_centre/maintenance_center_panel.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class BackupScheduler;
class ModalOverlay;
class NotesApp;
class SyncController;
class VaultSession;
class VaultSyncService;

// Makes sure the account reaches the server, its sync folder is there and the registry of
// vaults in it reads, asking whether to trust a certificate the system does not; answers the
// pinned certificate digest (empty when none is needed). Raises AuthRequired on 401,
// UntrustedCertificate when refused, else the failure of the read.
SKERROW_APP_API QCoro::Task<QString> verifyWebDavAccount(QWidget* host, NotesApp& app, QString url, QString user,
                                                         QString password);

class SKERROW_APP_API VaultCentreHost {
public:
    // What the centre reads and calls of the page it opens over.
    class Page {
    public:
        virtual ~Page() = default;
        // The widget the panel and its dialogs are shown over.
        virtual QWidget* widget() = 0;
        virtual std::shared_ptr<VaultSession> session() const = 0;
        // A short message at the bottom of the page (1500 ms unless told), orange when a warning.
        virtual void showSnack(const QString& text, int ms = 0, bool warning = false) = 0;
        // The note list read again from the vault's index.
        virtual QCoro::Task<void> rescan() = 0;
        virtual BackupScheduler* backupScheduler() const = 0;
        virtual SyncController* syncController() const = 0;
        virtual QCoro::Task<bool> configureSyncForCurrentVault() = 0;
        virtual QCoro::Task<void> resetSyncStateForCurrentVault() = 0;
        // The window's vault flows the centre offers.
        virtual QCoro::Task<std::optional<QString>> askCurrentVaultPassword(std::shared_ptr<VaultSession> session) = 0;
        virtual QCoro::Task<bool> openVault(QString path) = 0;
        virtual QCoro::Task<void> showVaultSwitcher() = 0;
        virtual QCoro::Task<void> promptRenameVaultLabel(QString path) = 0;
        virtual QCoro::Task<void> changeVaultPassword() = 0;
        // The settings centre at a section ("sync"); a page without one ignores it.
        virtual void openSettings(const QString& section) { Q_UNUSED(section); }
        // "Sync from Cloud": the cloud sync wizard and the link of its answer.
        virtual QCoro::Task<void> openCloudSyncWizard() { co_return; }
    };

    VaultCentreHost(NotesApp& app, Page& page);
    ~VaultCentreHost();

    // Opens the vault centre at a section ("security", "data", "repair", "sync", "trash"; any
    // other name: security); without an open vault, the "Please open a vault first" hint.
    // Completes when it closes.
    QCoro::Task<void> open(QString initialSection = {});
    void close();
    vault_centre::MaintenanceCenterPanel* panel() const { return panel_; }
    vault_centre::Values currentValues() const;

    // The actions, reachable without the panel as well.
    QCoro::Task<vault_centre::RestoreOutcome> importWholeVaultPackage();
    QCoro::Task<void> importNotesPackage();
    // The import command: picked files (paths given: no picker) become notes.
    QCoro::Task<void> importDocuments(QStringList paths = {});
    QCoro::Task<void> cleanOrphans();
    QCoro::Task<bool> changeUnlockMode(QString mode);
    QCoro::Task<QString> backupNow();
    // Where "back up now" writes and the folder button opens.
    QString backupsFolder() const;
    // Quarantine of a scan's problem files, after a backup (or the user's word to go on without).
    QCoro::Task<RepairNoteReport> quarantine(RepairNoteReport report);
    // The sync section's quick set-up: the account is tried (the server's "FernVaults" folder
    // made sure of), then kept in the settings and the credential store, and the vault syncs.
    // Fails with the server's answer, changing nothing.
    QCoro::Task<void> testAndConnect(QString url, QString user, QString password);
    // "Sync Now": the running engine's round, reported in the vault's status; a round the
    // cloud-deletion valve stopped asks whether to delete those files and, confirmed, runs once
    // without the valve. Without an engine for the vault, sync is configured again.
    QCoro::Task<void> syncNow();
    // The trashed note's plain text; a note with its own password asks for it (none: not given).
    QCoro::Task<std::optional<QString>> previewTrashedNote(QString id);
    // The controller's engine when it serves this vault folder, else none.
    std::shared_ptr<VaultSyncService> runningEngine(const QString& vaultDir) const;

private:
    class PanelActions;
    std::shared_ptr<vault_centre::Actions> actions();
    // The panel's actions that wait: members, so no closure the panel holds is read after a wait.
    QCoro::Task<void> changeSyncConfig(VaultSyncConfig::Changes changes);
    QCoro::Task<void> renameVault();
    QCoro::Task<void> exportVaultPackage();
    QCoro::Task<void> changeScheduledBackup(bool on, int hour, int minute);
    QCoro::Task<RepairIndexReport> repairIndex(RepairProgress progress);
    QCoro::Task<RepairIndexReport> recoverRegistry(RepairProgress progress);
    QCoro::Task<void> resetSyncState();
    // "back up first" before a repair: true to go on (backed up, or the user goes on without).
    QCoro::Task<bool> backUpFirst();
    void refresh();
    // A message where the user looks: in the centre while it stands, else on the page.
    void notify(const QString& text, int ms = 0, bool warning = false);

    NotesApp& app_;
    Page& page_;
    QPointer<ModalOverlay> overlay_;
    QPointer<vault_centre::MaintenanceCenterPanel> panel_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
